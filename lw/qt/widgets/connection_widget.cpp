/*
 * Shows the state of the source's connection as a button icon, a tooltip and the title of the
 * window around it. A new source decides whether the button is visible at all; for one that can
 * connect, the heartbeat gives the first state and its events the later ones. A click asks the
 * current source to connect.
 */
#include "lw/qt/widgets/connection_widget.h"

#include "lw/core/base/log.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/connectivity/heartbeat.h"

#include <QIcon>

namespace lw {
namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.qt.connection_widget"));
    return logger;
}

} // namespace

ConnectionWidget::ConnectionWidget(QWidget* parent, AbstractApplication* application)
    : QToolButton(parent), _application(application) {
    setObjectName(QStringLiteral("connectionState"));
    setIconSize(QSize(32, 32));
    _application->get_source_holder()->on(
        events::AfterSourceChanged,
        Handler::method(this, QStringLiteral("_on_source_changed"), [this](const Params& p) {
            _on_source_changed(AbstractEventSource::source_of(p.value(u"source")));
        }));
    connect(this, &QToolButton::clicked, this, [this] { run_guarded([this] { _clicked(); }); });
}

// The button is hidden for a source that cannot connect, so clicks reach only one that can.
void ConnectionWidget::_clicked() {
    // Nothing to connect before the first source exists.
    if (_source)
        _source->connect();
}

// `source` may be null, which counts as not connectable and clears what a click would use.
void ConnectionWidget::_on_source_changed(const SourcePtr& source) {
    _source = source;
    const bool connectable = source && source->can_connect();
    setVisible(connectable);
    if (connectable) {
        log().debug(QStringLiteral("ConnectionWidget._on_source_changed: Connectable source"));
        const std::shared_ptr<Heartbeat> heartbeat = _application->get_heartbeat();
        // Read once now, because the events below report only later changes. Without a heartbeat
        // the state shows as disconnected and stays so until the source changes.
        _update_connection_state(heartbeat && heartbeat->is_online());
        if (heartbeat) {
            heartbeat->on(
                events::WentOnline,
                Handler::method(this, QStringLiteral("_on_went_online"),
                                [this](const Params&) { _update_connection_state(true); }));
            heartbeat->on(
                events::WentOffline,
                Handler::method(this, QStringLiteral("_on_went_offline"),
                                [this](const Params&) { _update_connection_state(false); }));
        }
    } else {
        log().debug(QStringLiteral("ConnectionWidget._on_source_changed: Offline source"));
        setIcon(QIcon::fromTheme(QStringLiteral("conn-unknown")));
        setToolTip(QStringLiteral("N/A"));
        // `window()` is the top-level window that holds the button, so the title changes there.
        window()->setWindowTitle(QStringLiteral("Larkwell"));
    }
}

// The user name is read on each call, so a changed name appears in the title with the next change
// of state. For "user1" the title is "user1 - Online" or "user1 - Offline".
void ConnectionWidget::_update_connection_state(bool is_connected) {
    const QString username = _application->get_settings()->get_username();
    if (is_connected) {
        setIcon(QIcon::fromTheme(QStringLiteral("conn-online")));
        setToolTip(QStringLiteral("Connected"));
        window()->setWindowTitle(username + QStringLiteral(" - Online"));
    } else {
        setIcon(QIcon::fromTheme(QStringLiteral("conn-offline")));
        setToolTip(QStringLiteral("Disconnected"));
        window()->setWindowTitle(username + QStringLiteral(" - Offline"));
    }
}

} // namespace lw
