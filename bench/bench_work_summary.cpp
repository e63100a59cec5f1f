// Times the work summary window's nine views over a heavy user's year: for each, the window
// opened with that view already chosen, and a switch to it in the open window, each until the
// text area has been painted. Prints the best run's milliseconds (wall time, and the GUI
// thread's processor time beside it); measures nothing against a goal.
//
//   bench_work_summary [--lines N] [--runs N] [--small]
//
// The year is the history generator's heavy user (the pace of bench_replay's 400,000 lines)
// for 31,000 lines, which make one year, replayed from a data file; the period is "Everything",
// with the time spent and the backlogs. A switch comes from the view before it in the list.
// --small (2,000 lines, one run) runs in the test suite as bench_work_summary_small and fails
// when a view shows nothing.

#include "bench/history_generator.h"
#include "bench/size_options.h"
#include "bench/thread_cpu.h"
#include "lw/core/base/clock.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/desktop/work_summary_window/work_summary_window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace lw;

namespace {

/// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

/// Processes events until `counter` has seen a paint; false after five minutes without one.
bool wait_for_paint(const PaintCounter& counter) {
    const QDeadlineTimer deadline(5 * 60 * 1000);
    while (counter.paints == 0) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

struct Time {
    double wall_ms = 0;
    double cpu_ms = 0;
};

/// The time of `build` and `act` and of the events that follow them until the widget that
/// `viewport()` gives after `build` has been painted; none when it is not painted within the
/// wait. The paint is watched from before `act`, which may paint at once.
std::optional<Time> until_painted(const std::function<void()>& build,
                                  const std::function<void()>& act,
                                  const std::function<QWidget*()>& viewport) {
    PaintCounter counter;
    QElapsedTimer wall;
    wall.start();
    const double cpu = ::bench::thread_cpu_seconds();
    build();
    viewport()->installEventFilter(&counter);
    act();
    const bool painted = wait_for_paint(counter);
    const Time time{double(wall.nsecsElapsed()) / 1e6, (::bench::thread_cpu_seconds() - cpu) * 1e3};
    viewport()->removeEventFilter(&counter);
    if (!painted)
        return std::nullopt;
    return time;
}

QString options(int format) {
    return QStringLiteral(R"({"format": %1, "period": 0, "durations": true, "backlogs": true})")
        .arg(format);
}

template <class T> T* child(const WorkSummaryWindow& window, const char* name) {
    return window.dialog()->findChild<T*>(QString::fromLatin1(name));
}

struct Runs {
    QList<Time> times;

    Time best() const {
        Time out = times.first();
        for (const Time& t : times) {
            out.wall_ms = std::min(out.wall_ms, t.wall_ms);
            out.cpu_ms = std::min(out.cpu_ms, t.cpu_ms);
        }
        return out;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says at every window shown that it has no window manager.
    static const QtMessageHandler qt_handler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.contains(QLatin1String("propagateSizeHints")))
                qt_handler(type, context, message);
        });
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each view's line as soon as it is measured
    const auto size = lw::bench::parse_size_options(argc, argv, {31'000, 3});
    if (!size)
        return 2;
    const qint64 lines = size->lines;
    const int runs = size->runs;
    const bool small = size->small;

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("history.txt"));
    auto settings = make_emitter<MockSettings>(path, std::nullopt, QStringLiteral("local"));
    const CryptographPtr cryptograph = std::make_shared<NoCryptograph>(*settings);
    // The heavy user's pace (400,000 lines in ten years), for as many lines as asked.
    if (!lw::bench::write_history(path, lines, cryptograph, 400'000.0 / 85'000.0))
        return 2;
    auto source = make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings));
    source->start();

    Timestamp first = Timestamp::from_utc(2100, 1, 1);
    Timestamp last;
    for (const auto& p : source->pomodoros()) {
        first = std::min(first, p->get_last_modified_date());
        last = std::max(last, p->get_last_modified_date());
    }
    FakeClock clock(last + TimeSpan::from_seconds(60), QTimeZone("Europe/Paris"));
    ClockOverride use_clock(clock);

    const QStringList formats = summary_format_names();
    {
        WorkSummaryWindow probe(nullptr, source);
        const QString table = format_summary(probe.data(), QStringLiteral("Everything"),
                                             QStringLiteral("CSV"), true, true, clock.today());
        std::printf("data: %lld lines, %s to %s, %lld rows\n", qlonglong(lines),
                    qPrintable(first.to_text().left(10)), qPrintable(last.to_text().left(10)),
                    qlonglong(table.count(u'\n') - 1));
    }
    std::printf("%-16s %28s   %28s\n", "view", "opened with it: wall (cpu)",
                "switched to it: wall (cpu)");

    int status = 0;
    for (int format = 0; format < formats.size(); ++format) {
        Runs opened;
        Runs switched;
        for (int run = 0; run < runs && status == 0; ++run) {
            std::unique_ptr<WorkSummaryWindow> window;
            QTextEdit* results = nullptr;
            const auto build = [&] {
                window = std::make_unique<WorkSummaryWindow>(nullptr, source);
                results = child<QTextEdit>(*window, "work_summary_results");
            };
            const auto show = [&] { window->show(); };
            const auto viewport = [&] { return results->viewport(); };

            // Opened with the view already chosen: the window built, shown and painted.
            settings->set({{S::APPLICATION_WORK_SUMMARY_SETTINGS, options(format)}});
            const auto open_time = until_painted(build, show, viewport);
            if (!open_time || (small && results->toPlainText().trimmed().isEmpty())) {
                std::fprintf(stderr, "%s: the opened window shows nothing\n",
                             qPrintable(formats[format]));
                status = 1;
                break;
            }
            opened.times << *open_time;
            window.reset();

            // Switched to in the open window, from the view before it in the list.
            const int from = (format + int(formats.size()) - 1) % int(formats.size());
            settings->set({{S::APPLICATION_WORK_SUMMARY_SETTINGS, options(from)}});
            if (!until_painted(build, show, viewport)) {
                status = 1;
                break;
            }
            const auto switch_time = until_painted(
                [] {}, [&] { child<QComboBox>(*window, "format")->setCurrentIndex(format); },
                viewport);
            if (!switch_time || (small && results->toPlainText().trimmed().isEmpty())) {
                std::fprintf(stderr, "%s: the view switched to shows nothing\n",
                             qPrintable(formats[format]));
                status = 1;
                break;
            }
            switched.times << *switch_time;
            window.reset();
        }
        if (status != 0)
            break;
        const Time o = opened.best();
        const Time s = switched.best();
        std::printf("%-16s %15.1f ms (%7.1f ms)   %15.1f ms (%7.1f ms)\n",
                    qPrintable(formats[format]), o.wall_ms, o.cpu_ms, s.wall_ms, s.cpu_ms);
    }
    return status;
}
