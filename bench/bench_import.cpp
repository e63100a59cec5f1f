// Times the import wizard's two file imports as a user runs them: a CSV task list of 1,000, 10,000
// and 100,000 rows, and Larkwell data files of one and ten years of an average user's history
// (about 8,500 and 85,000 lines, another device's: other uids, the years after the profile's),
// each imported into a new profile and into one that holds a year of data. Each case runs in a
// fresh process of the program (its own start-up, main window and views, offscreen) in a
// temporary home: once the data is shown, the import wizard is opened through the application's
// action, its form filled, and "Start" pressed; the time runs from the press until the page says
// the import has ended (for a data file also until the repaired data is shown again). It also
// reports the longest time between two turns of the event loop while the import ran (what a
// repaint or a click on Cancel waits), and each such time over 0.1 s. Prints the time per size, the
// ratio between sizes, and the goals: 10,000 CSV rows and a year of history within 2 s each, ten
// years within 15 s, ten times the input within twelve times the time.
//
//   bench_import [--small] [--no-largest] [--only KIND:SIZE[:year]]
//
// The data-file import is the wizard's default, the smart one. `--small` (CSV lists of 200 and
// 2,000 rows, a history of 500 lines) runs in the test suite as `bench_import_small`: every
// import must end with its whole input imported. `--no-largest` leaves out the 100,000 rows and
// the ten years (for a build that takes minutes over them). `--only` runs one case (for a
// profiler): "csv:10000", or "file:8500:year" into a profile with a year of data.

#include "bench/history_generator.h"
#include "bench/start_milestones.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/desktop/application/startup.h"
#include "lw/desktop/import_wizard/import_wizard.h"
#include "lw/desktop/import_wizard/page_import_intro.h"
#include "lw/desktop/import_wizard/page_import_progress.h"
#include "lw/desktop/import_wizard/page_import_settings.h"
#include "lw/desktop/main_window/main_window.h"
#include "lw/qt/adapters/qt_settings.h"
#include "tests/desktop/application/child_home.h"
#include "tests/desktop/application/file_keyring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace lw;

namespace {

// After the profile's own year (about 20 lines a day: 8,500 lines reach into 2016), so that the
// two histories' pomodoros do not overlap in time, as two devices of one user's would not.
const Timestamp kImportedOrigin = Timestamp::from_utc(2017, 1, 5, 8);

// --- The started process ---

std::shared_ptr<Keyring> file_keyring() {
    return std::make_shared<test::FileKeyring>(qEnvironmentVariable("LW_PROBE_KEYRING"));
}

/// Stores the data file and no release check in the normal profile of the temporary home.
int prepare(int argc, char** argv, const QString& data_file) {
    QApplication app(argc, argv);
    QtSettings::Platform platform;
    platform.keyring = file_keyring();
    auto settings = make_emitter<QtSettings>(QStringLiteral("larkwell-desktop"), platform);
    settings->set({{QStringLiteral("FileEventSource.filename"), data_file},
                   {S::APPLICATION_CHECK_UPDATES, QStringLiteral("False")}});
    settings->flush_queued_writes();
    return 0;
}

/// Counts the time between two turns of the event loop while the import runs: the longest time
/// that a posted event waits, such as a repaint of the window. A posted probe that posts itself
/// again measures it (a timer would not: while posted events keep coming, Qt runs timers only
/// when nothing else waits).
class LoopGaps : public QObject {
public:
    explicit LoopGaps(QObject* parent) : QObject(parent) { _post(); }
    bool event(QEvent* event) override {
        if (event->type() != kProbe)
            return QObject::event(event);
        if (!_ended) {
            const long long now = bench::monotonic_ns();
            _note(now);
            _last = now;
            _post();
        }
        return true;
    }
    void restart() { _start = _last = bench::monotonic_ns(); }
    /// The import has ended: the time since the last turn counts too.
    void end() {
        _note(bench::monotonic_ns());
        _ended = true;
    }
    double longest_ms = 0;
    double longest_from_ms = 0; // when the longest began, from the start
    /// The gaps longer than a tenth of a second.
    QStringList long_gaps;

private:
    static constexpr QEvent::Type kProbe = QEvent::Type(QEvent::User + 1);
    void _post() { QCoreApplication::postEvent(this, new QEvent(kProbe), Qt::LowEventPriority); }
    void _note(long long now) {
        const double gap_ms = double(now - _last) / 1e6;
        const double from_ms = double(_last - _start) / 1e6;
        if (gap_ms > longest_ms) {
            longest_ms = gap_ms;
            longest_from_ms = from_ms;
        }
        if (gap_ms > 100)
            long_gaps.append(QStringLiteral("%1@%2").arg(qRound(gap_ms)).arg(qRound(from_ms)));
    }

