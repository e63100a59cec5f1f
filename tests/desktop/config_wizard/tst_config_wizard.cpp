// The first-run configuration wizard over the real focus panes and tray icons: the stored
// styles that each page checks, the live previews of the focus page, the still previews of the
// tray page, what Finish stores (after `closed`), and the one `closed` of a wizard that is
// accepted or rejected, never of a hide by the window system.

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/desktop/config_wizard/config_wizard.h"
#include "lw/desktop/config_wizard/fake_tray_icon.h"
#include "lw/desktop/config_wizard/page_config_focus.h"
#include "lw/desktop/config_wizard/page_config_icons.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/qt_timer.h"
#include "lw/qt/focus/focus_widget.h"
#include "lw/qt/render/timer_widget.h"

#include "tests/core/sources/deferred_settings.h"
#include "tests/core/sources/source_fixture.h"
#include "tests/qt/fake_application.h"
#include "tests/support/ephemeral_producer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QTest>
#include <QTimerEvent>

using namespace lw;
using namespace lw::test;

namespace {

// The idle and the ready previews share this tip, so it stands first and last in the list of
// expected tips.
const QString IDLE_TIP = QStringLiteral("It's time for the next Pomodoro.");

/// Deferred settings that also note every `set` in `log`.
class RecordingSettings final : public DeferredSettings {
public:
    static constexpr ClassName<RecordingSettings> CLASS_NAME{u"RecordingSettings"};

    RecordingSettings(QueuedInvoker& queue, QStringList& log)
        : DeferredSettings(queue), _log(log) {}

    // The entry is written before the base class stores the values, so its place in the log is the
    // moment of the call, even though the effects may come later. One call gives one entry with
    // all its pairs, for example "set Application.focus_flavor=classic,
    // Application.tray_icon_flavor=thin-light".
    void set(const Params& values, bool force_fire = false) override {
        QStringList parts;
        for (const auto& [name, value] : values)
            parts << name + u'=' + value.to_string();
        _log << QStringLiteral("set ") + parts.join(QStringLiteral(", "));
        DeferredSettings::set(values, force_fire);
    }

private:
    // Only a reference: the list belongs to Bench, which declares it ahead of the settings so that
    // it is still there when they are destroyed.
    QStringList& _log;
};

/// What the wizard needs of the program: settings with the stored styles, a loaded in-memory
/// source, the application as widgets see it, and the registry with the focus actions and the
/// tray menu's entries.
struct Bench {
    // A null style means "nothing stored" and leaves the setting at its default, while an empty
    // but non-null string would be stored. The order of the steps matters: styles first, then the
    // producer, then the holder that requests a source from it, and last the application and
    // actions built on top.
    explicit Bench(const QString& focus_flavor = {}, const QString& tray_flavor = {}) {
        Params stored;
        if (!focus_flavor.isNull())
            stored.set(S::APPLICATION_FOCUS_FLAVOR, focus_flavor);
        if (!tray_flavor.isNull())
            stored.set(S::APPLICATION_TRAY_ICON_FLAVOR, tray_flavor);
        if (!stored.is_empty())
            settings->set(stored);
        queue.run_all();
        // The in-memory producer is registered under whatever source type the settings name, so it
        // must be in place before the holder requests a source.
        factory.register_producer(settings->get(S::SOURCE_TYPE), test::ephemeral_producer());
        holder = make_emitter<EventSourceHolder>(
            settings, std::make_shared<NoCryptograph>(*settings), &factory);
        holder->request_new_source()->start();
        queue.run_all();
        application = make_emitter<FakeApplication>(settings, holder);
        actions = std::make_unique<Actions>(&window, settings);
        FocusWidget::define_actions(*actions);
        // The tray menu needs these entries to exist, but no test depends on what they do, so they
        // share one empty handler.
        const auto noop = [](QObject&, std::optional<bool>) {};
        for (const QString& id :
             {action_ids::window::FOCUS_MODE, action_ids::window::SHOW_MAIN_WINDOW,
              action_ids::application::SETTINGS, action_ids::application::QUIT})
            actions->add(id, id, std::nullopt, {}, noop);
        actions->bind(QStringLiteral("window"), &window);
        actions->bind(QStringLiteral("application"), &window);
        // Forget the `set` made by the setup itself. The tests compare the whole log, so it has to
        // start empty.
        log.clear();
    }

