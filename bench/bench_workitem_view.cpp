// Times the work-item list as it is shown, with the tags feature on (rows sized to their
// contents) and off (rows of one height): one pomodoro event (a pomodoro added to or removed
// from a work item that does not hold the most) and one step of a drag over the list, each
// until the list is painted again. Prints the median and best per case and the ratio of tags on
// to tags off. Goal: tags on within 3 times tags off at 2,000 work items.
//
//   bench_workitem_view [--workitems N] [--small]
//
// The backlog holds N work items (default 2,000) with four pomodoros each and a tag each; the
// first holds twelve, so one more elsewhere widens no column. The data is made through commands
// on an in-memory source, with the surroundings the list's tests use.
//
// Then it times showing a backlog of long names, tags on and off, from another backlog until
// the list is painted: 2,000 work items of 1,000-character names and 50 of 1 MiB (each name
// words and a tag), beside 2,000 of about 20 characters. Goal: each within 0.3 s, whatever the
// names' lengths.

#include "bench/thread_cpu.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"

#include "tests/qt/actions/view_fixture.h"
#include "tests/qt/workitem_views/views_fixture.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QHeaderView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace lw;
using namespace lw::test;

namespace {

const QString kWorkitemType = QStringLiteral("application/larkwell.workitem.id");

struct Figures {
    double median_ms = 0;
    double best_ms = 0;
    double cpu_median_ms = 0; // the GUI thread's processor time, which other load inflates less
    double rows_measured = 0; // per step
};

/// Runs `step` `runs` times, each until the list has been painted again.
Figures time_steps(QWidget& window, const WorkitemTableView& view, int runs,
                   const std::function<void(int)>& step) {
    QList<double> times;
    QList<double> cpu_times;
    const qint64 measured_before = view.rows_measured();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu_start = bench::thread_cpu_seconds();
        step(i);
        QCoreApplication::processEvents();
        window.repaint();
        cpu_times << (bench::thread_cpu_seconds() - cpu_start) * 1e3;
        times << double(timer.nsecsElapsed()) / 1e6;
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu_times.begin(), cpu_times.end());
    return {times.at(times.size() / 2), times.first(), cpu_times.at(cpu_times.size() / 2),
            double(view.rows_measured() - measured_before) / runs};
}

struct Result {
    Figures event;
    Figures drag;
};

Result run_case(int count, bool tags, int runs) {
    ViewsBench x;
    x.set(S::APPLICATION_FEATURE_TAGS, tags ? QStringLiteral("True") : QStringLiteral("False"));
    // Made before the first source, as the main window makes it.
    auto* view =
        new DragView(&x.window, x.application.get(), x.b.holder, x.b.pomodoro_timer, *x.actions);
    x.view = view;
    x.actions->bind(QStringLiteral("workitems_table"), view);
    x.open();
    auto backlog = x.backlog(QStringLiteral("b"));
    for (int i = 0; i < count; ++i) {
        const QString uid = QStringLiteral("w%1").arg(i);
        x.workitem(QStringLiteral("b"), uid,
                   QStringLiteral("Work item %1 #tag%2").arg(i).arg(i % 7));
        x.run<AddPomodoroStrategy>({uid, i == 0 ? QStringLiteral("12") : QStringLiteral("4")});
    }
    x.window.resize(900, 700);
    view->resize(900, 700);
    x.window.show();
    x.show(backlog);
    QCoreApplication::processEvents();
    if (view->model()->rowCount() != count) {
        std::fprintf(stderr, "shown %d rows of %d\n", view->model()->rowCount(), count);
        std::exit(1);
    }

    Result result;
    const QString middle = QStringLiteral("w%1").arg(count / 2);
    result.event = time_steps(x.window, *view, runs, [&](int i) {
        if (i % 2 == 0)
            x.run<AddPomodoroStrategy>({middle, QStringLiteral("1")});
        else
            x.run<RemovePomodoroStrategy>({middle, QStringLiteral("1")});
    });

    const auto centre = [&](int row) {
        return view->visualRect(view->model()->index(row, 1)).center();
    };
    view->start_drag_of(1);
    send_drag<QDragEnterEvent>(*view, kWorkitemType, centre(1), QStringLiteral("w1"));
    result.drag = time_steps(x.window, *view, runs, [&](int i) {
        send_drag<QDragMoveEvent>(*view, kWorkitemType, centre(3 + i % 4), QStringLiteral("w1"));
    });
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view->viewport(), &leave);
    if (!x.errors.isEmpty()) {
        std::fprintf(stderr, "errors: %s\n", qPrintable(x.errors.join(u'\n')));
        std::exit(1);
    }
    return result;
}

