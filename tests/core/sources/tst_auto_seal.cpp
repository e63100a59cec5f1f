// Sealing: a command that requires it first rings its issuer's timer at the planned times that
// its own time (plus one second) has reached; after a replay, a seal at the current time does the
// same.

#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/workitems/workitem.h"

#include "tests/core/sources/source_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// 10:00:00 UTC plus `seconds`: the pomodoros below start at 10:00.
Timestamp ten(double seconds = 0) {
    // Since 3600 seconds are added here, day_at(0) is 09:00, an hour before the start; ten(1500)
    // is 10:25 and ten(1800) is 10:30, the planned ends of work and rest.
    return day_at(3600 + seconds);
}

} // namespace

// Each test starts from a fresh tenant and source built by init(), with the timer idle. Command
// times are passed explicitly, so the fake clock matters only where the source takes the current
// time itself, as seal_at_the_end() does.
class TestAutoSeal : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    // Held by pointer so that the override can begin in init() and end in cleanup(); being
    // declared after `clock`, it is also destroyed before it.
    std::unique_ptr<ClockOverride> use_clock;
    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<Tenant> tenant;
    std::shared_ptr<ListSource> source;

    // Looked up again at each call, so that a check made after a command reads the present timer
    // of the tenant that init() built.
    std::shared_ptr<TimerData> timer() const { return tenant->get_current_user()->get_timer(); }

    /// Work item "w1" with one pomodoro of `type`, started at 10:00 with the given durations
    /// (a tracker: with none).
    void start_pomodoro(const QString& type = POMODORO_TYPE_NORMAL,
                        const QString& rest = QStringLiteral("300")) {
        // The backlog, work item and pomodoro are made at 09:00, so nothing in the setup falls
        // after the start at 10:00.
        source->execute<CreateBacklogStrategy>({"b1", "Work"}, true, day_at(0));
        source->execute<CreateWorkitemStrategy>({"w1", "b1", "Write"}, true, day_at(0));
        source->execute<AddPomodoroStrategy>({"w1", "1", type}, true, day_at(0));
        // A tracker is started without durations, hence has no planned end. Other types get 1500 s
        // of work and `rest` seconds of rest; the default 300 puts the two rings at 10:25 and
        // 10:30.
        if (type == POMODORO_TYPE_TRACKER)
            source->execute<StartTimerStrategy>({"w1"}, true, ten());
        else
            source->execute<StartTimerStrategy>({"w1", "1500", rest}, true, ten());
    }

    /// The planned times of the rings among the recorded events.
    static QList<Timestamp> rings(const SourceRecorder& rec) {
        QList<Timestamp> out;
        for (const auto& call : rec.recorder.calls) {
            // A command is framed by a "before" and an "after" event; taking just the first counts
            // each ring once and keeps the order in which the rings began.
            if (call.event != events::BeforeMessageProcessed)
                continue;
            const StrategyPtr s = framed_strategy(call.params);
            // The time taken is the ring's own, which is the planned one: for a command at 10:40
            // this yields 10:25 and 10:30, not 10:40.
            if (s->get_name() == u"TimerRingInternal")
                out << s->get_when();
        }
        return out;
    }

