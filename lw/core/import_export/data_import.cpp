#include "lw/core/import_export/data_import.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/log.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/import_export/import_guard.h"
#include "lw/core/import_export/merge_strategies.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/ephemeral_event_source.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.core.import_export"));
    return log;
}

/// Unmutes the source however the import ends.
class MuteGuard {
public:
    explicit MuteGuard(AbstractEventSource& source) : _source(source) { _source.mute(); }
    ~MuteGuard() { _source.unmute(); }
    MuteGuard(const MuteGuard&) = delete;
    MuteGuard& operator=(const MuteGuard&) = delete;

private:
    AbstractEventSource& _source;
};

/// The lines of a file's bytes, ended by LF, CR LF or CR; nothing after the last end is no line.
/// They are views of `bytes`: nothing is copied.
QList<QByteArrayView> split_lines(const QByteArray& bytes) {
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        lines.append(QByteArrayView(bytes).sliced(start, i - start));
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.append(QByteArrayView(bytes).sliced(start));
    return lines;
}

/// The whole of a file; an IoError naming it when it cannot be read.
QByteArray read_whole(const QString& filename) {
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(filename, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(filename, file.errorString()));
    return bytes;
}

/// Lines as counted for progress: runs ended by a line feed, plus a last run without one.
qint64 count_lines(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return 0;
    return bytes.count('\n') + (bytes.endsWith('\n') ? 0 : 1);
}

/// How a user created for the import is named and dated.
struct UserCreation {
    QString name;
    std::optional<Timestamp> when; // the present time when none
};

/// Whether `error` is a failure of the source itself, which no line of the file caused: it ends
/// the import as it is, whether errors are ignored or not.
bool source_failure(const Error& error) {
    return dynamic_cast<const SourceFailedError*>(&error) ||
           dynamic_cast<const ChangesRefusedError*>(&error);
}

