// The connection-state button on the real holder and heartbeat (fake ping timer): hidden for
// sources that cannot connect, the online / offline displays for one that can, and the click.

#include "lw/qt/widgets/connection_widget.h"

#include "lw/core/base/errors.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/connectivity/heartbeat.h"
#include "lw/qt/connectivity/source_heartbeat_adapter.h"

#include "tests/core/timer/timer_fixture.h"
#include "tests/qt/fake_application.h"

#include <QIcon>
#include <QMainWindow>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// A source that can connect: numbered pings, pongs on demand, counted connects.
class ConnectableSource final : public ListSource {
public:
    static constexpr ClassName<ConnectableSource> CLASS_NAME{u"ConnectableSource"};
    using ListSource::ListSource;
    bool can_connect() const override { return true; }
    // The uid is built from the list size before the append, so the first call returns "ping-1"
    // and the second "ping-2". The list keeps the sent uids, which lets pong() name the last one.
    std::optional<QString> send_ping() override {
        pings << QStringLiteral("ping-%1").arg(pings.size() + 1);
        return pings.last();
    }
    void connect() override { ++connects; }
    // Answers the most recent ping and no older one. At least one ping must have been sent, since
    // last() may not be called on an empty list.
    void pong() {
        Params params{{QStringLiteral("uid"), pings.last()}};
        _emit(events::PongReceived, params);
    }
    QStringList pings;
    int connects = 0;
};

} // namespace

// Runs the real holder, heartbeat and button together. init() builds a fresh set for each test,
// change_source() swaps the holder's source, and the tests compare the outcome through display().
// Time and the ping timer are faked, so a test moves the clock and fires the timer by hand.
class TestConnectionWidget : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    std::unique_ptr<ClockOverride> use_clock;
    std::shared_ptr<MockSettings> settings;
    EventSourceFactory factory;
    std::shared_ptr<EventSourceHolder> holder;
    std::shared_ptr<FakeTimer> ping_timer;
    std::shared_ptr<Heartbeat> heartbeat;
    std::shared_ptr<FakeApplication> application;
    std::unique_ptr<QMainWindow> window;
    // Owned by the window as its central widget, so it is gone once cleanup() resets the window.
    ConnectionWidget* button = nullptr;
    // Read by the producer when the holder asks for a source, not when the producer is registered.
    // It must therefore be set before request_new_source().
    bool next_connectable = false;
    // Messages that reached the exception handler. cleanup() fails the test if any are left, so a
    // test that expects an error has to clear the list itself.
    QStringList errors;
    ExceptionHandler previous;

    /// A new source of the wanted kind, started.
    SourcePtr change_source(bool connectable) {
        next_connectable = connectable;
        SourcePtr source = holder->request_new_source();
        source->start();
        return source;
    }
    /// "icon | tooltip | title | visible"
    QString display() const {
        // isVisibleTo() asks whether the button would show if the window did, so the answer does
        // not depend on the window being on screen. The four-argument arg() fills the places in
        // one pass, so a "%" in a title is not taken for a place marker.
        return QStringLiteral("%1 | %2 | %3 | %4")
            .arg(button->icon().name(), button->toolTip(), window->windowTitle(),
                 button->isVisibleTo(window.get()) ? "shown" : "hidden");
    }

