#pragma once

#include "lw/core/base/errors.h"
#include "lw/core/base/timestamp.h"
#include "lw/core/base/value.h"
#include "lw/core/commands/abstract_strategy.h"
#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/sources/abstract_serializer.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

namespace lw {

class AbstractCryptograph;
class AbstractSettings;
class Backlog;
class Category;
class Pomodoro;
class Tag;
class Tenant;
class User;
class Workitem;

using CryptographPtr = std::shared_ptr<AbstractCryptograph>;
/// The serializer every source holds: one command to one data-file line and back.
using LineSerializer = AbstractSerializer<QString, AbstractStrategy>;
using LineSerializerPtr = std::shared_ptr<LineSerializer>;

/// A command refused because the source has not finished loading its data: the replay runs on
/// a worker thread, which owns the tree until it ends.
class SourceLoadingError : public Error {
public:
    static constexpr ClassName<SourceLoadingError> CLASS_NAME{u"SourceLoadingError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// A replay that `AbstractEventSource::stop_replay` stopped between two lines (the program is
/// ending): the lines after them were not read, and nothing was written.
class ReplayStoppedError : public Error {
public:
    static constexpr ClassName<ReplayStoppedError> CLASS_NAME{u"ReplayStoppedError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// A command refused because the source can no longer be trusted: its replay failed, or a
/// change reached memory but not the log. The source stays refused until it is replaced.
class SourceFailedError : public Error {
public:
    static constexpr ClassName<SourceFailedError> CLASS_NAME{u"SourceFailedError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// The command that left memory ahead of the log: it failed after changing the tree, or its
/// line could not be appended. The source is failed from then on, with the same message.
class UnsavedChangeError : public SourceFailedError {
public:
    static constexpr ClassName<UnsavedChangeError> CLASS_NAME{u"UnsavedChangeError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using SourceFailedError::SourceFailedError;
};

/// The command whose line could not be written to the log (a full disk, a data file that can
/// no longer be written): a state of the machine that the user can end, not a fault. What the
/// log held before it is still there; the source is failed from then on, refusing further
/// commands with `LogUnwritableError`. The message gives the cause and what to do.
class UnwrittenChangeError : public UnsavedChangeError {
public:
    static constexpr ClassName<UnwrittenChangeError> CLASS_NAME{u"UnwrittenChangeError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using UnsavedChangeError::UnsavedChangeError;
};

/// A command refused because an earlier change could not be written to the log: nothing ran.
/// The message gives that cause and what to do.
class LogUnwritableError : public SourceFailedError {
public:
    static constexpr ClassName<LogUnwritableError> CLASS_NAME{u"LogUnwritableError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using SourceFailedError::SourceFailedError;
};

/// A command refused because the source's log could not be read or made when it started (a
/// file that cannot be opened, that is not a regular file, a folder that cannot be created): a
/// state of the machine that the user can end, not a fault. Nothing ran. The message gives that
/// cause and what to do.
class LogUnavailableError : public SourceFailedError {
public:
    static constexpr ClassName<LogUnavailableError> CLASS_NAME{u"LogUnavailableError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using SourceFailedError::SourceFailedError;
};

/// A refused new command whose line the log could not store or read back (a line break in a
/// parameter, an identity of the wrong form). Nothing ran.
class UnstorableCommandError : public ValueError {
public:
    static constexpr ClassName<UnstorableCommandError> CLASS_NAME{u"UnstorableCommandError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using ValueError::ValueError;
};

/// A command to be persisted refused although the source is Ready: its log could not be read
/// the way it was written (every encrypted line was undecryptable), and a new line would be
/// written in another way than the rest. The message says why and how to get back.
class ChangesRefusedError : public Error {
public:
    static constexpr ClassName<ChangesRefusedError> CLASS_NAME{u"ChangesRefusedError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// What the last replay of a source's log met that it could not use.
struct ReplayProblems {
    /// Lines skipped (unreadable, refused, or a line torn at the end of the log).
    qint64 skipped_lines = 0;
    /// Encrypted lines met, a torn last line aside.
    qint64 encrypted_lines = 0;
    /// Of those, the lines that could not be decrypted.
    qint64 undecryptable_lines = 0;

    bool operator==(const ReplayProblems&) const = default;
};

/// The whole lines of a log that its last replay skipped (for their number or an error; a line
/// torn at the end aside): how many, and the line numbers of the first `NAMED`, in log order.
struct SkippedLines {
    static constexpr qsizetype NAMED = 10;
    qint64 count = 0;
    QList<qint64> numbers;

    void add(qint64 number) {
        ++count;
        if (numbers.size() < NAMED)
            numbers.append(number);
    }
};

/// What the user is told when a replay has skipped whole lines of the data file `data_file`: how
/// many, the first line numbers, and that Repair sets the file right. Empty when none was.
QString skipped_lines_notice(const SkippedLines& skipped, const QString& data_file);

/// A log whose numbers are out of order, raised by `_sequence_error`.
class SequenceError : public Error {
public:
    static constexpr ClassName<SequenceError> CLASS_NAME{u"SequenceError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// Whether a source takes commands. A source that has not loaded yet, or is loading, refuses
/// them with `SourceLoadingError`; a failed one with `SourceFailedError`.
enum class SourceState {
    /// Constructed, not started: the tree does not yet hold what the log holds.
    NotStarted,
    /// `start` runs (possibly on a worker thread, which owns the tree meanwhile).
    Loading,
    Ready,
    /// The replay failed or a change was not saved; see `get_failure()`.
    Failed,
};

/// "NotStarted", "Loading", "Ready" or "Failed".
QString source_state_text(SourceState state);

/// A lazy walk over the tree: nothing is read until the first element is asked for, and each
/// container is read when the walk reaches it (no snapshot is taken). Iterate it with a range
/// `for`; stopping early reads nothing further.
template <class T> class TreeWalk {
public:
    using Ptr = std::shared_ptr<T>;
    /// Gives the next element on each call, null at the end.
    using Producer = std::function<Ptr()>;
    /// Makes a fresh producer; called once per `begin()`.
    using Start = std::function<Producer()>;

    explicit TreeWalk(Start start) : _start(std::move(start)) {}

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Ptr;
        using difference_type = std::ptrdiff_t;
        using pointer = const Ptr*;
        using reference = const Ptr&;

        iterator() = default;
        explicit iterator(Producer next) : _next(std::move(next)) { _current = _next(); }
        const Ptr& operator*() const { return _current; }
        const Ptr* operator->() const { return &_current; }
        iterator& operator++() {
            _current = _next();
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(const iterator& other) const { return _current == other._current; }

    private:
        Producer _next;
        Ptr _current;
    };

    iterator begin() const { return iterator(_start()); }
    iterator end() const { return iterator(); }
    /// A fresh producer of this walk's elements (for walks built on this one).
    Producer producer() const { return _start(); }

    /// The first element that `match` accepts, or null; the walk stops there.
    Ptr find(const std::function<bool(const T&)>& match) const {
        for (const Ptr& element : *this)
            if (match(*element))
                return element;
        return nullptr;
    }
    /// Every element, in order (builds a list; the finders never do).
    QList<Ptr> to_list() const {
        QList<Ptr> out;
        for (const Ptr& element : *this)
            out.append(element);
        return out;
    }

private:
    Start _start;
};

/// The event-sourced store of one data tree, whose root is a `Tenant`, and the one write path
/// of the program: every change is a command handed to `execute` (a new command, numbered,
/// stamped and attributed here) or to `execute_prepared_strategy` (a built one). For each
/// command the source rings a due timer first when the command asks for it, frames the
/// command's own events with BeforeMessageProcessed/AfterMessageProcessed {strategy, auto,
/// persist}, runs it against the tree, and appends it to its log when it is to be persisted.
///
/// Concrete sources supply the log through the abstract operations. What a subclass must do:
/// - `get_data()` returns the root given at construction; `get_name()` a short display name.
/// - `_append(strategies)` adds the commands, in order, at the end of the log without running
///   them; it throws when it cannot (the write path then marks the source failed, since the
///   tree already holds the change).
/// - `start(mute_events)` loads the tree, in this order: `_begin_loading()`; emit
///   SourceMessagesRequested {}; `mute()` when asked; run each logged command with
///   `_process_strategy(command, false, false)` (not the public entries, which refuse commands
///   while loading) applying the sequence rules with `_last_seq`, `_ignore_invalid_sequences`,
///   `_ignore_errors` and `_sequence_error`; `_auto_seal_at_the_end(last)` after a replay;
///   `unmute()` when it muted; `_end_loading()`; emit SourceMessagesProcessed with
///   `source_params()`. On a failure: `_fail_loading(message)` and rethrow.
/// - `clone`, `disconnect`, `send_ping`, `can_connect`, `repair` as documented below.
///
/// Create sources with `make_emitter<T>(...)`: they emit `source_params()` carrying their own
/// `shared_ptr`. Every handler runs through the settings' callback invoker.
///
/// Threads: each operation runs on its caller's thread, and only one operation of a source runs
/// at a time, except that a wrapper may run `start` on a worker thread; while it does, the
/// state (Loading) makes `execute` and `execute_prepared_strategy` fail at once on any other
/// thread. The state and the failure message may be read from any thread.
class AbstractEventSource : public AbstractEventEmitter,
                            public std::enable_shared_from_this<AbstractEventSource> {
public:
    /// Reads the two flags once, now; a later change of either setting does not reach this
    /// source. Starts NotStarted; a source whose tree needs no loading calls `_end_loading()`.
    AbstractEventSource(LineSerializerPtr serializer, SettingsPtr settings,
                        CryptographPtr cryptograph);
    ~AbstractEventSource() override;

    /// The 66 events that every source declares, in their declared order.
    static const QStringList& allowed_source_events();

    // --- What a concrete source supplies ---

    /// The root that commands run against.
    virtual std::shared_ptr<Tenant> get_data() const = 0;
    /// A short display name of the kind of source ("File", "Ephemeral").
    virtual QString get_name() const = 0;
    /// Loads the tree from the log; see the class comment.
    virtual void start(bool mute_events = true) = 0;
    /// A new, unstarted source of the same kind and configuration over `new_root`. The local
    /// sources take `existing_strategies`, commands for the clone to replay (the file log
    /// replays them instead of its file; the in-memory source ignores them).
    virtual std::shared_ptr<AbstractEventSource>
    clone(const std::shared_ptr<Tenant>& new_root,
          const std::optional<QList<StrategyPtr>>& existing_strategies = std::nullopt) const = 0;
    /// Releases what the source holds on its log (the holder calls it when it closes the
    /// source).
    virtual void disconnect() = 0;
    /// Sends a ping to the source's server and returns its id; a source without a server
    /// throws an Error naming its class.
    virtual std::optional<QString> send_ping() = 0;
    virtual bool can_connect() const = 0;
    /// Whether `other` is this source or one that it wraps: a wrapper passes its wrapped
    /// source's events on, and their payloads name the wrapped source.
    virtual bool is_or_wraps(const AbstractEventSource& other) const { return &other == this; }
    /// Whether a clone replays the commands that this source has run (from its data file or
    /// server). A source that keeps only its tree has no such history: its clone starts empty.
    virtual bool has_history() const { return true; }
    /// The file that this source reads and appends to, fixed when it was made; empty for a
    /// source without one. The setting that names the data file may have changed since.
    virtual QString get_data_file() const { return {}; }
    /// Whether `path` names that file, by whatever path (links, ".."): every place where the
    /// user names a file for the program to write refuses it. False for a source without one.
    bool names_data_file(const QString& path) const;
    /// Rewrites the log into a consistent one: the lines of the report and the backup file's
    /// name, if one was made.
    virtual std::pair<QStringList, std::optional<QString>> repair() = 0;
    /// Where the log ends now, as `repair_after_import` takes it (for the data file, its size);
    /// 0 for a source whose log is not a file.
    virtual qint64 get_log_end() const { return 0; }
    /// Called over and over, between two lines, by long work that runs on the caller's thread
    /// (the clean-up after an import), so that the caller can let its event loop run now and
    /// then; it must change nothing of the source, and it throttles itself.
    using Breath = std::function<void()>;
    /// The clean-up after an import: `repair`, except that nothing that the log held at
    /// `log_end` (`get_log_end()` before the import) is left out. It calls `breath` between
    /// lines while it reads and tries the log, never while it writes. A source whose repair
    /// leaves nothing out repairs as it always does.
    virtual std::pair<QStringList, std::optional<QString>>
    repair_after_import(qint64 log_end, const Breath& breath) {
        Q_UNUSED(log_end);
        Q_UNUSED(breath);
        return repair();
    }

    // --- Configuration ---

    /// `settings.get(name)`.
    virtual QString get_config_parameter(const QString& name) const;
    /// `settings.set(values)`, the map unchanged.
    virtual void set_config_parameters(const Params& values);
    virtual SettingsPtr get_settings() const { return _settings; }
    virtual CryptographPtr get_cryptograph() const { return _cryptograph; }
    virtual LineSerializerPtr get_serializer() const { return _serializer; }
    /// The number of the last command persisted by this source or replayed from its log.
    virtual qint64 get_last_sequence() const { return _last_seq; }
    /// The number of commands completed on this source, persisted or not (sub-commands not
    /// counted): what an export expects to see.
    virtual qint64 get_estimated_count() const { return _estimated_count; }
    bool ignores_invalid_sequences() const { return _ignore_invalid_sequences; }
    bool ignores_errors() const { return _ignore_errors; }

    // --- The write path ---

    /// Builds the command `cls(last sequence + 1, when or now, the settings' user identity,
    /// params, settings, carry)`, lets it check what only a new command must pass
    /// (`check_new`), and runs it through `execute_prepared_strategy`. The number comes from
    /// the last persisted one whether or not this command is persisted.
    virtual void execute(const StrategyFactory& cls, const QStringList& params, bool persist = true,
                         const std::optional<Timestamp>& when = std::nullopt,
                         bool automatic = false, const Value& carry = Value());
    template <class T>
    void execute(const QStringList& params, bool persist = true,
                 const std::optional<Timestamp>& when = std::nullopt, bool automatic = false,
                 const Value& carry = Value()) {
        execute(strategy_factory<T>(), params, persist, when, automatic, carry);
    }

    /// Runs a built command: refused unless the source is Ready, then `_process_strategy`.
    /// Unlike `execute`, it persists only when told.
    virtual void execute_prepared_strategy(const StrategyPtr& strategy, bool automatic = false,
                                           bool persist = false);

    /// How appends reach the disk. Each persisted command is synced on its own unless
    /// `batch_appends(true)`: then a long run of commands (an import) is synced by
    /// `sync_appends`, once per batch, and a power failure may take the commands appended
    /// since the last sync. `batch_appends(false)` syncs what is pending and goes back to one
    /// sync per command. A source without a file has nothing to sync.
    virtual void batch_appends(bool /*batched*/) {}
    /// Forces the commands appended since the last sync onto the disk; an IoError when it
    /// cannot.
    virtual void sync_appends() {}

    /// The opening command of a new log, not executed: CreateUser numbered 1, issued by the
    /// System user at Monday of ISO week 1 of 2000, 00:00 local time, with the settings' user
    /// identity and full name. `emit_event` is accepted and ignored.
    StrategyPtr get_init_strategy(const EmitFn& emit_event = EmitFn()) const;

    /// Throws "Connect is not supported on this type of event source".
    [[noreturn]] virtual void connect();

    // --- State ---

    /// A wrapper may override the two readers to report the wrapped source's state.
    virtual SourceState get_state() const { return _state.load(std::memory_order_acquire); }
    /// Why the source is Failed; empty otherwise.
    virtual QString get_failure() const;
    /// Whether the source failed because a change could not be written to its log, rather than
    /// through a fault.
    virtual bool failed_writing() const;
    /// Whether the source failed because its log could not be read or made on the file system
    /// when it started (an `IoError`), rather than through a fault.
    virtual bool failed_opening() const;
    /// Throws `SourceLoadingError` or `SourceFailedError` (`LogUnwritableError` when the source
    /// failed writing, `LogUnavailableError` when it failed opening) unless the source is Ready.
    void check_accepts_commands() const;
    /// Asks the replay of this source, running on another thread or about to, to stop between
    /// two lines: it then ends with a `ReplayStoppedError`, the source Failed, having written
    /// nothing more. Any thread; once asked, every later replay of the source stops at once.
    void stop_replay() { _replay_stop.store(true, std::memory_order_relaxed); }
    bool is_replay_stopped() const { return _replay_stop.load(std::memory_order_relaxed); }
    /// Throws `ReplayStoppedError` once `stop_replay` was called; a replay calls it between
    /// lines.
    void _check_replay_not_stopped() const;
    /// Marks the source Loading before its `start` runs elsewhere: a wrapper that hands `start`
    /// to a worker thread calls it first, so commands are refused from that moment.
    void _begin_loading();
    /// Loading gives way to Ready (a failure recorded meanwhile stays).
    void _end_loading();
    /// Marks the source Failed with a user-readable message; `opening`: the log could not be
    /// read or made on the file system (see `failed_opening`).
    void _fail_loading(const QString& message, bool opening = false);
    /// Marks the source Failed as `other` is: the same message, and the same kind of failure.
    void _fail_like(const AbstractEventSource& other);
    /// Why commands to be persisted are refused (`ChangesRefusedError`) while others run; empty
    /// when they are not. Set by the replay, which may run on another thread: read it once the
    /// source is no longer Loading.
    virtual QString get_changes_refusal() const;
    /// What the last replay could not use (nothing for a source without a log to read).
    virtual ReplayProblems get_replay_problems() const { return {}; }
    /// The whole lines that the last replay skipped (none for a source without a log to read);
    /// read it once the source is no longer Loading.
    virtual SkippedLines get_skipped_lines() const { return {}; }
    /// Why the loaded data cannot be used, in words for the user and with what to do: the
    /// refusal of changes, or else a tree that holds no current user (a data file written for
    /// another user, or one that lost its first line). Empty when it can be used. Read it once
    /// the source is Ready, on the thread that owns the tree.
    QString get_unusable_reason() const;

    // --- Queries: lazy walks and linear finders; they never change the tree or emit. A walk
    // refers to its source and must not outlive it. A wrapper may override them to forward. ---

    /// The tenant's users, the System user first.
    virtual TreeWalk<User> users() const;
    /// Each user's backlogs, users in order.
    virtual TreeWalk<Backlog> backlogs() const;
    /// Each user's tags, users in order.
    virtual TreeWalk<Tag> tags() const;
    /// Each backlog's work items, backlogs in `backlogs()` order.
    virtual TreeWalk<Workitem> workitems() const;
    /// Each work item's pomodoros, work items in `workitems()` order.
    virtual TreeWalk<Pomodoro> pomodoros() const;
    virtual std::shared_ptr<Workitem> find_workitem(const QString& uid) const;
    virtual std::shared_ptr<Backlog> find_backlog(const QString& uid) const;
    /// The first tag with that uid, users in the tenant's order.
    virtual std::shared_ptr<Tag> find_tag(const QString& uid) const;
    virtual std::shared_ptr<User> find_user(const QString& identity) const;
    /// A category of the current user's tree; fails when the settings' user is not in the tree.
    virtual std::shared_ptr<Category> find_category(const QString& uid) const;

    // --- Payload helpers ---

    /// {"source": this source} as SourceMessagesProcessed carries it.
    Params source_params();
    /// The payload value that stands for a source, and back (null for none or another kind).
    static Value source_value(const std::shared_ptr<AbstractEventSource>& source);
    static std::shared_ptr<AbstractEventSource> source_of(const Value& value);

    /// "Strategies must go in sequence. Received <next_> after <prev>. To attempt a repair go to
    /// Settings > Connection > Repair."
    [[noreturn]] static void _sequence_error(qint64 prev, qint64 next_);

protected:
    /// Adds the commands at the end of the log, in order; see the class comment.
    virtual void _append(const QList<StrategyPtr>& strategies) = 0;

    /// The write path proper, without the state check (a source's own replay calls it):
    /// 1. a command to be persisted is refused before anything while changes are refused
    ///    (`ChangesRefusedError`), or when the log could not store or read back its line
    ///    (`UnstorableCommandError`); before that check `_before_persist` has its say;
    /// 2. a command that requires sealing first rings its issuer's due timer (`_auto_seal`);
    /// 3. BeforeMessageProcessed; the command runs; the count grows; a persisted command is
    ///    appended and its number becomes the last sequence;
    /// 4. AfterMessageProcessed, even when step 3 failed; then the failure goes on. A persisted
    ///    command that failed after it changed the tree, or whose append failed, marks the source
    ///    Failed and throws `UnsavedChangeError` carrying the original message; when the append
    ///    failed on the file system (an `IoError`), `UnwrittenChangeError` saying what to do.
    void _process_strategy(const StrategyPtr& strategy, bool automatic, bool persist);

    /// Called on the write path for a command about to be persisted, before it is checked,
    /// sealed or run. A source whose log other programs write too takes up their new lines here
    /// and gives the command the number after the last one, so that numbers stay in order;
    /// the others do nothing.
    virtual void _before_persist(AbstractStrategy& /*strategy*/) {}

    /// Rings the issuer's timer at its planned times when the command's time plus 1 second has
    /// reached them: at most twice (end of work, end of rest), as unpersisted sub-commands of
    /// `strategy`.
    void _auto_seal(const StrategyPtr& strategy, bool second_time = false);
    /// After a run of replayed commands: a do-nothing sealed command at the current time, as the
    /// issuer of `last_executed` (nothing when it is null).
    void _auto_seal_at_the_end(const StrategyPtr& last_executed);

    /// The refusal of step 1 above, for a command about to be persisted.
    static void _check_storable(const AbstractStrategy& strategy);
    /// Refuses every command to be persisted from now on with `ChangesRefusedError(why)`; the
    /// empty text lifts the refusal.
    void _refuse_changes(const QString& why);

    /// The emit callback handed to commands: this source's `_emit`.
    EmitFn _emit_fn();

    LineSerializerPtr _serializer;
    SettingsPtr _settings;
    CryptographPtr _cryptograph;
    qint64 _last_seq = 0;
    qint64 _estimated_count = 0;
    bool _ignore_invalid_sequences;
    bool _ignore_errors;

private:
    /// What a failed source failed on, besides a fault.
    enum class FailedOn { Fault, Writing, Opening };
    void _fail(const QString& message, FailedOn on = FailedOn::Fault);

    std::atomic<SourceState> _state{SourceState::NotStarted};
    std::atomic<bool> _replay_stop{false};
    mutable QMutex _failure_mutex;
    QString _failure;
    FailedOn _failed_on = FailedOn::Fault;
    QString _changes_refusal;
};

using SourcePtr = std::shared_ptr<AbstractEventSource>;

/// Starts a work item as the user asked: a work item without pomodoros, or with a tracker
/// pomodoro, gets one more tracker pomodoro and then its timer; any other gets a timed
/// pomodoro with the configured work duration and the configured rest, or "0" (an open-ended
/// long break) when the long-break rule is "simple" and the current user's series has reached
/// `Pomodoro.long_break_each` minus 1. Every command is persisted through `source.execute`;
/// nothing is rolled back.
void start_workitem(const Workitem& workitem, AbstractEventSource& source);

} // namespace lw
