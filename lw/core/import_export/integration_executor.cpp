/*
 * Binds command templates to events and starts one program per emission. A changed setting, a
 * changed source and a newly registered emitter all lead to one sync pass, which compares the
 * configuration with the list of subscriptions and adds, moves or drops handlers. An emitted event
 * comes back through its handler to `on_event`, which looks the key up in the same list, builds
 * the launch request from the template and the payload without its secrets, and passes it to the
 * launcher. An `Error` on that path ends in the handler, which warns once per command.
 */
#include "lw/core/import_export/integration_executor.h"

#include "lw/core/base/json.h"
#include "lw/core/base/log.h"
#include "lw/core/events/events.h"
#include "lw/core/import_export/command_template.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/environment.h"
#include "lw/core/settings/sandbox.h"
#include "lw/core/sources/event_source_holder.h"

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.core.integration_executor"));
    return log;
}

// Declared ahead because maps and lists nest in one another, so this function and the next call
// each other.
Value without_secrets(const Value& value);

Params params_without_secrets(const Params& params) {
    Params out;
    // A secret key goes with everything under it, and the other values are searched in turn:
    // `{"a": {"pw!": "x", "b": 1}}` becomes `{"a": {"b": 1}}`.
    for (const auto& [key, value] : params)
        if (!is_secret_key(key))
            out.set(key, without_secrets(value));
    return out;
}

Value without_secrets(const Value& value) {
    if (value.kind() == Value::Kind::Map)
        return Value(params_without_secrets(value.to_map()));
    if (value.kind() == Value::Kind::List) {
        ValueList out;
        for (const Value& element : value.to_list())
            out.append(without_secrets(element));
        return Value(out);
    }
    return value;
}

/// Under Snap the sandbox's own libraries must not reach the started program.
std::optional<QString> cleaned_library_path(const QString& value) {
    // Keeps the other entries in their order: "/snap/app/lib:/usr/lib" becomes "/usr/lib". When no
    // entry is left the result is an empty optional rather than an empty text, so the caller can
    // tell the two apart.
    QStringList kept;
    for (const QString& entry : value.split(u':'))
        if (!entry.startsWith(QLatin1String("/snap/")) && !entry.contains(QLatin1String("$SNAP")))
            kept.append(entry);
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(u':');
}

} // namespace

IntegrationConfig parse_integration_config(const QString& text) {
    const json::Json parsed = json::parse(text);
    if (!parsed.is_object())
        throw ValueError(QStringLiteral("The integration commands are not a JSON object"));
    IntegrationConfig config;
    for (const auto& [key, value] : parsed.items()) {
        const QString name = json::from_utf8(key);
        // One member that is not a text rejects the whole setting, so the caller does not get half
        // a configuration.
        if (!value.is_string())
            throw ValueError(
                QStringLiteral("The integration command of \"%1\" is not a text").arg(name));
        config.append({name, json::to_qstring(value)});
    }
    return config;
}

IntegrationExecutor::IntegrationExecutor(std::shared_ptr<AbstractSettings> settings,
                                         std::shared_ptr<EventSourceHolder> holder,
                                         std::shared_ptr<ProcessLauncher> launcher,
                                         SourceClassResolver source_class)
    : _settings(std::move(settings)), _holder(std::move(holder)), _launcher(std::move(launcher)),
      _source_class(std::move(source_class)) {
    if (!_launcher)
        _launcher = std::make_shared<SystemProcessLauncher>();
    if (!_source_class)
        _source_class = [](const SourcePtr& source) { return source->class_name(); };
    _settings->on(events::AfterSettingsChanged,
                  Handler::method(this, QStringLiteral("_on_setting_changed"),
                                  &IntegrationExecutor::_on_setting_changed));
    if (_holder)
        _holder->on(events::AfterSourceChanged,
                    Handler::method(this, QStringLiteral("_on_source_changed"),
                                    &IntegrationExecutor::_on_source_changed));
    event_registry::set_emitter_added_callback(
        [this](AbstractEventEmitter* emitter) { _on_emitter_added(emitter); });
    // The hook above only hears of emitters added from now on; this pass subscribes to those that
    // are registered already.
    _resync_subscriptions_from_settings();
}

IntegrationExecutor::~IntegrationExecutor() {
    // The hook holds a bare `this`, so it has to be given up before the object is gone.
    event_registry::set_emitter_added_callback({});
}

// `_unsubscribe` builds this handler anew instead of keeping the subscribed one, so the object and
// the name have to identify it. The key in the name keeps two keys on the same emitter apart.
Handler IntegrationExecutor::_handler_for(const QString& key) {
    return Handler::method(this, QStringLiteral("on_event ") + key,
                           [this, key](const Params& params) {
                               try {
                                   on_event(key, params);
                               } catch (const Error& e) {
                                   _on_command_failed(key, e.message());
                               }
                           });
}

