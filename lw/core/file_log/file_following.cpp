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

#include <deque>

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

} // namespace

void FileEventSource::_on_file_change(const QString& filename) {
    if (get_state() != SourceState::Ready) {
        // The tree is being loaded (by another thread) or cannot be trusted; the next report
        // reads the whole file again.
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
    try {
        while (reader.next_bytes(raw)) {
            if (!reached) {
                // The part already read is skipped unread, once its last line is seen
                // unchanged.
                if (raw.number < known.lines)
                    continue;
                if (raw.offset != known.last_offset || raw.bytes != known.last)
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
            _last_foreign = known.last;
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
    // One pass over the file as it is now: its last commands, and which of this source's lines
    // and of the lines before them it still holds.
    QHash<QByteArray, bool> own_held;
    QHash<QByteArray, bool> anchor_held;
    for (const WrittenLine& written : std::as_const(_written)) {
        own_held.insert(written.bytes, false);
        if (!written.anchor.isEmpty())
            anchor_held.insert(written.anchor, false);
    }
    constexpr std::size_t kTail = 32;
    std::deque<QByteArray> tail;
    {
        DataFileReader reader(*_ops, filename);
        DataFileBytes raw;
        while (reader.next_bytes(raw)) {
            QByteArray bytes = raw.bytes.toByteArray();
            if (const auto it = own_held.find(bytes); it != own_held.end())
                it.value() = true;
            if (const auto it = anchor_held.find(bytes); it != anchor_held.end())
                it.value() = true;
            tail.push_back(std::move(bytes));
            if (tail.size() > kTail)
                tail.pop_front();
        }
    }
    // The next command follows the last line that reads as a command, as after a restart.
    for (auto it = tail.rbegin(); it != tail.rend(); ++it) {
        try {
            DataFileLine line;
            DataFileReader::decode(*it, true, line);
            if (!line.valid_utf8)
                continue;
            if (const StrategyPtr strategy = _serializer->deserialize(line.text)) {
                _last_seq = strategy->get_sequence();
                break;
            }
        } catch (const Error&) {
            // An unreadable line: the one before it may number the next command.
        }
    }
    if (_reload_requested)
        return; // told already; only the number was wanted

    // A line of this source is lost when the file lacks it but still holds the line before
    // it: a copy taken before it was written. A file rewritten by a compression elsewhere
    // holds neither, and lost nothing.
    qint64 dropped = 0;
    for (const WrittenLine& written : std::as_const(_written))
        if (!own_held.value(written.bytes) &&
            (written.anchor.isEmpty() || anchor_held.value(written.anchor)))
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
        message = QStringLiteral("The data file %1 was replaced by another program (a sync tool, "
                                 "for example) with a copy that lacks %2 of the changes made "
                                 "here. Those changes are no longer in the data file: the data "
                                 "is loaded again as the file holds it now, without them. Make "
                                 "them again if you still need them.")
                      .arg(native(filename))
                      .arg(dropped);
    Params params = source_params();
    params.set(QStringLiteral("title"), QStringLiteral("Changes lost from the data file"));
    params.set(QStringLiteral("message"), message);
    params.set(QStringLiteral("reload"), true);
    _emit(events::SourceNotice, params);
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
    for (qsizetype i = 0; i < lines.size(); ++i) {
        own.append({lines[i].toUtf8(), strategies[i]->get_sequence()});
        written += own.last().bytes.size() + line_break;
        _written.append({own.last().bytes, _last_foreign});
    }
    if (_reload_requested)
        return;
    const qint64 size_after = file_size(filename);
    if (_known.valid && _known.own.isEmpty() && size_before == _known.end &&
        size_after == size_before + written) {
        // Nobody else wrote in between: the file is what was known and these lines.
        _known.lines += own.size();
        _known.last = own.last().bytes;
        _known.last_offset = size_after - line_break - _known.last.size();
        _known.end = size_after;
        _known.unterminated = false;
        _known.modified_ms = modified_ms(filename);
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
