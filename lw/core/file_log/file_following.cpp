// Following the changes that other programs make to the data file: their lines taken up as
// they come, and before each append of this source.

#include "lw/core/file_log/file_event_source.h"
#include "lw/core/file_log/file_log_internal.h"

#include "lw/core/base/log.h"
#include "lw/core/sources/simple_serializer.h"

#include <QDir>
#include <QFileInfo>

namespace lw {

using file_log_detail::command_text;
using file_log_detail::file_size;
using file_log_detail::invalid_utf8;
using file_log_detail::quoted_line;
using file_log_detail::ReplayWarnings;

namespace {

const Logger& log() {
    return file_log_detail::source_log();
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
    log().info(QStringLiteral("Data file content changed: ") + filename);
    _take_up_changes(filename);
}

void FileEventSource::_before_persist(AbstractStrategy& strategy) {
    if (!_follows_changes())
        return;
    const QString path = _get_filename();
    const qint64 size = file_size(path);
    // Nothing was added since the last read or this source's own append (then the file is as
    // long as what this source knows of it): no need to read it.
    if (size >= 0 && !(_known.valid && _known.own.isEmpty() && size == _known.end))
        _take_up_changes(path);
    if (strategy.get_sequence() <= _last_seq) {
        log().info(QStringLiteral("The new command %1 is numbered %2 instead, after the last "
                                  "number in the data file")
                       .arg(command_text(strategy))
                       .arg(_last_seq + 1));
        strategy.update_sequence(_last_seq + 1);
    }
}

void FileEventSource::_take_up_changes(const QString& filename) {
    // Between the removal and the new copy of a tool that replaces the file that way: the
    // watcher reports the new file when it is there.
    const auto away = [&] {
        log().info(QStringLiteral("The data file %1 is not there at the moment; its changes are "
                                  "read when it is back")
                       .arg(QDir::toNativeSeparators(filename)));
    };
    if (!QFileInfo::exists(filename)) {
        away();
        return;
    }
    try {
        if (!_known.valid) {
            _read_changes(filename, false);
            return;
        }
        if (_read_changes(filename, true))
            return;
        log().warning(QStringLiteral("The data file %1 no longer begins with the %2 lines read "
                                     "from it before (it was rewritten or replaced): of its lines "
                                     "only those numbered above %3 are taken up, the others are "
                                     "taken as known. A restart reads it as it is now.")
                          .arg(QDir::toNativeSeparators(filename))
                          .arg(_known.lines)
                          .arg(_last_seq));
        _read_changes(filename, false);
    } catch (const IoError&) {
        if (QFileInfo::exists(filename))
            throw;
        away();
    }
}

bool FileEventSource::_read_changes(const QString& filename, bool after_known) {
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
    while (reader.next_bytes(raw)) {
        if (!reached) {
            // The part already read is skipped unread, once its last line is seen unchanged.
            if (raw.number < known.lines)
                continue;
            if (raw.offset != known.last_offset || raw.bytes != known.last)
                return false;
            reached = true;
            continue;
        }
        // A last line without its line break may still be being written: it is read again,
        // whole, at a later report.
        if (!raw.line_break)
            break;
        const auto take = [&] {
            known.lines = raw.number;
            known.last_offset = raw.offset;
            known.last = raw.bytes.toByteArray();
            known.end = reader.position();
        };
        if (after_known && !known.own.isEmpty() && raw.bytes == known.own.front()) {
            // This source's own line, already in the tree.
            known.own.removeFirst();
            take();
            continue;
        }
        line.number = raw.number;
        line.offset = raw.offset;
        DataFileReader::decode(raw.bytes, raw.line_break, line);
        bool counted = false;
        try {
            if (!line.valid_utf8)
                throw invalid_utf8(line);
            const StrategyPtr strategy = _serializer->deserialize(line.text);
            if (strategy) {
                _last_strategy = strategy;
                const qint64 seq = strategy->get_sequence();
                if (seq > _last_seq) {
                    if (!_ignore_invalid_sequences && seq != _last_seq + 1)
                        _sequence_error(_last_seq, seq);
                    _last_seq = seq;
                    counted = true;
                    LW_DEBUG(log(), QStringLiteral("Will execute new strategy: ") +
                                        command_text(*strategy));
                    execute_prepared_strategy(strategy, false, false);
                    last_executed = strategy;
                } else if (after_known) {
                    // Another program's line under a number already used here: both wrote at
                    // the same time. A restart takes it up where it stands, so it is taken up
                    // now too, unless numbers must go in sequence.
                    if (!_ignore_invalid_sequences)
                        _sequence_error(_last_seq, seq);
                    warnings.warn(QStringLiteral("%1 was written by another program under the "
                                                 "number %2, which was already used here (the "
                                                 "last one is %3); it is taken up all the same")
                                      .arg(quoted_line(line))
                                      .arg(seq)
                                      .arg(_last_seq));
                    counted = true;
                    execute_prepared_strategy(strategy, false, false);
                    last_executed = strategy;
                }
            }
        } catch (const Error& e) {
            if (!_ignore_errors) {
                // A line that was taken up is not taken up again; one that could not be read
                // is read again at the next report.
                if (counted)
                    take();
                _auto_seal_at_the_end(last_executed);
                throw;
            }
            warnings.ignored(quoted_line(line), e);
        }
        take();
        _auto_seal_at_the_end(last_executed);
    }
    if (!reached)
        return false; // shorter than the part already read
    if (after_known && !known.own.isEmpty()) {
        log().warning(QStringLiteral("%1 line(s) that this program wrote to the data file %2 are "
                                     "no longer in it (another program replaced the file without "
                                     "them); they are shown until the program is restarted")
                          .arg(known.own.size())
                          .arg(QDir::toNativeSeparators(filename)));
        known.own.clear();
    }
    return true;
}

void FileEventSource::_note_own_lines(const QString& filename, const QStringList& lines,
                                      qint64 size_before) {
    if (lines.isEmpty())
        return;
    QList<QByteArray> bytes;
    bytes.reserve(lines.size());
    const qint64 line_break = data_file_line_break().size();
    qint64 written = 0;
    for (const QString& text : lines) {
        bytes.append(text.toUtf8());
        written += bytes.last().size() + line_break;
    }
    const qint64 size_after = file_size(filename);
    if (_known.valid && _known.own.isEmpty() && size_before == _known.end &&
        size_after == size_before + written) {
        // Nobody else wrote in between: the file is what was known and these lines.
        _known.lines += bytes.size();
        _known.last = bytes.last();
        _known.last_offset = size_after - line_break - _known.last.size();
        _known.end = size_after;
        return;
    }
    // Another program's lines may lie before these: the next read tells them apart.
    _known.own.append(bytes);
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
                          .arg(QDir::toNativeSeparators(filename), device->errorString()));
    // The line and what follows it: at most a line in progress, unless another program has
    // appended since.
    const QByteArray rest = device->readAll();
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != '\n' && rest[end] != '\r')
        ++end;
    part.lines = number;
    part.last_offset = offset;
    part.last = rest.left(end);
    if (end < rest.size())
        end += rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? 2 : 1;
    part.end = offset + end;
    return part;
}

} // namespace lw
