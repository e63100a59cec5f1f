// Following the changes that other programs make to the data file: their lines taken up as
// they come, and before each append of this source.

#include "lw/core/file_log/file_event_source.h"
#include "lw/core/file_log/file_log_internal.h"

#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/events/events.h"
#include "lw/core/sources/simple_serializer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>

namespace lw {

using file_log_detail::command_text;
using file_log_detail::file_size;
using file_log_detail::invalid_utf8;
using file_log_detail::modified_ms;
using file_log_detail::quoted_line;
using file_log_detail::ReplayWarnings;

namespace {

const Logger& log() {
    return file_log_detail::source_log();
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

/// "line 4", "lines 4, 7 and 2 more": the first numbers of `count` lines.
QString line_numbers_text(const QList<qint64>& numbers, qint64 count) {
    QStringList named;
    for (const qint64 number : numbers)
        named.append(QString::number(number));
    QString out = (count == 1 ? QStringLiteral("line ") : QStringLiteral("lines ")) +
                  named.join(QStringLiteral(", "));
    if (count > named.size())
        out += QStringLiteral(" and %1 more").arg(count - named.size());
    return out;
}

/// `digest` followed by the line `bytes`: the digest of the lines read so far, in order.
std::size_t chained(std::size_t digest, QByteArrayView bytes) {
    return qHash(bytes, digest);
}

} // namespace

void FileEventSource::_on_file_change(const QString& filename) {
    const SourceState state = get_state();
    if (state != SourceState::Ready) {
        // The tree is being loaded (by another thread) or cannot be trusted. A change that the
        // replay has not read is read once the source is ready (`_take_up_missed_report`).
        if (state == SourceState::Loading || state == SourceState::NotStarted)
            _report_missed.store(true);
        LW_DEBUG(log(), QStringLiteral("Data file change ignored while the source is not ready: ") +
                            filename);
        return;
    }
    if (_is_clone)
        // A clone serves one export or trial; it does not follow the file afterwards.
        return;
    if (_reload_requested) {
        // The source that replaces this one reads the file as it is then.
        LW_DEBUG(log(), QStringLiteral("Data file change left to the reload: ") + filename);
        return;
    }
    log().info(QStringLiteral("Data file content changed: ") + filename);
    _take_up_changes(filename, false);
}

void FileEventSource::_take_up_missed_report() {
    if (_report_missed.exchange(false))
        _on_file_change(_get_filename());
}

void FileEventSource::_note_read(QByteArrayView bytes, qint64 ordinal) {
    const std::size_t hash = qHash(bytes);
    if (!_read_lines.contains(hash)) // the first time counts
        _read_lines.insert(hash, ordinal);
}

void FileEventSource::_note_replayed_lines(const QString& filename, qint64 last_number) {
    _read_lines.clear();
    DataFileReader reader(*_ops, filename);
    DataFileBytes raw;
    std::size_t digest = 0;
    while (raw.number < last_number && reader.next_bytes(raw)) {
        _note_read(raw.bytes, 0);
        digest = chained(digest, raw.bytes);
    }
    _known.digest = digest;
    _reads = 1;
}

bool FileEventSource::_file_is_known(const QString& filename) const {
    if (!_known.valid || !_known.own.isEmpty())
        return false;
    const QFileInfo info(filename);
    if (!info.exists() || info.size() != _known.end)
        return false;
    // A file rewritten to the same size (a sync tool's copy whose other lines happen to be as
    // long) is another file all the same: its time, or its last line, tells it.
    if (info.lastModified().toMSecsSinceEpoch() != _known.modified_ms)
        return false;
    if (_known.lines == 0)
        return true;
    try {
        const auto device = _ops->open_read(filename);
        if (!device->seek(_known.last_offset))
            return false;
        return device->read(_known.last.size()) == _known.last;
    } catch (const Error&) {
        return false; // the read that follows says why
    }
}

void FileEventSource::_before_persist(AbstractStrategy& strategy) {
    if (!_follows_changes())
        return;
    const QString path = _get_filename();
    if (QFileInfo::exists(path) && !_file_is_known(path)) {
        if (_reload_requested)
            _take_up_replacement(path);
        else
            _take_up_changes(path, true);
    }
    // The next number follows the file's last line: a restart that checks the numbers compares
    // each line with the one before it.
    const qint64 next = _last_seq + 1;
    if (strategy.get_sequence() != next) {
        log().info(QStringLiteral("The new command %1 is numbered %2 instead, after the last "
                                  "command in the data file")
                       .arg(command_text(strategy))
                       .arg(next));
        strategy.update_sequence(next);
    }
}

void FileEventSource::_take_up_changes(const QString& filename, bool before_append) {
    // Between the removal and the new copy of a tool that replaces the file that way: the
    // watcher reports the new file when it is there.
    const auto away = [&] {
        log().info(QStringLiteral("The data file %1 is not there at the moment; its changes are "
                                  "read when it is back")
                       .arg(native(filename)));
    };
    if (!QFileInfo::exists(filename)) {
        away();
        return;
    }
    try {
        if (!_known.valid) {
            _read_changes(filename, false, before_append);
            return;
        }
        if (!_read_changes(filename, true, before_append))
            _take_up_replacement(filename);
    } catch (const IoError&) {
        if (QFileInfo::exists(filename))
            throw;
        away();
    }
}

bool FileEventSource::_read_changes(const QString& filename, bool after_known, bool before_append) {
    // Before the file is read: a change made while it is read leaves another time.
    const qint64 modified = modified_ms(filename);
    DataFileReader reader(*_ops, filename);
    KnownPart& known = _known;
    bool reached = !after_known || known.lines == 0;
    if (!after_known) {
        known = KnownPart();
        known.valid = true;
    }
    DataFileBytes raw;
    DataFileLine line;
    StrategyPtr last_executed;
    ReplayWarnings warnings;
    // Lines that could not be taken up while errors are not ignored.
    QList<qint64> unreadable;
    qint64 unreadable_count = 0;
    QString first_error;
    // The part already read is skipped, not parsed, once all of it is seen unchanged: a file
    // rewritten elsewhere may begin with lines as long as those, and end with the same one.
    std::size_t digest = 0;
    try {
        while (reader.next_bytes(raw)) {
            if (!reached) {
                digest = chained(digest, raw.bytes);
                if (raw.number < known.lines)
                    continue;
                if (raw.offset != known.last_offset || raw.bytes != known.last ||
                    digest != known.digest)
                    return false;
                reached = true;
                continue;
            }
            // A last line without its line break may still be being written: a report reads
            // it again, whole, later. Before an append it is taken up when it reads as a whole
            // command, as a restart takes it (this source's line starts after it).
            const bool whole = raw.line_break;
            if (!whole && !before_append)
                break;
            const auto take = [&] {
                known.lines = raw.number;
                known.last_offset = raw.offset;
                known.last = raw.bytes.toByteArray();
                known.end = reader.position();
                known.unterminated = !whole;
                known.digest = chained(known.digest, raw.bytes);
            };
            if (after_known && !known.own.isEmpty() && raw.bytes == known.own.front().bytes) {
                // This source's own line, already in the tree.
                _last_seq = known.own.front().number;
                known.own.removeFirst();
                take();
                continue;
            }
            line.number = raw.number;
            line.offset = raw.offset;
            DataFileReader::decode(raw.bytes, raw.line_break, line);
            bool parsed = false;
            try {
                if (!line.valid_utf8)
                    throw invalid_utf8(line);
                const StrategyPtr strategy = _serializer->deserialize(line.text);
                parsed = strategy != nullptr;
                if (!whole && !parsed)
                    break; // not a whole command: another program's line in progress
                if (strategy) {
                    _last_strategy = strategy;
                    const qint64 seq = strategy->get_sequence();
                    const bool is_new = seq > _last_seq;
                    if (is_new || after_known) {
                        if (!_ignore_invalid_sequences && seq != _last_seq + 1)
                            _sequence_error(_last_seq, seq);
                        if (!is_new)
                            // Another program's line under a number already used here: both
                            // wrote at the same time. A restart takes it up where it stands,
                            // so it is taken up now too.
                            warnings.warn(
                                QStringLiteral("%1 was written by another program under the "
                                               "number %2, which was already used here (the "
                                               "last one is %3); it is taken up all the same")
                                    .arg(quoted_line(line))
                                    .arg(seq)
                                    .arg(_last_seq));
                        // As a restart counts: the next command follows this line.
                        _last_seq = seq;
                        LW_DEBUG(log(), QStringLiteral("Will execute new strategy: ") +
                                            command_text(*strategy));
                        execute_prepared_strategy(strategy, false, false);
                        last_executed = strategy;
                    }
                }
            } catch (const Error& e) {
                if (!whole && !parsed)
                    break; // not a whole command: another program's line in progress
                if (_ignore_errors) {
                    warnings.ignored(quoted_line(line), e);
                } else {
                    // Taken as known all the same: read again at every report and before
                    // every append, it would stop them all.
                    log().warning(QStringLiteral("Error processing %1 (taken as known, "
                                                 "\"Ignore errors\" is off)\n")
                                      .arg(quoted_line(line)) +
                                  e.message());
                    if (unreadable.size() < SkippedLines::NAMED)
                        unreadable.append(line.number);
                    if (unreadable_count++ == 0)
                        first_error = e.message();
                }
            }
            take();
            _note_read(raw.bytes, _reads++);
        }
    } catch (...) {
        _auto_seal_at_the_end(last_executed);
        throw;
    }
    // Each line was sealed at its own time, as a restart seals it: the current time seals only
    // after the last.
    _auto_seal_at_the_end(last_executed);
    if (!reached)
        return false; // shorter than the part already read
    known.modified_ms = modified;
    if (unreadable_count > 0)
        _tell_unreadable_lines(filename, unreadable, unreadable_count, first_error);
    if (after_known && !known.own.isEmpty())
        // Lines of this source that the file no longer holds: replaced without them.
        _take_up_replacement(filename);
    return true;
}

void FileEventSource::_tell_unreadable_lines(const QString& filename, const QList<qint64>& numbers,
                                             qint64 count, const QString& first_error) {
    QString lines = line_numbers_text(numbers, count);
    lines[0] = lines[0].toUpper();
    const QString message =
        QStringLiteral("%1 of the data file %2, written by another program, could not be taken "
                       "up: %3 What it holds is not shown here. \"Ignore errors\" is off, so "
                       "the program will not load this data file at its next start. Settings > "
                       "Connection > Repair sets such lines aside and keeps the old file as a "
                       "backup.")
            .arg(lines, native(filename), text::as_sentence(text::excerpt(first_error)));
    log().warning(message);
    Params params = source_params();
    params.set(QStringLiteral("title"), QStringLiteral("Line of the data file not loaded"));
    params.set(QStringLiteral("message"), message);
    params.set(QStringLiteral("reload"), false);
    _emit(events::SourceNotice, params);
}

void FileEventSource::_take_up_replacement(const QString& filename) {
    // One pass over the file as it is now: its last commands, which of this source's lines it
    // still holds, and the earliest of the lines read here that it still holds.
    QHash<QByteArray, bool> own_held;
    for (const WrittenLine& written : std::as_const(_written))
        own_held.insert(written.bytes, false);
    qint64 first_read_held = std::numeric_limits<qint64>::max();
    // The number of the command that a line holds, if it reads as one.
    const auto number_of = [this](QByteArrayView bytes) -> std::optional<qint64> {
        try {
            DataFileLine line;
            DataFileReader::decode(bytes, true, line);
            if (!line.valid_utf8)
                return std::nullopt;
            if (const StrategyPtr strategy = _serializer->deserialize(line.text))
                return strategy->get_sequence();
        } catch (const Error&) {
            // An unreadable line numbers nothing.
        }
        return std::nullopt;
    };
    // The next command follows the last one that a replay with this source's rules takes up:
    // with numbers checked, the end of the run of numbers that goes on from the first command
    // (a line under a number already used, or after a gap, is skipped there); otherwise the last
    // command in the file.
    const bool strict = !_ignore_invalid_sequences;
    std::optional<qint64> accepted;
    constexpr std::size_t kTail = 32;
    std::deque<QByteArray> tail;
    {
        DataFileReader reader(*_ops, filename);
        DataFileBytes raw;
        while (reader.next_bytes(raw)) {
            if (const auto read = _read_lines.constFind(qHash(raw.bytes));
                read != _read_lines.cend())
                first_read_held = std::min(first_read_held, read.value());
            QByteArray bytes = raw.bytes.toByteArray();
            if (const auto it = own_held.find(bytes); it != own_held.end())
                it.value() = true;
            if (strict) {
                if (const auto number = number_of(bytes))
                    if (!accepted || *number == *accepted + 1)
                        accepted = number;
                continue;
            }
            tail.push_back(std::move(bytes));
            if (tail.size() > kTail)
                tail.pop_front();
        }
    }
    for (auto it = tail.rbegin(); it != tail.rend() && !accepted; ++it)
        accepted = number_of(*it); // an unreadable line: the one before it may number
    if (accepted)
        _last_seq = *accepted;
    if (_reload_requested)
        return; // told already; only the number was wanted

    // A line of this source is lost when the file lacks it but still holds a line read or
    // written here before it: a copy taken before it was written. A compression or a repair
    // elsewhere read it before rewriting the file: the backup it left holds it.
    QList<const WrittenLine*> missing;
    for (const WrittenLine& written : std::as_const(_written))
        if (!own_held.value(written.bytes) && first_read_held < written.reads_before)
            missing.append(&written);
    const QSet<QByteArray> rewritten = _lines_in_recent_backups(filename, missing);
    qint64 dropped = 0;
    for (const WrittenLine* written : std::as_const(missing))
        if (!rewritten.contains(written->bytes))
            ++dropped;
    _reload_requested = true;
    _known = KnownPart();
    log().warning(QStringLiteral("The data file %1 no longer holds what was read from it or "
                                 "written to it here (it was rewritten or replaced): the data is "
                                 "loaded again as the file holds it now; %2 line(s) written here "
                                 "are missing from it")
                      .arg(native(filename))
                      .arg(dropped));
    QString message;
    if (dropped > 0)
        message =
            QStringLiteral("The data file %1 was replaced by another program (a sync tool, "
                           "for example) with a copy that lacks %2 written here (a change "
                           "takes one line or more). The changes in them are no longer in "
                           "the data file: the data is loaded again as the file holds it "
                           "now, without them. Make them again if you still need them.")
                .arg(native(filename), dropped == 1 ? QStringLiteral("1 line")
                                                    : QStringLiteral("%1 lines").arg(dropped));
    Params params = source_params();
    params.set(QStringLiteral("title"), QStringLiteral("Changes lost from the data file"));
    params.set(QStringLiteral("message"), message);
    params.set(QStringLiteral("reload"), true);
    _emit(events::SourceNotice, params);
}

QSet<QByteArray>
FileEventSource::_lines_in_recent_backups(const QString& filename,
                                          const QList<const WrittenLine*>& lines) const {
    QSet<QByteArray> found;
    if (lines.isEmpty())
        return found;
    QSet<QByteArray> wanted;
    qint64 since_ms = std::numeric_limits<qint64>::max();
    for (const WrittenLine* line : lines) {
        wanted.insert(line->bytes);
        since_ms = std::min(since_ms, line->written_ms);
    }
    // A rewrite keeps the old file under "<data file>-backup-<time>": a second name of the
    // file it read (its time that of the file's last change), or a copy made then.
    const QFileInfo data(filename);
    const QString prefix = data.fileName() + QStringLiteral("-backup-");
    const QFileInfoList entries = data.dir().entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(prefix) || name.size() == prefix.size() ||
            !std::all_of(name.begin() + prefix.size(), name.end(),
                         [](QChar c) { return c.isDigit(); }) ||
            entry.lastModified().toMSecsSinceEpoch() < since_ms)
            continue;
        try {
            DataFileReader reader(*_ops, entry.filePath());
            DataFileBytes raw;
            while (reader.next_bytes(raw)) {
                const QByteArray bytes = raw.bytes.toByteArray();
                if (wanted.contains(bytes))
                    found.insert(bytes);
            }
        } catch (const Error& e) {
            LW_DEBUG(log(),
                     QStringLiteral("A backup of the data file could not be read: ") + e.message());
        }
    }
    return found;
}