    long long _start = 0;
    long long _last = 0;
    bool _ended = false;
};

void report(const char* key, const QString& value) {
    std::printf("%s=%s\n", key, qPrintable(QString(value).replace(u'\n', u' ')));
    std::fflush(stdout);
}

/// Opens the wizard on the application, fills its form for `kind` and `input`, and presses
/// "Start"; reports the times, then quits (a data file once its repaired data is shown).
void run_import(Application& app, const QString& kind, const QString& input,
                const std::shared_ptr<bool>& reloading) {
    app.show_import_wizard();
    ImportWizard* wizard = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<ImportWizard*>(widget))
            wizard = found;
    if (!wizard) {
        report("error", QStringLiteral("no import wizard"));
        QApplication::exit(1);
        return;
    }
    if (kind == u"csv")
        wizard->page_intro->from_csv->setChecked(true);
    wizard->next();
    wizard->page_settings->import_location->setText(input);
    auto* gaps = new LoopGaps(wizard);
    const long long started = bench::monotonic_ns();
    PageImportProgress* page = wizard->page_progress;
    QObject::connect(page, &QWizardPage::completeChanged, page, [=] {
        if (!page->isComplete())
            return;
        const QStringList log = page->log->toPlainText().split(u'\n');
        report("import_ms", QString::number(double(bench::monotonic_ns() - started) / 1e6));
        gaps->end();
        report("gap_ms", QString::number(gaps->longest_ms));
        report("gap_from_ms", QString::number(gaps->longest_from_ms));
        report("long_gaps", gaps->long_gaps.join(u' '));
        report("log_head", log.first());
        report("status", page->label->text());
        report("log", log.mid(std::max<qsizetype>(0, log.size() - 4)).join(u' '));
        if (kind == u"csv")
            QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
        else
            *reloading = true;
    });
    gaps->restart();
    std::printf("started=%lld\n", started);
    std::fflush(stdout);
    // For a data file the end comes with the repaired data shown again (see `child`).
    wizard->next();
}

int child(int argc, char** argv) {
    const QString kind = qEnvironmentVariable("LW_BENCH_IMPORT_KIND");
    const QString input = qEnvironmentVariable("LW_BENCH_IMPORT_INPUT");
    Application::Options options;
    options.keyring = file_keyring();
    options.tray_available = [] { return true; };
    return run_startup(
        argc, argv,
        [kind, input](Application& app) {
            auto* owner = new QObject(&app);
            auto loads = std::make_shared<int>(0);
            auto reloading = std::make_shared<bool>(false);
            app.get_source_holder()->on(
                events::AfterSourceChanged,
                Handler::method(
                    owner, QStringLiteral("bench_source"),
                    [&app, owner, kind, input, loads, reloading](const Params& params) {
                        const auto source = AbstractEventSource::source_of(params.value(u"source"));
                        if (!source)
                            return;
                        source->on(events::SourceMessagesProcessed,
                                   Handler::method(
                                       owner, QStringLiteral("bench_data"),
                                       [&app, owner, kind, input, loads, reloading](const Params&) {
                                           if (++*loads == 1) {
                                               QTimer::singleShot(
                                                   0, owner, [&app, kind, input, reloading] {
                                                       run_import(app, kind, input, reloading);
                                                   });
                                           } else if (*reloading) {
                                               report("reloaded_ns",
                                                      QString::number(bench::monotonic_ns()));
                                               QTimer::singleShot(0, qApp,
                                                                  [] { QApplication::exit(0); });
                                           }
                                       }),
                                   true);
                    }));
            return run_main_window(app);
        },
        options);
}

// --- The measuring process ---

struct Case {
    QString kind;    // "csv" or "file"
    qint64 size = 0; // rows or lines
    bool year_before = false;
    double import_ms = -1;
    double shown_ms = -1; // a data file: until the repaired data is shown
    double gap_ms = -1;
    double gap_from_ms = -1;
    QStringList long_gaps; // "length@from", in ms
    QString status;
    QString log;
    QString log_head;
};

Case make_case(const QString& kind, qint64 size, bool year_before) {
    Case c;
    c.kind = kind;
    c.size = size;
    c.year_before = year_before;
    return c;
}

void write_csv(const QString& path, qint64 rows) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        std::exit(2);
    // Ten lists, one after the other; every fourth task is done.
    const qint64 per_list = std::max<qint64>(1, rows / 10);
    QByteArray bytes;
    for (qint64 i = 0; i < rows; ++i) {
        bytes += "List " + QByteArray::number(i / per_list) + ",Task " + QByteArray::number(i) +
                 " to do #csv," + (i % 4 == 3 ? "completed" : "new") + '\n';
        if (bytes.size() > (1 << 20)) {
            out.write(bytes);
            bytes.clear();
        }
    }
    out.write(bytes);
}

