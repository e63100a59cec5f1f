#pragma once

#include "lw/core/file_log/abstract_filesystem_watcher.h"
#include "lw/core/file_log/data_file.h"
#include "lw/core/file_log/data_file_lock.h"
#include "lw/core/sources/abstract_event_source.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace lw {

/// Compression or repair refused to rewrite the data file; nothing was written.
class RewriteRefusedError : public Error {
public:
    static constexpr ClassName<RewriteRefusedError> CLASS_NAME{u"RewriteRefusedError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// The clean-up after an import (`repair_after_import`) would have left out a line that the
/// data file held before the import; it stopped, and nothing was written.
class CleanUpStoppedError : public RewriteRefusedError {
public:
    static constexpr ClassName<CleanUpStoppedError> CLASS_NAME{u"CleanUpStoppedError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using RewriteRefusedError::RewriteRefusedError;
};

/// The event source of the source type "local": all data in one UTF-8 text file, one command
/// per line, replayed at start, grown by one synced line per persisted command, optionally
/// followed when another process appends to it, and rewritten (compressed or repaired) only
/// through a complete new file and a backup of the old one.
///
/// The data file's path is the setting `FileEventSource.filename` as it stood when the source was
/// made: a new value makes a new source, and a reset of the settings (`--reset`, which clears the
/// store while the program runs) leaves the running source on the file it replayed.
/// A source made with a list of commands (a clone for an export or a repair's trial replay)
/// replays that list instead and never reads the file.
///
/// Create it with `make_emitter<FileEventSource>(...)`. The file is never held open between
/// operations.
class FileEventSource : public AbstractEventSource {
public:
    static constexpr ClassName<FileEventSource> CLASS_NAME{u"FileEventSource"};

    using WatcherPtr = std::shared_ptr<AbstractFilesystemWatcher>;

    /// Registers the change callback with `filesystem_watcher` when `FileEventSource.
    /// watch_changes` is "True"; otherwise the watcher is neither kept nor used. `file_ops`
    /// (the standard file system when null) lets tests make file operations fail.
    FileEventSource(SettingsPtr settings, CryptographPtr cryptograph, std::shared_ptr<Tenant> root,
                    WatcherPtr filesystem_watcher = nullptr,
                    std::optional<QList<StrategyPtr>> existing_strategies = std::nullopt,
                    std::shared_ptr<DataFileOps> file_ops = nullptr);
    ~FileEventSource() override;

    /// The command most recently taken up by a replay or by the change callback (after a
    /// failed replay, the one that failed).
    StrategyPtr get_last_strategy() const { return _last_strategy; }

    std::shared_ptr<Tenant> get_data() const override { return _data; }
    /// "File".
    QString get_name() const override;

    /// Replays the data file (or the given list) into the tree; see the class comment of the
    /// base for the framing. On the file path a missing file, or one of 0 bytes, is first
    /// created with the opening command; a path that names a folder is an `IsADirectoryError`.
    void start(bool mute_events = true) override;
    /// `start` with `fail_early`: a list replay then stops at the first failure or gap,
    /// whatever the settings say.
    void start(bool mute_events, bool fail_early);

    /// A new, unstarted source on the same settings, cryptograph, file operations and watcher.
    std::shared_ptr<AbstractEventSource> clone(
        const std::shared_ptr<Tenant>& new_root,
        const std::optional<QList<StrategyPtr>>& existing_strategies = std::nullopt) const override;
    /// Ends change watching of the data file.
    void disconnect() override;
    /// Throws "FileEventSource does not support send_ping()".
    [[noreturn]] std::optional<QString> send_ping() override;
    bool can_connect() const override { return false; }
    QString get_data_file() const override { return _filename; }

    /// Marks the data file as open in this process for as long as the source works on it (until
    /// `disconnect` or its end): the program's own source, not a clone or a trial. The lock
    /// lives beside the data file, or in `fallback_folder` (see `DataFileLock`); one that cannot
    /// be made stops nothing.
    void lock_data_file(const QString& fallback_folder);
    /// When another running Larkwell process of this computer had the data file open as this
    /// source locked it, and this source does not follow changes: what the user risks and how
    /// to avoid it. Empty otherwise.
    QString get_shared_file_warning() const;
    /// Why the lock of the data file was not used, and what to do (`DataFileLock::problem`);
    /// empty when nothing stood in its way but a folder or a read-only place.
    QString get_lock_problem() const;

    /// Turns the data file into a log that replays without an error; the report lines and the
    /// backup's path when the file was rewritten. Encrypted lines that do not decrypt while
    /// others do are damage: they are left out and named in the report. Refuses
    /// (RewriteRefusedError) when no encrypted line decrypts, or nothing would be left.
    std::pair<QStringList, std::optional<QString>> repair() override;
    /// `repair` as the clean-up after an import: a line that starts before byte `log_end` (the
    /// data file's size before the import, `get_log_end()`) is never left out. Where the repair
    /// would leave one out (it cannot be read, repeats another, or fails the trial replay), it
    /// stops with a `CleanUpStoppedError` naming the line, and the data file stays as it is.
    std::pair<QStringList, std::optional<QString>>
    repair_after_import(qint64 log_end, const Breath& breath) override;
    /// The data file's size in bytes.
    qint64 get_log_end() const override;
    /// What a repair would take out of the data file, told so that a repair the user did not ask
    /// for (the clean-up after an import) is refused beforehand: the whole lines that cannot be
    /// decrypted or read, with what to do ("Repair the data file first"). Nothing when it would
    /// take out none. `what` names the refused action ("import the file").
    std::optional<QString> lines_a_repair_takes_out(const QString& what) const;

    /// Rewrites the data file as the minimal command list of its data when that is shorter (or
    /// encrypts lines left in clear text), after proving that the list rebuilds what the file
    /// replays to; the report lines. The list is built from a replay of the file, not from the
    /// running tree, whose rings happened when the timer fired rather than at their planned end.
    /// Refuses (RewriteRefusedError) a file with lines it would drop; an Error when the list
    /// would not rebuild the same data, a fault of the program.
    QStringList compress();

    /// The change callback (file_following.cpp): takes up the lines that another program added
    /// to the data file. Every whole line after the part of the file already read is taken up
    /// as a restart takes it: one numbered above the last number as the next command, one under
    /// a number already used (two programs that wrote at the same time) with a warning in the
    /// log. The timer is sealed at the lines' own times, and at the current time after the
    /// last. A line that cannot be taken up while `Source.ignore_errors` is off is taken as
    /// known and told once (SourceNotice). A file that no longer begins with the part already
    /// read, or that lacks lines this source wrote (replaced by a sync tool's older copy, or
    /// rewritten elsewhere), asks for a reload (SourceNotice with `reload`), telling the user
    /// how many of the lines written here the file lost. A report that comes while the source
    /// loads is read once the source is ready.
    void _on_file_change(const QString& filename);
    /// The number of lines of the data file that read without an error (blank and comment
    /// lines included).
    qint64 _count_valid_strategies() const;
    /// Replaces the data file by the commands, keeping the old file as a backup; appends the
    /// two report lines to `log` and returns the backup's path.
    /// `breath`: called between two lines while they are written out (may be empty).
    QString _overwrite_file(const QList<StrategyPtr>& strategies, QStringList& log,
                            const Breath& breath);

    QString _get_filename() const { return _filename; }
    bool _is_watch_changes() const;

    /// What the last replay of the data file met: lines skipped (under `Source.ignore_errors`,
    /// and a torn last line), encrypted lines, and those of them that could not be decrypted.
    /// When every encrypted line was undecryptable, changes are refused
    /// (`get_changes_refusal()` tells why and how to get back).
    ReplayProblems get_replay_problems() const override { return _problems; }
    SkippedLines get_skipped_lines() const override { return _skipped; }
    /// The watcher this source registered with, or null.
    const WatcherPtr& get_watcher() const { return _watcher; }

    void batch_appends(bool batched) override;
    void sync_appends() override;

protected:
    /// Appends one line per command with one write, synced unless appends are batched.
    void _append(const QList<StrategyPtr>& strategies) override;
    /// While following changes: takes up what another program added since the last read,
    /// then numbers the command after the last number known.
    void _before_persist(AbstractStrategy& strategy) override;

private:
    /// The part of the data file that this source has taken up, while it follows changes:
    /// its lines 1 to `lines`, the last of which starts at byte `last_offset` and holds `last`
    /// (without its line end), `end` bytes in all, `digest` a hash of all of them in order;
    /// the number of its last command (`last_number`, which the next command of this source
    /// follows); whether that last line has no line break yet; the file's modification time
    /// when the part was read up to the file's end; and the lines appended by this source that
    /// a read has not met yet, in order.
    struct KnownPart {
        bool valid = false;
        qint64 lines = 0;
        qint64 last_offset = 0;
        QByteArray last;
        qint64 end = 0;
        qint64 last_number = 0;
        bool unterminated = false;
        qint64 modified_ms = -1;
        std::size_t digest = 0;
        struct Own {
            QByteArray bytes;
            qint64 number = 0;
        };
        QList<Own> own;
    };
    /// A line that this source appended; how many lines this source had read or written before
    /// it (see `_read_lines`); and the data file's modification time once it was written.
    struct WrittenLine {
        QByteArray bytes;
        qint64 reads_before = 0;
        qint64 written_ms = -1;
    };
    bool _follows_changes() const { return _watcher && !_is_clone; }
    /// The known part of the data file when it ends with line `number`, which starts at byte
    /// `offset` (none when `number` is 0).
    KnownPart _known_part(const QString& filename, qint64 number, qint64 offset) const;
    /// Whether the data file is still the known part and nothing else, without reading it all.
    bool _file_is_known(const QString& filename) const;
    /// Reads the data file at `filename` for lines of other programs and executes them; before
    /// an append (`before_append`) a last line without its line break that reads as a whole
    /// command is taken up too, as a restart takes it.
    void _take_up_changes(const QString& filename, bool before_append);
    /// One pass of `_take_up_changes`: after the known part, or, with `after_known` false, the
    /// whole file by number alone. False, with nothing executed, when the file no longer holds
    /// the known part.
    bool _read_changes(const QString& filename, bool after_known, bool before_append);
    /// The file no longer holds what this source took up or wrote: numbers the next command
    /// after its last line (in strict mode, after the last line that a strict replay accepts)
    /// and asks for a reload, telling how many of this source's lines it lost.
    void _take_up_replacement(const QString& filename);
    /// Of the lines of this source that the data file lacks, those that a backup of the data
    /// file made since they were written holds: a compression or a repair elsewhere read them.
    QSet<QByteArray> _lines_in_recent_backups(const QString& filename,
                                              const QList<const WrittenLine*>& lines) const;
    /// Notes a line read or written while following changes, numbered `ordinal` (see
    /// `_read_lines`).
    void _note_read(QByteArrayView bytes, qint64 ordinal);
    /// Notes the lines 1 to `last_number` of the data file, which the replay read.
    void _note_replayed_lines(const QString& filename, qint64 last_number);
    /// A report dropped while the source was loading is read now.
    void _take_up_missed_report();
    /// After an append of the lines of `strategies` to a file of `size_before` bytes.
    void _note_own_lines(const QString& filename, const QStringList& lines,
                         const QList<StrategyPtr>& strategies, qint64 size_before);
    /// Tells the user of the lines of other programs that could not be taken up while errors
    /// are not ignored (line numbers, the first ones only, and how many).
    void _tell_unreadable_lines(const QString& filename, const QList<qint64>& numbers, qint64 count,
                                const QString& first_error);

    struct FileScan {
        qint64 valid = 0;
        qint64 invalid = 0;
        qint64 encrypted = 0;
        /// The numbers of the encrypted lines that could not be decrypted.
        QList<qint64> undecryptable;
        qint64 last_sequence = 0;
        /// Lines in clear text whose command is stored encrypted while encryption is on.
        qint64 clear_text = 0;
    };
    FileScan _scan_file() const;
    /// `repair`, keeping every line before `log_end` when one is given.
    /// `breath`: called between lines while the repair reads and tries the file (may be empty).
    std::pair<QStringList, std::optional<QString>> _repair(std::optional<qint64> log_end,
                                                           const Breath& breath);
    void _process_from_file(bool mute_events);
    void _process_from_existing(bool fail_early);
    void _register_watch();
    /// Moves the torn tail found by the replay out of the data file, when it is still there.
    void _move_torn_tail_aside();
    static qint64 _now_ms();
    AbstractFilesystemWatcher::Callback _change_callback();

    std::shared_ptr<Tenant> _data;
    const QString _filename;
    WatcherPtr _watcher;
    std::optional<QList<StrategyPtr>> _existing_strategies;
    /// Called before each of `_existing_strategies` is replayed: a repair's trial replay lets its
    /// caller's event loop run.
    Breath _between_lines;
    StrategyPtr _last_strategy;
    std::shared_ptr<DataFileOps> _ops;
    /// A clone (for an export or a trial replay) and the source it was made from.
    bool _is_clone = false;
    std::weak_ptr<FileEventSource> _origin;
    /// What the replay left of a line torn by a crash at the end of the data file.
    std::optional<TornTail> _torn_tail;
    ReplayProblems _problems;
    SkippedLines _skipped;
    bool _replay_failed = false;
    KnownPart _known;
    std::unique_ptr<DataFileLock> _lock;
    /// Every line this source appended while following changes, in order.
    QList<WrittenLine> _written;
    /// The lines that this source read or wrote while following changes, by the hash of their
    /// bytes: when each was first met (the replay's lines 0, then 1, 2, ... in order). A copy
    /// of the file that still holds one of them but lacks a line written after it was taken
    /// before that line was written.
    QHash<std::size_t, qint64> _read_lines;
    /// The ordinal of the next line read or written.
    qint64 _reads = 0;
    /// A change report came while the source was loading: read once more when it is ready.
    std::atomic<bool> _report_missed{false};
    /// A reload was asked for: the file is no longer followed, only numbered after.
    bool _reload_requested = false;
    /// Appends are synced by `sync_appends` (`batch_appends`), and some are not synced yet.
    bool _batched = false;
    bool _unsynced = false;
};

/// Whether a repair's report tells of users, backlogs or work items that it created, whose names
/// begin with "[Repaired]".
bool repair_created_items(const QStringList& report);

/// The backup file named in a compression's report when the compression encrypted lines that
/// were in clear text: that backup still holds them. Nothing when it encrypted none.
std::optional<QString> clear_text_backup(const QStringList& report);

} // namespace lw