void FileEventSource::_note_own_lines(const QString& filename, const QStringList& lines,
                                      const QList<StrategyPtr>& strategies, qint64 size_before) {
    if (lines.isEmpty())
        return;
    QList<KnownPart::Own> own;
    own.reserve(lines.size());
    const qint64 line_break = data_file_line_break().size();
    // A last line without its line break gets one before this source's lines.
    qint64 written = _known.unterminated ? line_break : 0;
    const qint64 modified = modified_ms(filename);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        own.append({lines[i].toUtf8(), strategies[i]->get_sequence()});
        written += own.last().bytes.size() + line_break;
        _written.append({own.last().bytes, _reads, modified});
        _note_read(own.last().bytes, _reads++);
    }
    if (_reload_requested)
        return;
    const qint64 size_after = file_size(filename);
    if (_known.valid && _known.own.isEmpty() && size_before == _known.end &&
        size_after == size_before + written) {
        // Nobody else wrote in between: the file is what was known and these lines.
        _known.lines += own.size();
        for (const KnownPart::Own& line : std::as_const(own))
            _known.digest = chained(_known.digest, line.bytes);
        _known.last = own.last().bytes;
        _known.last_offset = size_after - line_break - _known.last.size();
        _known.end = size_after;
        _known.unterminated = false;
        _known.modified_ms = modified;
        return;
    }
    // Another program's lines may lie before these: the next read tells them apart.
    _known.own.append(own);
}

FileEventSource::KnownPart FileEventSource::_known_part(const QString& filename, qint64 number,
                                                        qint64 offset) const {
    KnownPart part;
    part.valid = true;
    if (number == 0)
        return part;
    const auto device = _ops->open_read(filename);
    if (!device->seek(offset))
        throw IoError(QStringLiteral("Could not read the data file %1: %2")
                          .arg(native(filename), device->errorString()));
    // The line and what follows it: at most a line in progress, unless another program has
    // appended since.
    const QByteArray rest = device->readAll();
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != '\n' && rest[end] != '\r')
        ++end;
    part.lines = number;
    part.last_offset = offset;
    part.last = rest.left(end);
    part.unterminated = end == rest.size();
    if (end < rest.size())
        end += rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? 2 : 1;
    part.end = offset + end;
    return part;
}

} // namespace lw
