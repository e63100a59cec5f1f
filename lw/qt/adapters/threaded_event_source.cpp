#include "lw/qt/adapters/threaded_event_source.h"

#include "lw/core/base/log.h"
#include "lw/core/events/events.h"
#include "lw/core/file_log/data_file.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/qt_invoker.h"
#include "lw/qt/adapters/qt_settings.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.qt.threaded_event_source"));
    return log;
}

const QString kKeyUnavailable = QStringLiteral(
    "End-to-end encryption is on, but the keyring that holds its key cannot be used. Changes "
    "cannot be saved until the keyring is available again.");

std::atomic<ThreadedEventSource::ReplayProbe> g_replay_probe{nullptr};

void tell_probe(const char* milestone) {
    if (const auto probe = g_replay_probe.load(std::memory_order_relaxed))
        probe(milestone);
}

// The replays of the process, so that its end can stop them and wait for their jobs. Made once
// and never destroyed: a job may still reach it while the process's exit handlers run.
struct RunningReplays {
    std::mutex mutex;
    std::condition_variable ended;
    // The wrapped sources whose replay is queued or runs; each is held by its job while listed.
    std::vector<AbstractEventSource*> sources;
    // The jobs that have not ended, queued ones included.
    int jobs = 0;
    // The wrappers of the replays stopped for the end, handed back to the GUI thread.
    std::vector<std::shared_ptr<ThreadedEventSource>> stopped;
};

RunningReplays& running_replays() {
    static auto* const replays = new RunningReplays;
    return *replays;
}

// The pool whose job runs on this thread, if any: a wrapper must never be destroyed there.
thread_local const QThreadPool* tl_running_pool = nullptr;

bool is_a_directory_error(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return typeid(e) == typeid(IsADirectoryError);
    } catch (...) {
        return false;
    }
}

ThreadedEventSource::EncryptionGate default_gate(const SettingsPtr& settings) {
    std::weak_ptr<AbstractSettings> weak = settings;
    if (!std::dynamic_pointer_cast<QtSettings>(settings))
        return [] { return false; };
    return [weak] {
        const auto qt_settings = std::dynamic_pointer_cast<QtSettings>(weak.lock());
        return qt_settings && qt_settings->is_encryption_key_unavailable();
    };
}

// `_append` is protected in the base; a pointer to it, taken through a class that makes it
// public, reaches the wrapped source's override.
struct AppendAccess : AbstractEventSource {
    using AbstractEventSource::_append;
};

} // namespace

ThreadedEventSource::ThreadedEventSource(SourcePtr wrapped, ReplayFailureHandler* app,
                                         EncryptionGate encryption_key_unavailable)
    : AbstractEventSource(wrapped->get_serializer(), wrapped->get_settings(),
                          wrapped->get_cryptograph()),
      _wrapped(std::move(wrapped)), _app(app),
      _encryption_key_unavailable(encryption_key_unavailable
                                      ? std::move(encryption_key_unavailable)
                                      : default_gate(_wrapped->get_settings())),
      _thread_pool(std::make_unique<QThreadPool>()) {
    _sync_state();
    // First in its tier, so that the wrapper is Ready before any other handler of the end of a
    // replay reads the tree.
    _wrapped->on(events::SourceMessagesProcessed, _processed_handler());
}

ThreadedEventSource::~ThreadedEventSource() {
    // The handler on the wrapped source ends with this object's anchor.
    if (tl_running_pool == _thread_pool.get()) {
        // Destroying a pool waits for its threads, this one included: let the GUI thread do it.
        logger().error(QStringLiteral("A threaded source was released by its own replay"));
        _thread_pool.release()->deleteLater();
    }
}

Handler ThreadedEventSource::_processed_handler() {
    return Handler::method(this, QStringLiteral("_on_replay_processed"),
                           [this](const Params&) { _sync_state(); });
}

void ThreadedEventSource::_sync_state() {
    const SourceState own = AbstractEventSource::get_state();
    const SourceState wrapped = _wrapped->get_state();
    if (wrapped == SourceState::Loading)
        return;
    if (wrapped == SourceState::Ready && own != SourceState::Ready) {
        if (own == SourceState::Failed)
            return; // a failure is kept until the source is replaced
        if (own == SourceState::Loading || own == SourceState::NotStarted)
            _end_loading();
    } else if (wrapped == SourceState::Failed && own != SourceState::Failed) {
        _fail_like(*_wrapped);
    }
}

SourceState ThreadedEventSource::get_state() const {
    const SourceState own = AbstractEventSource::get_state();
    if (own == SourceState::Loading || own == SourceState::Failed)
        return own;
    return _wrapped->get_state() == SourceState::Failed ? SourceState::Failed : own;
}

QString ThreadedEventSource::get_failure() const {
    if (AbstractEventSource::get_state() == SourceState::Failed)
        return AbstractEventSource::get_failure();
    return _wrapped->get_failure();
}

