#pragma once

#include "lw/core/base/value.h"
#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/import_export/process_launcher.h"
#include "lw/core/sources/abstract_event_source.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace lw {

class AbstractSettings;
class EventSourceHolder;

/// The parsed value of `Integration.callbacks`: event key to command template, in the order of
/// the JSON object.
using IntegrationConfig = QList<QPair<QString, QString>>;

/// Reads the value of `Integration.callbacks`: a JSON object whose members are texts. A
/// ValueError saying what is wrong otherwise.
IntegrationConfig parse_integration_config(const QString& text);

/// Starts the user's external programs on events. `Integration.callbacks` maps event keys
/// ("<emitter class>.<event>", the keys of the event registry) to command templates; for each
/// configured key that the registry knows, the executor keeps one handler subscribed (in the
/// tier that runs last), and on each emission turns the template into an argument list
/// (`split_command_template`, then `fill_placeholders` inside each argument) and starts the
/// program through the process launcher, never through a shell, without waiting for it.
///
/// Subscriptions follow the setting and new emitters (the executor is the registry's
/// emitter-added hook). Keys of event-source classes follow the holder's current source: after
/// every source change they move to the new source, and export clones, repair clones and a
/// merge's scratch source, which register the same keys, never get them. Other keys stay on
/// the emitter they were subscribed on while it lives.
///
/// Secret settings never reach a program: keys that end in "!" are dropped from the payload,
/// at any depth, before placeholders are filled; the debug line names the template, not the
/// filled arguments. A value of the setting that is not a JSON object of texts is reported as
/// a warning and leaves the last valid configuration in force (none at start).
///
/// A command that fails for an event (a template that does not fit the event, a program that
/// cannot start) starts nothing for that emission and is tried again at the next one. Its
/// handler keeps the failure: the first failure of a command (a key with its template) is
/// logged as a warning and handed to the failure reporter, later ones of the same command only
/// reach the debug log, so a faulty command never interrupts the user at every event.
///
/// It lives on the GUI thread, like the emitters it subscribes to. Its handlers end with its
/// anchor.
class IntegrationExecutor : public Anchored {
public:
    /// The class of the emitter whose events a source delivers (a wrapper around a source
    /// names the wrapped class); by default the source's own class name.
    using SourceClassResolver = std::function<QString(const SourcePtr& source)>;
    /// Told once per command of its first failure: the event key, the command's template and
    /// what went wrong.
    using FailureReporter = std::function<void(const QString& key, const QString& command_template,
                                               const QString& message)>;

    /// `holder` (may be null) gives the current source; `launcher` null means the system's.
    IntegrationExecutor(std::shared_ptr<AbstractSettings> settings,
                        std::shared_ptr<EventSourceHolder> holder = nullptr,
                        std::shared_ptr<ProcessLauncher> launcher = nullptr,
                        SourceClassResolver source_class = nullptr);
    /// Gives up the registry hook; its anchor takes its handlers off the live emitters.
    ~IntegrationExecutor();
    IntegrationExecutor(const IntegrationExecutor&) = delete;
    IntegrationExecutor& operator=(const IntegrationExecutor&) = delete;

    /// Starts the program of `full_event` for one emission; nothing when the key is no longer
    /// subscribed. A `CommandTemplateError` or the launcher's `Error` when nothing could start.
    void on_event(const QString& full_event, const Params& params);
    /// Where the first failure of each command goes (none: the log only).
    void set_failure_reporter(FailureReporter reporter) { _failure_reporter = std::move(reporter); }

    /// The argument list and environment changes that `on_event` would start (no start).
    LaunchRequest prepare_launch(const QString& full_event, const Params& params) const;

    /// The keys that have a handler, in order of subscription.
    QStringList subscribed_keys() const;
    /// The configuration in force: the last valid value of the setting.
    const IntegrationConfig& configuration() const { return _config; }

    void _on_setting_changed(const Params& params);
    void _on_emitter_added(AbstractEventEmitter* emitter);
    void _resync_subscriptions_from_settings();
    void _sync_subscriptions(const IntegrationConfig& new_conf);

private:
    struct Subscription {
        QString key;
        QString command_template;
        QString event;
        AbstractEventEmitter* emitter = nullptr;
        AnchorRef emitter_anchor;                  // `emitter` is used only while this lives
        std::weak_ptr<AbstractEventSource> source; // set when the key follows the source
    };

    /// The subscription of `key`, or null when it has none.
    const Subscription* _subscription_of(const QString& key) const;
    Handler _handler_for(const QString& key);
    /// Logs a failed start of `key`'s command, and reports it when that command has not failed
    /// before.
    void _on_command_failed(const QString& key, const QString& message);
    /// The emitter a configured key should be subscribed on now, or null when none; `source`
    /// receives the current source when the key follows it.
    AbstractEventEmitter* _target_for(const QString& key, const QString& event,
                                      SourcePtr& source) const;
    void _unsubscribe(const Subscription& subscription);
    void _on_source_changed(const Params& params);
    std::optional<IntegrationConfig> _read_config(const QString& text);

    std::shared_ptr<AbstractSettings> _settings;
    std::shared_ptr<EventSourceHolder> _holder;
    std::shared_ptr<ProcessLauncher> _launcher;
    SourceClassResolver _source_class;
    QList<Subscription> _subscribed;
    IntegrationConfig _config;
    FailureReporter _failure_reporter;
    /// The commands (key and template) whose failure has been reported.
    QSet<QPair<QString, QString>> _reported_failures;
    QString _last_bad_text;
    bool _has_bad_text = false;
};

} // namespace lw