bool write_year(const QString& path, qint64 lines, const QString& prefix,
                std::optional<Timestamp> origin) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    auto settings = make_emitter<MockSettings>(path, std::nullopt, QStringLiteral("local"));
    const LineCodec codec(std::make_shared<NoCryptograph>(*settings));
    bench::Generator generator(codec, out);
    if (origin)
        generator.set_origin(prefix, *origin);
    generator.run(lines);
    return true;
}

bool run_case(Case& c, qint64 year_lines, const QString& inputs) {
    const QString program = QCoreApplication::applicationFilePath();
    test::Home home(program);
    const QString data_file = QDir(home.path("data")).filePath(QStringLiteral("larkwell.txt"));
    if (c.year_before && !write_year(data_file, year_lines, {}, std::nullopt))
        return false;
    const QMap<QString, QString> env{
        {QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
                                                ? qEnvironmentVariable("QT_QPA_PLATFORM")
                                                : QStringLiteral("offscreen")}};
    const test::Run prepared = home.run({QStringLiteral("--prepare"), data_file}, env);
    if (prepared.code != 0) {
        std::fprintf(stderr, "preparing the settings failed\n%s", qPrintable(prepared.err));
        return false;
    }
    QMap<QString, QString> child_env = env;
    child_env.insert(QStringLiteral("LW_BENCH_IMPORT_KIND"), c.kind);
    child_env.insert(QStringLiteral("LW_BENCH_IMPORT_INPUT"),
                     QDir(inputs).filePath(QStringLiteral("%1-%2.txt").arg(c.kind).arg(c.size)));
    const test::Run run = home.run({QStringLiteral("--child")}, child_env, 3'600'000);
    c.import_ms = run.value(QStringLiteral("import_ms")).toDouble();
    c.gap_ms = run.value(QStringLiteral("gap_ms")).toDouble();
    c.status = run.value(QStringLiteral("status"));
    c.log = run.value(QStringLiteral("log"));
    c.log_head = run.value(QStringLiteral("log_head"));
    c.gap_from_ms = run.value(QStringLiteral("gap_from_ms")).toDouble();
    c.long_gaps = run.value(QStringLiteral("long_gaps")).split(u' ', Qt::SkipEmptyParts);
    if (c.kind == u"file") {
        const double started = run.value(QStringLiteral("started")).toDouble();
        const double reloaded = run.value(QStringLiteral("reloaded_ns")).toDouble();
        if (started > 0 && reloaded > 0)
            c.shown_ms = (reloaded - started) / 1e6;
    }
    if (run.code != 0 || c.import_ms <= 0) {
        std::fprintf(stderr, "%s %lld: the import failed (exit code %d)\n%s%s", qPrintable(c.kind),
                     static_cast<long long>(c.size), run.code, qPrintable(run.out),
                     qPrintable(run.err.right(4000)));
        return false;
    }
    return true;
}

/// Whether the import ended with all of its input: every row created or every line merged.
bool complete(const Case& c) {
    if (!c.status.startsWith(u"Done."))
        return false;
    if (c.kind == u"csv") {
        qint64 created = 0;
        const QStringList words = c.log.split(u' ');
        for (qsizetype i = 0; i + 1 < words.size(); ++i)
            if (words[i] == u"Created" && words[i + 1] != u"backlog")
                created += words[i + 1].toLongLong();
        return created > 0;
    }
    return c.log_head == u"The result was cleaned up:";
}

/// The case that `--only` names, or none when `spec` names none.
std::optional<Case> parse_only(const QString& spec) {
    const QStringList parts = spec.split(u':');
    bool number = false;
    const qint64 size = parts.value(1).toLongLong(&number);
    if (parts.size() < 2 || parts.size() > 3 || !number || size <= 0 ||
        (parts[0] != u"csv" && parts[0] != u"file") || (parts.size() == 3 && parts[2] != u"year"))
        return std::nullopt;
    return make_case(parts[0], size, parts.size() == 3);
}

