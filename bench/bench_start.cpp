// Times the program's start: from the moment a process is spawned to the main window shown (its
// first frame drawn) and to the end of the data file's replay (`SourceMessagesProcessed`
// handled after every other handler), for an empty data file and for a heavy user's ten years
// (about 400,000 lines), plain and encrypted, beside an empty Qt window started the same way in
// the same run (and the same window holding one line of text: what drawing words costs at all).
// Each case runs in a fresh process with a temporary home; the best of the runs is shown, as
// other work on a shared machine only ever slows one down. The program's cases also report the
// replay's own moments (queued on the GUI thread, begun and ended on the pool thread), and the
// data shown counted from the replay's start.
//
//   bench_start [--runs N] [--lines N | --small]
//
// The started process is this program with "--child": the program's own start-up (the heap
// set-up of the entry point, the start-up guard, the main window, the event loop), with a keyring
// kept in a file, reporting its milestones on standard output and quitting after both. The
// platform is offscreen unless QT_QPA_PLATFORM says otherwise (under xvfb-run: "xcb").

#include "bench/history_generator.h"
#include "bench/size_options.h"
#include "bench/start_milestones.h"
#include "lw/core/domain/abstract_data_item.h"
#include "lw/core/events/events.h"
#include "lw/core/file_log/heap_growth.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/desktop/application/startup.h"
#include "lw/desktop/main_window/main_window.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/adapters/threaded_event_source.h"
#include "tests/desktop/application/child_home.h"
#include "tests/desktop/application/file_keyring.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace lw;