private Q_SLOTS:
    void initTestCase() {
        // The icons come from the resources built into the test, not from the desktop's theme, so
        // the names that display() reads do not depend on the machine.
        QIcon::setThemeSearchPaths({QStringLiteral(":/icons")});
        QIcon::setThemeName(QStringLiteral("dark"));
    }
    void init() {
        previous = set_exception_handler(
            [this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        use_clock = std::make_unique<ClockOverride>(clock);
        settings = make_settings();
        // The factory lives as long as the test object, so each init() registers again for the
        // same source type. The lambda reaches next_connectable through this.
        factory.register_producer(settings->get(S::SOURCE_TYPE),
                                  [this](const SettingsPtr& s, const CryptographPtr& c,
                                         const std::shared_ptr<Tenant>& root) -> SourcePtr {
                                      if (next_connectable)
                                          return make_emitter<ConnectableSource>(s, root, c);
                                      return make_emitter<EphemeralEventSource>(s, c, root);
                                  });
        holder = make_emitter<EventSourceHolder>(
            settings, std::make_shared<NoCryptograph>(*settings), &factory);
        ping_timer = std::make_shared<FakeTimer>(QStringLiteral("Heartbeat"), clock);
        heartbeat = make_emitter<Heartbeat>(std::make_shared<HolderHeartbeatAdapter>(holder), 3000,
                                            500, ping_timer);
        application = make_emitter<FakeApplication>(settings, holder);
        // Set before the button is built from the application, so that the heartbeat is there if
        // the constructor asks for it.
        application->heartbeat = heartbeat;
        window = std::make_unique<QMainWindow>();
        window->setWindowTitle(QStringLiteral("Larkwell"));
        button = new ConnectionWidget(window.get(), application.get());
        window->setCentralWidget(button);
        window->show();
    }
    void cleanup() {
        // The window goes first and takes the button with it, before the application, heartbeat
        // and holder that the button works with. The exception handler is put back before the
        // check below, because a failing QVERIFY2 returns at once.
        window.reset();
        application.reset();
        heartbeat.reset();
        holder.reset();
        use_clock.reset();
        set_exception_handler(previous);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
        errors.clear();
    }

    void before_any_source() {
        QCOMPARE(button->objectName(), QStringLiteral("connectionState"));
        QCOMPARE(button->iconSize(), QSize(32, 32));
        // Icon name and tooltip are empty and the button is not hidden: its state is first set by
        // a source change, not by the constructor.
        QCOMPARE(display(), QStringLiteral(" |  | Larkwell | shown"));
        // A click with no source does nothing.
        button->click();
        QVERIFY(errors.isEmpty());
    }

    void local_sources_hide_the_button() {
        change_source(false);
        QCOMPARE(display(), QStringLiteral("conn-unknown | N/A | Larkwell | hidden"));
        change_source(false);
        QCOMPARE(display(), QStringLiteral("conn-unknown | N/A | Larkwell | hidden"));
    }

    void connectable_source_follows_the_heartbeat() {
        // The capture has to exist before the source is changed, because the expected message is
        // logged during that change.
        LogCapture capture;
        auto source = std::dynamic_pointer_cast<ConnectableSource>(change_source(true));
        QVERIFY(source);
        QVERIFY(capture.messages().contains(
            QStringLiteral("ConnectionWidget._on_source_changed: Connectable source")));
        const QString me = settings->get_username();
        QCOMPARE(display(), "conn-offline | Disconnected | " + me + " - Offline | shown");
        // Needs a ping to have gone out by now, since pong() names the last one. A source that has
        // just started is shown as offline until this first answer.
        source->pong();
        QVERIFY(heartbeat->is_online());
        QCOMPARE(display(), "conn-online | Connected | " + me + " - Online | shown");
        // The clock moves before each firing, so the heartbeat sees 3 s and then 6 s. The first
        // firing leaves a ping unanswered, and the second finds it still open and turns the state
        // to offline.
        clock.advance(TimeSpan::from_seconds(3));
        ping_timer->fire(); // the pong of that ping never comes
        clock.advance(TimeSpan::from_seconds(3));
        ping_timer->fire();
        QVERIFY(heartbeat->is_offline());
        QCOMPARE(display(), "conn-offline | Disconnected | " + me + " - Offline | shown");

        // Back to a local source: hidden, and the title forgets the user.
        change_source(false);
        QCOMPARE(display(), QStringLiteral("conn-unknown | N/A | Larkwell | hidden"));
    }

    void click_connects_the_current_source_only() {
        // The local pointer keeps the first source alive after the second replaces it, so that its
        // count can still be read below.
        auto first = std::dynamic_pointer_cast<ConnectableSource>(change_source(true));
        auto second = std::dynamic_pointer_cast<ConnectableSource>(change_source(true));
        button->click();
        QCOMPARE(first->connects, 0);
        QCOMPARE(second->connects, 1);
    }

    void click_on_a_local_source_reports_its_refusal() {
        change_source(false);
        button->click(); // hidden in the program; a click still reaches connect()
        // The exception from connect() ends up in the handler set by init() instead of leaving
        // click(). The list is cleared afterwards, or cleanup() would fail the test.
        QCOMPARE(errors, QStringList{"Connect is not supported on this type of event source"});
        errors.clear();
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestConnectionWidget)
#include "tst_connection_widget.moc"
