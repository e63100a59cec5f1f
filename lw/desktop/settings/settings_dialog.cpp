#include "lw/desktop/settings/settings_dialog.h"

#include "lw/qt/adapters/prompts.h"

#include <QApplication>
#include <QLineEdit>

namespace lw {

void SettingsDialog::do_browse(QLineEdit* edit) {
    do_browse_simple(edit->text(), [edit](const QString& path) { edit->setText(path); });
}

void SettingsDialog::do_browse_simple(const QString& preselected,
                                      const std::function<void(const QString&)>& callback) {
    const std::optional<QString> chosen = Prompts::save_file(
        QApplication::activeWindow(), QString(), preselected, QString(), false);
    if (chosen)
        callback(*chosen);
}

} // namespace lw