namespace {

// --- The started process ---

std::shared_ptr<Keyring> file_keyring() {
    return std::make_shared<test::FileKeyring>(qEnvironmentVariable("LW_PROBE_KEYRING"));
}

/// Stores the settings of a case in the normal profile of the temporary home: the data file,
/// no release check, and for an encrypted file the keyring feature and the key (with its cache,
/// as after any earlier start).
int prepare(int argc, char** argv, const QString& data_file, bool encrypted) {
    QApplication app(argc, argv);
    QtSettings::Platform platform;
    platform.keyring = file_keyring();
    {
        auto settings = make_emitter<QtSettings>(QStringLiteral("larkwell-desktop"), platform);
        settings->set({{QStringLiteral("FileEventSource.filename"), data_file},
                       {S::APPLICATION_CHECK_UPDATES, QStringLiteral("False")},
                       {S::APPLICATION_FEATURE_KEYRING, bool_text(encrypted)},
                       {S::SOURCE_ENCRYPTION_ENABLED, bool_text(encrypted)}});
        settings->flush_queued_writes();
    }
    if (encrypted) {
        // The keyring is used from the next opening of the store on.
        auto settings = make_emitter<QtSettings>(QStringLiteral("larkwell-desktop"), platform);
        settings->set({{S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")},
                       {S::SOURCE_ENCRYPTION_KEY, MockSettings::FIXED_ENCRYPTION_KEY},
                       {S::SOURCE_ENCRYPTION_KEY_CACHE, MockSettings::FIXED_ENCRYPTION_KEY_CACHE}});
        settings->flush_queued_writes();
    }
    return 0;
}

int child(int argc, char** argv) {
    HeapGrowthHint::set_up_process_heap();
    ThreadedEventSource::set_replay_probe(&bench::report_milestone);
    Application::Options options;
    options.keyring = file_keyring();
    options.tray_available = [] { return true; };
    return run_startup(
        argc, argv,
        [](Application& app) {
            auto* owner = new QObject(&app);
            auto reached = std::make_shared<int>(0);
            const auto one_more = [&app, reached] {
                if (++*reached == 2)
                    QTimer::singleShot(0, &app, [] { QApplication::quit(); });
            };
            // Subscribed before the window's own handlers: the replay's end is reported after
            // every other handler of it (last tier).
            app.get_source_holder()->on(
                events::AfterSourceChanged,
                Handler::method(owner, QStringLiteral("bench_source"),
                                [owner, one_more](const Params& params) {
                                    const auto source =
                                        AbstractEventSource::source_of(params.value(u"source"));
                                    if (!source)
                                        return;
                                    source->on(events::SourceMessagesProcessed,
                                               Handler::method(owner, QStringLiteral("bench_data"),
                                                               [one_more](const Params&) {
                                                                   bench::report_milestone("data");
                                                                   one_more();
                                                               }),
                                               true);
                                }));
            new bench::ShownReporter(QStringLiteral("MainWindow"), one_more);
            return run_main_window(app);
        },
        options);
}

// --- The measuring process ---

struct Case {
    QString name;
    std::unique_ptr<test::Home> home;
    QString program;
    QStringList args;
    QList<double> shown_ms;
    QList<double> data_ms;
    // From the spawn to the replay's job queued (on the GUI thread) and begun (on the pool).
    QList<double> queued_ms;
    QList<double> replay_start_ms;
    // From the replay's start to its end on the pool thread, and to the data shown.
    QList<double> replay_ms;
    QList<double> data_after_replay_start_ms;
};

void generate(const QString& path, qint64 lines, bool encrypted) {
    auto settings = make_emitter<MockSettings>(path, std::nullopt, QStringLiteral("local"));
    CryptographPtr cryptograph;
    if (encrypted) {
        settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")}});
        cryptograph = std::make_shared<FernetCryptograph>(*settings);
    } else {
        cryptograph = std::make_shared<NoCryptograph>(*settings);
    }
    if (!bench::write_history(path, lines, cryptograph))
        std::exit(2);
}

QMap<QString, QString> platform_env() {
    return {{QStringLiteral("QT_QPA_PLATFORM"),
             qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qEnvironmentVariable("QT_QPA_PLATFORM")
                                                          : QStringLiteral("offscreen")}};
}

/// A case of the program over a data file of `lines` lines (none: a new data file).
std::unique_ptr<Case> program_case(const QString& name, qint64 lines, bool encrypted) {
    auto c = std::make_unique<Case>();
    c->name = name;
    c->program = QCoreApplication::applicationFilePath();
    c->home = std::make_unique<test::Home>(c->program);
    c->args = {QStringLiteral("--child")};
    const QString data_file = QDir(c->home->path("data")).filePath(QStringLiteral("larkwell.txt"));
    if (lines > 0)
        generate(data_file, lines, encrypted);
    const test::Run prepared = c->home->run(
        {QStringLiteral("--prepare"), data_file, encrypted ? QStringLiteral("1") : QStringLiteral("0")},
        platform_env());
    if (prepared.code != 0) {
        std::fprintf(stderr, "%s: preparing the settings failed\n%s", qPrintable(name),
                     qPrintable(prepared.err));
        std::exit(2);
    }
    return c;
}

/// One start: the times from the spawn to each milestone, in ms; false when it failed.
bool run_once(Case& c) {
    const long long spawned = bench::monotonic_ns();
    const test::Run run = c.home->run(c.args, platform_env(), 120000);
    double shown = -1;
    double data = -1;
    double queued = -1;
    double replay_start = -1;
    double replay_end = -1;
    for (const QString& line : run.out.split(u'\n')) {
        const double at = double(line.section(u' ', 1, 1).toLongLong() - spawned) / 1e6;
        const QString name = line.section(u' ', 0, 0);
        if (name == u"shown")
            shown = at;
        else if (name == u"data")
            data = at;
        else if (name == u"replay-queued" && queued < 0)
            queued = at;
        else if (name == u"replay-start" && replay_start < 0)
            replay_start = at;
        else if (name == u"replay-end" && replay_end < 0)
            replay_end = at;
    }
    const bool program = c.args.contains(QStringLiteral("--child"));
    if (run.code != 0 || shown < 0 || (program && data < 0)) {
        std::fprintf(stderr, "%s: the start failed (exit code %d)\n%s%s", qPrintable(c.name),
                     run.code, qPrintable(run.out), qPrintable(run.err));
        return false;
    }
    c.shown_ms << shown;
    if (program) {
        c.data_ms << data;
        if (queued >= 0 && replay_start >= 0 && replay_end >= 0) {
            c.queued_ms << queued;
            c.replay_start_ms << replay_start;
            c.replay_ms << replay_end - replay_start;
            c.data_after_replay_start_ms << data - replay_start;
        }
    }
    return true;
}

double best(const QList<double>& values) {
    return values.isEmpty() ? std::numeric_limits<double>::quiet_NaN()
                            : *std::min_element(values.begin(), values.end());
}

QString all(const QList<double>& values) {
    QStringList texts;
    for (double v : values)
        texts << QString::number(v, 'f', 0);
    return texts.join(QStringLiteral(", "));
}

int measure(int runs, qint64 lines) {
    std::vector<std::unique_ptr<Case>> cases;
    auto empty_window = std::make_unique<Case>();
    empty_window->name = QStringLiteral("empty Qt window");
    empty_window->program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_start_empty_window"));
    empty_window->home = std::make_unique<test::Home>(empty_window->program);
    auto text_window = std::make_unique<Case>();
    text_window->name = QStringLiteral("Qt window with text");
    text_window->program = empty_window->program;
    text_window->args = {QStringLiteral("--text")};
    text_window->home = std::make_unique<test::Home>(text_window->program);
    cases.push_back(std::move(empty_window));
    cases.push_back(std::move(text_window));
    cases.push_back(program_case(QStringLiteral("new data file"), 0, false));
    const QString size = QString::number(lines) + QStringLiteral(" lines");
    cases.push_back(program_case(size + QStringLiteral(", plain"), lines, false));
    cases.push_back(program_case(size + QStringLiteral(", encrypted"), lines, true));

    // Interleaved, so that a busy moment of the machine does not fall on one case alone.
    for (int r = 0; r < runs; ++r)
        for (auto& c : cases)
            if (!run_once(*c))
                return 1;

    const double window_limit = 1.5 * best(cases.front()->shown_ms);
    std::printf("start of %d runs each, best (all runs) in ms, platform %s\n", runs,
                qPrintable(platform_env().first()));
    for (const auto& c : cases) {
        std::printf("  %-28s window shown %6.0f (%s)", qPrintable(c->name), best(c->shown_ms),
                    qPrintable(all(c->shown_ms)));
        if (!c->data_ms.isEmpty())
            std::printf("   data shown %6.0f (%s)", best(c->data_ms), qPrintable(all(c->data_ms)));
        std::printf("\n");
        if (!c->replay_ms.isEmpty())
            std::printf("  %-28s replay queued %6.0f, started %6.0f, replay %6.0f (%s), data shown "
                        "%6.0f after the replay's start (%s)\n",
                        "", best(c->queued_ms), best(c->replay_start_ms), best(c->replay_ms),
                        qPrintable(all(c->replay_ms)), best(c->data_after_replay_start_ms),
                        qPrintable(all(c->data_after_replay_start_ms)));
    }
    std::printf("targets: window shown within 1.5 x the empty window (%.0f ms); data shown within "
                "1000 ms of the spawn and 500 ms of the replay's start, plain and encrypted\n",
                window_limit);
    for (size_t i = 2; i < cases.size(); ++i) {
        const Case& c = *cases[i];
        std::printf("  %-28s window %s, data %s, data after the replay's start %s\n",
                    qPrintable(c.name), best(c.shown_ms) <= window_limit ? "met" : "missed",
                    best(c.data_ms) <= 1000 ? "met" : "missed",
                    best(c.data_after_replay_start_ms) <= 500 ? "met" : "missed");
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    if (argc > 3 && std::strcmp(argv[1], "--prepare") == 0)
        return prepare(argc, argv, QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "1") == 0);

    QCoreApplication app(argc, argv);
    const auto size = bench::parse_size_options(argc, argv, {400'000, 5});
    if (!size)
        return 2;
    return measure(size->runs, size->lines);
}
