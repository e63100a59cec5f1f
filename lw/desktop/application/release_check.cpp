/*
 * Looks up the latest release on GitHub and offers it to the user when it is newer than the
 * running version. `schedule` starts a timer that leads to `check_version`, whose answer arrives
 * later in `on_version`. That method does not prompt by itself: it emits `NewReleaseAvailable` on
 * the application, and `on_new_version`, subscribed in the constructor, shows the prompt. The
 * event carries the versions as text, and the versions the user ignores are kept in the
 * application's settings.
 */
#include "lw/desktop/application/release_check.h"

#include "lw/core/base/log.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/desktop/application/application.h"
#include "lw/desktop/application/upgrade.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/adapters/qt_timer.h"
#include "lw/qt/adapters/url_opener.h"

#include <QWidget>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.desktop.application"));
    return log;
}

} // namespace

ReleaseCheck::ReleaseCheck(Application& application)
    : _application(application),
      _timer(std::make_shared<QtTimer>(QStringLiteral("Version checker"))) {
    _application.on(events::NewReleaseAvailable,
                    Handler::method(this, QStringLiteral("on_new_version"),
                                    [this](const Params& params) { on_new_version(params); }));
}

ReleaseCheck::~ReleaseCheck() {
    // A one-shot timer keeps itself until it fires.
    _timer->cancel();
}

// Takes the delay in milliseconds. The callback does not schedule again, so one call leads to one
// check.
void ReleaseCheck::schedule(int ms) {
    _timer->schedule(
        ms, anchored(this, [this](const std::optional<Params>&, Timestamp) { check_version(); }),
        std::nullopt, true);
}

void ReleaseCheck::check_version() {
    logger().debug(QStringLiteral("Will check GitHub releases for the latest version"));
    get_latest_version(&_application, anchored(this, [this](std::optional<SemanticVersion> latest,
                                                            std::optional<QString> changelog) {
        on_version(latest, changelog);
    }));
}

void ReleaseCheck::on_version(const std::optional<SemanticVersion>& latest,
                              const std::optional<QString>& changelog) {
    // No version means that the lookup failed. This is only logged, so the user is not disturbed
    // by a check that runs in the background.
    if (!latest) {
        logger().warning(QStringLiteral("Couldn't get the latest release info from GitHub"));
        return;
    }
    const SemanticVersion& current = _application.current_version();
    // Strictly newer: with 1.2.0 running, a latest release of 1.2.0 or 1.1.9 ends in the debug
    // line below, and 1.2.1 emits the event.
    if (*latest > current) {
        // `on_new_version` reads these values by the same keys, so a key must be changed in both
        // places. A missing changelog travels as an empty text.
        Params params{{QStringLiteral("current"), current.to_text()},
                      {QStringLiteral("latest"), latest->to_text()},
                      {QStringLiteral("changelog"), changelog.value_or(QString())}};
        _application._emit(events::NewReleaseAvailable, params);
        return;
    }
    logger().debug(QStringLiteral("We are on the latest Larkwell version already (current is "
                                  "%1, latest is %2)")
                       .arg(current.to_text(), latest->to_text()));
}

void ReleaseCheck::on_new_version(const Params& params) {
    const auto& settings = *_application.get_settings();
    const QString latest = params.value(u"latest").to_string();
    const QString ignored = settings.get(QStringLiteral("Application.ignored_updates"));
    // Looked up by the version's text, the same text that is added below when the box is ticked.
    // Ignoring one release therefore does not silence the next one.
    if (ignored_updates(ignored).contains(latest)) {
        logger().debug(
            QStringLiteral("An updated version %1 is available, but the user chose to ignore it")
                .arg(latest));
        return;
    }
    Prompts::Extras extras;
    extras.markdown = true;
    extras.detailed_text = params.value(u"changelog").to_string();
    extras.check_box_text = QStringLiteral("Ignore this update");
    const PromptButton answer = Prompts::message_box(
        PromptIcon::Information, Prompts::main_window(),
        QStringLiteral("An update is available"),
        update_prompt_text(SemanticVersion::parse(params.value(u"current").to_string()),
                           SemanticVersion::parse(latest)),
        PromptButton::Yes | PromptButton::No, PromptButton::NoButton, extras);
    // `extras` went into the prompt and brings the state of the check box back. The tick counts
    // whatever button was pressed: Yes with a tick stores the version as ignored and still opens
    // the download page, while No without a tick stores nothing, so a later check can ask again.
    if (extras.checked)
        _application.get_settings()->set({{QStringLiteral("Application.ignored_updates"),
                                           with_ignored_update(ignored, latest)}});
    if (answer == PromptButton::Yes)
        UrlOpener::open(download_url());
}

} // namespace lw
