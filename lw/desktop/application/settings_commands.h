#pragma once

#include "lw/core/base/value.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace lw {

class Application;

/// The commands of the settings dialog's buttons: repair and compress the data file, a random
/// gradient, sign in and out, delete the account. Each takes the dialog's values and a callback
/// that shows a new value in the dialog, and returns whether the dialog is to close.
class SettingsCommands {
public:
    using DisplayCallback = std::function<void(const QString& name, const QString& value)>;

    explicit SettingsCommands(Application& application) : _application(application) {}

    bool repair_file_event_source(const Params& values, const DisplayCallback& callback);
    bool compress_file_event_source(const Params& values, const DisplayCallback& callback);
    bool generate_gradient(const Params& values, const DisplayCallback& callback);
    bool sign_in(const Params& values, const DisplayCallback& callback);
    bool sign_out(const Params& values, const DisplayCallback& callback);
    bool delete_account(const Params& values, const DisplayCallback& callback);

private:
    /// Shows a text in a read-only box (the repair and compression logs).
    void _show_log(const QString& title, const QString& label, const QStringList& lines);
    /// Runs a repair or compression; false after a refusal (a file it must not rewrite, or data
    /// still loading), which it shows in a box of that title instead.
    bool _rewrite_or_show_refusal(const QString& title, const std::function<void()>& rewrite);
    /// The new source after a repair or compression that changed the file.
    void _reload_unless_unchanged(const QStringList& log);

    Application& _application;
};

} // namespace lw