/// A name of `length` characters: words of three to nine letters and one #tag.
QString long_name(int index, qsizetype length) {
    static const QStringList words{QStringLiteral("lorem"), QStringLiteral("ipsum"),
                                   QStringLiteral("dolor"), QStringLiteral("sit"),
                                   QStringLiteral("consectetur"), QStringLiteral("adipiscing"),
                                   QStringLiteral("elit"), QStringLiteral("sed"),
                                   QStringLiteral("eiusmod")};
    QString name = QStringLiteral("Item %1 #tag%2").arg(index).arg(index % 7);
    name.reserve(length);
    for (int i = 0; name.size() < length; ++i)
        name += u' ' + words.at((index + i) % words.size());
    name.truncate(length);
    return name;
}

/// Times showing a backlog of `count` work items named `long_name(i, length)`, each run from
/// an empty backlog until the list is painted.
Figures time_show(int count, qsizetype length, bool tags, int runs) {
    ViewsBench x;
    x.set(S::APPLICATION_FEATURE_TAGS, tags ? QStringLiteral("True") : QStringLiteral("False"));
    auto* view = new WorkitemTableView(&x.window, x.application.get(), x.b.holder,
                                       x.b.pomodoro_timer, *x.actions);
    x.view = view;
    x.actions->bind(QStringLiteral("workitems_table"), view);
    x.open();
    auto backlog = x.backlog(QStringLiteral("b"));
    auto other = x.backlog(QStringLiteral("o"));
    for (int i = 0; i < count; ++i) {
        const QString uid = QStringLiteral("w%1").arg(i);
        x.workitem(QStringLiteral("b"), uid, long_name(i, length));
        x.run<AddPomodoroStrategy>({uid, QStringLiteral("2")});
    }
    x.window.resize(900, 700);
    view->resize(900, 700);
    x.window.show();
    x.show(other);
    QCoreApplication::processEvents();
    const Figures figures = time_steps(x.window, *view, runs, [&](int) {
        x.show(other);
        QCoreApplication::processEvents();
        x.show(backlog);
    });
    if (view->model()->rowCount() != count) {
        std::fprintf(stderr, "shown %d rows of %d\n", view->model()->rowCount(), count);
        std::exit(1);
    }
    if (!x.errors.isEmpty()) {
        std::fprintf(stderr, "errors: %s\n", qPrintable(x.errors.join(u'\n')));
        std::exit(1);
    }
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int count = 2000;
    int runs = 41;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--workitems") == 0 && i + 1 < argc) {
            count = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--small") == 0) {
            count = 200;
            runs = 5;
        } else {
            std::fprintf(stderr, "usage: %s [--workitems N | --small]\n", argv[0]);
            return 2;
        }
    }
    const Result off = run_case(count, false, runs);
    const Result on = run_case(count, true, runs);
    const auto line = [](const char* what, const Figures& f_off, const Figures& f_on) {
        std::printf("%s\n  tags off: median %6.2f ms (processor %6.2f ms), best %6.2f ms\n"
                    "  tags on:  median %6.2f ms (processor %6.2f ms), best %6.2f ms, %.1f rows "
                    "measured a step\n  on / off: medians %.1f, processor medians %.1f, best "
                    "%.1f\n",
                    what, f_off.median_ms, f_off.cpu_median_ms, f_off.best_ms, f_on.median_ms,
                    f_on.cpu_median_ms, f_on.best_ms, f_on.rows_measured,
                    f_on.median_ms / std::max(f_off.median_ms, 1e-3),
                    f_on.cpu_median_ms / std::max(f_off.cpu_median_ms, 1e-3),
                    f_on.best_ms / std::max(f_off.best_ms, 1e-3));
    };
    std::printf("%d work items shown, %d runs of each step\n", count, runs);
    line("pomodoro event", off.event, on.event);
    line("drag step", off.drag, on.drag);

    // The time to show a backlog, by the length of its names (goal: within 0.3 s each).
    struct Names {
        const char* what;
        int count;
        qsizetype length;
        int runs;
    };
    const bool small = count < 2000;
    const Names cases[] = {{"short names", small ? 100 : 2000, 20, small ? 1 : 5},
                           {"1,000-character names", small ? 100 : 2000, 1000, small ? 1 : 5},
                           {"1 MiB names", small ? 2 : 50, 1 << 20, small ? 1 : 5}};
    std::printf("showing a backlog (each run from another backlog until painted)\n");
    for (const Names& c : cases)
        for (const bool tags : {false, true}) {
            const Figures f = time_show(c.count, c.length, tags, c.runs);
            std::printf("  %5d work items, %-22s tags %-3s: median %7.1f ms (processor %7.1f ms), "
                        "best %7.1f ms\n",
                        c.count, c.what, tags ? "on" : "off", f.median_ms, f.cpu_median_ms,
                        f.best_ms);
            std::fflush(stdout);
        }
    return 0;
}
