// Times the statistics window's redraw of each view over a generated history: the walk over
// every pomodoro, the counts and the new bar sets, as one press of a period button does. Prints
// milliseconds; measures nothing against a goal.
//
//   bench_stats [--lines N] [--runs N] [--small]
//
// The history is a heavy user's ten years (default 400,000 lines, the generator of
// bench_replay), replayed from a data file; the clock stands just after its last command, in
// Paris (so that the views cross changes of the UTC offset).

#include "bench/history_generator.h"
#include "bench/size_options.h"
#include "lw/core/base/clock.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/desktop/stats_window/stats_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace lw;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto size = bench::parse_size_options(argc, argv, {400'000, 5});
    if (!size)
        return 2;
    const qint64 lines = size->lines;
    const int runs = size->runs;

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("history.txt"));
    auto settings = make_emitter<MockSettings>(path, std::nullopt, QStringLiteral("local"));
    const CryptographPtr cryptograph = std::make_shared<NoCryptograph>(*settings);
    if (!bench::write_history(path, lines, cryptograph))
        return 2;
    auto source = make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings));
    source->start();

    Timestamp last;
    qint64 pomodoros = 0;
    for (const auto& p : source->pomodoros()) {
        last = std::max(last, p->get_last_modified_date());
        ++pomodoros;
    }
    FakeClock clock(last + TimeSpan::from_seconds(60), QTimeZone("Europe/Paris"));
    ClockOverride use_clock(clock);
    std::printf("data: %lld lines, %lld pomodoros, up to %s\n", qlonglong(lines),
                qlonglong(pomodoros), qPrintable(last.to_text()));

    const QHash<QString, QString> theme{
        {QStringLiteral("TABLE_TEXT_COLOR"), QStringLiteral("#000000")},
        {QStringLiteral("SELECTION_BG_COLOR"), QStringLiteral("#cccccc")},
        {QStringLiteral("FOCUS_TEXT_COLOR"), QStringLiteral("#ffffff")}};
    StatsWindow window(nullptr, QFont(), theme, source);
    int status = 0;
    for (const char* period : {"day", "week", "month", "month6", "year"}) {
        QList<double> times;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            window.select_period(QString::fromLatin1(period));
            times << double(timer.nsecsElapsed()) / 1e6;
        }
        std::sort(times.begin(), times.end());
        qint64 counted = 0;
        for (int n : window.data().total)
            counted += n;
        std::printf("%-7s best %7.1f ms, median %7.1f ms  (%lld pomodoros in %lld buckets)\n",
                    period, times.first(), times[times.size() / 2], qlonglong(counted),
                    qlonglong(window.data().total.size()));
        // The clock stands at the end of the data: every view but the day's holds some.
        if (counted == 0 && std::strcmp(period, "day") != 0) {
            std::fprintf(stderr, "the %s view counted nothing\n", period);
            status = 1;
        }
    }
    return status;
}
