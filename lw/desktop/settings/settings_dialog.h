#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;

namespace lw {

/// The settings dialog. Its two static file pickers serve every window that asks for a path.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    /// Lets the user pick a file, existing or not, starting from the edit's text; on acceptance
    /// the chosen path becomes the edit's text (reported through `textChanged`), on cancel the
    /// edit stays as it was.
    static void do_browse(QLineEdit* edit);
    /// Lets the user pick a file, existing or not, with `preselected` selected (empty: nothing).
    /// Calls `callback` once with the chosen path when the user accepts, not at all on cancel;
    /// returns after the dialog has closed and the callback has run. The question goes through
    /// `Prompts::save_file`, so tests answer it from the queue.
    static void do_browse_simple(const QString& preselected,
                                 const std::function<void(const QString&)>& callback);
};

} // namespace lw
