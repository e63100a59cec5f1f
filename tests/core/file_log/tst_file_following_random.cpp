// Random sequences of what two programs on one data file, a third program and a sync tool do:
// changes (new items and renames), change reports, reloads, a compression, the third
// program's lines (now and then under a number already used, as when two programs write at
// the same time), and a copy of the file that the sync tool takes, adds another device's
// lines to and moves back over the file. Both sequence modes. After every step:
// - a change just made is shown by a fresh replay with the program's rules (a change numbered
//   where a restart skips it is lost at the next start);
// - a program that finds the file replaced tells exactly how many of the lines it wrote are
//   gone: those the file lacks, unless a compression read them (its file holds their data);
// - a program that has read the file's changes and has no reload pending shows what a fresh
//   replay shows.
//
// LW_FOLLOWING_SEQUENCES sets the number of sequences of each mode (the suite's: 100);
// LW_FOLLOWING_SEED the seed of the first one (a failure names its sequence's seed).

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/user.h"
#include "lw/core/file_log/file_event_source.h"

#include "tests/core/file_log/file_following_fixture.h"
#include "tests/core/file_log/file_log_fixture.h"
#include "tests/support/test_support.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

using namespace lw;
using namespace lw::test;

namespace {

constexpr int kSuiteSequences = 100;
constexpr int kSteps = 40;

int sequences() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("LW_FOLLOWING_SEQUENCES", &ok);
    return ok && n > 0 ? n : kSuiteSequences;
}

// More sequences than the suite's run as long as they need (Qt Test's watchdog scaled to match).
[[maybe_unused]] const bool kWatchdogScaled =
    (scale_function_timeout(sequences(), kSuiteSequences), true);

quint32 first_seed() {
    bool ok = false;
    const quint32 given = qgetenv("LW_FOLLOWING_SEED").toUInt(&ok);
    return ok ? given : QRandomGenerator::system()->generate();
}

