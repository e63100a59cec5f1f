// A whole day of the Pomodoro workflow, played through commands only on the in-memory source, as
// the user interface and the pomodoro timer drive it: planning, timed pomodoros with their
// rings, an interruption, a voided pomodoro, a ring missed while the program was closed, a
// tracked work item, completion and a rename. The tree and the event stream are checked.

#include "lw/core/domain/backlog.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/domain/tag.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitems/workitem.h"

#include "tests/core/sources/source_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// 2024-03-04 (a Monday), hours and minutes UTC.
Timestamp monday(int hour, int minute = 0) {
    return Timestamp::from_utc(2024, 3, 4, hour, minute);
}

} // namespace

class TestPomodoroDay : public QObject {
    Q_OBJECT

    FakeClock clock{monday(8)};
    std::unique_ptr<ClockOverride> use_clock;
    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<Tenant> tenant;
    std::shared_ptr<EphemeralEventSource> source;

    std::shared_ptr<TimerData> timer() const { return tenant->get_current_user()->get_timer(); }

    /// The user's action at `when`.
    template <class T> void at(Timestamp when, const QStringList& params) {
        clock.set(when);
        source->execute<T>(params);
    }
    void start_at(Timestamp when, const QString& uid) {
        clock.set(when);
        start_workitem(*source->find_workitem(uid), *source);
    }
    /// The pomodoro timer's ring at the planned time.
    void ring() {
        const Timestamp when = *timer()->get_next_state_change();
        clock.set(when);
        source->execute<TimerRingInternalStrategy>({}, false, when);
    }

