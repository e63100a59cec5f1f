/*
 * Delivers named events to subscribed handlers. Each allowed event has one slot with two handler
 * lists, and `matching` turns a pattern into slot positions. Lists are not edited in place: a
 * change builds a new list and swaps the pointer under the mutex, while `_emit` copies both
 * pointers under it and runs the handlers unlocked. A handler can therefore change subscriptions
 * during an emission. Subscriptions made for an owner are also noted in its anchor, which removes
 * them when the owner ends.
 */
#include "lw/core/events/abstract_event_emitter.h"

#include "lw/core/base/log.h"

#include <QRegularExpression>

#include <utility>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.core.abstract_event_emitter"));
    return log;
}

// One shared empty list is the start value of a slot and what `cancel` leaves behind, so a slot's
// list pointer is never null and the other methods dereference it unchecked.
const std::shared_ptr<const QList<Handler>>& empty_list() {
    static const auto empty = std::make_shared<const QList<Handler>>();
    return empty;
}

} // namespace

// The owner's address is only printed, never followed, so this also works after the owner is gone.
// A handler made with `for_anchor` alone has no address and shows as a function.
QString Handler::display_text() const {
    if (_owner)
        return _owner_class + u'[' + QString::number(quintptr(_owner)) + QStringLiteral("].") +
               _name;
    return QStringLiteral("Function ") + _name;
}

void invoke_direct(const Handler& handler, const Params& params) {
    handler(params);
}

AbstractEventEmitter::AbstractEventEmitter(const QStringList& allowed_events,
                                           CallbackInvoker callback_invoker)
    : _callback_invoker(std::move(callback_invoker)) {
    for (const QString& event : allowed_events) {
        if (_index.contains(event))
            continue; // a name given twice is one key
        // The position is taken before the append, so an event has the same index in
        // `_allowed_events` and `_slots`: `matching` counts in the first and its callers index the
        // second. The names a, b, a give a at 0 and b at 1.
        _index.insert(event, _slots.size());
        _allowed_events.append(event);
        _slots.append(Slot{empty_list(), empty_list()});
    }
}

AbstractEventEmitter::~AbstractEventEmitter() {
    if (_registered)
        event_registry::forget_emitter(this);
}

void AbstractEventEmitter::register_events(const QString& class_name) {
    if (_registered)
        return;
    _registered = true;
    // Set before the loop, so that the name is in place when the registry is handed the emitter.
    _class_name = class_name;
    for (const QString& event : _allowed_events)
        event_registry::register_event(event, this);
}

namespace {

/// True when `pattern` holds nothing but letters, digits, underscores and stars: then a star is
/// any run of characters and the rest stands for itself, which `glob_matches` tells without a
/// regular expression (compiling one costs more than the whole scan).
bool is_plain_glob(const QString& pattern) {
    for (const QChar c : pattern) {
        const char16_t u = c.unicode();
        const bool word = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                          (u >= u'0' && u <= u'9') || u == u'_';
        if (!word && u != u'*')
            return false;
    }
    return true;
}

/// What the pattern's regular expression (each star made ".*") matches at the start of `name`:
/// the first piece begins the name and each further piece follows the one before. The end of
/// the name is free, as the expression is anchored at its start only.
bool glob_matches(QStringView pattern, QStringView name) {
    // The earliest place for each piece is enough, since it leaves the most room for the next. The
    // pattern before*item on beforeworkitemx matches before at 0, so `at` is 6, then item at 10,
    // so `at` is 14; the x left over does not matter.
    qsizetype at = 0;
    bool first = true;
    for (const QStringView piece : pattern.tokenize(u'*')) {
        if (first) {
            if (!name.startsWith(piece))
                return false;
            at = piece.size();
            first = false;
            continue;
        }
        const qsizetype found = name.indexOf(piece, at);
        if (found < 0)
            return false;
        at = found + piece.size();
    }
    return true;
}

} // namespace