ImportSkips run_classic(AbstractEventSource& source, const QString& filename, bool ignore_errors,
                        const StartCallback& start_callback,
                        const ProgressCallback& progress_callback,
                        const CompletionCallback& completion_callback, bool date_user_by_file,
                        ImportPace* pace) {
    const QFileInfo info(filename);
    if (!info.exists() || !info.isFile())
        throw Error(QStringLiteral("File ") + filename + QStringLiteral(" not found"));
    const QByteArray bytes = read_whole(filename);

    const qint64 total = count_lines(bytes);
    const qint64 every = std::max<qint64>(1, total / 100);

    const LineSerializerPtr export_serializer = create_export_serializer(source, true);
    // A line is decoded when it is read (one that is not UTF-8 is kept as its error), so that
    // nothing runs over the whole file before the first command.
    struct Line {
        QString text;
        QString error;
    };
    const QList<QByteArrayView> raw_lines = split_lines(bytes);
    const auto decoded = [&raw_lines](qsizetype index) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(raw_lines[index]);
        if (decoder.hasError())
            return Line{QString(), QStringLiteral("Not UTF-8 text")};
        return Line{std::move(text), QString()};
    };

    // A file of which no line reads as a command is of another kind: refused before anything
    // is changed, whether errors are ignored or not (skipping its lines would skip them all).
    // Encrypted lines that cannot be read are Larkwell's own, only not readable here.
    {
        bool any_read = false;
        bool encrypted = false;
        QString first_problem;
        qint64 first_number = 0;
        for (qsizetype index = 0; index < raw_lines.size() && !any_read; ++index) {
            const Line line = decoded(index);
            try {
                if (!line.error.isEmpty())
                    throw ValueError(line.error);
                any_read = export_serializer->deserialize(line.text) != nullptr;
            } catch (const Error& e) {
                encrypted = encrypted || line.text.startsWith(u'+');
                if (first_problem.isEmpty()) {
                    first_problem = e.message();
                    first_number = index + 1;
                }
            }
        }
        if (!any_read && !first_problem.isEmpty()) {
            if (encrypted)
                throw ImportError(QStringLiteral("No command could be read from %1: %2")
                                      .arg(filename, first_problem));
            throw ImportError(QStringLiteral("%1 is not a Larkwell data file: none of its lines "
                                             "reads as a command (line %2: %3)")
                                  .arg(filename, QString::number(first_number), first_problem));
        }
    }

    if (start_callback)
        start_callback(total);
    MuteGuard mute(source);
    const SettingsPtr settings = source.get_settings();
    const QString user_identity = settings->get_username();
    qint64 i = 0;

    if (!source.find_user(user_identity)) {
        i = 1;
        std::optional<Timestamp> when;
        if (date_user_by_file) {
            // The scratch user of a merge is as old as the file's own opening command, so
            // that it never looks newer than the user it is merged into.
            for (qsizetype index = 0; index < raw_lines.size(); ++index) {
                const Line line = decoded(index);
                if (!line.error.isEmpty())
                    continue;
                try {
                    const StrategyPtr s = export_serializer->deserialize(line.text);
                    if (s && std::dynamic_pointer_cast<CreateUserStrategy>(s)) {
                        when = s->get_when();
                        break;
                    }
                } catch (const Error&) {
                }
            }
        }
        try {
            source.execute_prepared_strategy(
                std::make_shared<CreateUserStrategy>(
                    source.get_last_sequence() + 1, when.value_or(Clock::current().now()),
                    ADMIN_USER, QStringList{user_identity, settings->get_fullname()}, settings,
                    Value()),
                false, true);
            if (pace)
                pace->executed(source);
        } catch (const Error& e) {
            if (source_failure(e) || !ignore_errors)
                throw;
            logger().warning(QStringLiteral("Ignored an error while importing: ") + e.message());
        }
    }

    qint64 read = 0;
    qint64 unread = 0;
    qint64 applied = 0;
    QString first_problem;
    ImportSkips skips;
    for (qsizetype index = 0; index < raw_lines.size(); ++index) {
        const Line line = decoded(index);
        const qint64 number = index + 1;
        try {
            StrategyPtr strategy;
            try {
                if (!line.error.isEmpty())
                    throw ValueError(line.error);
                strategy = export_serializer->deserialize(line.text);
            } catch (const Error& e) {
                ++unread;
                if (first_problem.isEmpty())
                    first_problem = e.message();
                throw;
            }
            if (!strategy)
                continue;
            ++read;
            if (std::dynamic_pointer_cast<CreateUserStrategy>(strategy))
                continue;
            strategy->replace_user_identity(user_identity);
            strategy->update_sequence(source.get_last_sequence() + 1);
            ++i;
            source.execute_prepared_strategy(strategy, false, true);
            ++applied;
            if (pace)
                pace->executed(source);
            if (i % every == 0 && progress_callback)
                progress_callback(i, total);
        } catch (const Error& e) {
            if (source_failure(e))
                throw;
            if (!ignore_errors)
                throw ImportStoppedError(number, e.message(), applied);
            logger().warning(QStringLiteral("Ignored an error while importing line %1: %2")
                                 .arg(number)
                                 .arg(e.message()));
            ++skips.line_count;
            if (skips.lines.size() < ImportSkips::LISTED)
                skips.lines.append(number);
        }
        if (pace)
            pace->pause_point();
    }
    if (read == 0 && unread > 0)
        throw ImportError(
            QStringLiteral("No command could be read from %1: %2").arg(filename, first_problem));
    skips.applied = applied;
    if (completion_callback)
        completion_callback(total);
    return skips;
}

} // namespace

ImportStoppedError::ImportStoppedError(qint64 line, QString reason, qint64 applied)
    : Error(line > 0 ? QStringLiteral("The import stopped at line %1: %2").arg(line).arg(reason)
                     : QStringLiteral("The import stopped while merging: %1").arg(reason)),
      _line(line), _reason(std::move(reason)), _applied(applied) {}

void check_import(const AbstractEventSource& source, const QString& filename) {
    if (!QFileInfo(filename).isFile())
        throw IoError(QStringLiteral("Cannot read %1: there is no such file").arg(filename));
    const QByteArray bytes = read_whole(filename);
    for (const QByteArrayView raw : split_lines(bytes)) {
        if (!raw.startsWith('+'))
            continue;
        try {
            create_export_serializer(source, true)->deserialize(QString::fromUtf8(raw));
        } catch (const UndecryptableLineError&) {
            throw;
        } catch (const Error&) {
            // Decrypted, and at fault otherwise: the import itself says what.
        }
        return;
    }
}