const IntegrationExecutor::Subscription*
IntegrationExecutor::_subscription_of(const QString& key) const {
    for (const Subscription& subscription : _subscribed)
        if (subscription.key == key)
            return &subscription;
    return nullptr;
}

void IntegrationExecutor::_on_command_failed(const QString& key, const QString& message) {
    const Subscription* subscription = _subscription_of(key);
    const QString command_template = subscription ? subscription->command_template : QString();
    // The template is part of the identity: after the user edits a command that failed, the first
    // failure of the new text is reported again, while going back to the old text stays quiet.
    const QPair<QString, QString> command{key, command_template};
    if (_reported_failures.contains(command)) {
        LW_DEBUG(logger(), QStringLiteral("The integration command of ") + key +
                               QStringLiteral(" failed again: ") + message);
        return;
    }
    // Noted before the reporter runs, so that another failure of the command while the reporter is
    // still busy only reaches the debug log.
    _reported_failures.insert(command);
    logger().warning(QStringLiteral("The integration command of ") + key +
                     QStringLiteral(" failed: ") + message);
    if (_failure_reporter)
        _failure_reporter(key, command_template, message);
}

std::optional<IntegrationConfig> IntegrationExecutor::_read_config(const QString& text) {
    try {
        IntegrationConfig config = parse_integration_config(text);
        _has_bad_text = false;
        return config;
    } catch (const Error& e) {
        // This runs again for every emitter added, so the same unusable text is warned about once.
        // A valid text in between clears the flag, and the bad one is then warned about anew.
        if (!_has_bad_text || _last_bad_text != text)
            logger().warning(QStringLiteral("The setting Integration.callbacks cannot be used (") +
                             e.message() +
                             QStringLiteral("); the integration commands stay as they were"));
        _has_bad_text = true;
        _last_bad_text = text;
        return std::nullopt;
    }
}

void IntegrationExecutor::_resync_subscriptions_from_settings() {
    if (auto config = _read_config(_settings->get(S::INTEGRATION_CALLBACKS)))
        _config = *config;
    // Runs even when the text was unusable: the new emitter may bring a key of the configuration
    // still in force.
    _sync_subscriptions(_config);
}

void IntegrationExecutor::_on_setting_changed(const Params& params) {
    const Value new_values = params.value(u"new_values");
    if (new_values.kind() != Value::Kind::Map ||
        !new_values.to_map().contains(S::INTEGRATION_CALLBACKS))
        return;
    const Value value = new_values.to_map().value(S::INTEGRATION_CALLBACKS);
    const QString text = value.kind() == Value::Kind::String ? value.to_string() : QString();
    if (auto config = _read_config(text)) {
        _config = *config;
        _sync_subscriptions(_config);
    }
}

void IntegrationExecutor::_on_emitter_added(AbstractEventEmitter*) {
    _resync_subscriptions_from_settings();
}

void IntegrationExecutor::_on_source_changed(const Params&) {
    // The configuration is the same as before; the pass moves the keys whose target is now another
    // source.
    _sync_subscriptions(_config);
}

AbstractEventEmitter* IntegrationExecutor::_target_for(const QString& key, const QString& event,
                                                       SourcePtr& source) const {
    source.reset();
    const auto record = event_registry::find(key);
    if (!record)
        return nullptr;
    // Cuts the event and its dot off the key: "FileSource.AfterSave" has 20 characters and the
    // event 9, which leaves the first 10, "FileSource".
    const QString cls = key.left(key.size() - event.size() - 1);
    if (_holder) {
        // Several sources of one class register the same keys, so the emitter in the registry may
        // be a clone rather than the current source.
        const bool registered_by_source =
            record->emitter && dynamic_cast<AbstractEventSource*>(record->emitter);
        const SourcePtr current = _holder->get_source();
        const bool current_matches = current && _source_class(current) == cls;
        // The current source wins by its class name, whichever emitter the registry holds for the
        // key.
        if (current_matches) {
            source = current;
            return current.get();
        }
        if (registered_by_source)
            return nullptr; // a clone or a scratch source: never theirs
    }
    // Reached without a holder, or for a key whose emitter is not an event source. The result may
    // be null, which the sync pass takes as nothing to subscribe on.
    return record->emitter;
}

void IntegrationExecutor::_unsubscribe(const Subscription& subscription) {
    // The lock keeps the source alive during the call. Keys that do not follow a source have an
    // empty pointer here and go by the anchor below; when that is dead too, there is no emitter
    // left to take the handler off.
    if (const SourcePtr source = subscription.source.lock()) {
        source->unsubscribe_one(_handler_for(subscription.key), subscription.event);
        return;
    }
    if (subscription.emitter_anchor.is_alive())
        subscription.emitter->unsubscribe_one(_handler_for(subscription.key), subscription.event);
}