QList<qsizetype> AbstractEventEmitter::matching(const QString& event_pattern) const {
    // An empty pattern counts as plain and matches every event.
    if (is_plain_glob(event_pattern)) {
        QList<qsizetype> out;
        for (qsizetype i = 0; i < _allowed_events.size(); ++i)
            if (glob_matches(event_pattern, _allowed_events[i]))
                out.append(i);
        return out;
    }
    // Only the star is rewritten; the rest keeps its meaning as a regular expression. So
    // (add|remove)_* becomes (add|remove)_.* and matches add_x.
    QString expression = event_pattern;
    expression.replace(u'*', QLatin1String(".*"));
    const QRegularExpression re(expression);
    if (!re.isValid())
        throw PatternError(QStringLiteral("Invalid event pattern \"%1\": %2")
                               .arg(event_pattern, re.errorString()));
    QList<qsizetype> out;
    for (qsizetype i = 0; i < _allowed_events.size(); ++i) {
        // Anchored at offset 0, as otherwise [ab]x would also match inside cax.
        const auto m = re.match(_allowed_events[i], 0, QRegularExpression::NormalMatch,
                                QRegularExpression::AnchorAtOffsetMatchOption);
        if (m.hasMatch())
            out.append(i);
    }
    return out;
}

// The pattern is resolved before anything changes, so an invalid one throws with no handler added.
// Each event is locked on its own: an emission on another thread may meet the handler on some
// events before the rest have it.
void AbstractEventEmitter::on(const QString& event_pattern, const Handler& callback, bool last) {
    const QList<qsizetype> events = matching(event_pattern);
    for (qsizetype i : events) {
        {
            QMutexLocker lock(&_mutex);
            HandlerList& list = last ? _slots[i].last : _slots[i].first;
            // Only the chosen tier is checked, so the same handler can be in both tiers of an
            // event.
            if (list->contains(callback))
                continue;
            // A new list, because an emission that copied the old pointer may be walking the old
            // list right now.
            auto updated = std::make_shared<QList<Handler>>();
            updated->reserve(list->size() + 1);
            for (const Handler& h : *list)
                if (!h.is_owner_gone()) // left behind by an owner that ended meanwhile
                    updated->append(h);
            updated->append(callback);
            list = std::move(updated);
        }
        if (logger().is_debug_enabled()) {
            QString line = QStringLiteral(" # ") + callback.display_text() +
                           QStringLiteral(" subscribed to ") + class_name() + u'.' +
                           _allowed_events[i];
            if (last)
                line += QStringLiteral(" as the LAST handler");
            logger().debug(line);
        }
    }
    // Outside the emitter's lock: it is never held together with the anchor's.
    if (!events.isEmpty() && !callback.owner_anchor().is_null())
        track_subscription(callback.owner_anchor(), this, anchor().ref(), callback.name());
}

namespace {

/// The handler lists that a change replaced. They are let go after the emitter's lock: a
/// handler may hold the last reference to what owns the emitter, which must not end while its
/// own lock is held or while its lists are being walked.
using DroppedLists = QList<std::shared_ptr<const QList<Handler>>>;

// Call it with the emitter's mutex held. One removal is enough, as `on` keeps a handler at most
// once in a list. Handlers compare by anchor and name, so one without a function can stand for the
// subscribed one.
void remove_from(std::shared_ptr<const QList<Handler>>& list, const Handler& callback,
                 DroppedLists& dropped) {
    const qsizetype at = list->indexOf(callback);
    if (at < 0)
        return;
    auto updated = std::make_shared<QList<Handler>>(*list);
    updated->removeAt(at);
    dropped.append(std::exchange(list, std::move(updated)));
}

} // namespace

