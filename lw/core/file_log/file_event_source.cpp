#include "lw/core/file_log/file_event_source.h"

#include "lw/core/file_log/decrypt_ahead.h"
#include "lw/core/file_log/file_log_internal.h"
#include "lw/core/file_log/heap_growth.h"
#include "lw/core/file_log/rewrite_leftovers.h"
#include "lw/core/file_log/tree_dump.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/commands/strategy_registry.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/file_log/compressed_strategies.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_cryptograph.h"
#include "lw/core/sources/simple_serializer.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "lw/core/workitem_commands/restore_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <utility>

namespace lw {

using file_log_detail::command_text;
using file_log_detail::file_size;
using file_log_detail::invalid_utf8;
using file_log_detail::quoted_line;
using file_log_detail::ReplayWarnings;
using file_log_detail::WatcherAside;

namespace {

const Logger& log() {
    return file_log_detail::source_log();
}

/// What to do when the data file could not be read or made at the start.
const QString kUnopenedAdvice = QStringLiteral(
    "There is no data to show, and no change can be saved. Make the data file a file that "
    "Larkwell can read and write, on a disk that is neither full nor read-only, then restart "
    "Larkwell; or choose another data file in Settings > Connection.");

/// Why a data file none of whose encrypted lines could be decrypted takes no changes, and how
/// to get back to it.
QString undecryptable_data_message(qint64 lines, const QString& filename,
                                   const AbstractCryptograph& cryptograph) {
    return QStringLiteral("None of the encrypted lines (%1) of the data file %2 could be "
                          "decrypted: ")
               .arg(lines)
               .arg(filename) +
           file_log_detail::undecryptable_cause(cryptograph) +
           QStringLiteral(
               " Until then no change is saved, so that the data file does not get lines that "
               "are written in another way than the ones it holds.");
}

} // namespace

FileEventSource::FileEventSource(SettingsPtr settings, CryptographPtr cryptograph,
                                 std::shared_ptr<Tenant> root, WatcherPtr filesystem_watcher,
                                 std::optional<QList<StrategyPtr>> existing_strategies,
                                 std::shared_ptr<DataFileOps> file_ops)
    : AbstractEventSource(
          std::make_shared<SimpleSerializer>(settings, cryptograph, line_lookup(STRATEGIES())),
          settings, cryptograph),
      _data(std::move(root)), _filename(get_config_parameter(S::FILEEVENTSOURCE_FILENAME)),
      _existing_strategies(std::move(existing_strategies)),
      _ops(file_ops ? std::move(file_ops) : DataFileOps::standard()) {
    LW_DEBUG(log(), QStringLiteral("Created FileEventSource with serializer ") +
                        static_cast<const SimpleSerializer&>(*_serializer).to_text());
    if (_is_watch_changes() && filesystem_watcher) {
        _watcher = std::move(filesystem_watcher);
        _register_watch();
    }
}

FileEventSource::~FileEventSource() = default;

AbstractFilesystemWatcher::Callback FileEventSource::_change_callback() {
    // The watcher may outlive this source (it is shared with clones and the next source).
    return anchored(this, [this](const QString& filename) { _on_file_change(filename); });
}

void FileEventSource::_register_watch() {
    if (_watcher)
        _watcher->watch(_get_filename(), _change_callback());
}

bool FileEventSource::_is_watch_changes() const {
    return get_config_parameter(S::FILEEVENTSOURCE_WATCH_CHANGES) == QLatin1String("True");
}

QString FileEventSource::get_name() const {
    return QStringLiteral("File");
}

std::optional<QString> FileEventSource::send_ping() {
    throw Error(QStringLiteral("FileEventSource does not support send_ping()"));
}

// --- Start and replay ---

void FileEventSource::start(bool mute_events) {
    start(mute_events, false);
}

void FileEventSource::start(bool mute_events, bool fail_early) {
    _begin_loading();
    try {
        if (!_existing_strategies)
            _process_from_file(mute_events);
        else
            _process_from_existing(fail_early);
    } catch (const ReplayStoppedError& stopped) {
        _replay_failed = true;
        _fail_loading(stopped.message());
        throw;
    } catch (const IoError& error) {
        // The file system's refusal (a file that cannot be read, that is not a regular file, a
        // folder or file that cannot be made): the user can end it.
        _replay_failed = true;
        _fail_loading(QStringLiteral("The data could not be loaded: ") +
                          text::as_sentence(error.message()) + u' ' + kUnopenedAdvice,
                      true);
        throw;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        _replay_failed = true;
        _fail_loading(QStringLiteral("The data could not be loaded: %1").arg(error_text(failure)));
        std::rethrow_exception(failure);
    }
    _end_loading();
    Params processed = source_params();
    _emit(events::SourceMessagesProcessed, processed);
    if (_follows_changes())
        // Where the settings post handler calls (to the GUI thread), after those of the end of
        // the replay, which make the tree the rest of the program's.
        _settings->invoke_callback(
            Handler::method(this, QStringLiteral("_take_up_missed_report"),
                            [this](const Params&) { _take_up_missed_report(); }),
            Params());
}

void FileEventSource::_process_from_file(bool mute_events) {
    _check_replay_not_stopped();
    Params requested;
    _emit(events::SourceMessagesRequested, requested);
    if (mute_events)
        mute();

    const QString filename = _get_filename();
    const QFileInfo info(filename);
    if (info.isDir())
        throw IsADirectoryError(filename + QStringLiteral(" is a directory. Expected a filename."));
    // A file of 0 bytes is what a crash between creating the file and writing its opening line
    // leaves: replayed as it is, it would give a program without a user and no way to make one.
    // It is created anew like a missing one; a file with any content is replayed as it is.
    const bool empty_file = info.isFile() && info.size() == 0;
    if (!info.isFile() || empty_file) {
        if (info.exists() && !empty_file)
            throw IoError(filename + QStringLiteral(" is not a regular file: a pipe, a socket "
                                                    "or a device cannot hold the data."));
        prepare_file_for_writing(filename);
        // Whole or not at all: a file cut short by a crash would lack its opening command.
        create_with_lines(*_ops, filename, {_serializer->serialize(*get_init_strategy(_emit_fn()))},
                          _now_ms());
        log().info(QStringLiteral("Created empty data file ") + filename);
    } else {
        restrict_to_owner(filename);
    }

    _problems = ReplayProblems();
    _skipped = SkippedLines();
    _refuse_changes(QString());
    _torn_tail.reset();
    ReplayWarnings warnings;
    std::optional<qint64> torn_offset;
    bool is_first = true;
    StrategyPtr last_executed;
    // The last line taken up, for following the file's changes afterwards.
    qint64 known_number = 0;
    qint64 known_offset = 0;
    log().info(QStringLiteral("FileEventSource: Reading file ") + filename);
    // Before the file is read: a change made while it is read leaves another time.
    const qint64 modified_before = file_log_detail::modified_ms(filename);
    // The replay of one line; `ahead` is its decryption done on another thread, if any, and
    // `whole()` the line as a message quotes it (see the token lines of `DecryptChunk`).
    auto replay_line = [&](const DataFileLine& line, const DecryptedAhead* ahead, auto&& whole) {
        // The last line, when it has no line break, was torn by a crash: never reported
        // done, so nothing is lost with it.
        const bool torn = !line.text.endsWith(u'\n');
        if (!torn) {
            known_number = line.number;
            known_offset = line.offset;
            if (line.text.startsWith(u'+'))
                ++_problems.encrypted_lines;
        }
        try {
            if (!line.valid_utf8)
                throw invalid_utf8(line);
            const StrategyPtr strategy = ahead
                                             ? _serializer->deserialize_decrypted(line.text, *ahead)
                                             : _serializer->deserialize(line.text);
            if (!strategy)
                return;
            _last_strategy = strategy;
            // The first command's own number starts the count, as in a list replay.
            const qint64 seq = strategy->get_sequence();
            if (is_first)
                is_first = false;
            else if (!_ignore_invalid_sequences && seq != _last_seq + 1)
                _sequence_error(_last_seq, seq);
            _last_seq = seq;
            if (torn) {
                // Taken up as it stands: a change report must not take it up again once its
                // writer has ended it.
                known_number = line.number;
                known_offset = line.offset;
            }
            _process_strategy(strategy, false, false);
            last_executed = strategy;
        } catch (const Error& e) {
            if (!_ignore_errors && !torn)
                throw;
            ++_problems.skipped_lines;
            if (torn) {
                torn_offset = line.offset;
                warnings.warn(QStringLiteral("The last line of the data file is incomplete "
                                             "and was skipped: ") +
                              quoted_line(whole()) + u'\n' + e.message());
                return;
            }
            _skipped.add(line.number);
            if (dynamic_cast<const UndecryptableLineError*>(&e))
                ++_problems.undecryptable_lines;
            warnings.ignored(quoted_line(whole()), e);
        }
    };
    {
        DataFileReader reader(*_ops, filename);
        HeapGrowthHint heap;
        const int threads = DecryptAhead::threads_for_replay();
        if (_cryptograph && !_cryptograph->is_pass_through() && threads > 0) {
            // Decryption costs as much as the rest of the replay: other cores read and decrypt
            // the chunks ahead while this thread replays them in order.
            constexpr std::size_t kChunkLines = 512;
            DecryptAhead decrypt(_cryptograph, reader, threads, kChunkLines,
                                 std::size_t(threads) * 2 + 1);
            DataFileLine token_line;
            token_line.text = QStringLiteral("+\n");
            while (std::shared_ptr<DecryptChunk> chunk = decrypt.next()) {
                if (!chunk->decoded)
                    chunk->decode_lines(false);
                for (std::size_t i = 0; i < chunk->lines.size(); ++i) {
                    _check_replay_not_stopped();
                    const DataFileLine& line = chunk->lines[i];
                    if ((line.number & 1023) == 0)
                        heap.grown();
                    const auto whole = [&] { return chunk->whole_line(i); };
                    if (chunk->is_token(i)) {
                        // All that the replay asks of the line's text: encrypted, and whole.
                        token_line.number = line.number;
                        token_line.offset = line.offset;
                        replay_line(token_line, chunk->ahead(i), whole);
                    } else {
                        replay_line(line, chunk->ahead(i), whole);
                    }
                }
                decrypt.give_back(std::move(chunk));
            }
        } else {
            DataFileLine line;
            while (reader.next(line)) {
                _check_replay_not_stopped();
                if ((line.number & 1023) == 0)
                    heap.grown();
                replay_line(line, nullptr, [&]() -> const DataFileLine& { return line; });
            }
        }
    }
    // A line torn by a crash must not become a whole line, and so a bad one, when the next
    // line is appended: it is moved aside first (see `_append`). Where another program writes
    // to the file too, it may be that program's line in progress, and stays.
    if (torn_offset && !_is_watch_changes())
        _torn_tail = read_torn_tail(filename, *torn_offset);
    if (_follows_changes()) {
        _written.clear();
        _reload_requested = false;
        try {
            _known = _known_part(filename, known_number, known_offset);
            _known.last_number = _last_seq;
            _known.modified_ms = modified_before;
            _note_replayed_lines(filename, known_number);
        } catch (const Error& e) {
            // Gone again at once (a sync tool replacing it): the first report reads it by
            // number alone.
            log().info(QStringLiteral("The data file could not be read again after the replay: ") +
                       e.message());
            _known = KnownPart();
            _read_lines.clear();
            _reads = 1;
        }
    }
    if (_problems.encrypted_lines > _problems.undecryptable_lines)
        _cryptograph->note_data_decrypted();
    // Read under a key other than its own, the file must not get lines under this one.
    if (_problems.undecryptable_lines > 0 &&
        _problems.undecryptable_lines == _problems.encrypted_lines) {
        const QString why =
            undecryptable_data_message(_problems.undecryptable_lines, filename, *_cryptograph);
        log().error(why);
        _refuse_changes(why);
    }
    LW_DEBUG(log(),
             QStringLiteral("FileEventSource: Processed file content, will unmute events now"));
    _auto_seal_at_the_end(last_executed);
    if (mute_events)
        unmute();
}

void FileEventSource::_process_from_existing(bool fail_early) {
    Params requested;
    _emit(events::SourceMessagesRequested, requested);
    mute();
    bool is_first = true;
    StrategyPtr last_executed;
    ReplayWarnings warnings;
    for (const StrategyPtr& strategy : *_existing_strategies) {
        if (_between_lines)
            _between_lines();
        if (!strategy)
            continue;
        try {
            strategy->replace_settings(_settings);
            _last_strategy = strategy;
            const qint64 seq = strategy->get_sequence();
            if (is_first)
                is_first = false;
            else if ((fail_early || !_ignore_invalid_sequences) && seq != _last_seq + 1)
                _sequence_error(_last_seq, seq);
            _last_seq = seq;
            _process_strategy(strategy, false, false);
            last_executed = strategy;
        } catch (const Error& e) {
            if (!_ignore_errors || fail_early)
                throw;
            ++_problems.skipped_lines;
            warnings.ignored(command_text(*strategy), e);
        }
    }
    _auto_seal_at_the_end(last_executed);
    unmute();
}

// --- Appending and overwriting ---

void FileEventSource::_append(const QList<StrategyPtr>& strategies) {
    if (_watcher)
        _watcher->unwatch(_get_filename());
    try {
        QStringList lines;
        lines.reserve(strategies.size());
        for (const StrategyPtr& strategy : strategies)
            lines.append(_serializer->serialize(*strategy));
        if (_torn_tail && !lines.isEmpty())
            _move_torn_tail_aside();
        const QString path = _get_filename();
        const qint64 size_before = _follows_changes() ? file_size(path) : -1;
        _unsynced = _unsynced || (_batched && !lines.isEmpty());
        append_lines(*_ops, path, lines, !_batched);
        if (_follows_changes())
            _note_own_lines(path, lines, strategies, size_before);
    } catch (...) {
        _register_watch();
        throw;
    }
    _register_watch();
}

void FileEventSource::batch_appends(bool batched) {
    _batched = batched;
    if (!batched)
        sync_appends();
}

void FileEventSource::sync_appends() {
    if (!std::exchange(_unsynced, false))
        return;
    try {
        sync_file(*_ops, _get_filename());
    } catch (...) {
        _unsynced = true;
        throw;
    }
}

void FileEventSource::_move_torn_tail_aside() {
    const QString path = _get_filename();
    const auto side = move_torn_tail_aside(*_ops, path, *_torn_tail, _now_ms());
    if (side)
        log().warning(QStringLiteral("The incomplete last line of the data file %1 (%2 bytes, "
                                     "left by an interrupted write) was moved to %3")
                          .arg(QDir::toNativeSeparators(path))
                          .arg(_torn_tail->bytes.size())
                          .arg(QDir::toNativeSeparators(*side)));
    _torn_tail.reset();
}

qint64 FileEventSource::_now_ms() {
    return qint64(std::llround(double(Clock::current().now().microseconds()) / 1000.0));
}

QString FileEventSource::_overwrite_file(const QList<StrategyPtr>& strategies, QStringList& log,
                                         const Breath& breath) {
    const QString path = _get_filename();
    QStringList lines;
    lines.reserve(strategies.size());
    for (const StrategyPtr& strategy : strategies) {
        if (breath)
            breath();
        lines.append(_serializer->serialize(*strategy));
    }
    return rewrite_with_backup(*_ops, path, lines, _now_ms(), log);
}

// --- Clones ---

std::shared_ptr<AbstractEventSource>
FileEventSource::clone(const std::shared_ptr<Tenant>& new_root,
                       const std::optional<QList<StrategyPtr>>& existing_strategies) const {
    auto another = make_emitter<FileEventSource>(_settings, _cryptograph, new_root, _watcher,
                                                 existing_strategies, _ops);
    another->_is_clone = true;
    another->_origin = std::const_pointer_cast<FileEventSource>(
        std::static_pointer_cast<const FileEventSource>(shared_from_this()));
    return another;
}

void FileEventSource::disconnect() {
    _lock.reset();
    if (!_watcher)
        return;
    const QString filename = _get_filename();
    _watcher->unwatch(filename);
    // Unwatching forgets every callback of the path: a clone gives the source it was made
    // from its registration back.
    if (_is_clone)
        if (const auto origin = _origin.lock())
            if (origin->_watcher == _watcher)
                origin->_register_watch();
}

// --- Compression ---

qint64 FileEventSource::_count_valid_strategies() const {
    return _scan_file().valid;
}

FileEventSource::FileScan FileEventSource::_scan_file() const {
    FileScan scan;
    DataFileReader reader(*_ops, _get_filename());
    DataFileLine line;
    while (reader.next(line)) {
        if (!line.valid_utf8) {
            ++scan.invalid;
            continue;
        }
        if (line.text.startsWith(u'+'))
            ++scan.encrypted;
        try {
            const StrategyPtr strategy = _serializer->deserialize(line.text);
            ++scan.valid;
            if (strategy) {
                scan.last_sequence = strategy->get_sequence();
                if (strategy->encryptable() && !line.text.startsWith(u'+'))
                    ++scan.clear_text;
            }
        } catch (const UndecryptableLineError&) {
            ++scan.invalid;
            scan.undecryptable.append(line.number);
        } catch (const Error&) {
            ++scan.invalid;
        }
    }
    return scan;
}

QStringList FileEventSource::compress() {
    // A data file that could not be read or made at the start: the same cause stops this.
    if (failed_opening())
        throw LogUnavailableError(get_failure());
    const FileScan scan = _scan_file();
    const qint64 valid = scan.valid;
    // The tree must be complete before anything is built from it.
    check_accepts_commands();
    const QStringList leftovers = remove_rewrite_leftovers(*_ops, _get_filename(), _now_ms());
    const QStringList nothing_to_do =
        leftovers + QStringList{QStringLiteral("No changes were made - the data is already "
                                               "compressed")};
    const file_log_detail::UndecryptableLines undecryptable{scan.encrypted, scan.undecryptable};
    if (const auto refusal = file_log_detail::undecryptable_refusal(QStringLiteral("compress"),
                                                                    undecryptable, *_cryptograph))
        throw RewriteRefusedError(*refusal);
    if (valid <= 0)
        return nothing_to_do;
    const QString unchanged = QStringLiteral(" The data file was not changed.");

    // The data as the file holds it. The running tree differs where the timer rang: a ring
    // happens when the timer fires (a little early or late, or long after a sleep), while a
    // replay rings at the planned end; and only the replay's times come back at the next start.
    const auto replayed_data = Tenant::create(_settings);
    const auto replayed = make_emitter<FileEventSource>(_settings, _cryptograph, replayed_data,
                                                        nullptr, std::nullopt, _ops);
    try {
        replayed->start(true);
    } catch (const Error& e) {
        throw RewriteRefusedError(
            QStringLiteral("Cannot compress the data: the data file does not load (%1). Repair "
                           "the data file first.")
                .arg(e.message()) +
            unchanged);
    }
    const QList<StrategyPtr> commands = compressed_strategies(*replayed).to_list();
    const qint64 savings = valid - commands.size();
    // Encryption turned on leaves the lines written before it in clear text: the rewrite
    // encrypts them, also when it would not make the file shorter.
    const qint64 to_encrypt = _cryptograph->enabled() ? scan.clear_text : 0;
    // And the other way: with encryption turned off, the rewrite writes the encrypted lines
    // back in clear text, and says so.
    const qint64 to_decrypt = _cryptograph->enabled() ? 0 : scan.encrypted;
    if (savings <= 0 && to_encrypt == 0 && to_decrypt == 0)
        return nothing_to_do;

    if (undecryptable.count() > 0)
        throw RewriteRefusedError(
            QStringLiteral("Cannot compress the data: %1 line(s) of the data file could not be "
                           "decrypted, and compressing would drop them. Repair the data file "
                           "first: it sets them aside.")
                .arg(undecryptable.count()) +
            unchanged);
    const qint64 skipped =
        std::max(_problems.skipped_lines, replayed->get_replay_problems().skipped_lines);
    if (skipped > 0 || scan.invalid > 0)
        throw RewriteRefusedError(
            QStringLiteral("Cannot compress the data: %1 line(s) of the data file could not be "
                           "read, and compressing would drop them. Repair the data file first.")
                .arg(std::max(skipped, scan.invalid)) +
            unchanged);
    if (scan.last_sequence != _last_seq)
        throw RewriteRefusedError(
            QStringLiteral("Cannot compress the data: the data file holds changes that were not "
                           "loaded (its last command is %1, the last one loaded %2). Restart "
                           "the program and try again.")
                .arg(scan.last_sequence)
                .arg(_last_seq) +
            unchanged);

    // Proof before replacement: the list must rebuild the very data it was made from. A
    // failure here is the program's own fault.
    const auto scratch = Tenant::create(_settings);
    const auto trial =
        make_emitter<FileEventSource>(_settings, _cryptograph, scratch, nullptr, commands, _ops);
    try {
        trial->start(true, true);
    } catch (const Error& e) {
        const StrategyPtr failed = trial->get_last_strategy();
        throw Error(
            QStringLiteral("Cannot compress the data: the compressed list does not replay "
                           "(%1 failed: %2).")
                .arg(failed ? command_text(*failed) : QStringLiteral("a command"), e.message()) +
            unchanged);
    }
    const QStringList expected = compressed_tree_lines(*replayed_data);
    const QStringList rebuilt = compressed_tree_lines(*scratch);
    if (expected != rebuilt) {
        qsizetype i = 0;
        while (i < expected.size() && i < rebuilt.size() && expected[i] == rebuilt[i])
            ++i;
        throw Error(
            QStringLiteral("Cannot compress the data: the compressed list would not rebuild the "
                           "same data (expected \"%1\", got \"%2\").")
                .arg(i < expected.size() ? expected[i].trimmed() : QStringLiteral("nothing"),
                     i < rebuilt.size() ? rebuilt[i].trimmed() : QStringLiteral("nothing")) +
            unchanged);
    }

    QStringList report = leftovers;
    if (savings > 0) {
        const double percentage = text::round_half_even(100.0 * double(savings) / double(valid));
        report.append(QStringLiteral("The compressed file contains %1% fewer strategies")
                          .arg(qint64(percentage)));
    }
    if (to_encrypt > 0)
        report.append(
            QStringLiteral("Encrypted %1 line(s) that were in clear text").arg(to_encrypt));
    if (to_decrypt > 0)
        report.append(QStringLiteral("Decrypted %1 line(s) that were encrypted").arg(to_decrypt));
    _overwrite_file(commands, report, {});
    return report;
}

std::optional<QString> clear_text_backup(const QStringList& report) {
    static const QRegularExpression encrypted(
        QStringLiteral("^Encrypted \\d+ line\\(s\\) that were in clear text$"));
    static const QString backup = QStringLiteral("Created backup file ");
    if (!report.filter(encrypted).isEmpty())
        for (const QString& line : report)
            if (line.startsWith(backup))
                return line.mid(backup.size());
    return std::nullopt;
}

} // namespace lw
