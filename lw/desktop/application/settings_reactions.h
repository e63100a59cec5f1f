#pragma once

#include "lw/core/base/value.h"
#include "lw/core/sources/abstract_event_source.h"

#include <QString>

#include <functional>
#include <memory>

namespace lw {

class AbstractSettings;
class EventSourceFactory;
class EventSourceHolder;

/// Whether a settings key defines the event source: `Source.type`, any "WebsocketEventSource."
/// or "FileEventSource." key, `Source.ignore_errors`, `Source.ignore_invalid_sequence`,
/// `Source.encryption_enabled` and `Source.encryption_key!`.
bool setting_requires_new_source(const QString& name);

/// The application's reactions to settings changes: the source is closed before a change that
/// defines a new one and a new source is requested after it; theme and fonts are refreshed twice
/// after a theme or font change; quitting on the last window follows `Application.quit_on_close`;
/// switching `Application.check_updates` on arms a release check; a "Logger." key renews
/// logging.
///
/// The source's life is kept whole: a type that has no producer closes nothing (the request
/// after the change reports it); a request closes the current source first when no change
/// closed it before (the cryptograph's first passphrase is written before anyone listens to
/// BeforeSettingsChanged); and the request runs even when a refresh before it failed, the first
/// failure being raised after every reaction has run.
class SettingsReactions {
public:
    struct Hooks {
        std::function<void()> refresh_theme_and_fonts;
        std::function<void(bool)> set_quit_on_close;
        std::function<void()> schedule_release_check;
        std::function<void()> initialize_logger;
    };

    /// `factory` tells which source types have a producer; the process-wide one when null.
    SettingsReactions(std::shared_ptr<AbstractSettings> settings,
                      std::shared_ptr<EventSourceHolder> holder, Hooks hooks,
                      EventSourceFactory* factory = nullptr);

    void before_settings_changed(const Params& params);
    void after_settings_changed(const Params& params);

private:
    bool _has_producer_for(const Params& new_values) const;

    std::shared_ptr<AbstractSettings> _settings;
    std::shared_ptr<EventSourceHolder> _holder;
    Hooks _hooks;
    EventSourceFactory* _factory;
    /// The source that the last Before reaction closed; a request replaces it without closing
    /// it again.
    std::weak_ptr<AbstractEventSource> _closed;
};

} // namespace lw