/// The lines of `bytes`, without their line breaks.
QList<QByteArray> lines_of(const QByteArray& bytes) {
    QList<QByteArray> out = bytes.split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

/// The number of the last line of `bytes` (all plain lines here).
qint64 last_number(const QByteArray& bytes) {
    const QList<QByteArray> lines = lines_of(bytes);
    return lines.isEmpty() ? 0 : lines.last().split(',').first().toLongLong();
}

/// How many lines a "Changes lost" message says the copy lacks; 0 for no message.
qint64 told_count(const QString& message) {
    static const QRegularExpression lacks(QStringLiteral("lacks (\\d+) lines? written here"));
    const QRegularExpressionMatch match = lacks.match(message);
    return match.hasMatch() ? match.captured(1).toLongLong() : (message.isEmpty() ? 0 : -1);
}

/// The standard file operations without syncing to disk, which no step here needs and which
/// would cost most of the time.
struct UnsyncedOps : DataFileOps {
    void sync(QIODevice&) override {}
    void sync_directory(const QString&) override {}
};

/// One program on the file, and the lines that its current source wrote.
struct Program {
    Program(const QString& path, const QString& rules)
        : window(path, "True", rules, std::make_shared<UnsyncedOps>()) {}
    Window window;
    QList<QByteArray> written;
    qsizetype notices_seen = 0;
    int opened_seen = 1;
};

class Sequence {
public:
    Sequence(quint32 seed, const QString& rules) : _random(seed) {
        _f.write_lines({opening(), backlog_line(2, "first")});
        for (int i = 0; i < 2; ++i)
            _programs.push_back(std::make_unique<Program>(_f.path, rules));
    }

    /// What went wrong, in words, or nothing.
    QString run() {
        for (int step = 0; step < kSteps && _failure.isEmpty(); ++step) {
            _excused.clear();
            Program& p = *_programs[_random.bounded(int(_programs.size()))];
            const int kind = int(_random.bounded(16));
            QString what;
            if (kind < 5) {
                what = change(p);
            } else if (kind < 8) {
                what = QStringLiteral("report");
                p.window.report();
                if (_random.bounded(2) == 0)
                    what += settle(p);
            } else if (kind < 10) {
                what = QStringLiteral("report and settle");
                p.window.report();
                what += settle(p);
                compare(p);
            } else if (kind == 10) {
                what = QStringLiteral("copy taken");
                if (!_copy)
                    _copy = _f.read();
            } else if (kind == 11) {
                what = QStringLiteral("another device writes to the copy");
                if (_copy)
                    *_copy += foreign_line(*_copy);
            } else if (kind < 14) {
                what = QStringLiteral("copy moved over the file");
                if (_copy) {
                    replace_file(_f.path, *_copy);
                    _copy.reset();
                }
            } else if (kind == 14) {
                what = QStringLiteral("another program appends");
                append_bytes(_f.path, foreign_line(_f.read()));
            } else {
                what = compress(p);
            }
            _log << QStringLiteral("%1: program %2: %3").arg(step).arg(index(p)).arg(what);
            for (const auto& program : _programs)
                check_notices(*program);
        }
        if (_failure.isEmpty())
            return {};
        return _failure + QStringLiteral("\nsteps:\n") + _log.join(u'\n') +
               QStringLiteral("\nfile:\n") + QString::fromUtf8(_f.read());
    }

private:
    int index(const Program& p) const {
        for (std::size_t i = 0; i < _programs.size(); ++i)
            if (_programs[i].get() == &p)
                return int(i);
        return -1;
    }

    void fail(const QString& why) {
        if (_failure.isEmpty())
            _failure = why;
    }

    /// A new item, or a new name for one that the program shows; a fresh replay shows it.
    QString change(Program& p) {
        QList<QString> shown = backlog_uids(*p.window.source).values();
        shown.sort(); // in an order of its own, so that a seed repeats a sequence
        const bool rename = !shown.isEmpty() && _random.bounded(3) == 0;
        const QString uid =
            rename ? shown[_random.bounded(int(shown.size()))] : QStringLiteral("p%1").arg(++_made);
        const QString name = QStringLiteral("Name %1").arg(++_made);
        try {
            if (rename)
                p.window.source->execute<RenameBacklogStrategy>({uid, name});
            else
                p.window.source->execute<CreateBacklogStrategy>({uid, name});
        } catch (const Error& e) {
            fail(QStringLiteral("program %1 could not make a change: %2")
                     .arg(index(p))
                     .arg(e.message()));
            return {};
        }
        p.written.append(lines_of(_f.read()).last());
        const auto fresh = p.window.fresh();
        const auto backlog = fresh->find_backlog(uid);
        // A rename of an item that the file no longer holds is not shown, and needs not be.
        if (rename ? backlog && backlog->get_name() != name : !backlog)
            fail(QStringLiteral("program %1's change to %2 is not shown by a fresh replay")
                     .arg(index(p))
                     .arg(uid));
        return (rename ? QStringLiteral("rename ") : QStringLiteral("new ")) + uid;
    }

    /// A line of another device or program: after the last line it saw, or, as when two
    /// programs write at the same time, under the same number.
    QByteArray foreign_line(const QByteArray& seen) {
        const qint64 number = last_number(seen) + (_random.bounded(4) == 0 ? 0 : 1);
        return (backlog_line(number, QStringLiteral("d%1").arg(++_made)) + u'\n').toUtf8();
    }

    /// The reload that a notice asked for, as the application makes it.
    QString settle(Program& p) {
        check_notices(p); // before the lines of the source that told them are forgotten
        p.window.settle();
        if (p.window.opened != p.opened_seen) {
            p.opened_seen = p.window.opened;
            p.written.clear();
            return QStringLiteral(", reloaded");
        }
        return {};
    }

    /// After a report and the reload it asked for: what a fresh replay shows.
    void compare(Program& p) {
        const QStringList shown = p.window.data();
        const QStringList replayed = p.window.replayed();
        if (shown != replayed)
            fail(QStringLiteral(
                     "program %1 shows what the file does not hold:\nshown:\n%2\nfile:\n%3")
                     .arg(index(p))
                     .arg(shown.join(u'\n'), replayed.join(u'\n')));
    }

    /// Compress in `p` once it has read everything, and the reload it makes; the others'
    /// watchers report the new file at once.
    QString compress(Program& p) {
        p.window.report();
        QString what = QStringLiteral("compress") + settle(p);
        const QByteArray compressed = _f.read();
        QStringList report;
        try {
            report = p.window.source->compress();
        } catch (const RewriteRefusedError&) {
            return what + QStringLiteral(" (refused)");
        }
        if (report.filter(QStringLiteral("Overwritten original file")).isEmpty())
            return what + QStringLiteral(" (nothing to do)");
        check_notices(p);
        p.window.open();
        p.opened_seen = p.window.opened;
        p.written.clear();
        for (const QByteArray& line : lines_of(compressed))
            _excused.insert(line);
        for (const auto& other : _programs)
            if (other.get() != &p)
                other->window.report();
        return what;
    }

    /// Each notice: a replacement found tells the lines lost, and nothing else is told.
    void check_notices(Program& p) {
        const QList<Recorder::Call>& calls = p.window.notices.calls;
        for (; p.notices_seen < calls.size(); ++p.notices_seen) {
            const Params& notice = calls[p.notices_seen].params;
            const QString message = notice.value(u"message").to_string();
            if (!notice.value(u"reload").to_bool()) {
                fail(QStringLiteral("program %1 told: %2").arg(index(p)).arg(message));
                continue;
            }
            const QList<QByteArray> file = lines_of(_f.read());
            const QSet<QByteArray> held(file.begin(), file.end());
            qint64 lost = 0;
            for (const QByteArray& line : std::as_const(p.written))
                if (!held.contains(line) && !_excused.contains(line))
                    ++lost;
            const qint64 told = told_count(message);
            if (told != lost)
                fail(QStringLiteral("program %1 lost %2 line(s) and was told %3: %4")
                         .arg(index(p))
                         .arg(lost)
                         .arg(told)
                         .arg(message.isEmpty() ? QStringLiteral("nothing") : message));
        }
    }

    QRandomGenerator _random;
    FileLogFixture _f;
    std::vector<std::unique_ptr<Program>> _programs;
    std::optional<QByteArray> _copy;
    /// The lines of the file that a compression of this step read.
    QSet<QByteArray> _excused;
    int _made = 0;
    QStringList _log;
    QString _failure;
};

} // namespace

class TstFileFollowingRandom : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void random_sequences_data() {
        QTest::addColumn<QString>("ignore_invalid_sequence");
        QTest::newRow("sequences not checked") << "True";
        QTest::newRow("sequences checked") << "False";
    }
    void random_sequences() {
        QFETCH(QString, ignore_invalid_sequence);
        const quint32 first = first_seed();
        qInfo("first seed %u (LW_FOLLOWING_SEED)", first);
        for (int i = 0; i < sequences(); ++i) {
            const quint32 seed = first + quint32(i);
            QString failure;
            {
                const LogCapture quiet(LogLevel::Error); // the warnings of thousands of steps
                failure = Sequence(seed, ignore_invalid_sequence).run();
            }
            if (failure.isEmpty())
                continue;
            qWarning("%s", qPrintable(failure));
            QFAIL(qPrintable(QStringLiteral("seed %1 failed (LW_FOLLOWING_SEED=%1 "
                                            "LW_FOLLOWING_SEQUENCES=1 repeats it)")
                                 .arg(seed)));
        }
    }
};

QTEST_GUILESS_MAIN(TstFileFollowingRandom)
#include "tst_file_following_random.moc"
