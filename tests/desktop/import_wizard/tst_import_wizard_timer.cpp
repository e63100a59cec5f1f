// The import wizard and the user's running pomodoro: an import that would stop or replace it is
// refused as a refusal (a reason in the log, nothing imported, no bug report); once it is
// stopped, the import runs, and a clean-up that would leave out a line of the user's own stops
// and says so.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/desktop/import_wizard/import_wizard.h"
#include "lw/desktop/import_wizard/page_import_intro.h"
#include "lw/desktop/import_wizard/page_import_progress.h"
#include "lw/desktop/import_wizard/page_import_settings.h"
#include "lw/qt/adapters/prompts.h"

#include "tests/core/import_export/io_fixture.h"
#include "tests/core/import_export/other_device.h"
#include "tests/core/sources/source_fixture.h"
#include "tests/desktop/import_wizard/import_fixture.h"
#include "tests/support/prompt_guard.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QTest>
#include <QTextEdit>

using namespace lw;
using namespace lw::test;

namespace {

/// When the test's clock stands: the user started "Write report" 3 minutes before.
constexpr double NOW = 20000;

const QString NOTHING =
    QStringLiteral("Nothing was imported: the log below says why. You can now close this window.");

} // namespace

class TstImportWizardTimer : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(NOW)};
    std::unique_ptr<ClockOverride> use_clock;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<HolderFixture> fixture;
    QPointer<ImportWizard> wizard;
    CaughtErrors reported;
    Recorder events;

    QString path(const QString& name) const { return dir->filePath(name); }
    SourcePtr source() const { return fixture->holder->get_source(); }
    PageImportProgress* page() const { return wizard->page_progress; }

    /// The user's data file with "Write report", whose pomodoro started 3 minutes ago.
    void open_running_target() {
        fixture = std::make_unique<HolderFixture>(path("data.txt"), false, false);
        source()->execute<CreateBacklogStrategy>({"b1", "Work"}, true, day_at(10));
        source()->execute<CreateWorkitemStrategy>({"w1", "b1", "Write report"}, true, day_at(20));
        source()->execute<AddPomodoroStrategy>({"w1", "1"}, true, day_at(30));
        source()->execute<StartTimerStrategy>({"w1", "1500", "300"}, true, day_at(NOW - 180));
        write_file(path("other.txt"), other_device_file(NOW));
        fixture->holder->on(events::AfterSourceChanged, events.handler());
    }

    /// Runs the wizard to its progress page: a data file ("smart", "replay") or a CSV list.
    void import(const QString& kind, bool ignore_errors) {
        wizard = new ImportWizard(fixture->holder, nullptr);
        wizard->show();
        if (kind == u"csv")
            wizard->page_intro->from_csv->setChecked(true);
        wizard->next();
        PageImportSettings* settings = wizard->page_settings;
        if (kind == u"csv") {
            write_file(path("tasks.csv"), "Work,Write report,completed\n");
            settings->import_location->setText(path("tasks.csv"));
        } else {
            settings->import_location->setText(path("other.txt"));
            settings->import_type_replay->setChecked(kind == u"replay");
            settings->import_ignore_errors->setChecked(ignore_errors);
        }
        wizard->next();
        // The import starts once its page is shown, and lets the event loop run between batches.
        QDeadlineTimer deadline(60'000);
        while (page()->is_importing() && !deadline.hasExpired())
            QTest::qWait(1);
    }

    bool timer_runs_on_w1() const {
        const auto timer = source()->find_user(LOCAL_USER_IDENTITY)->get_timer();
        return timer->is_working() && timer->get_running_workitem()->get_uid() == u"w1";
    }

private Q_SLOTS:
    void initTestCase() { fail_unanswered_prompts(); }
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        reported.messages.clear();
        events.calls.clear();
        Prompts::clear();
    }
    void cleanup() {
        delete wizard;
        fixture.reset();
        dir.reset();
        use_clock.reset();
    }

    void a_running_pomodoro_refuses_the_import_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ignore_errors");
        QTest::addColumn<QString>("reason");
        const QString timer = QStringLiteral(
            "Stop the running pomodoro first, then import: the timer is running on \"Write "
            "report\", and the timer history of the file would stop it or start another pomodoro "
            "in its place. Nothing was imported.");
        QTest::newRow("smart") << "smart" << false << timer;
        QTest::newRow("smart, errors ignored") << "smart" << true << timer;
        QTest::newRow("replay") << "replay" << false << timer;
        QTest::newRow("replay, errors ignored") << "replay" << true << timer;
        QTest::newRow("a task list that completes it")
            << "csv" << false
            << "Stop the running pomodoro first, then import: the list marks \"Write report\" in "
               "\"Work\" completed, and completing it would stop its running pomodoro. Nothing "
               "was imported.";
    }
    void a_running_pomodoro_refuses_the_import() {
        QFETCH(QString, kind);
        QFETCH(bool, ignore_errors);
        QFETCH(QString, reason);
        open_running_target();
        const SourcePtr before = source();
        const QByteArray data_before = read_bytes(path("data.txt"));
        import(kind, ignore_errors);
        QVERIFY2(reported.messages.isEmpty(), qPrintable(reported.messages.join('\n')));
        QVERIFY(page()->isComplete());
        QCOMPARE(page()->label->text(), NOTHING);
        QVERIFY2(page()->log->toPlainText().endsWith(reason),
                 qPrintable(page()->log->toPlainText()));
        QCOMPARE(read_bytes(path("data.txt")), data_before);
        QCOMPARE(source(), before);
        QVERIFY(events.calls.isEmpty());
        QVERIFY(timer_runs_on_w1());
    }

    // Stopped, the pomodoro is the user's history: the import runs; the other device's
    // pomodoro of 5 minutes ago overlaps it, so the clean-up would have to leave out the
    // user's own start. It stops instead, says so without advising a repair that would, and
    // the reloaded data holds both.
    void a_clean_up_that_would_leave_out_an_own_line_stops_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("smart") << "smart";
        QTest::newRow("replay") << "replay";
    }
    void a_clean_up_that_would_leave_out_an_own_line_stops() {
        QFETCH(QString, kind);
        open_running_target();
        source()->execute<StopTimerStrategy>({}, true, day_at(NOW));
        const QByteArray data_before = read_bytes(path("data.txt"));
        import(kind, false);
        QVERIFY2(reported.messages.isEmpty(), qPrintable(reported.messages.join('\n')));
        QVERIFY(page()->isComplete());
        QCOMPARE(page()->label->text(),
                 QStringLiteral("The import is complete, but the clean-up after it failed: the "
                                "log below says why. You can now close this window."));
        const QString log = page()->log->toPlainText();
        QVERIFY2(log.contains("The clean-up after the import stopped: it would have left out "
                              "line 5 of the data file, which was there before the import"),
                 qPrintable(log));
        QVERIFY2(!log.contains("Repair"), qPrintable(log));
        const QStringList after = commands_of(read_bytes(path("data.txt")));
        for (const QString& own : commands_of(data_before))
            QVERIFY2(after.contains(own), qPrintable(own));
        QVERIFY(!events.calls.isEmpty()); // the data file is loaded again
        source()->start();
        QVERIFY(source()->find_workitem("w1"));
        QVERIFY(source()->find_workitem("w2"));
    }
};

QTEST_MAIN(TstImportWizardTimer)
#include "tst_import_wizard_timer.moc"