ImportSkips import_classic(AbstractEventSource& source, const QString& filename, bool ignore_errors,
                           const StartCallback& start_callback,
                           const ProgressCallback& progress_callback,
                           const CompletionCallback& completion_callback, ImportPace* pace) {
    refuse_data_import_while_timer_runs(source);
    return run_classic(source, filename, ignore_errors, start_callback, progress_callback,
                       completion_callback, false, pace);
}

qint64 _merge_sources(AbstractEventSource& existing_source, const SourcePtr& new_source,
                      bool ignore_errors, const CompletionCallback& completion_callback,
                      ImportPace* pace) {
    qint64 count = 0;
    qint64 applied = 0;
    qint64 skipped = 0;
    if (pace)
        pace->merging();
    {
        MuteGuard mute(existing_source);
        MergeSequence sequence = merge_strategies(existing_source, new_source->get_data());
        while (true) {
            if (pace && count > 0)
                pace->pause_point();
            try {
                // The sequence itself stops with an error when it misses what a skipped
                // command would have made.
                const StrategyPtr strategy = sequence.next();
                if (!strategy)
                    break;
                try {
                    existing_source.execute_prepared_strategy(strategy, false, true);
                    ++applied;
                    if (pace)
                        pace->executed(existing_source);
                } catch (const Error& e) {
                    if (source_failure(e) || !ignore_errors)
                        throw;
                    logger().warning(QStringLiteral("Error while importing data, ignoring: ") +
                                     e.message());
                    ++skipped;
                }
                ++count;
            } catch (const Error& e) {
                if (source_failure(e))
                    throw; // nothing more can be stored
                throw ImportStoppedError(0, e.message(), applied);
            }
        }
    }
    new_source->cancel(QStringLiteral("*"));
    new_source->disconnect();
    if (completion_callback)
        completion_callback(count);
    return skipped;
}

ImportSkips import_(AbstractEventSource& source, const QString& filename, bool ignore_errors,
                    bool merge, const StartCallback& start_callback,
                    const ProgressCallback& progress_callback,
                    const CompletionCallback& completion_callback, ImportPace* pace) {
    if (!merge)
        return import_classic(source, filename, ignore_errors, start_callback, progress_callback,
                              completion_callback, pace);
    refuse_data_import_while_timer_runs(source);
    // The scratch tree's user is the importing user, under the same name, so that only real
    // renames in the file reach the target.
    const QString identity = source.get_settings()->get_username();
    const std::shared_ptr<User> target_user = source.find_user(identity);
    const QString name =
        target_user ? target_user->get_name() : source.get_settings()->get_fullname();
    const QString type =
        identity == LOCAL_USER_IDENTITY ? QStringLiteral("ephemeral") : QStringLiteral("websocket");
    const auto scratch_settings = make_emitter<MockSettings>(std::nullopt, identity, type);
    scratch_settings->set(Params{{S::SOURCE_FULLNAME, name}});
    // The target's cryptograph reads the file's encrypted lines, as a classic import does.
    const SourcePtr scratch = make_emitter<EphemeralEventSource>(
        scratch_settings, source.get_cryptograph(), Tenant::create(scratch_settings));
    qint64 merge_skipped = 0;
    qint64 merged = 0;
    ImportSkips skips;
    try {
        skips = run_classic(
            *scratch, filename, ignore_errors, start_callback, progress_callback,
            [&](qint64) {
                merge_skipped = _merge_sources(
                    source, scratch, ignore_errors,
                    [&](qint64 handled) {
                        merged = handled;
                        if (completion_callback)
                            completion_callback(handled);
                    },
                    pace);
            },
            true, pace);
    } catch (const ImportStoppedError& e) {
        if (e.line() == 0)
            throw;
        // The file's lines went only into the scratch copy: nothing reached the target.
        throw ImportStoppedError(e.line(), e.reason(), 0);
    }
    skips.merge_commands = merge_skipped;
    skips.applied = merged - merge_skipped;
    return skips;
}

} // namespace lw