    // The wizard's `closed` goes into the same log as the settings' `set`, which makes their
    // relative order visible. Bench keeps the ownership, and a second call would destroy the
    // previous wizard.
    ConfigWizard* make_wizard() {
        wizard = std::make_unique<ConfigWizard>(*application, *actions, nullptr);
        QObject::connect(wizard.get(), &ConfigWizard::closed, [this] { log << "closed"; });
        return wizard.get();
    }

    // Members are destroyed in reverse order, so the order here is a rule: the wizard goes first,
    // then the actions, then the widget they are bound to. The queue and the log, to which the
    // settings hold references, go last.
    QueuedInvoker queue;
    QStringList log;
    std::shared_ptr<RecordingSettings> settings = make_emitter<RecordingSettings>(queue, log);
    EventSourceFactory factory;
    std::shared_ptr<EventSourceHolder> holder;
    std::shared_ptr<FakeApplication> application;
    QWidget window;
    std::unique_ptr<Actions> actions;
    std::unique_ptr<ConfigWizard> wizard;
};

/// One timeout of the focus page's timer, as the event loop would deliver it.
void tick(const PageConfigFocus& page) {
    // QTimer reacts only to an event with its own id. sendEvent() delivers at once, so a test
    // steps through the seconds without waiting for them.
    QTimerEvent event(page.timer()->qt_timer()->timerId());
    QCoreApplication::sendEvent(page.timer()->qt_timer(), &event);
}

// Reads the value that the preview last drew. It throws when the dial is empty, has another
// maximum or is not in working mode, so a wrong dial cannot pass by showing the right number.
double dial(const FocusWidget& preview) {
    const auto& values = preview.timer_widget()->get_last_values();
    if (!values || values->my_max != 10 || values->mode != QLatin1String("working"))
        throw std::logic_error("the dial does not show a working interval of 10");
    return values->my_value;
}

// The order is a contract with the data tables, which refer to the options by index: 0 is
// thin-light, 1 thin-dark, 2 classic-light and 3 classic-dark.
QList<QRadioButton*> tray_options(const PageConfigIcons& page) {
    return {page.option_thin_light(), page.option_thin_dark(), page.option_classic_light(),
            page.option_classic_dark()};
}

} // namespace

// The clock override and the exception handler last for the whole class, while each test builds
// its own Bench on the stack. The Bench, and with it the wizard, is therefore gone before the
// handler is restored.
class TstConfigWizard : public QObject {
    Q_OBJECT