void IntegrationExecutor::_sync_subscriptions(const IntegrationConfig& new_conf) {
    QStringList configured;
    for (const auto& [key, command_template] : new_conf) {
        configured.append(key);
        qsizetype index = -1;
        for (qsizetype i = 0; i < _subscribed.size(); ++i)
            if (_subscribed[i].key == key)
                index = i;
        if (index >= 0) {
            Subscription& existing = _subscribed[index];
            // The handler looks its template up by key at each event, so an edited command takes
            // effect without a new subscription.
            existing.command_template = command_template;
            SourcePtr source;
            AbstractEventEmitter* target = _target_for(key, existing.event, source);
            // True when the key belongs to the current source now, or when the source it was
            // subscribed on still lives. The second case lets a key leave an old source even if
            // the new one is of another class.
            const bool follows_source = source || !existing.source.expired();
            const bool alive = existing.emitter_anchor.is_alive();
            if (!follows_source && alive)
                continue; // stays on the emitter it was subscribed on
            // The address alone proves nothing, since a new emitter can be given the memory of a
            // dead one; the anchor has to live as well.
            if (target == existing.emitter && alive)
                continue;
            // Taken off first and subscribed again below, which moves the key to the end of the
            // list. Without a target it stays unsubscribed until a later pass finds one.
            _unsubscribe(existing);
            _subscribed.removeAt(index);
        }
        const auto record = event_registry::find(key);
        // A key that the registry does not know yet waits here; the pass that follows a new
        // emitter tries it again.
        if (!record)
            continue;
        SourcePtr source;
        AbstractEventEmitter* target = _target_for(key, record->event, source);
        if (!target)
            continue;
        target->on(record->event, _handler_for(key), true);
        LW_DEBUG(logger(), QStringLiteral("Subscribed to ") + key);
        _subscribed.append(Subscription{key, command_template, record->event, target,
                                        target->anchor().ref(), source});
    }
    // Goes backwards so that a removal does not shift the entries still to be looked at.
    for (qsizetype i = _subscribed.size() - 1; i >= 0; --i) {
        if (configured.contains(_subscribed[i].key))
            continue;
        _unsubscribe(_subscribed[i]);
        LW_DEBUG(logger(), QStringLiteral("Unsubscribed from ") + _subscribed[i].key);
        _subscribed.removeAt(i);
    }
}

QStringList IntegrationExecutor::subscribed_keys() const {
    QStringList keys;
    for (const Subscription& subscription : _subscribed)
        keys.append(subscription.key);
    return keys;
}

LaunchRequest IntegrationExecutor::prepare_launch(const QString& full_event,
                                                  const Params& params) const {
    const Subscription* subscription = _subscription_of(full_event);
    const QString command_template = subscription ? subscription->command_template : QString();
    const Params visible = params_without_secrets(params);
    QStringList arguments;
    // Splitting comes before filling, so a value such as "Write report" stays within one argument
    // despite its space.
    for (const QString& argument : split_command_template(command_template))
        arguments.append(fill_placeholders(argument, visible));

    LaunchRequest request;
    const EnvironmentReader& env = EnvironmentReader::current();
    if (get_sandbox_type(env) == QStringLiteral("Flatpak") &&
        _settings->get(S::INTEGRATION_FLATPAK_SPAWN) == u"True") {
        // Prepended in reverse: `notify-send Done` becomes the program `flatpak-spawn` with the
        // arguments `--host`, `notify-send` and `Done`.
        arguments.prepend(QStringLiteral("--host"));
        arguments.prepend(QStringLiteral("flatpak-spawn"));
    } else if (env.has_variable(QStringLiteral("SNAP"))) {
        const QString name = QStringLiteral("LD_LIBRARY_PATH");
        // Changed only when the variable is set, so the request carries no change for an
        // environment that lacks it.
        if (const auto path = env.variable(name))
            request.environment_changes.insert(name, cleaned_library_path(*path));
    }
    request.program = arguments.takeFirst();
    request.arguments = arguments;
    return request;
}

void IntegrationExecutor::on_event(const QString& full_event, const Params& params) {
    const Subscription* subscription = _subscription_of(full_event);
    if (!subscription)
        return;
    const QString command_template = subscription->command_template;
    const LaunchRequest request = prepare_launch(full_event, params);
    LW_DEBUG(logger(), QStringLiteral("Received event ") + full_event +
                           QStringLiteral(". Executing: ") + command_template);
    _launcher->start_detached(request);
}

} // namespace lw
