/*
 * Loads the about dialog from a form resource and fills its widgets, found by object name, each
 * time it is shown. The names and types asked for in `show` must match the form, or `widget`
 * throws before the dialog appears. A text resource that cannot be opened just leaves its tab
 * empty. The constructor settles the lifetime, which depends on whether there is a parent.
 */
#include "lw/desktop/about/about_window.h"

#include "lw/core/base/errors.h"
#include "lw/desktop/forms/form_loader.h"
#include "lw/qt/connectivity/app_version.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QTextEdit>

namespace lw {
namespace {

// The child must match in type as well as name; a null dialog ends in the same error.
template <class T> T* widget(QDialog* dialog, const QString& name) {
    T* found = dialog ? dialog->findChild<T*>(name) : nullptr;
    if (!found)
        throw LookupError(QStringLiteral("The about form has no %1").arg(name));
    return found;
}

/// A resource's text as UTF-8; empty when it cannot be opened.
QString resource_text(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    return text;
}

} // namespace

QString system_info_text(const QString& software_versions) {
    return QStringLiteral("# Software versions\n\n") + software_versions;
}

AboutWindow::AboutWindow(QWidget* parent, const QString& software_versions)
    : QObject(parent), _software_versions(software_versions) {
    _about_window = load_form<QDialog>(QStringLiteral(":/about.ui"), parent,
                                       QStringLiteral("the about window"));
    // Without a parent nothing else would keep the window: it goes when the dialog closes.
    if (!parent) {
        // The release is a chain: `finished` closes the dialog, the attribute makes closing delete
        // it, and `destroyed` queues the deletion of this object. Neither may be used after that.
        _about_window->setAttribute(Qt::WA_DeleteOnClose);
        connect(_about_window, &QObject::destroyed, this, &QObject::deleteLater);
        connect(_about_window, &QDialog::finished, _about_window, &QWidget::close);
    }
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::show() {
    widget<QLabel>(_about_window, QStringLiteral("version"))
        ->setText(get_current_version().to_text());
    widget<QTextEdit>(_about_window, QStringLiteral("notes"))
        ->setMarkdown(resource_text(QStringLiteral(":/CHANGELOG.txt")));
    widget<QTextEdit>(_about_window, QStringLiteral("credits"))
        ->setMarkdown(resource_text(QStringLiteral(":/CREDITS.txt")));
    widget<QTextEdit>(_about_window, QStringLiteral("license"))
        ->setMarkdown(resource_text(QStringLiteral(":/LICENSE.txt")));
    widget<QTextEdit>(_about_window, QStringLiteral("system_info"))
        ->setText(system_info_text(_software_versions));
    auto* icon = widget<QLabel>(_about_window, QStringLiteral("icon"));
    // With scaled contents the picture is stretched to this square whatever its own size, so it
    // should be square itself.
    icon->setFixedWidth(150);
    icon->setFixedHeight(150);
    icon->setPixmap(QPixmap(QStringLiteral(":/larkwell.png")));
    icon->setScaledContents(true);
    _about_window->show();
}

} // namespace lw