    // 09:00 UTC, 14:30 where the previews' clock stands.
    FakeClock clock{day_at(0), QTimeZone(5 * 3600 + 1800)};
    std::unique_ptr<ClockOverride> use_clock;
    QStringList errors;
    ExceptionHandler previous_handler;

private Q_SLOTS:
    void initTestCase() {
        // The override must be active before any wizard is built, because the tray page's previews
        // show the time.
        use_clock = std::make_unique<ClockOverride>(clock);
        // Exceptions that reach the program's handler are collected here, since they would not
        // otherwise fail a test. The previous handler is kept so that it can be put back at the
        // end.
        previous_handler = set_exception_handler(
            [this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }
    // Runs after every row, so a collected exception fails a test even when all of its own checks
    // passed.
    void cleanup() { QVERIFY(errors.isEmpty()); }
    void cleanupTestCase() {
        // The installed handler captures this object and must not stay behind after it.
        set_exception_handler(previous_handler);
        use_clock.reset();
    }

    void the_focus_page_checks_the_stored_style_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("minimal");
        QTest::addColumn<bool>("classic");
        QTest::addColumn<QString>("setting");
        QTest::newRow("nothing stored") << QString() << true << false << "minimal";
        QTest::newRow("classic") << "classic" << false << true << "classic";
        // An unknown style checks neither button, yet the page still answers "minimal". The tray
        // page differs: there the answer stays empty.
        QTest::newRow("an unknown style") << "fancy" << false << false << "minimal";
    }
    void the_focus_page_checks_the_stored_style() {
        QFETCH(QString, stored);
        QFETCH(bool, minimal);
        QFETCH(bool, classic);
        QFETCH(QString, setting);
        Bench b(stored);
        const PageConfigFocus& page = *b.make_wizard()->page_focus();
        QCOMPARE(page.option_minimal()->isChecked(), minimal);
        QCOMPARE(page.option_classic()->isChecked(), classic);
        QCOMPARE(page.get_setting(), setting);
        // Start from any of the three states, even with nothing checked: a click on one option
        // must set the answer and uncheck the other.
        page.option_classic()->click();
        QCOMPARE(page.get_setting(), QStringLiteral("classic"));
        page.option_minimal()->click();
        QVERIFY(!page.option_classic()->isChecked());
        QCOMPARE(page.get_setting(), QStringLiteral("minimal"));
    }

    // Both dials show 10 out of 10 before the wizard is shown, then one less a second down to
    // 0, then 10 again; moving between the pages changes nothing of that.
    void the_focus_previews_run_down_once_a_second() {
        Bench b;
        ConfigWizard& wizard = *b.make_wizard();
        const PageConfigFocus& page = *wizard.page_focus();
        QCOMPARE(page.timer()->qt_timer()->objectName(),
                 QStringLiteral("Configuration wizard step 1"));
        QCOMPARE(page.timer()->qt_timer()->interval(), 1000);
        // The timer runs from construction on; the wizard has not been shown yet.
        QVERIFY(page.timer()->is_active());
        QCOMPARE(dial(*page.focus_minimal()), 10.0);
        QCOMPARE(dial(*page.focus_classic()), 10.0);
        QCOMPARE(page.focus_minimal()->parentWidget()->objectName(),
                 QStringLiteral("FocusBackground"));

        wizard.show();
        tick(page);
        QCOMPARE(dial(*page.focus_minimal()), 9.0);
        wizard.next();
        // These nine ticks arrive while the tray page is in front and take the dials from 9 to 0.
        // The tick after them wraps to 10, so a full round is eleven ticks: 10, 9 and so on down
        // to 0, then 10 again.
        for (int i = 0; i < 9; ++i)
            tick(page);
        wizard.back();
        QCOMPARE(dial(*page.focus_minimal()), 0.0);
        QCOMPARE(dial(*page.focus_classic()), 0.0);
        tick(page);
        QCOMPARE(dial(*page.focus_minimal()), 10.0);
        QCOMPARE(dial(*page.focus_classic()), 10.0);
    }

    void the_tray_page_checks_the_stored_style_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("checked"); // index in the page's order, -1 none
        // With nothing stored the default applies, which is classic-dark at index 3.
        QTest::newRow("nothing stored") << QString() << 3;
        QTest::newRow("thin-light") << "thin-light" << 0;
        QTest::newRow("thin-dark") << "thin-dark" << 1;
        QTest::newRow("classic-light") << "classic-light" << 2;
        QTest::newRow("classic-dark") << "classic-dark" << 3;
        // An unknown style checks no option, and the page then answers nullopt instead of
        // inventing a style.
        QTest::newRow("an unknown style") << "neon" << -1;
    }
    void the_tray_page_checks_the_stored_style() {
        QFETCH(QString, stored);
        QFETCH(int, checked);
        const QStringList values{"thin-light", "thin-dark", "classic-light", "classic-dark"};
        Bench b({}, stored);
        const PageConfigIcons& page = *b.make_wizard()->page_icons();
        const QList<QRadioButton*> options = tray_options(page);
        // Every button is compared, not just the expected one, so -1 demands that all four are
        // unchecked.
        for (int i = 0; i < options.size(); ++i)
            QCOMPARE(options[i]->isChecked(), i == checked);
        QCOMPARE(page.get_setting(),
                 checked < 0 ? std::nullopt : std::optional<QString>(values[checked]));
        options[1]->click();
        options[2]->click();
        QCOMPARE(page.get_setting(), std::optional<QString>(QStringLiteral("classic-light")));
        QVERIFY(!options[1]->isChecked());
    }