bool ThreadedEventSource::failed_writing() const {
    if (AbstractEventSource::get_state() == SourceState::Failed)
        return AbstractEventSource::failed_writing();
    return _wrapped->failed_writing();
}

bool ThreadedEventSource::failed_opening() const {
    if (AbstractEventSource::get_state() == SourceState::Failed)
        return AbstractEventSource::failed_opening();
    return _wrapped->failed_opening();
}

QString ThreadedEventSource::get_changes_refusal() const {
    _check_not_loading();
    return _wrapped->get_changes_refusal();
}

ReplayProblems ThreadedEventSource::get_replay_problems() const {
    _check_not_loading();
    return _wrapped->get_replay_problems();
}

SkippedLines ThreadedEventSource::get_skipped_lines() const {
    _check_not_loading();
    return _wrapped->get_skipped_lines();
}

void ThreadedEventSource::set_replay_probe(ReplayProbe probe) {
    g_replay_probe.store(probe, std::memory_order_relaxed);
}

void ThreadedEventSource::start(bool mute_events) {
    if (AbstractEventSource::get_state() == SourceState::Loading)
        throw SourceLoadingError(
            QStringLiteral("The data is still loading. Please try again in a moment."));
    // Commands are refused from this moment on, not only once the job has begun.
    _wrapped->_begin_loading();
    _begin_loading();
    auto self = std::static_pointer_cast<ThreadedEventSource>(shared_from_this());
    _replay_running = true;
    {
        RunningReplays& replays = running_replays();
        const std::lock_guard lock(replays.mutex);
        replays.sources.push_back(_wrapped.get());
        ++replays.jobs;
    }
    tell_probe("replay-queued");
    _thread_pool->start([self, mute_events]() mutable {
        tell_probe("replay-start");
        // The pool keeps this function object until after it returns, on the pool thread: the
        // wrapper must not be held there, or its last reference could end on this thread.
        std::shared_ptr<ThreadedEventSource> me = std::move(self);
        tl_running_pool = me->_thread_pool.get();
        std::exception_ptr failure;
        try {
            me->_wrapped->start(mute_events);
        } catch (...) {
            failure = std::current_exception();
        }
        tell_probe("replay-end");
        RunningReplays& replays = running_replays();
        {
            const std::lock_guard lock(replays.mutex);
            std::erase(replays.sources, me->_wrapped.get());
            // The program is ending: its end releases the wrapper, and nobody reads the report.
            if (me->_wrapped->is_replay_stopped())
                replays.stopped.push_back(std::move(me));
        }
        if (me) {
            try {
                // The last reference goes with the report, so the wrapper (and its pool) end on
                // the GUI thread.
                post_to_main_thread(
                    [me = std::move(me), failure] { me->_replay_finished(failure); });
            } catch (...) {
                // Nothing may leave a pool job; without a queue there is no one left to tell.
                logger().error(QStringLiteral("The end of a replay could not be reported"));
            }
        }
        tl_running_pool = nullptr;
        // The job's last step: whoever waits for the replays may destroy what they used.
        {
            const std::lock_guard lock(replays.mutex);
            --replays.jobs;
        }
        replays.ended.notify_all();
    });
}

void ThreadedEventSource::end_replays() {
    RunningReplays& replays = running_replays();
    std::vector<std::shared_ptr<ThreadedEventSource>> stopped;
    {
        std::unique_lock lock(replays.mutex);
        for (AbstractEventSource* source : replays.sources)
            source->stop_replay();
        replays.ended.wait(lock, [&replays] { return replays.jobs == 0; });
        stopped.swap(replays.stopped);
    }
    if (!stopped.empty())
        logger().info(QStringLiteral("Stopped loading the data: the program is ending"));
    // The wrappers end here, out of the lock, on this thread.
}

void ThreadedEventSource::_replay_finished(const std::exception_ptr& failure) {
    _replay_running = false;
    if (_disconnect_pending) {
        _disconnect_pending = false;
        _wrapped->disconnect();
    }
    if (!failure) {
        _sync_state();
        return;
    }
    QString message = _wrapped->get_failure();
    if (message.isEmpty())
        message = QStringLiteral("The data could not be loaded: %1").arg(error_text(failure));
    if (_wrapped->get_state() != SourceState::Failed)
        _wrapped->_fail_loading(message, is_io_error(failure));
    _fail_like(*_wrapped);
    if (_app && is_a_directory_error(failure) && typeid(*_wrapped) == typeid(FileEventSource)) {
        _app->bad_file_for_file_source();
        return;
    }
    if (failed_opening()) {
        // Told as every later refused change is told: the file, the cause and what to do.
        report_exception(std::make_exception_ptr(LogUnavailableError(get_failure())));
        return;
    }
    report_exception(failure);
}

// --- Guards ---

void ThreadedEventSource::_check_not_loading() const {
    if (_wrapped->get_state() == SourceState::Loading)
        throw SourceLoadingError(
            QStringLiteral("The data is still loading. Please try again in a moment."));
}

