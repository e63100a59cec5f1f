// Reads a million typical data-file lines, plain and encrypted, and prints lines per second and
// how much slower that is than only splitting the same text into lines.
//
//   bench_serializer [--lines N]

#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/sources/simple_serializer.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <ctime>

using namespace lw;

namespace {

// A mix like a real log: creations with names, renames, timer commands, a few with escapes.
QString typical_lines(const LineCodec& codec, qsizetype count) {
    const QString user = QStringLiteral("user@local.host");
    const Timestamp start = Timestamp::from_utc(2024, 3, 5, 9, 15, 0);
    QString text;
    // Reserves 300 UTF-16 units per line, so a million lines take about 600 MB up front. It is
    // only an estimate; the string still grows if the lines turn out longer.
    text.reserve(count * 300);
    for (qsizetype i = 0; i < count; ++i) {
        // The last four digits come from the index, padded with zeros: 7 gives "0007". The ids
        // repeat after 10,000 lines.
        const QString uid =
            QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f9%1").arg(i % 10000, 4, 10, QChar(u'0'));
        // Sequence numbers start at 1. Times advance by 1.234567 s per line, so the fraction of a
        // second varies from line to line.
        CommandRecord r{i + 1, start + TimeSpan::from_microseconds(i * 1'234'567), user, {}, {}};
        switch (i % 5) {
        case 0:
            r.name = QStringLiteral("CreateWorkitem");
            r.params = {uid, QStringLiteral("Write the quarterly report #work"),
                        QStringLiteral("backlog-42")};
            break;
        case 1:
            r.name = QStringLiteral("AddPomodoro");
            r.params = {uid, QStringLiteral("2"), QStringLiteral("normal")};
            break;
        case 2:
            r.name = QStringLiteral("StartTimer");
            r.params = {uid, QStringLiteral("1500"), QStringLiteral("300")};
            break;
        case 3:
            r.name = QStringLiteral("RenameWorkitem");
            r.params = {uid, QStringLiteral("Fix \"C:\\temp\" path — ünïcödé")};
            break;
        default:
            r.name = QStringLiteral("StopTimer");
            break;
        }
        text += codec.write(r);
        text += u'\n';
    }
    return text;
}

// CPU time of this thread, so that other work on a busy machine does not count.
class CpuTimer {
public:
    // Only the difference of two readings has a meaning. The clock counts the calling thread
    // alone, so work handed to another thread would go unmeasured.
    CpuTimer() : _start(now()) {}
    double seconds() const { return now() - _start; }

private:
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }
    double _start;
};

// Calls f with views into the text, without copying, so they hold only while the text is alive and
// unchanged. "a\nb" gives "a\n" and then "b"; empty text gives no call.
template <class F> void for_each_line(const QString& text, F&& f) {
    const QStringView all(text);
    qsizetype from = 0;
    while (from < all.size()) {
        qsizetype end = all.indexOf(u'\n', from);
        // Stepping past the break makes each pass advance by at least one character, which ends
        // the loop. A last line without a break runs to the end of the text.
        end = end < 0 ? all.size() : end + 1;
        f(all.sliced(from, end - from)); // the line as read, line break included
        from = end;
    }
}

// The best of three runs: splitting is quick enough for noise to matter.
double seconds_to_split(const QString& text, qsizetype& lines) {
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        const CpuTimer timer;
        qsizetype n = 0, chars = 0;
        for_each_line(text, [&](QStringView line) {
            ++n;
            chars += line.size();
        });
        best = std::min(best, timer.seconds());
        lines = n;
        // The slices must add up to the whole text. Checking the sum also gives the loop a result
        // that is used, so its work cannot simply be optimised away.
        if (chars != text.size())
            std::fprintf(stderr, "split lost text\n");
    }
    return best;
}

double seconds_to_read(const LineCodec& codec, const QString& text, qsizetype& records) {
    // Accepts every command name, so a line is never turned down for its name.
    const LineCodec::NameCheck all_known = [](const QString&) { return true; };
    const CpuTimer timer;
    qsizetype n = 0;
    for_each_line(text, [&](QStringView line) {
        if (codec.read(line, all_known))
            ++n;
    });
    records = n;
    return timer.seconds();
}

// Splitting is timed on the same text as reading, so the ratio is per line too: 2 s of reading
// against 0.1 s of splitting prints 20.0x.
void report(const char* name, const LineCodec& codec, const QString& text) {
    qsizetype lines = 0, records = 0;
    const double split = seconds_to_split(text, lines);
    const double read = seconds_to_read(codec, text, records);
    // A mismatch only warns; the rates below still divide by the lines split, not the records
    // read.
    if (records != lines)
        std::fprintf(stderr, "%s: read %lld of %lld lines\n", name, qlonglong(records),
                     qlonglong(lines));
    std::printf("%-9s %9lld lines  read %10.0f lines/s  split only %12.0f lines/s  read takes "
                "%6.1fx the time of splitting (CPU time, one thread)\n",
                name, qlonglong(lines), double(lines) / read, double(lines) / split, read / split);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qsizetype count = 1'000'000;
    for (int i = 1; i < argc; ++i) {
        // Without a value after it, "--lines" falls through to the usage message and exit code 2.
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc) {
            count = std::atoll(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--lines N]\n", argv[0]);
            return 2;
        }
    }
    // Text that is not a number becomes 0 in atoll and so ends up as 1, which keeps the generated
    // text from being empty.
    if (count < 1)
        count = 1;

    auto settings = make_emitter<MockSettings>();
    settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")}});
    const LineCodec plain(std::make_shared<NoCryptograph>(*settings));
    const LineCodec encrypted(std::make_shared<FernetCryptograph>(*settings));

    // The text is built before report starts any timer, so writing and encrypting are not
    // measured. It is freed at the end of the statement, before the encrypted text is built.
    report("plain", plain, typical_lines(plain, count));
    report("encrypted", encrypted, typical_lines(encrypted, count));
    return 0;
}
