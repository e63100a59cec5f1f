#pragma once

// Work done at chosen instants on an in-memory source, for the work summary's tests: backlogs,
// work items, pomodoros finished by the timer's rings, and completions.

#include "lw/core/base/clock.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/timer_strategies.h"

namespace lw::test {

class SummaryFixture {
public:
    /// The clock starts at 2024-03-01 00:00 UTC in `zone`.
    explicit SummaryFixture(QTimeZone zone = QTimeZone::utc())
        : clock(Timestamp::from_utc(2024, 3, 1), std::move(zone)), use_clock(clock),
          settings(
              make_emitter<MockSettings>(std::nullopt, std::nullopt, QStringLiteral("ephemeral"))),
          source(make_emitter<EphemeralEventSource>(
              settings, std::make_shared<NoCryptograph>(*settings), Tenant::create(settings))) {
        source->start();
    }

    /// Runs a command at `at`, persisted, with the clock there.
    template <class T> void run(const QStringList& params, Timestamp at) {
        clock.set(at);
        source->execute<T>(params, true, at);
    }
    void backlog(const QString& uid, const QString& name, Timestamp at) {
        run<CreateBacklogStrategy>({uid, name}, at);
    }
    void workitem(const QString& uid, const QString& backlog_uid, const QString& name,
                  Timestamp at) {
        run<CreateWorkitemStrategy>({uid, backlog_uid, name}, at);
    }
    /// A normal pomodoro of `work` seconds and `rest` seconds of rest, planned, started at
    /// `start` and rung through to its end, which finishes it at start + work + rest.
    void finished_pomodoro(const QString& uid, Timestamp start, int work = 1500, int rest = 300) {
        run<AddPomodoroStrategy>({uid, QStringLiteral("1")}, start);
        run<StartTimerStrategy>({uid, QString::number(work), QString::number(rest)}, start);
        ring(start + TimeSpan::from_seconds(work));
        ring(start + TimeSpan::from_seconds(work + rest));
    }
    void ring(Timestamp at) {
        clock.set(at);
        source->execute<TimerRingInternalStrategy>({}, false, at);
    }
    void complete(const QString& uid, Timestamp at,
                  const QString& state = QStringLiteral("finished")) {
        run<CompleteWorkitemStrategy>({uid, state}, at);
    }

    FakeClock clock;
    ClockOverride use_clock;
    std::shared_ptr<MockSettings> settings;
    SourcePtr source;
};

} // namespace lw::test