void ThreadedEventSource::_check_can_persist(bool persist) const {
    if (persist && _encryption_key_unavailable())
        throw EncryptionKeyUnavailableError(kKeyUnavailable);
}

// --- Passed on ---

std::shared_ptr<Tenant> ThreadedEventSource::get_data() const {
    _check_not_loading();
    return _wrapped->get_data();
}

QString ThreadedEventSource::get_name() const {
    return _wrapped->get_name();
}

std::shared_ptr<AbstractEventSource>
ThreadedEventSource::clone(const std::shared_ptr<Tenant>& new_root,
                           const std::optional<QList<StrategyPtr>>& existing_strategies) const {
    return _wrapped->clone(new_root, existing_strategies);
}

void ThreadedEventSource::disconnect() {
    // The replay writes the wrapped source's tree and files on its own thread; closing them
    // under it would race with it. The end of the job closes the source instead.
    if (_replay_running) {
        _disconnect_pending = true;
        return;
    }
    _wrapped->disconnect();
}

std::optional<QString> ThreadedEventSource::send_ping() {
    return _wrapped->send_ping();
}

bool ThreadedEventSource::can_connect() const {
    return _wrapped->can_connect();
}

bool ThreadedEventSource::has_history() const {
    return _wrapped->has_history();
}

QString ThreadedEventSource::get_data_file() const {
    return _wrapped->get_data_file();
}

void ThreadedEventSource::batch_appends(bool batched) {
    _wrapped->batch_appends(batched);
}

void ThreadedEventSource::sync_appends() {
    _wrapped->sync_appends();
}

std::pair<QStringList, std::optional<QString>> ThreadedEventSource::repair() {
    _check_not_loading();
    return _wrapped->repair();
}

std::pair<QStringList, std::optional<QString>>
ThreadedEventSource::repair_after_import(qint64 log_end, const Breath& breath) {
    _check_not_loading();
    return _wrapped->repair_after_import(log_end, breath);
}

qint64 ThreadedEventSource::get_log_end() const {
    return _wrapped->get_log_end();
}

QStringList ThreadedEventSource::compress() {
    _check_not_loading();
    auto* file_source = dynamic_cast<FileEventSource*>(_wrapped.get());
    if (!file_source)
        throw Error(_wrapped->class_name() + QStringLiteral(" does not support compress()"));
    return file_source->compress();
}

QString ThreadedEventSource::get_config_parameter(const QString& name) const {
    return _wrapped->get_config_parameter(name);
}

void ThreadedEventSource::set_config_parameters(const Params& values) {
    _wrapped->set_config_parameters(values);
}

SettingsPtr ThreadedEventSource::get_settings() const {
    return _wrapped->get_settings();
}

CryptographPtr ThreadedEventSource::get_cryptograph() const {
    return _wrapped->get_cryptograph();
}

LineSerializerPtr ThreadedEventSource::get_serializer() const {
    return _wrapped->get_serializer();
}

qint64 ThreadedEventSource::get_last_sequence() const {
    _check_not_loading();
    return _wrapped->get_last_sequence();
}

qint64 ThreadedEventSource::get_estimated_count() const {
    _check_not_loading();
    return _wrapped->get_estimated_count();
}

void ThreadedEventSource::execute(const StrategyFactory& cls, const QStringList& params,
                                  bool persist, const std::optional<Timestamp>& when,
                                  bool automatic, const Value& carry) {
    check_accepts_commands();
    _check_can_persist(persist);
    try {
        _wrapped->execute(cls, params, persist, when, automatic, carry);
    } catch (...) {
        _sync_state();
        throw;
    }
}

void ThreadedEventSource::execute_prepared_strategy(const StrategyPtr& strategy, bool automatic,
                                                    bool persist) {
    check_accepts_commands();
    _check_can_persist(persist);
    try {
        _wrapped->execute_prepared_strategy(strategy, automatic, persist);
    } catch (...) {
        _sync_state();
        throw;
    }
}

void ThreadedEventSource::_append(const QList<StrategyPtr>& strategies) {
    _check_not_loading();
    _check_can_persist(true);
    (_wrapped.get()->*(&AppendAccess::_append))(strategies);
}

void ThreadedEventSource::on(const QString& event_pattern, const Handler& callback, bool last) {
    _wrapped->on(event_pattern, callback, last);
}

void ThreadedEventSource::cancel(const QString& event_pattern) {
    _wrapped->cancel(event_pattern);
}

void ThreadedEventSource::unsubscribe(const Handler& callback) {
    _wrapped->unsubscribe(callback);
}

void ThreadedEventSource::unsubscribe_one(const Handler& callback, const QString& event_pattern) {
    _wrapped->unsubscribe_one(callback, event_pattern);
}

void ThreadedEventSource::unmute() {
    _wrapped->unmute();
}

void ThreadedEventSource::mute() {
    _wrapped->mute();
}

} // namespace lw