    // Each row shows, at 22 x 22, what the tray icon shows in the idle, working, resting and
    // ready states, then a clock; nothing reaches the system tray.
    void the_tray_previews_show_each_state_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("classic");
        // The object name carries only the colour: the thin and the classic light rows are both
        // "trayLight". That is why the test finds a row by its position and only then checks the
        // name.
        QTest::newRow("thin, light") << 0 << "trayLight"
                                     << "Light" << false;
        QTest::newRow("thin, dark") << 1 << "trayDark"
                                    << "Dark" << false;
        QTest::newRow("classic, light") << 2 << "trayLight"
                                        << "Light" << true;
        QTest::newRow("classic, dark") << 3 << "trayDark"
                                       << "Dark" << true;
    }
    void the_tray_previews_show_each_state() {
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, classic);
        Bench b;
        const PageConfigIcons& page = *b.make_wizard()->page_icons();
        // The rows follow their radio buttons.
        QWidget* container = nullptr;
        const QList<QRadioButton*> options = tray_options(page);
        // The layout item right after a radio button holds that option's row. widget() is null for
        // an item that is not a widget, hence the check before it is used.
        const int index = page.layout()->indexOf(options[row]);
        container = page.layout()->itemAt(index + 1)->widget();
        QVERIFY(container);
        QCOMPARE(container->objectName(), name);

        // The icons are children of their labels and are found in the order of the widget tree,
        // which has to match the order of the states below.
        const QList<FakeTrayIcon*> trays = container->findChildren<FakeTrayIcon*>();
        QCOMPARE(trays.size(), 4);
        const QStringList states{"idle", "working", "resting", "ready"};
        const QStringList tips{IDLE_TIP, "Working (N/A)", "Resting (N/A)", IDLE_TIP};
        for (int i = 0; i < 4; ++i) {
            const FakeTrayIcon& tray = *trays[i];
            const QLabel& label = *tray.label();
            QCOMPARE(tray.parent(), &label);
            QCOMPARE(tray.state(), states[i]);
            QCOMPARE(tray.kind(), kind);
            QCOMPARE(label.toolTip(), tips[i]);
            QCOMPARE(label.height(), 22);
            QCOMPARE(label.pixmap().size(), QSize(22, 22));
            QVERIFY(!tray.isVisible());
            // The qualified call asks Qt's own class for its menu, whatever the derived class
            // declares under that name.
            QVERIFY(!tray.QSystemTrayIcon::contextMenu());
        }
        const QImage idle = trays[0]->label()->pixmap().toImage();
        const QImage ready = trays[3]->label()->pixmap().toImage();
        // Rendered at the same 22 x 22 as the labels, so that the images can be compared pixel by
        // pixel.
        const QImage product = trays[0]->default_icon().pixmap(22, 22).toImage();
        const QImage next = trays[3]->next_icon().pixmap(22, 22).toImage();
        // The classic dial has no idle and no ready picture: the icons stand in.
        QCOMPARE(idle == product, classic);
        QCOMPARE(ready == next, classic);
        // Working and resting must be distinguishable in every style.
        QVERIFY(trays[1]->label()->pixmap().toImage() != trays[2]->label()->pixmap().toImage());

        auto* clock_label = container->findChild<QLabel*>(QStringLiteral("fakeClock") + kind);
        QVERIFY(clock_label);
        // The fake clock stands at 09:00 UTC and its zone is 5 * 3600 + 1800 = 19800 seconds
        // ahead, that is 5:30, which gives 14:30.
        QCOMPARE(clock_label->text(), QStringLiteral("14:30"));
    }

    // Finish ends the wizard first (`closed`, the previews stopped), then stores both answers
    // in one call; with no tray style chosen the stored one stays.
    void finish_stores_both_answers_after_closed_data() {
        QTest::addColumn<QString>("stored_tray");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("tray"); // the option to click, -1 none
        QTest::addColumn<QString>("stored");
        // Finish stores both styles even when nothing was clicked, so the defaults preselected on
        // the pages end up in the settings.
        QTest::newRow("nothing changed")
            << QString() << QString() << -1
            << "set Application.focus_flavor=minimal, Application.tray_icon_flavor=classic-dark";
        QTest::newRow("both chosen")
            << QString() << "classic" << 0
            << "set Application.focus_flavor=classic, Application.tray_icon_flavor=thin-light";
        // The stored "neon" matches no option, so the tray page has no answer and the wizard
        // writes the stored value back unchanged.
        QTest::newRow("no tray style chosen")
            << "neon" << QString() << -1
            << "set Application.focus_flavor=minimal, Application.tray_icon_flavor=neon";
    }
    void finish_stores_both_answers_after_closed() {
        QFETCH(QString, stored_tray);
        QFETCH(QString, focus);
        QFETCH(int, tray);
        QFETCH(QString, stored);
        Bench b({}, stored_tray);
        ConfigWizard& wizard = *b.make_wizard();
        wizard.show();
        if (focus == QLatin1String("classic"))
            wizard.page_focus()->option_classic()->click();
        wizard.next();
        // The tray options are clicked only once their page is the current one, as a user would
        // have to.
        QCOMPARE(wizard.currentPage(), wizard.page_icons());
        if (tray >= 0)
            tray_options(*wizard.page_icons())[tray]->click();
        wizard.button(QWizard::FinishButton)->click();
        // The whole log is compared: exactly one `closed`, then exactly one `set`. Two separate
        // calls for the two answers would make a third entry and fail.
        QCOMPARE(b.log, (QStringList{"closed", stored}));
        QVERIFY(!wizard.isVisible());
        QVERIFY(!wizard.page_focus()->timer()->is_active());
    }

    void leaving_without_finish_stores_nothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("on_the_tray_page");
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("Cancel on the tray page") << "cancel" << true;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("the window's close button") << "close" << true;
    }
    void leaving_without_finish_stores_nothing() {
        QFETCH(QString, how);
        QFETCH(bool, on_the_tray_page);
        Bench b;
        ConfigWizard& wizard = *b.make_wizard();
        wizard.show();
        if (on_the_tray_page)
            wizard.next();
        const QLabel* tray_label = wizard.page_icons()->findChild<FakeTrayIcon*>()->label();
        // A copy of the picture taken before the wizard ends, to be compared afterwards. The null
        // check keeps two empty pictures from passing as equal.
        const QImage tray_preview = tray_label->pixmap().toImage();
        QVERIFY(!tray_preview.isNull());
        if (how == QLatin1String("cancel"))
            wizard.button(QWizard::CancelButton)->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&wizard, Qt::Key_Escape);
        else
            wizard.close();
        QVERIFY(!wizard.isVisible());
        // There is no `set` in the log, whichever way the wizard was left.
        QCOMPARE(b.log, QStringList{"closed"});
        QVERIFY(!wizard.page_focus()->timer()->is_active());
        QCOMPARE(tray_label->pixmap().toImage(), tray_preview); // the tray page is left alone
        // Run whatever is still queued as well, since a store that was merely postponed would only
        // show up now.
        b.queue.run_all();
        QCOMPARE(b.log, QStringList{"closed"});
    }

    // Minimising, or any hide that is not an end, leaves the wizard running; its end closes it
    // once, whatever follows.
    void only_the_end_closes_the_wizard() {
        Bench b;
        ConfigWizard& wizard = *b.make_wizard();
        QVERIFY(wizard.isWindow());
        QCOMPARE(wizard.windowTitle(), QStringLiteral("First-time configuration"));
        QCOMPARE(wizard.minimumSize(), QSize(600, 500));
        wizard.show();
        // Neither minimising nor hiding is an answer from the user, so there must be no `closed`
        // and the previews go on running.
        wizard.showMinimized();
        wizard.hide();
        QVERIFY(b.log.isEmpty());
        QVERIFY(wizard.page_focus()->timer()->is_active());
        wizard.show();
        wizard.reject();
        // Showing and rejecting the wizard again, and then hiding it, must add nothing: the first
        // reject() has already used up the single `closed`.
        wizard.show();
        wizard.reject();
        wizard.hide();
        QCOMPARE(b.log, QStringList{"closed"});
    }
};

QTEST_MAIN(TstConfigWizard)
#include "tst_config_wizard.moc"
