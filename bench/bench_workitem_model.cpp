// Times the work-item list's model on a large backlog: a full load, and the update of one row
// after one event (the events that the model answers in place, not those it answers with a
// reload). Prints milliseconds and microseconds; measures nothing against a goal.
//
//   bench_workitem_model [--workitems N] [--small]
//
// The backlog holds N work items (default 5,000) with four pomodoros each: three of every four
// work items have a history (three finished pomodoros, every other one interrupted), one in
// eight is completed. The data is made through commands on an in-memory source.

#include "bench/thread_cpu.h"
#include "lw/core/base/clock.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/workitem_model/workitem_model.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace lw;

namespace {

using bench::thread_cpu_seconds;

struct Data {
    FakeClock clock{Timestamp::from_utc(2024, 3, 1, 8)};
    ClockOverride use_clock{clock};
    std::shared_ptr<MockSettings> settings =
        make_emitter<MockSettings>(std::nullopt, std::nullopt, QStringLiteral("ephemeral"));
    EventSourceFactory factory;
    std::shared_ptr<EventSourceHolder> holder;
    SourcePtr source;
    std::shared_ptr<Backlog> backlog;
    qsizetype pomodoros = 0;

    Data() {
        factory.register_producer(QStringLiteral("ephemeral"),
                                  [](const SettingsPtr& s, const CryptographPtr& c,
                                     const std::shared_ptr<Tenant>& root) -> SourcePtr {
                                      return make_emitter<EphemeralEventSource>(s, c, root);
                                  });
        holder = make_emitter<EventSourceHolder>(settings, std::make_shared<NoCryptograph>(*settings),
                                                 &factory);
    }

    template <class T> void run(const QStringList& params, double after = 30) {
        clock.advance(TimeSpan::from_seconds_f(after));
        source->execute<T>(params);
    }

    void fill(int count) {
        source = holder->request_new_source();
        source->start();
        run<CreateBacklogStrategy>({QStringLiteral("b"), QStringLiteral("Big backlog")});
        for (int i = 0; i < count; ++i) {
            const QString uid = QStringLiteral("w%1").arg(i);
            run<CreateWorkitemStrategy>(
                {uid, QStringLiteral("b"), QStringLiteral("Work item %1 #tag%2").arg(i).arg(i % 7)});
            run<AddPomodoroStrategy>({uid, QStringLiteral("4")});
            pomodoros += 4;
            if (i % 4 == 3)
                continue;
            for (int p = 0; p < 3; ++p) {
                run<StartTimerStrategy>({uid, QStringLiteral("1500"), QStringLiteral("300")});
                if ((i + p) % 2 == 0)
                    run<AddInterruptionStrategy>({uid, QStringLiteral("Phone")}, 300);
                source->execute<TimerRingInternalStrategy>({}, false);
                clock.advance(TimeSpan::from_seconds(1500));
                source->execute<TimerRingInternalStrategy>({}, false);
                clock.advance(TimeSpan::from_seconds(300));
            }
            if (i % 8 == 0)
                run<CompleteWorkitemStrategy>({uid, QStringLiteral("finished")});
        }
        backlog = (*source->get_data()->get_current_user())[QStringLiteral("b")];
    }
};

/// Best and median of `runs` timings of `f`, in seconds of wall time.
template <class F> std::pair<double, double> time_runs(int runs, F&& f) {
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        f();
        times << double(timer.nsecsElapsed()) / 1e9;
    }
    std::sort(times.begin(), times.end());
    return {times.first(), times[times.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int count = 5000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--workitems") == 0 && i + 1 < argc) {
            count = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--small") == 0) {
            count = 200;
        } else {
            std::fprintf(stderr, "usage: %s [--workitems N | --small]\n", argv[0]);
            return 2;
        }
    }

    Data data;
    WorkitemModel model(nullptr, data.holder);
    const double fill_start = thread_cpu_seconds();
    data.fill(count);
    std::printf("data: %d work items, %lld pomodoros, %lld commands, made in %.2f s\n", count,
                qlonglong(data.pomodoros), qlonglong(data.source->get_estimated_count()),
                thread_cpu_seconds() - fill_start);

    // A full load, as when the backlog is selected.
    const auto [best_load, median_load] = time_runs(5, [&] { model.load(data.backlog); });
    if (model.rowCount() != count) {
        std::fprintf(stderr, "loaded %d rows of %d\n", model.rowCount(), count);
        return 1;
    }
    std::printf("load:   best %8.1f ms, median %8.1f ms  (%.1f us per row)\n", best_load * 1e3,
                median_load * 1e3, best_load * 1e6 / count);

    // One event answered in place: the row of the last work item (the longest search) is
    // refreshed after a rename, and after a pomodoro is added or removed. The command alone is timed the
    // same way with nothing shown, and taken off.
    const auto last = data.backlog->values().last();
    const QString uid = last->get_uid();
    const int repeats = 200;
    int name = 0;
    const auto rename = [&] {
        data.source->execute<RenameWorkitemStrategy>({uid, QStringLiteral("Renamed %1").arg(++name)});
    };
    // Added and removed in turn, so that the work item keeps its size.
    bool added = false;
    const auto add = [&] {
        if ((added = !added))
            data.source->execute<AddPomodoroStrategy>({uid, QStringLiteral("1")});
        else
            data.source->execute<RemovePomodoroStrategy>({uid, QStringLiteral("1")});
    };
    const auto per_event = [&](const auto& command) {
        return time_runs(repeats, command).second;
    };
    const double rename_shown = per_event(rename);
    const double add_shown = per_event(add);
    const QString shown_text = model.index(model.rowCount() - 1, 1).data().toString();
    if (shown_text != QStringLiteral("Renamed %1").arg(name)) {
        std::fprintf(stderr, "the row did not follow the rename\n");
        return 1;
    }
    model.load(nullptr);
    const double rename_alone = per_event(rename);
    const double add_alone = per_event(add);
    model.load(data.backlog);
    const auto [best_refresh, median_refresh] =
        time_runs(repeats, [&] { model._workitem_changed(*last); });
    std::printf("update: rename %6.1f us, add or remove a pomodoro %6.1f us per event, row shown "
                "(command alone %5.1f us and %5.1f us; median of %d)\n",
                rename_shown * 1e6, add_shown * 1e6, rename_alone * 1e6, add_alone * 1e6,
                repeats);
    std::printf("        refresh of the last row alone: best %6.1f us, median %6.1f us "
                "(%d pomodoros in its tooltip)\n",
                best_refresh * 1e6, median_refresh * 1e6, int(last->size()));
    return 0;
}
