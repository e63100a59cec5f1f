/*
 * Turns a settings change into the work it calls for, in two halves. The first closes the current
 * source when a new value defines the source, and remembers it in _closed. The second applies
 * simple reactions while it walks the new values and collects the heavier ones as flags, so that
 * several related keys cause one refresh, one source request and one logger restart. It compares
 * the holder's source with _closed to learn whether that source must still be closed, so it also
 * works when the first half closed nothing.
 */
#include "lw/desktop/application/settings_reactions.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"

#include <exception>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.desktop.application"));
    return log;
}

const QString SOURCE_TYPE = QStringLiteral("Source.type");

// A none value becomes an empty map, so the loops over the result simply do nothing.
Params params_map(const Params& params, const char* name) {
    const Value value = params.value(QString::fromLatin1(name));
    return value.is_none() ? Params() : value.to_map();
}

} // namespace

bool setting_requires_new_source(const QString& name) {
    return name == SOURCE_TYPE || name.startsWith(u"WebsocketEventSource.") ||
           name.startsWith(u"FileEventSource.") || name == u"Source.ignore_errors" ||
           name == u"Source.ignore_invalid_sequence" || name == u"Source.encryption_enabled" ||
           name == u"Source.encryption_key!";
}

// The factory is not owned: one that is passed in must outlive this object.
SettingsReactions::SettingsReactions(std::shared_ptr<AbstractSettings> settings,
                                     std::shared_ptr<EventSourceHolder> holder, Hooks hooks,
                                     EventSourceFactory* factory)
    : _settings(std::move(settings)), _holder(std::move(holder)), _hooks(std::move(hooks)),
      _factory(factory ? factory : &EventSourceFactory::get_event_source_factory()) {}

// A type within the change itself wins over the stored one, because before the change the store
// still holds the old type. With an empty map the answer is about the stored type alone.
bool SettingsReactions::_has_producer_for(const Params& new_values) const {
    const Value type = new_values.value(SOURCE_TYPE);
    const QString name = type.kind() == Value::Kind::String ? type.to_string()
                                                             : _settings->get(SOURCE_TYPE);
    return _factory->is_valid(name);
}

void SettingsReactions::before_settings_changed(const Params& params) {
    const Params new_values = params_map(params, "new_values");
    // The first key that defines the source settles the matter: a change of both type and file
    // name closes the source once.
    for (const auto& [key, value] : new_values) {
        if (!setting_requires_new_source(key))
            continue;
        // Closing for a type that nothing can open would leave the program on a closed source;
        // the request after the change reports the type instead.
        if (!_has_producer_for(new_values))
            return;
        logger().debug(QStringLiteral("Close old event source before settings change"));
        _holder->close_current_source();
        // Held by a weak pointer, so that this note does not keep the old source alive.
        _closed = _holder->get_source();
        return;
    }
}

void SettingsReactions::after_settings_changed(const Params& params) {
    const Params old_values = params_map(params, "old_values");
    const Params new_values = params_map(params, "new_values");
    LW_DEBUG(logger(), QStringLiteral("Settings changed from %1 to %2")
                           .arg(old_values.debug_text(), new_values.debug_text()));

    bool refresh = false;
    bool new_source = false;
    bool logger_change = false;
    for (const auto& [key, value] : new_values) {
        if (setting_requires_new_source(key)) {
            new_source = true;
        } else if (key == u"Application.quit_on_close") {
            // Only the exact text "True" turns it on; any other value turns it off.
            _hooks.set_quit_on_close(value.kind() == Value::Kind::String &&
                                     value.to_string() == u"True");
        } else if (key == u"Application.theme" || key.contains(u"Application.font_")) {
            refresh = true;
        } else if (key == u"Application.check_updates") {
            // Switching the setting off does nothing here: a check that is already armed is not
            // cancelled.
            if (value.kind() == Value::Kind::String && value.to_string() == u"True")
                _hooks.schedule_release_check();
        } else if (key.startsWith(u"Logger.")) {
            logger_change = true;
        }
    }

    std::exception_ptr first_failure;
    // Holds back a step's exception so that the next steps still run; otherwise a failed refresh
    // could leave the program on the source closed before the change. Only the first is kept: if
    // the refresh and the request both throw, the refresh's exception is the one raised.
    auto run = [&first_failure](const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
            if (!first_failure)
                first_failure = std::current_exception();
        }
    };
    if (refresh) {
        logger().debug(
            QStringLiteral("Refreshing theme and fonts twice because of a setting change"));
        run([this] {
            _hooks.refresh_theme_and_fonts();
            _hooks.refresh_theme_and_fonts();
        });
    }
    if (new_source) {
        logger().debug(QStringLiteral("Requesting new source because of a setting change"));
        run([this] {
            // A source equal to _closed needs no second closing. Any other is still live and is
            // closed here, but only if the stored type has a producer.
            const SourcePtr current = _holder->get_source();
            // Two live sources would both write the data file.
            if (current && current != _closed.lock() && _has_producer_for({}))
                _holder->close_current_source();
            // Cleared before the request, so that a request that throws leaves no stale mark for
            // the next change.
            _closed.reset();
            _holder->request_new_source();
        });
    }
    if (logger_change) {
        logger().debug(QStringLiteral("Reinitializing the logger because of a setting change"));
        run([this] { _hooks.initialize_logger(); });
    }
    if (first_failure)
        std::rethrow_exception(first_failure);
}

} // namespace lw
