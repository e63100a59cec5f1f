#pragma once

#include "lw/core/base/errors.h"
#include "lw/core/sources/abstract_event_source.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QThreadPool;

namespace lw {

/// A persisted command refused because end-to-end encryption is on while its key is in a
/// keyring that this run cannot use: its line could be written neither encrypted nor, without
/// mixing clear text into an encrypted log, in clear.
class EncryptionKeyUnavailableError : public Error {
public:
    static constexpr ClassName<EncryptionKeyUnavailableError> CLASS_NAME{
        u"EncryptionKeyUnavailableError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// What a threaded source reports a failed replay to (the application object). Every other
/// failure of a replay goes to the global exception handler (`report_exception`).
class ReplayFailureHandler {
public:
    virtual ~ReplayFailureHandler() = default;
    /// The data file that `FileEventSource.filename` names is a directory.
    virtual void bad_file_for_file_source() = 0;

protected:
    ReplayFailureHandler() = default;
    ReplayFailureHandler(const ReplayFailureHandler&) = default;
    ReplayFailureHandler& operator=(const ReplayFailureHandler&) = default;
};

/// The event source the rest of the program sees: it wraps another source and replays that
/// source's log on a thread pool of its own, so the window stays responsive however long the
/// log is. Every other operation goes to the wrapped source on the caller's thread; events come
/// from the wrapped source, and a payload that names the source names the wrapped one.
///
/// Threads (see docs/architecture.md, "Threads"):
/// - From `start` until the wrapped source's SourceMessagesProcessed is handled on the GUI
///   thread, the tree belongs to the replay. Meanwhile the wrapper is Loading: commands fail
///   with `SourceLoadingError` ("still loading"), and so do the readers that would touch the
///   tree or its counters (`get_data` and every query built on it, `get_estimated_count`,
///   `get_last_sequence`, `repair`, `compress`). The wrapper turns Ready before the first
///   handler of SourceMessagesProcessed runs, so those handlers may read the tree.
/// - A failed replay leaves the wrapper Failed: no commands; repair and the settings stay
///   available. The failure is reported on the GUI thread: a data file that is a directory to
///   `app->bad_file_for_file_source()`; a data file that could not be read or made (an
///   `IoError`) to `report_exception` as the `LogUnavailableError` that later commands get;
///   anything else to `report_exception` as it was raised. Nothing thrown by
///   the replay leaves the pool job.
/// - The job holds the wrapper until the replay has ended, and hands its last reference to the
///   GUI thread, so a replaced source outlives its replay and the pool is never destroyed on one
///   of its own threads.
///
/// Create it with `make_emitter<ThreadedEventSource>(...)` on the GUI thread.
class ThreadedEventSource final : public AbstractEventSource {
public:
    static constexpr ClassName<ThreadedEventSource> CLASS_NAME{u"ThreadedEventSource"};

    /// Whether persisted commands must be refused because the encryption key is unavailable.
    using EncryptionGate = std::function<bool()>;

    /// `app` is not owned and must outlive the wrapper (null, which a caller must say: every
    /// failure goes to `report_exception`). An empty `encryption_key_unavailable` asks the
    /// settings when they are the desktop store (`QtSettings::is_encryption_key_unavailable`),
    /// else never.
    ThreadedEventSource(SourcePtr wrapped, ReplayFailureHandler* app,
                        EncryptionGate encryption_key_unavailable);
    ~ThreadedEventSource() override;

    const SourcePtr& get_wrapped() const { return _wrapped; }
    bool is_or_wraps(const AbstractEventSource& other) const override {
        return &other == this || _wrapped->is_or_wraps(other);
    }

    /// Told the moments of every replay, on the thread where each happens: "replay-queued"
    /// (`start`, on the caller's thread), "replay-start" (the pool job begins) and "replay-end"
    /// (the wrapped source's `start` has returned, before its end is posted to the GUI thread).
    /// For benchmarks: none by default; set it before any source starts.
    using ReplayProbe = void (*)(const char* milestone);
    static void set_replay_probe(ReplayProbe probe);

    /// For the program's end, on the GUI thread, before anything a replay uses is destroyed
    /// (the settings, the loggers, the command registry): asks every replay of the process to
    /// stop between two lines and waits until each job has ended. A replay stopped so writes
    /// nothing more and reports nothing; its wrapper stays Loading and is released here.
    static void end_replays();

    /// Queues the wrapped source's `start(mute_events)` on the wrapper's pool and returns at
    /// once. A SourceLoadingError while an earlier replay of this wrapper still runs (two
    /// replays would build the same tree at once).
    void start(bool mute_events = true) override;

    // --- Passed to the wrapped source ---

    /// The wrapped source's tree; a SourceLoadingError while it is loading.
    std::shared_ptr<Tenant> get_data() const override;
    QString get_name() const override;
    /// The wrapped source's clone itself (not wrapped): its `start` runs on the calling thread.
    std::shared_ptr<AbstractEventSource> clone(
        const std::shared_ptr<Tenant>& new_root,
        const std::optional<QList<StrategyPtr>>& existing_strategies = std::nullopt) const override;
    /// Passed on at once, or, while the replay runs on its thread, once it has ended: the
    /// wrapped source is never closed under its own replay.
    void disconnect() override;
    std::optional<QString> send_ping() override;
    bool can_connect() const override;
    bool has_history() const override;
    QString get_data_file() const override;
    std::pair<QStringList, std::optional<QString>> repair() override;
    std::pair<QStringList, std::optional<QString>>
    repair_after_import(qint64 log_end, const Breath& breath) override;
    qint64 get_log_end() const override;
    /// The data file's compression; fails for a wrapped source that is not a data file.
    QStringList compress();

    QString get_config_parameter(const QString& name) const override;
    void set_config_parameters(const Params& values) override;
    SettingsPtr get_settings() const override;
    CryptographPtr get_cryptograph() const override;
    LineSerializerPtr get_serializer() const override;
    qint64 get_last_sequence() const override;
    qint64 get_estimated_count() const override;

    /// Loading while the replay runs or its end has not reached the GUI thread yet; otherwise
    /// Failed when either this wrapper or the wrapped source failed (a change report can fail
    /// the wrapped source after its replay), else this wrapper's own state.
    SourceState get_state() const override;
    QString get_failure() const override;
    bool failed_writing() const override;
    bool failed_opening() const override;
    /// The wrapped source's, once it is no longer loading (a SourceLoadingError before).
    QString get_changes_refusal() const override;
    ReplayProblems get_replay_problems() const override;
    SkippedLines get_skipped_lines() const override;

    void execute(const StrategyFactory& cls, const QStringList& params, bool persist = true,
                 const std::optional<Timestamp>& when = std::nullopt, bool automatic = false,
                 const Value& carry = Value()) override;
    using AbstractEventSource::execute;
    void execute_prepared_strategy(const StrategyPtr& strategy, bool automatic = false,
                                   bool persist = false) override;
    void batch_appends(bool batched) override;
    void sync_appends() override;

    void on(const QString& event_pattern, const Handler& callback, bool last = false) override;
    void cancel(const QString& event_pattern) override;
    void unsubscribe(const Handler& callback) override;
    void unsubscribe_one(const Handler& callback, const QString& event_pattern) override;
    void unmute() override;
    void mute() override;

protected:
    void _append(const QList<StrategyPtr>& strategies) override;

private:
    void _check_not_loading() const;
    void _check_can_persist(bool persist) const;
    /// Takes over the wrapped source's state once its replay is no longer running.
    void _sync_state();
    /// The end of the job, on the GUI thread.
    void _replay_finished(const std::exception_ptr& failure);
    Handler _processed_handler();

    SourcePtr _wrapped;
    ReplayFailureHandler* _app;
    EncryptionGate _encryption_key_unavailable;
    std::unique_ptr<QThreadPool> _thread_pool;
    // Both on the GUI thread only: from start() to the end of the job's report.
    bool _replay_running = false;
    bool _disconnect_pending = false;
};

} // namespace lw