// The records in the owners' anchors stay; when such an owner ends later, there is simply nothing
// left to remove.
void AbstractEventEmitter::cancel(const QString& event_pattern) {
    const QList<qsizetype> events = matching(event_pattern);
    // Declared before the lock and so destroyed after it, as locals end in reverse order. Swapping
    // the two lines could run handler destructors with the mutex held. The same holds in
    // `_remove_handler` and `unsubscribe_one`.
    DroppedLists dropped;
    QMutexLocker lock(&_mutex);
    for (qsizetype i : events) {
        dropped.append(std::exchange(_slots[i].first, empty_list()));
        dropped.append(std::exchange(_slots[i].last, empty_list()));
    }
}

void AbstractEventEmitter::unsubscribe(const Handler& callback) {
    _remove_handler(callback);
    if (!callback.owner_anchor().is_null())
        forget_subscription(callback.owner_anchor(), anchor().ref(), callback.name());
}

// Tries every slot, as the record in an owner's anchor names the handler but not its events.
void AbstractEventEmitter::_remove_handler(const Handler& callback) {
    DroppedLists dropped;
    QMutexLocker lock(&_mutex);
    for (Slot& slot : _slots)
        remove_from(slot.first, callback, dropped);
    for (Slot& slot : _slots)
        remove_from(slot.last, callback, dropped);
}

// The owner's record is kept: the handler may still be subscribed to other events and must leave
// those when the owner ends.
void AbstractEventEmitter::unsubscribe_one(const Handler& callback, const QString& event_pattern) {
    const QList<qsizetype> events = matching(event_pattern);
    DroppedLists dropped;
    QMutexLocker lock(&_mutex);
    for (qsizetype i : events) {
        remove_from(_slots[i].first, callback, dropped);
        remove_from(_slots[i].last, callback, dropped);
    }
}

// Muting is a flag and not a count, so one `unmute` ends however many `mute` calls came before. An
// emission already past its check goes on.
void AbstractEventEmitter::mute() {
    logger().debug(QStringLiteral("Muting events"));
    _muted.store(true);
}

void AbstractEventEmitter::unmute() {
    logger().debug(QStringLiteral("Unmuting events"));
    _muted.store(false);
}

void AbstractEventEmitter::_emit(const QString& event, Params& params, const Value& carry) {
    // Checked first, so while muted even an unknown event name raises nothing and the caller's map
    // stays untouched.
    if (_is_muted())
        return;
    params.set(QStringLiteral("event"), event);
    if (!carry.is_none())
        params.set(QStringLiteral("carry"), carry);

    // Needs no lock, as the index is fixed after construction. The caller's map already holds
    // `event` when this lookup throws.
    const auto it = _index.constFind(event);
    if (it == _index.cend())
        throw LookupError(
            QStringLiteral("Event %1 is not among the events of %2").arg(event, class_name()));
    // These copies keep both lists alive for the whole emission. A handler added after the copy is
    // first called at the next emission; one removed after it is still called in this one, unless
    // its owner is gone.
    HandlerList first, last;
    {
        QMutexLocker lock(&_mutex);
        first = _slots[*it].first;
        last = _slots[*it].last;
    }
    const bool debug = logger().is_debug_enabled();
    for (const HandlerList& tier : {first, last}) {
        for (const Handler& handler : *tier) {
            // Tested just before each call, because an earlier handler may have destroyed the
            // owner of a later one.
            if (handler.is_owner_gone())
                continue;
            if (debug)
                logger().debug(QStringLiteral(" ! ") + handler.display_text() + u'(' +
                               params.debug_text() + u')');
            _callback_invoker(handler, params);
        }
    }
    if (debug)
        logger().debug(QStringLiteral(" < ") + class_name() + QStringLiteral("._emit(") + event +
                       u')');
}

// An unknown event gives zeros here, where `_emit` throws. One lock covers both sizes, so they
// belong to the same moment.
std::pair<qsizetype, qsizetype> AbstractEventEmitter::handler_count(const QString& event) const {
    const auto it = _index.constFind(event);
    if (it == _index.cend())
        return {0, 0};
    QMutexLocker lock(&_mutex);
    return {_slots[*it].first->size(), _slots[*it].last->size()};
}

} // namespace lw
