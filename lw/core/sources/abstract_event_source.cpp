/*
 * Runs commands against the in-memory data and, when asked to persist, appends them to the log. A
 * command goes from execute through execute_prepared_strategy to _process_strategy, which checks
 * that it can be stored, rings a timer that is overdue, frames the work with events, executes and
 * then appends. The atomic state gates commands: they are accepted only in Ready, and a failure
 * that leaves memory ahead of the log moves it to Failed. The failure texts share one mutex. The
 * rest offers lazy walks and lookups over the data tree, and start_workitem, which turns settings
 * into commands.
 */
#include "lw/core/sources/abstract_event_source.h"

#include "lw/core/sources/simple_serializer.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/files.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/settings_values.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"

#include <QDateTime>
#include <QDir>
#include <QMutexLocker>
#include <QRegularExpression>

#include <exception>

namespace lw {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.core.abstract_event_source"));
    return logger;
}

const QString kTrue = QStringLiteral("True");

/// What to do after a change could not be written to the data file.
const QString kUnwrittenAdvice = QStringLiteral(
    "No further changes are accepted until Larkwell is restarted: free some space on the disk "
    "that holds the data file (or make the file writable again), then restart Larkwell.");

/// The identity part of the log reader's line pattern, anchored: an identity that does not
/// match it whole is written, but its line is then read back wrongly or not at all.
const QRegularExpression& identity_pattern() {
    // The last label must have 2 to 4 characters: one ending in "info" passes, one ending in
    // "museum" does not. The Unicode option lets \w match letters outside ASCII.
    static const QRegularExpression re(QStringLiteral(R"(\A[\w\-.]+@(?:[\w-]+\.)+[\w-]{2,4}\z)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

/// A producer over the children of each element that `outer` gives, reading each child list
/// when the walk reaches it.
template <class T, class Parent, class Children>
typename TreeWalk<T>::Producer nested_walk(typename TreeWalk<Parent>::Producer outer,
                                           Children children) {
    struct State {
        typename TreeWalk<Parent>::Producer outer;
        std::shared_ptr<Parent> current;
        qsizetype index = 0;
        bool done = false;
    };
    // The position lives behind a shared pointer, so copies of the returned producer advance one
    // common walk instead of each starting afresh.
    auto state = std::make_shared<State>();
    state->outer = std::move(outer);
    return [state, children]() -> std::shared_ptr<T> {
        while (!state->done) {
            if (!state->current) {
                state->current = state->outer();
                state->index = 0;
                if (!state->current) {
                    state->done = true;
                    break;
                }
            }
            // The child list is fetched anew on each call and read by index, so an element
            // appended to the current parent during the walk is still reached. The current parent
            // is held by a shared pointer between calls. A parent without children falls through
            // to the next one, and once outer has given null it is not asked again.
            const auto& list = children(*state->current);
            if (state->index < list.size())
                return list[state->index++];
            state->current = nullptr;
        }
        return nullptr;
    };
}

} // namespace

QString source_state_text(SourceState state) {
    switch (state) {
    case SourceState::NotStarted:
        return QStringLiteral("NotStarted");
    case SourceState::Loading:
        return QStringLiteral("Loading");
    case SourceState::Ready:
        return QStringLiteral("Ready");
    case SourceState::Failed:
        return QStringLiteral("Failed");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can point out a new state that lacks a text.
    return QString();
}

const QStringList& AbstractEventSource::allowed_source_events() {
    return events::source_events();
}

// The base is built first, so the lambda takes its raw pointer while the parameter still owns the
// settings. The two flags read through _settings because the parameter has been moved from by
// then; _settings must therefore be declared before them.
AbstractEventSource::AbstractEventSource(LineSerializerPtr serializer, SettingsPtr settings,
                                         CryptographPtr cryptograph)
    : AbstractEventEmitter(allowed_source_events(),
                           [s = settings.get()](const Handler& handler, const Params& params) {
                               s->invoke_callback(handler, params);
                           }),
      _serializer(std::move(serializer)), _settings(std::move(settings)),
      _cryptograph(std::move(cryptograph)),
      _ignore_invalid_sequences(_settings->get(S::SOURCE_IGNORE_INVALID_SEQUENCE) == kTrue),
      _ignore_errors(_settings->get(S::SOURCE_IGNORE_ERRORS) == kTrue) {}

AbstractEventSource::~AbstractEventSource() = default;

QString AbstractEventSource::get_config_parameter(const QString& name) const {
    return _settings->get(name);
}

void AbstractEventSource::set_config_parameters(const Params& values) {
    _settings->set(values);
}

bool AbstractEventSource::names_data_file(const QString& path) const {
    return same_file(path, get_data_file());
}

// --- State ---

QString AbstractEventSource::get_failure() const {
    QMutexLocker lock(&_failure_mutex);
    return _failure;
}

QString AbstractEventSource::get_changes_refusal() const {
    QMutexLocker lock(&_failure_mutex);
    return _changes_refusal;
}

QString AbstractEventSource::get_unusable_reason() const {
    // An explicit refusal wins over the missing user. An empty result means that neither applies.
    QString why = get_changes_refusal();
    if (!why.isEmpty() || get_data()->find_current_user())
        return why;
    return QStringLiteral("The data holds no user \"%1\": the data file was written for another "
                          "user, or it has lost its first line. There is nothing to show, and no "
                          "change can be saved. Nothing in the data file was changed. Choose "
                          "another data file, or repair this one, in Settings > Connection.")
        .arg(text::excerpt(get_settings()->get_username()));
}

QString skipped_lines_notice(const SkippedLines& skipped, const QString& data_file) {
    const qint64 count = skipped.count;
    if (count <= 0)
        return {};
    QStringList named;
    for (const qint64 number : skipped.numbers)
        named.append(QString::number(number));
    QString where = (count == 1 ? QStringLiteral("line ") : QStringLiteral("lines ")) +
                    named.join(QStringLiteral(", "));
    if (count > named.size())
        where += QStringLiteral(" and %1 more").arg(count - named.size());
    // The path and the line list go in together through the two-argument arg, which replaces both
    // places in one pass, so a "%3" inside a file name is left as it is.
    return QStringLiteral("%1 line(s) of the data file %2 could not be loaded and were skipped "
                          "(%3): the changes they hold are not shown. The program log gives the "
                          "cause of each. Settings > Connection > Repair sets the file right: it "
                          "keeps what can be read and set in order, sets the rest aside, and "
                          "keeps the old file as a backup.")
        .arg(count)
        .arg(QDir::toNativeSeparators(data_file), where);
}

// Changes no state: commands that are not persisted still run, and _process_strategy turns away
// only the persisted ones. An empty text lifts the refusal.
void AbstractEventSource::_refuse_changes(const QString& why) {
    QMutexLocker lock(&_failure_mutex);
    _changes_refusal = why;
}

bool AbstractEventSource::failed_writing() const {
    QMutexLocker lock(&_failure_mutex);
    return _failed_on == FailedOn::Writing;
}

bool AbstractEventSource::failed_opening() const {
    QMutexLocker lock(&_failure_mutex);
    return _failed_on == FailedOn::Opening;
}

// Gives each kind of failure its own exception type, so a caller can tell a file that cannot be
// written or opened from a fault in the data or the program. Both public ways to execute pass
// through here.
void AbstractEventSource::check_accepts_commands() const {
    switch (get_state()) {
    case SourceState::Ready:
        return;
    case SourceState::NotStarted:
    case SourceState::Loading:
        throw SourceLoadingError(
            QStringLiteral("The data is still loading. Please try again in a moment."));
    case SourceState::Failed:
        if (failed_writing())
            throw LogUnwritableError(get_failure());
        if (failed_opening())
            throw LogUnavailableError(get_failure());
        throw SourceFailedError(get_failure());
    }
}

void AbstractEventSource::_check_replay_not_stopped() const {
    if (is_replay_stopped())
        throw ReplayStoppedError(QStringLiteral("The data was not loaded: the program is ending."));
}

void AbstractEventSource::_begin_loading() {
    _state.store(SourceState::Loading, std::memory_order_release);
}

void AbstractEventSource::_end_loading() {
    // Compare-and-exchange instead of a plain store, so that a source which has already failed
    // stays Failed and is not made Ready by the end of its loading.
    SourceState expected = SourceState::Loading;
    if (!_state.compare_exchange_strong(expected, SourceState::Ready, std::memory_order_acq_rel)) {
        // A source constructed ready (nothing to load) may still be told it has loaded.
        expected = SourceState::NotStarted;
        _state.compare_exchange_strong(expected, SourceState::Ready, std::memory_order_acq_rel);
    }
}

void AbstractEventSource::_fail_loading(const QString& message, bool opening) {
    _fail(message, opening ? FailedOn::Opening : FailedOn::Fault);
}

void AbstractEventSource::_fail_like(const AbstractEventSource& other) {
    // Carries the kind over with the text, so this source throws the same exception type from
    // check_accepts_commands as the other one does.
    _fail(other.get_failure(), other.failed_writing()   ? FailedOn::Writing
                               : other.failed_opening() ? FailedOn::Opening
                                                        : FailedOn::Fault);
}

void AbstractEventSource::_fail(const QString& message, FailedOn on) {
    {
        // The text and the kind are written before the state is published. A thread that sees
        // Failed in check_accepts_commands therefore finds the matching message, not an empty one.
        QMutexLocker lock(&_failure_mutex);
        _failure = message;
        _failed_on = on;
    }
    _state.store(SourceState::Failed, std::memory_order_release);
}

// --- The write path ---

EmitFn AbstractEventSource::_emit_fn() {
    return [this](const QString& event, Params& params, const Value& carry) {
        _emit(event, params, carry);
    };
}

void AbstractEventSource::execute(const StrategyFactory& cls, const QStringList& params,
                                  bool persist, const std::optional<Timestamp>& when,
                                  bool automatic, const Value& carry) {
    check_accepts_commands();
    const Timestamp stamp = when ? *when : Clock::current().now();
    // The number is only proposed here: _last_seq moves after a successful append, so a command
    // that is not persisted, or that fails its checks, leaves the number free for the next one.
    const StrategyPtr strategy =
        cls(_last_seq + 1, stamp, _settings->get_username(), params, _settings, carry);
    // Checks made only for a newly entered command; one that reaches execute_prepared_strategy
    // directly does not get them from this class.
    strategy->check_new();
    execute_prepared_strategy(strategy, automatic, persist);
}

void AbstractEventSource::execute_prepared_strategy(const StrategyPtr& strategy, bool automatic,
                                                    bool persist) {
    check_accepts_commands();
    _process_strategy(strategy, automatic, persist);
}

// Turns away a command whose line could be written but not read back as the same command. It
// throws on the first problem found and changes nothing, and the parameter number in the message
// counts from 1.
void AbstractEventSource::_check_storable(const AbstractStrategy& strategy) {
    const QStringList& params = strategy.get_params();
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (params[i].contains(u'\n') || params[i].contains(u'\r'))
            throw UnstorableCommandError(
                QStringLiteral("Cannot save the command %1: parameter %2 contains a line break, "
                               "which would split its line in the data file")
                    .arg(strategy.get_name())
                    .arg(i + 1));
    }
    if (!strategy.get_when().is_writable())
        throw UnstorableCommandError(LineCodec::unwritable_time_message(strategy.get_name()));
    if (!identity_pattern().match(strategy.get_user_identity()).hasMatch())
        throw UnstorableCommandError(
            QStringLiteral("Cannot save the command %1: the user identity \"%2\" is not an "
                           "e-mail-style identity, so the data file could not read it back")
                .arg(strategy.get_name(), text::excerpt(strategy.get_user_identity())));
}

// The single path for new, replayed and sealing strategies. With persist off, the refusal and
// storage checks are skipped and nothing is appended, but sealing, execution and events work the
// same way.
void AbstractEventSource::_process_strategy(const StrategyPtr& strategy, bool automatic,
                                            bool persist) {
    if (persist) {
        if (const QString refusal = get_changes_refusal(); !refusal.isEmpty())
            throw ChangesRefusedError(refusal);
        _before_persist(*strategy);
        // Has to come before sealing and before the first event: a command that cannot be stored
        // is then refused while this method has changed nothing in memory.
        _check_storable(*strategy);
    }
    // A timer that was due before this command rings first, so the command meets the data as it
    // stood at its own time.
    if (strategy->requires_sealing())
        _auto_seal(strategy);

    // A muted replay emits nothing, so its million framing payloads are not built at all.
    Params params;
    if (!_is_muted()) {
        params = message_params(strategy, automatic, persist);
        _emit(events::BeforeMessageProcessed, params);
    }

    // Commands check everything before their first event, so a failure after one of the
    // command's own events (the framing of its sub-commands aside) may have left a change.
    bool changed = false;
    // Set just before the append and not reset, so the handling below can tell a failure of the
    // write from one inside the command.
    bool appending = false;
    std::exception_ptr failure;
    try {
        const EmitFn emit_event = [this, &changed](const QString& event, Params& p,
                                                   const Value& carry) {
            if (event != events::BeforeMessageProcessed && event != events::AfterMessageProcessed)
                changed = true;
            _emit(event, p, carry);
        };
        // Nothing is saved in a muted replay, so whether the command changed anything does not
        // matter, and nobody hears its events.
        strategy->execute(_is_muted() && !persist ? quiet_emit() : emit_event, *get_data());
        ++_estimated_count;
        if (persist) {
            appending = true;
            _append({strategy});
            // Reached only when the append has returned, so _last_seq does not name a command
            // whose append threw.
            _last_seq = strategy->get_sequence();
        }
    } catch (...) {
        // Held back instead of thrown on, so that the state is settled and the closing event still
        // goes out to listeners that heard the opening one.
        failure = std::current_exception();
    }

    // Memory is now ahead of the log, and the next command would take this one's number: the
    // source takes no more commands until it is replaced and the log replayed.
    std::optional<QString> unsaved;
    bool unwritten = false;
    // A command that failed before its first event and before the append leaves memory and log in
    // step. The source then stays Ready and the original exception reaches the caller.
    if (failure && persist && (changed || appending)) {
        // An I/O error counts as a refused write only when it came from the append; the same error
        // raised by the command itself is handled as an unsaved change.
        unwritten = appending && is_io_error(failure);
        if (unwritten) {
            // The file system refused the line: the user can end that, and the log holds
            // everything up to this command.
            const QString cause = lw::text::as_sentence(error_text(failure));
            unsaved = cause +
                      QStringLiteral(" Everything before this change is in the data file. ") +
                      kUnwrittenAdvice;
            _fail(QStringLiteral("An earlier change could not be saved: ") + cause +
                      QStringLiteral(" Everything before it is in the data file. ") +
                      kUnwrittenAdvice,
                  FailedOn::Writing);
        } else {
            unsaved = QStringLiteral("The change was not saved: %1. No further changes are "
                                     "accepted until the data is loaded again.")
                          .arg(error_text(failure));
            _fail(*unsaved);
        }
        log().error(*unsaved);
    }

    if (!_is_muted()) {
        // The parameters are still empty if the source was muted before the command ran and is no
        // longer muted now.
        if (params.is_empty())
            params = message_params(strategy, automatic, persist);
        _emit(events::AfterMessageProcessed, params);
    }
    // Thrown only after the closing event. The two wrapped errors take the place of the original
    // exception, whose text they already contain; in other cases the original goes on unchanged.
    if (unwritten)
        throw UnwrittenChangeError(*unsaved);
    if (unsaved)
        throw UnsavedChangeError(*unsaved);
    if (failure)
        std::rethrow_exception(failure);
}

// Brings the timer up to the time of the strategy by ringing it when its next change is due. The
// second_time flag limits this to two rings, enough for the end of a work period and of the rest
// that follows it.
void AbstractEventSource::_auto_seal(const StrategyPtr& strategy, bool second_time) {
    const std::shared_ptr<Tenant> data = get_data();
    const std::shared_ptr<User> user = strategy->get_user(*data);
    const std::shared_ptr<TimerData> timer = user->get_timer();
    if (log().is_debug_enabled())
        log().debug(QStringLiteral("Auto-sealing, timer: %1, second time: %2")
                        .arg(timer->to_text(), second_time ? kTrue : QStringLiteral("False")));
    if (!timer->is_ticking())
        return;
    const OptTimestamp expected_timer_ring = timer->get_next_state_change();
    // A timer can tick without a planned end; there is then nothing to ring.
    if (!expected_timer_ring)
        return;
    if (log().is_debug_enabled())
        log().debug(QStringLiteral("Expected to ring at %1, comparing to %2")
                        .arg(expected_timer_ring->to_text(), strategy->get_when().to_text()));
    // Allows one second of tolerance. With a ring due at 12:25:00, a command at 12:24:58 gives
    // 12:24:59, which is earlier, so nothing rings; a command at 12:24:59 gives 12:25:00 and rings
    // the timer.
    if (strategy->get_when() + TimeSpan::from_seconds(1) < *expected_timer_ring)
        return;

    if (_is_muted()) {
        // A muted replay rings by the hundred thousand and hears nothing: the ring needs no
        // command object of its own, nor its framing.
        TimerRingInternalStrategy::ring(quiet_emit(), timer, strategy->get_sequence(),
                                        *expected_timer_ring, Value());
    } else {
        // The ring is stamped with the time it was due, not with the time of the command, so a
        // command that comes hours later does not lengthen the period.
        strategy->execute_another(_emit_fn(), *data, strategy_factory<TimerRingInternalStrategy>(),
                                  {}, *expected_timer_ring);
    }
    if (log().is_debug_enabled())
        log().debug(QStringLiteral("Rang the timer, resulting state: %1").arg(timer->to_text()));
    if (!timer->is_ticking())
        return;
    if (!second_time) {
        // The timer may be ticking again after the first ring. If work was due to end at 10:25 and
        // rest at 10:30, a command at 11:00 rings both; a command at 10:27 rings only the first,
        // because the second round returns at the time test.
        _auto_seal(strategy, true);
        return;
    }
    // Reached only when the second ring was due, was made and still left the timer ticking.
    // Throwing here ends what would otherwise repeat without end.
    log().error(QStringLiteral("The timer is still ticking after stopping it twice. Strategy: %1")
                    .arg(strategy->to_text()));
    throw Error(QStringLiteral(
        "The timer refuses to ring. This should never happen, please report it as a bug."));
}

// Covers the time between the last executed strategy and now, where no further command would cause
// an overdue ring. With no strategy executed there is nothing to do.
void AbstractEventSource::_auto_seal_at_the_end(const StrategyPtr& last_executed) {
    if (!last_executed)
        return;
    // Reuses the last sequence number and is run without persisting, so it neither takes a number
    // from the next real command nor leaves a line in the log.
    const StrategyPtr sealant = std::make_shared<AutoSealInternalStrategy>(
        last_executed->get_sequence(), Clock::current().now(), last_executed->get_user_identity(),
        QStringList(), get_settings(), Value());
    _process_strategy(sealant, true, false);
}

StrategyPtr AbstractEventSource::get_init_strategy(const EmitFn& /*emit_event*/) const {
    // Monday of ISO week 1 of 2000 (the week holding 4 January), midnight on this machine.
    const QDate fourth(2000, 1, 4);
    // 4 January 2000 was a Tuesday, day 2 of the week, so 1 - 2 = -1 day gives Monday, 3 January.
    const QDate monday = fourth.addDays(1 - fourth.dayOfWeek());
    const QDateTime local(monday, QTime(0, 0), Clock::current().time_zone());
    // Built with sequence number 1 and in the name of ADMIN_USER, since the user whom it creates
    // does not exist yet. It is only returned here, not executed.
    return std::make_shared<CreateUserStrategy>(
        1, Timestamp::from_qdatetime(local), ADMIN_USER,
        QStringList{_settings->get_username(), _settings->get_fullname()}, _settings, Value());
}

void AbstractEventSource::connect() {
    throw Error(QStringLiteral("Connect is not supported on this type of event source"));
}

void AbstractEventSource::_sequence_error(qint64 prev, qint64 next_) {
    throw SequenceError(QStringLiteral("Strategies must go in sequence. Received %1 after %2. To "
                                       "attempt a repair go to Settings > Connection > Repair.")
                            .arg(next_)
                            .arg(prev));
}

// --- Payload helpers ---

Params AbstractEventSource::source_params() {
    // Locking the weak pointer gives null when no shared pointer owns the source, for instance
    // during construction; the payload then holds an empty value, where shared_from_this would
    // throw.
    return Params{{QStringLiteral("source"), source_value(weak_from_this().lock())}};
}

Value AbstractEventSource::source_value(const std::shared_ptr<AbstractEventSource>& source) {
    return source ? Value::object(source) : Value();
}

std::shared_ptr<AbstractEventSource> AbstractEventSource::source_of(const Value& value) {
    // The type asked for is the base-class pointer, the same one that source_value stores. A value
    // of another kind gives null, so a caller has to test the result.
    if (!value.holds_object<std::shared_ptr<AbstractEventSource>>())
        return nullptr;
    return value.object<std::shared_ptr<AbstractEventSource>>();
}

// --- Queries ---

TreeWalk<User> AbstractEventSource::users() const {
    return TreeWalk<User>([this]() -> TreeWalk<User>::Producer {
        struct State {
            std::shared_ptr<Tenant> root;
            qsizetype index = 0;
        };
        auto state = std::make_shared<State>();
        // The root is fetched when the first user is asked for and then kept, so one walk stays on
        // one tree even if the source replaces its data meanwhile. The lambda captures this, so
        // the source must outlive the walk.
        return [this, state]() -> std::shared_ptr<User> {
            if (!state->root)
                state->root = get_data();
            const auto& list = state->root->values();
            return state->index < list.size() ? list[state->index++] : nullptr;
        };
    });
}

// Each level feeds the next: backlogs walks the users, workitems the backlogs and pomodoros the
// work items. A child list is read only when the walk arrives at its parent, so a search that
// stops early leaves the rest unread.
TreeWalk<Backlog> AbstractEventSource::backlogs() const {
    return TreeWalk<Backlog>([this]() {
        return nested_walk<Backlog, User>(
            users().producer(), [](const User& u) -> const auto& { return u.values(); });
    });
}

TreeWalk<Tag> AbstractEventSource::tags() const {
    return TreeWalk<Tag>([this]() {
        return nested_walk<Tag, User>(
            users().producer(),
            [](const User& u) -> const auto& { return u.get_tags()->values(); });
    });
}

TreeWalk<Workitem> AbstractEventSource::workitems() const {
    return TreeWalk<Workitem>([this]() {
        return nested_walk<Workitem, Backlog>(
            backlogs().producer(), [](const Backlog& b) -> const auto& { return b.values(); });
    });
}

TreeWalk<Pomodoro> AbstractEventSource::pomodoros() const {
    return TreeWalk<Pomodoro>([this]() {
        return nested_walk<Pomodoro, Workitem>(
            workitems().producer(), [](const Workitem& w) -> const auto& { return w.values(); });
    });
}

// A user's indexes find what its walk would find first: a lookup costs the same however large
// the tree is (the merge of an import looks up every work item it creates).
std::shared_ptr<Workitem> AbstractEventSource::find_workitem(const QString& uid) const {
    for (const auto& user : users())
        if (auto workitem = user->find_workitem(uid))
            return workitem;
    return nullptr;
}

std::shared_ptr<Backlog> AbstractEventSource::find_backlog(const QString& uid) const {
    for (const auto& user : users())
        if (auto backlog = user->get(uid))
            return backlog;
    return nullptr;
}

std::shared_ptr<Tag> AbstractEventSource::find_tag(const QString& uid) const {
    // Goes through the tags one by one, unlike the two lookups above, so its cost grows with the
    // number of tags.
    return tags().find([&uid](const Tag& t) { return t.get_uid() == uid; });
}

std::shared_ptr<User> AbstractEventSource::find_user(const QString& identity) const {
    return users().find([&identity](const User& u) { return u.get_identity() == identity; });
}

std::shared_ptr<Category> AbstractEventSource::find_category(const QString& uid) const {
    // Looks only at the current user, where the other lookups go through all users.
    return get_data()->get_current_user()->find_category_by_id(uid);
}

// --- Starting a work item ---

namespace {

/// The default work or rest duration as its setting holds it. A duration of no time (or less)
/// would ring at once and count a pomodoro as done without work: a SettingValueError says which
/// setting to set, before anything is executed.
QString positive_duration(const AbstractSettings& settings, const QString& key) {
    const QString text = settings.get(key);
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // The stored text is returned as it is, not the parsed number. "1500" passes; "0", "-5" and
    // "abc" do not, and neither does "nan", since a comparison with it is false.
    if (ok && seconds > 0)
        return text;
    QString page;
    // Finds the settings tab that holds the row, for the message only. The first match is kept,
    // and the name stays empty when no category lists the key.
    for (const SettingsCategory& category : settings.definitions())
        for (const SettingsRow& row : category.rows)
            if (page.isEmpty() && row.id == key)
                page = category.name;
    throw SettingValueError(
        QStringLiteral(
            "Cannot start the pomodoro: the setting \"%1\" (%2) is \"%3\", which is not a "
            "number of seconds above 0.\n\nSet it in Settings, on the %4 tab.")
            .arg(settings.get_display_name(key), key, text::excerpt(text), page));
}

} // namespace

// Starts the timer on a work item in one of two ways: as a tracker without durations, or as a
// timed pomodoro whose work and rest come from the settings. The changes go through
// source.execute, so they are checked and saved like other commands.
void start_workitem(const Workitem& workitem, AbstractEventSource& source) {
    const SettingsPtr settings = source.get_settings();
    const QString uid = workitem.get_uid();
    // An item without pomodoros is handled as a tracker too. The pomodoro must be added first, as
    // the timer is then started on it.
    if (workitem.size() == 0 || workitem.is_tracker()) {
        source.execute<AddPomodoroStrategy>({uid, QStringLiteral("1"), POMODORO_TYPE_TRACKER});
        source.execute<StartTimerStrategy>({uid});
        return;
    }

    // Both durations are settled before the only execute call on this path, so an unusable setting
    // throws while the data is still unchanged.
    const QString work_duration = positive_duration(*settings, S::POMODORO_DEFAULT_WORK_DURATION);
    std::optional<QString> rest_duration;
    if (settings->get(S::POMODORO_LONG_BREAK_ALGORITHM) == QLatin1String("simple")) {
        const std::shared_ptr<TimerData> timer = source.get_data()->get_current_user()->get_timer();
        const int pomodoro_in_series = timer->get_pomodoro_in_series();
        const QString each_text = settings->get(S::POMODORO_LONG_BREAK_EACH);
        bool ok = false;
        const qint64 each = each_text.trimmed().toLongLong(&ok);
        if (!ok)
            throw ValueError(QStringLiteral("The setting %1 must be a whole number, not \"%2\"")
                                 .arg(S::POMODORO_LONG_BREAK_EACH, each_text));
        // With a long break after every 4 pomodoros, the limit is 4 - 1 = 3: a series count of 3
        // makes this the fourth one and suggests the long break, while 2 does not. A setting of 1
        // suggests it every time.
        if (pomodoro_in_series >= each - 1) {
            LW_DEBUG(log(), QStringLiteral("The user starts a workitem. A long break is suggested "
                                           "after it is completed."));
            // The zero is deliberate here and marks the long break, so it does not pass through
            // positive_duration, which would refuse it.
            rest_duration = QStringLiteral("0");
        }
    }
    if (!rest_duration) {
        LW_DEBUG(log(), QStringLiteral("The user starts a workitem. A short break is suggested "
                                       "after it is completed."));
        // Used for a short break, and also whenever the algorithm is not "simple", in which case
        // the series is not looked at here.
        rest_duration = positive_duration(*settings, S::POMODORO_DEFAULT_REST_DURATION);
    }
    source.execute<StartTimerStrategy>({uid, work_duration, *rest_duration});
}

} // namespace lw