int measure(bool small, bool largest, std::optional<Case> only) {
    QList<qint64> rows = small ? QList<qint64>{200, 2'000} : QList<qint64>{1'000, 10'000, 100'000};
    const qint64 year = small ? 500 : 8'500;
    QList<qint64> lines = small ? QList<qint64>{500} : QList<qint64>{year, 10 * year};
    if (!largest) {
        rows.removeLast();
        lines.removeLast();
    }
    if (only) {
        rows.clear();
        lines.clear();
        (only->kind == u"csv" ? rows : lines).append(only->size);
    }
    QTemporaryDir inputs;
    for (const qint64 n : rows)
        write_csv(QDir(inputs.path()).filePath(QStringLiteral("csv-%1.txt").arg(n)), n);
    for (const qint64 n : lines)
        if (!write_year(QDir(inputs.path()).filePath(QStringLiteral("file-%1.txt").arg(n)), n,
                        QStringLiteral("imported-"), kImportedOrigin))
            return 2;

    QList<Case> cases;
    if (only)
        cases.append(*only);
    for (const bool year_before : {false, true}) {
        if (only)
            break;
        for (const qint64 n : rows)
            cases.append(make_case(QStringLiteral("csv"), n, year_before));
        for (const qint64 n : lines)
            cases.append(make_case(QStringLiteral("file"), n, year_before));
    }
    std::printf("imports through the wizard, platform %s; the time from \"Start\" to the end, "
                "the longest time between two turns of the event loop\n",
                qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
                    ? qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM"))
                    : "offscreen");
    int failures = 0;
    for (Case& c : cases) {
        if (!run_case(c, year, inputs.path()) || !complete(c)) {
            std::printf("  %-4s %7lld %s: FAILED: %s | %s\n", qPrintable(c.kind),
                        static_cast<long long>(c.size),
                        c.year_before ? "into a year" : "into empty ", qPrintable(c.status),
                        qPrintable(c.log));
            ++failures;
            continue;
        }
        std::printf("  %-4s %7lld %s  %9.0f ms  (%.1f us each)", qPrintable(c.kind),
                    static_cast<long long>(c.size), c.year_before ? "into a year" : "into empty ",
                    c.import_ms, c.import_ms * 1000 / double(c.size));
        if (c.shown_ms > 0)
            std::printf(", shown again after %.0f ms", c.shown_ms);
        std::printf(", the event loop waited at most %.0f ms (from %.0f ms)", c.gap_ms,
                    c.gap_from_ms);
        if (!c.long_gaps.isEmpty())
            std::printf(", %lld over 100 ms (ms@from: %s)",
                        static_cast<long long>(c.long_gaps.size()),
                        qPrintable(c.long_gaps.mid(0, 6).join(u' ')));
        std::printf("\n");
        std::fflush(stdout);
    }
    if (failures > 0)
        return 1;
    if (small || !largest || only)
        return 0;

    const auto find = [&cases](const QString& kind, qint64 size, bool year_before) {
        for (const Case& c : cases)
            if (c.kind == kind && c.size == size && c.year_before == year_before)
                return c.import_ms;
        return -1.0;
    };
    std::printf("ratios (ten times the input; goal: at most 12 times the time)\n");
    for (const bool year_before : {false, true}) {
        const char* into = year_before ? "into a year" : "into empty";
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const double r = find(QStringLiteral("csv"), rows[i], year_before) /
                             find(QStringLiteral("csv"), rows[i - 1], year_before);
            std::printf("  csv %lld / %lld rows %s: %.1f (%s)\n", static_cast<long long>(rows[i]),
                        static_cast<long long>(rows[i - 1]), into, r, r <= 12 ? "met" : "missed");
        }
        const double r = find(QStringLiteral("file"), lines[1], year_before) /
                         find(QStringLiteral("file"), lines[0], year_before);
        std::printf("  ten years / one year %s: %.1f (%s)\n", into, r, r <= 12 ? "met" : "missed");
    }
    std::printf("goals\n");
    for (const bool year_before : {false, true}) {
        const char* into = year_before ? "into a year" : "into empty";
        const double csv = find(QStringLiteral("csv"), 10'000, year_before);
        const double one = find(QStringLiteral("file"), lines[0], year_before);
        const double ten = find(QStringLiteral("file"), lines[1], year_before);
        std::printf("  10,000 CSV rows %s within 2 s: %.2f s (%s)\n", into, csv / 1000,
                    csv <= 2000 ? "met" : "missed");
        std::printf("  a year of history %s within 2 s: %.2f s (%s)\n", into, one / 1000,
                    one <= 2000 ? "met" : "missed");
        std::printf("  ten years of history %s within 15 s: %.2f s (%s)\n", into, ten / 1000,
                    ten <= 15000 ? "met" : "missed");
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--prepare") == 0)
        return prepare(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    bool small = false;
    bool largest = true;
    std::optional<Case> only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0) {
            small = true;
        } else if (std::strcmp(argv[i], "--no-largest") == 0) {
            largest = false;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc &&
                   (only = parse_only(QString::fromLocal8Bit(argv[i + 1])))) {
            ++i;
        } else {
            std::fprintf(stderr, "usage: %s [--small] [--no-largest] [--only KIND:SIZE[:year]]\n",
                         argv[0]);
            return 2;
        }
    }
    return measure(small, largest, only);
}