private Q_SLOTS:
    void init() {
        // One test moves the clock to 10:40, and the clock outlives the single test, so it is put
        // back to 09:00 before anything is built.
        clock.set(day_at(0));
        use_clock = std::make_unique<ClockOverride>(clock);
        settings = make_settings();
        tenant = Tenant::create(settings);
        source = make_emitter<ListSource>(settings, tenant);
        // The replay consists of the opening command alone, which creates the user; without it the
        // tests' commands would have no issuer whose timer could be looked up.
        source->replay = {source->get_init_strategy()};
        source->start();
    }
    void cleanup() {
        // Released in the reverse order of init(): the source before the tenant and settings it
        // was built with, and the clock override last, so that teardown still runs under the fake
        // clock.
        source.reset();
        tenant.reset();
        settings.reset();
        use_clock.reset();
    }

    void a_sealed_command_rings_at_the_planned_times_data() {
        QTest::addColumn<double>("at");
        QTest::addColumn<QList<Timestamp>>("expected_rings");
        QTest::addColumn<QString>("state");
        QTest::newRow("10:40:00, end of work and end of rest")
            << 2400.0 << QList<Timestamp>{ten(1500), ten(1800)} << "idle";
        // 1499.5 + 1 = 1500.5 has passed 1500, so the work ends although the command comes half a
        // second early; the rest, due at 1800, goes on.
        QTest::newRow("10:24:59.5, end of work only")
            << 1499.5 << QList<Timestamp>{ten(1500)} << "rest";
        QTest::newRow("10:24:58, nothing") << 1498.0 << QList<Timestamp>{} << "work";
        // The limit is inclusive: 1499 + 1 equals 1500 exactly and still rings.
        QTest::newRow("exactly 1 s before the end of work")
            << 1499.0 << QList<Timestamp>{ten(1500)} << "rest";
        // 1498.5 + 1 = 1499.5 falls short of 1500, so the timer stays in work.
        QTest::newRow("1.5 s before the end of work") << 1498.5 << QList<Timestamp>{} << "work";
        QTest::newRow("exactly at the end of work")
            << 1500.0 << QList<Timestamp>{ten(1500)} << "rest";
        // The end of rest is known only once the first ring has started the rest: 1500 + 300 =
        // 1800, which 1799 + 1 just reaches.
        QTest::newRow("exactly 1 s before the end of rest")
            << 1799.0 << QList<Timestamp>{ten(1500), ten(1800)} << "idle";
    }
    void a_sealed_command_rings_at_the_planned_times() {
        QFETCH(double, at);
        QFETCH(QList<Timestamp>, expected_rings);
        QFETCH(QString, state);
        start_pomodoro();
        // Attached after the setup, so that the recorded events are those of the sealed command
        // and its rings.
        SourceRecorder rec(*source);
        const qint64 last = source->get_last_sequence();
        source->execute<SealedNothingStrategy>({}, true, ten(at), false, Value("ui"));

        QCOMPARE(rings(rec), expected_rings);
        QCOMPARE(timer()->get_state(), state);
        // Rings are sub-commands of the sealed one: its number, automatic, never logged.
        QCOMPARE(source->get_last_sequence(), last + 1);
        // The log has one line per sequence number, so a ring that was logged would make it longer
        // than last + 1.
        QCOMPARE(source->lines.size(), int(last + 1));
        const auto framing = rec.framing();
        QCOMPARE(framing.last().name, "SealedNothing");
        // The last two entries are the sealed command's own pair. With two rings there are six
        // entries and the loop checks the first four; with none there are two and it checks
        // nothing.
        for (qsizetype i = 0; i + 2 < framing.size(); ++i) {
            QCOMPARE(framing[i].name, "TimerRingInternal");
            QVERIFY(framing[i].automatic);
            QVERIFY(!framing[i].persist);
            QVERIFY(framing[i].has_carry);
        }
    }

    void the_rings_come_before_the_sealed_command() {
        start_pomodoro();
        SourceRecorder rec(*source);
        source->execute<SealedNothingStrategy>({}, true, ten(2400));
        // Each ring is a complete command with its own framing pair, closed before the next one
        // opens. The sealed command does nothing itself, so its pair stands empty at the end.
        QCOMPARE(rec.events(), (QStringList{"BeforeMessageProcessed", "BeforePomodoroRestStart",
                                            "TimerWorkComplete", "AfterPomodoroRestStart",
                                            "AfterMessageProcessed", "BeforeMessageProcessed",
                                            "BeforePomodoroComplete", "TimerRestComplete",
                                            "AfterPomodoroComplete", "AfterMessageProcessed",
                                            "BeforeMessageProcessed", "AfterMessageProcessed"}));
        const auto pomodoro = tenant->get_current_user()->get("b1")->get("w1")->values().first();
        QCOMPARE(pomodoro->get_state(), "finished");
        // The pomodoro is stamped with the planned time of the second ring, 10:30, though the
        // command that caused it came at 10:40.
        QCOMPARE(pomodoro->get_last_modified_date(), ten(1800));
    }

    void a_tracker_is_never_rung() {
        start_pomodoro(POMODORO_TYPE_TRACKER);
        SourceRecorder rec(*source);
        // A full day later there is still nothing to ring, as the tracker has no planned end.
        source->execute<SealedNothingStrategy>({}, true, ten(86400));
        QVERIFY(rings(rec).isEmpty());
        QCOMPARE(timer()->get_state(), "work");
    }

    void a_long_break_is_rung_into_but_never_ended() {
        // A rest of "0" leaves the rest without a planned end: work still ends at 10:25, but no
        // second ring can become due.
        start_pomodoro(POMODORO_TYPE_NORMAL, "0");
        SourceRecorder rec(*source);
        source->execute<SealedNothingStrategy>({}, true, ten(3 * 3600));
        QCOMPARE(rings(rec), QList<Timestamp>{ten(1500)});
        QCOMPARE(timer()->get_state(), "rest");
        QVERIFY(!timer()->get_next_state_change());
        // Forgets the 10:25 ring, so that the next check sees only what the command at 16:00
        // causes.
        rec.clear();
        source->execute<SealedNothingStrategy>({}, true, ten(6 * 3600));
        QVERIFY(rings(rec).isEmpty());
    }

    void an_idle_timer_is_left_alone() {
        LogCapture logs;
        source->execute<SealedNothingStrategy>({}, true, ten(3600));
        QCOMPARE(timer()->get_state(), "idle");
        QCOMPARE(logs.messages().filter("Expected to ring").size(), 0);
        // The timer is examined and logged even when idle; only the ringing is left out.
        QCOMPARE(logs.messages().filter("Auto-sealing, timer: ").size(), 1);
    }

    void a_command_without_sealing_sees_the_stale_timer() {
        start_pomodoro();
        SourceRecorder rec(*source);
        // Renaming does not require sealing, so at 14:00 the timer still says "work", although
        // that ended at 10:25.
        source->execute<RenameWorkitemStrategy>({"w1", "Write more"}, true, ten(4 * 3600));
        QVERIFY(rings(rec).isEmpty());
        QCOMPARE(timer()->get_state(), "work");
        // The next sealed command rings at the planned times, in the past.
        source->execute<SealedNothingStrategy>({}, true, ten(5 * 3600));
        QCOMPARE(rings(rec), (QList<Timestamp>{ten(1500), ten(1800)}));
    }

    void two_sealed_commands_after_the_rest_ring_once() {
        start_pomodoro();
        SourceRecorder rec(*source);
        source->execute<SealedNothingStrategy>({}, true, ten(2400));
        source->execute<SealedNothingStrategy>({}, true, ten(2401));
        // The first command brings the timer to idle, so the second, one second later, finds
        // nothing due and the total stays at two.
        QCOMPARE(rings(rec).size(), 2);
    }

    void deleting_a_backlog_first_completes_the_expired_pomodoro() {
        start_pomodoro();
        SourceRecorder rec(*source);
        // The rings must precede the deletion, while the work item and its pomodoro still exist to
        // be completed.
        source->execute<DeleteBacklogStrategy>({"b1"}, true, ten(2400));
        QCOMPARE(rings(rec).size(), 2);
        QStringList names;
        for (const Framed& f : rec.framing())
            if (f.event == events::BeforeMessageProcessed)
                names << f.name;
        // "DeleteWorkitem" comes after "DeleteBacklog" because it begins while the backlog is
        // being deleted, as a part of it.
        QCOMPARE(names, (QStringList{"TimerRingInternal", "TimerRingInternal", "DeleteBacklog",
                                     "DeleteWorkitem"}));
        QCOMPARE(timer()->get_state(), "idle");
    }

    void the_system_user_seals_its_own_timer() {
        start_pomodoro();
        SourceRecorder rec(*source);
        auto delete_user = std::make_shared<DeleteUserStrategy>(
            99, ten(2400), ADMIN_USER, QStringList{LOCAL_USER_IDENTITY}, settings);
        source->execute_prepared_strategy(delete_user, false, true);
        QCOMPARE(rec.framing().first().name, "DeleteUser");
        // The user's pomodoro is overdue at 10:40, yet is not rung: the issuer here is ADMIN_USER,
        // and sealing looks at the issuer's timer only.
        QVERIFY(rings(rec).isEmpty());
    }

    void a_missing_issuer_fails_before_any_event() {
        SourceRecorder rec(*source);
        auto s = std::make_shared<SealedNothingStrategy>(1, ten(), "ghost@example.com",
                                                         QStringList(), settings);
        try {
            source->execute_prepared_strategy(s);
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), "User \"ghost@example.com\" not found");
        }
        // The issuer is looked up before the first event goes out, so listeners do not see a
        // "before" event that no "after" event would close.
        QVERIFY(rec.events().isEmpty());
    }

    void the_debug_lines_tell_what_sealing_did() {
        start_pomodoro();
        LogCapture logs;
        source->execute<SealedNothingStrategy>({}, true, ten(1600));
        const QStringList m = logs.messages();
        QVERIFY(m.filter(QRegularExpression("^Auto-sealing, timer: Timer for user "
                                            "user@local.host, .*, second time: False$"))
                    .size() == 1);
        // The line shows the command's own time, 10:00 + 1600 s = 10:26:40, without the extra
        // second used in the comparison.
        QVERIFY(m.contains("Expected to ring at 2024-03-01 10:25:00+00:00, comparing to "
                           "2024-03-01 10:26:40+00:00"));
        QCOMPARE(m.filter("Rang the timer, resulting state: ").size(), 1);
        // After a ring the timer is examined once more. The rest ends at 1800, beyond 1600 + 1, so
        // this second look rings nothing.
        QCOMPARE(m.filter("second time: True").size(), 1);
    }

    void the_seal_after_a_replay_rings_what_is_due_now() {
        start_pomodoro();
        StrategyPtr last;
        // Keeps the strategy of each command as it finishes, so that the rename below leaves
        // itself in `last`.
        source->on(events::AfterMessageProcessed,
                   Handler("last", [&](const Params& p) { last = framed_strategy(p); }));
        source->execute<RenameWorkitemStrategy>({"w1", "Write more"}, true, ten(10));
        const qint64 last_seq = source->get_last_sequence();
        const qint64 count = source->get_estimated_count();
        QVERIFY(last);

        SourceRecorder rec(*source);
        // With no last command there is nothing to seal after, and no event is emitted.
        source->seal_at_the_end(nullptr);
        QVERIFY(rec.events().isEmpty());

        // The seal takes its time from the clock. The rename was at 10:00:10, when nothing was
        // due; at 10:40 both ends have passed.
        clock.set(ten(2400));
        source->seal_at_the_end(last);
        QCOMPARE(rings(rec), (QList<Timestamp>{ten(1500), ten(1800)}));
        const auto framing = rec.framing();
        QCOMPARE(framing.last().name, "AutoSealInternal");
        QVERIFY(framing.last().automatic);
        QVERIFY(!framing.last().persist);
        const StrategyPtr sealant = framed_strategy(rec.recorder.calls.last().params);
        QCOMPARE(sealant->get_sequence(), last->get_sequence());
        QCOMPARE(sealant->get_user_identity(), last->get_user_identity());
        QCOMPARE(sealant->get_when(), ten(2400));
        QCOMPARE(source->get_last_sequence(), last_seq);
        // Three commands ran, two rings and the seal, but the count grows by one: the rings are
        // not counted.
        QCOMPARE(source->get_estimated_count(), count + 1);
    }

    void a_replay_of_the_opening_command_alone_seals_an_idle_timer() {
        auto s = make_emitter<ListSource>(settings, Tenant::create(settings));
        s->replay = {s->get_init_strategy()};
        // Attached before start(), so that the replayed command itself is recorded as well as the
        // seal that follows it.
        SourceRecorder rec(*s);
        s->start(false);
        QStringList names;
        for (const Framed& f : rec.framing())
            if (f.event == events::BeforeMessageProcessed)
                names << f.name;
        QCOMPARE(names, (QStringList{"CreateUser", "AutoSealInternal"}));
    }
};

QTEST_GUILESS_MAIN(TestAutoSeal)
#include "tst_auto_seal.moc"