    QStringList pomodoro_states(const QString& uid) const {
        QStringList out;
        for (const auto& p : source->find_workitem(uid)->values())
            out << p->get_type() + u':' + p->get_state();
        return out;
    }

private Q_SLOTS:
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        clock.set_time_zone(QTimeZone(3600));
        settings = make_settings();
        tenant = Tenant::create(settings);
        source = make_emitter<EphemeralEventSource>(
            settings, std::make_shared<NoCryptograph>(*settings), tenant);
    }
    void cleanup() {
        source.reset();
        tenant.reset();
        settings.reset();
        use_clock.reset();
    }

    void a_whole_day() {
        SourceRecorder rec(*source);
        source->start();
        QCOMPARE(rec.events(), (QStringList{"SourceMessagesRequested", "SourceMessagesProcessed"}));
        rec.clear();

        // Planning.
        at<CreateBacklogStrategy>(monday(8, 50), {"today", "Monday"});
        at<CreateWorkitemStrategy>(monday(8, 51), {"w1", "today", "Write the #report"});
        at<CreateWorkitemStrategy>(monday(8, 52), {"w2", "today", "Review the #Report"});
        at<CreateWorkitemStrategy>(monday(8, 53), {"w3", "today", "Call Bob"});
        at<AddPomodoroStrategy>(monday(8, 54), {"w1", "3"});
        at<AddPomodoroStrategy>(monday(8, 55), {"w2", "1"});

        // Two pomodoros on w1, rung by the timer; an interruption during the second.
        start_at(monday(9), "w1");
        ring();
        ring();
        start_at(monday(9, 30), "w1");
        at<AddInterruptionStrategy>(monday(9, 40), {"w1", "Phone", "60"});
        ring();
        ring();
        QCOMPARE(timer()->get_pomodoro_in_series(), 2);

        // The third is voided by stopping the timer during work; w1 is done.
        start_at(monday(10), "w1");
        at<StopTimerStrategy>(monday(10, 10), {});
        at<CompleteWorkitemStrategy>(monday(10, 15), {"w1", "finished"});

        // w2: the program is closed before its end of rest; the next start seals it.
        start_at(monday(10, 20), "w2");
        ring(); // the end of work, 10:45
        start_at(monday(11, 30), "w3");
        QCOMPARE(pomodoro_states("w2"), QStringList{"normal:finished"});
        QCOMPARE(timer()->get_state(), "work");
        QVERIFY(!timer()->get_next_state_change()); // tracking

        at<StopTimerStrategy>(monday(12), {});
        at<RenameWorkitemStrategy>(monday(12, 5), {"w3", "Call Bob #phone"});
        at<CompleteWorkitemStrategy>(monday(12, 10), {"w2", "finished"});

        // The log: every user action, numbered from 1; no ring or seal.
        const QStringList expected_log{"CreateBacklog(today, Monday)",
                                       "CreateWorkitem(w1, today, Write the #report)",
                                       "CreateWorkitem(w2, today, Review the #Report)",
                                       "CreateWorkitem(w3, today, Call Bob)",
                                       "AddPomodoro(w1, 3)",
                                       "AddPomodoro(w2, 1)",
                                       "StartTimer(w1, 1500, 300)",
                                       "StartTimer(w1, 1500, 300)",
                                       "AddInterruption(w1, Phone, 60)",
                                       "StartTimer(w1, 1500, 300)",
                                       "StopTimer()",
                                       "CompleteWorkitem(w1, finished)",
                                       "StartTimer(w2, 1500, 300)",
                                       "AddPomodoro(w3, 1, tracker)",
                                       "StartTimer(w3)",
                                       "StopTimer()",
                                       "RenameWorkitem(w3, Call Bob #phone)",
                                       "CompleteWorkitem(w2, finished)"};
        QCOMPARE(rec.persisted(), expected_log);
        QCOMPARE(source->get_last_sequence(), expected_log.size());
        QCOMPARE(source->get_content().size(), expected_log.size() + 1);

        // The rings: four by the timer, one by sealing at w2's planned end of rest.
        QStringList rings;
        for (const auto& call : rec.recorder.calls) {
            if (call.event != events::BeforeMessageProcessed)
                continue;
            const StrategyPtr s = framed_strategy(call.params);
            if (s->get_name() == u"TimerRingInternal")
                rings << s->get_when().to_text().mid(11, 5) +
                             (call.params.at(u"auto").to_bool() ? " sealed" : " timer");
        }
        QCOMPARE(rings, (QStringList{"09:25 timer", "09:30 timer", "09:55 timer", "10:00 timer",
                                     "10:45 timer", "10:50 sealed"}));
        const QStringList all = rec.events();
        QCOMPARE(all.count("TimerWorkStart"), 5);
        QCOMPARE(all.count("TimerWorkComplete"), 3);
        QCOMPARE(all.count("AfterPomodoroComplete"), 4); // three rests and the tracker
        QCOMPARE(all.count("AfterPomodoroVoided"), 1);
        QCOMPARE(all.count("AfterPomodoroInterrupted"), 1);
        QCOMPARE(all.count("AfterWorkitemComplete"), 2);
        QCOMPARE(all.count("TagCreated"), 2);

        // The tree.
        const auto backlog = tenant->get_current_user()->get("today");
        QCOMPARE(backlog->keys(), (QStringList{"w1", "w2", "w3"}));
        QCOMPARE(source->find_workitem("w1")->get_state(), "finished");
        QCOMPARE(pomodoro_states("w1"),
                 (QStringList{"normal:finished", "normal:finished", "normal:new"}));
        const auto second = source->find_workitem("w1")->values()[1];
        QCOMPARE(second->size(), 1);
        QCOMPARE(second->values().first()->get_reason(), "Phone");
        QCOMPARE(source->find_workitem("w2")->get_state(), "finished");
        QCOMPARE(source->find_workitem("w3")->get_state(), "running");
        QCOMPARE(source->find_workitem("w3")->get_name(), "Call Bob #phone");
        QCOMPARE(pomodoro_states("w3"), QStringList{"tracker:finished"});
        QCOMPARE(source->find_tag("report")->get_workitems().size(), 2);
        QCOMPARE(source->find_tag("phone")->get_workitems().size(), 1);
        QCOMPARE(timer()->get_state(), "idle");
        QCOMPARE(timer()->get_pomodoro_in_series(), 3);
        QCOMPARE(backlog->get_last_modified_date(), monday(12, 10));
    }
};

QTEST_GUILESS_MAIN(TestPomodoroDay)
#include "tst_pomodoro_day.moc"
