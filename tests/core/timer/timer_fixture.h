#pragma once

// The pomodoro timer under test: fake platform timers that fire only when told, on a fake clock,
// and a bench that wires the timer to a source holder whose handlers run later, from a queue, as
// they do on the desktop's GUI thread.

#include "lw/core/timer/abstract_timer.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/base/clock.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/timer/pomodoro_timer.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/domain/user.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/workitems/workitem.h"

#include "tests/core/sources/deferred_settings.h"
#include "tests/core/timer/fake_timer.h"
#include "tests/core/sources/source_fixture.h"
#include "tests/support/test_support.h"

#include <QList>
#include <QString>

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace lw::test {

/// A `PomodoroTimer` on three fake timers, a holder of in-memory sources and settings whose
/// handler calls wait in `queue` until `queue.run_all()`. The clock starts at `day_at(0)`.
class TimerBench {
public:
    TimerBench() {
        settings = make_emitter<DeferredSettings>(queue);
        factory.register_producer(settings->get(S::SOURCE_TYPE),
                                  [this](const SettingsPtr& s, const CryptographPtr& c,
                                         const std::shared_ptr<Tenant>& root) -> SourcePtr {
                                      if (next_replay) {
                                          auto source = make_emitter<ListSource>(s, root, c);
                                          source->replay = *next_replay;
                                          next_replay.reset();
                                          return source;
                                      }
                                      return make_emitter<EphemeralEventSource>(s, c, root);
                                  });
        holder = make_emitter<EventSourceHolder>(
            settings, std::make_shared<NoCryptograph>(*settings), &factory);
        tick = std::make_shared<FakeTimer>(QStringLiteral("Pomodoro Tick"), clock);
        transition = std::make_shared<FakeTimer>(QStringLiteral("Pomodoro Transition"), clock);
        notification = std::make_shared<FakeTimer>(QStringLiteral("Pomodoro Notification"), clock);
        pomodoro_timer =
            make_emitter<PomodoroTimer>(tick, transition, notification, settings, holder);
    }
    /// Handler calls still queued are dropped, not run: their subscribers may be gone.
    ~TimerBench() = default;
    TimerBench(const TimerBench&) = delete;
    TimerBench& operator=(const TimerBench&) = delete;

    /// Asks the holder for a new source, lets every handler see the change, starts the source
    /// and lets every handler see the end of its replay.
    SourcePtr new_source() {
        source = holder->request_new_source();
        queue.run_all();
        source->start();
        queue.run_all();
        return source;
    }

    /// Backlog "b1" with "w1" (`normal` normal pomodoros) and "w2" (`trackers` trackers).
    void plan(int normal = 2, int trackers = 1) {
        source->execute<CreateBacklogStrategy>({"b1", "Work"});
        source->execute<CreateWorkitemStrategy>({"w1", "b1", "Write"});
        if (normal > 0)
            source->execute<AddPomodoroStrategy>({"w1", QString::number(normal)});
        source->execute<CreateWorkitemStrategy>({"w2", "b1", "Track"});
        if (trackers > 0)
            source->execute<AddPomodoroStrategy>({"w2", QString::number(trackers), "tracker"});
        queue.run_all();
    }

    /// Starts the timer on a work item now, with the given work and rest seconds.
    void start(const QString& uid, const QString& work = QStringLiteral("1500"),
               const QString& rest = QStringLiteral("300")) {
        source->execute<StartTimerStrategy>({uid, work, rest});
    }

    /// Starts a work item of `plan()` and lets every handler see it: the tracker "w2" as a
    /// tracker, any other with 1500 s of work and `rest` s of rest.
    void start_planned(const QString& uid, const QString& rest = QStringLiteral("300")) {
        if (uid == QLatin1String("w2"))
            source->execute<StartTimerStrategy>({uid});
        else
            start(uid, QStringLiteral("1500"), rest);
        queue.run_all();
    }

    /// Writes settings; they take effect when the queue has run.
    void set(const QString& key, const QString& value) {
        settings->set({{key, value}});
        queue.run_all();
    }

    std::shared_ptr<TimerData> timer_data() const { return pomodoro_timer->timer(); }
    std::shared_ptr<Workitem> workitem(const QString& uid) const {
        return source->find_workitem(uid);
    }
    std::shared_ptr<Pomodoro> pomodoro(const QString& uid, int index = 0) const {
        return workitem(uid)->values().at(index);
    }

    /// Moves the clock to `until`, firing each armed timer when its due time comes (the
    /// earliest first; at the same instant the transition, then the notification, then the
    /// tick) and running the queued handler calls after each call, as an event loop would.
    void run_until(Timestamp until) {
        while (true) {
            FakeTimer* next = nullptr;
            for (FakeTimer* t : {transition.get(), notification.get(), tick.get()})
                if (t->is_armed() && t->due() <= until && (!next || t->due() < next->due()))
                    next = t;
            if (!next)
                break;
            if (next->due() > clock.now())
                clock.set(next->due());
            next->fire();
            queue.run_all();
        }
        clock.set(until);
        queue.run_all();
    }

    /// The opening commands of a log in which "w1" (two normal pomodoros) starts at `started`
    /// with 1500 s of work and `rest` s of rest: what a data file replays.
    QList<StrategyPtr> log_with_work_started_at(Timestamp started,
                                                const QString& rest = QStringLiteral("300")) {
        const QString me = settings->get_username();
        const Timestamp t0 = started - TimeSpan::from_seconds(60);
        return {
            std::make_shared<CreateUserStrategy>(1, t0, ADMIN_USER, QStringList{me, "Me"},
                                                 settings),
            std::make_shared<CreateBacklogStrategy>(2, t0, me, QStringList{"b1", "Work"}, settings),
            std::make_shared<CreateWorkitemStrategy>(3, t0, me, QStringList{"w1", "b1", "Write"},
                                                     settings),
            std::make_shared<AddPomodoroStrategy>(4, t0, me, QStringList{"w1", "2"}, settings),
            std::make_shared<StartTimerStrategy>(5, started, me, QStringList{"w1", "1500", rest},
                                                 settings),
        };
    }

    FakeClock clock{day_at(0)};
    ClockOverride use_clock{clock};
    QueuedInvoker queue;
    std::shared_ptr<DeferredSettings> settings;
    EventSourceFactory factory;
    std::shared_ptr<EventSourceHolder> holder;
    std::shared_ptr<FakeTimer> tick;
    std::shared_ptr<FakeTimer> transition;
    std::shared_ptr<FakeTimer> notification;
    std::shared_ptr<PomodoroTimer> pomodoro_timer;
    SourcePtr source;
    /// When set, the next source made is a log-backed one that replays these commands.
    std::optional<QList<StrategyPtr>> next_replay;
};

} // namespace lw::test
