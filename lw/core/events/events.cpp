/*
 * Builds the shared lists of event names and keeps the table that links emitters to the events
 * they declare. The name lists are made on first use, and the list for sources is cut from the
 * full vocabulary by position, so the order of the names matters. Registration writes a record, a
 * key and the emitter into one shared state under its mutex, then announces a new emitter through
 * the hook. Destruction clears the emitter from that state but leaves its keys, and lookups hand
 * out copies.
 */
#include "lw/core/events/events.h"

#include "lw/core/events/abstract_event_emitter.h"

#include <QHash>
#include <QMutex>

namespace lw {
namespace events {

const QStringList& all_names() {
    static const QStringList names = {
        BeforeUserCreate,
        AfterUserCreate,
        BeforeUserDelete,
        AfterUserDelete,
        BeforeUserRename,
        AfterUserRename,
        BeforeBacklogCreate,
        AfterBacklogCreate,
        BeforeBacklogDelete,
        AfterBacklogDelete,
        BeforeBacklogRename,
        AfterBacklogRename,
        BeforeBacklogReorder,
        AfterBacklogReorder,
        BeforeWorkitemCreate,
        AfterWorkitemCreate,
        BeforeWorkitemComplete,
        AfterWorkitemComplete,
        BeforeWorkitemRestore,
        AfterWorkitemRestore,
        BeforeWorkitemStart,
        AfterWorkitemStart,
        BeforeWorkitemDelete,
        AfterWorkitemDelete,
        BeforeWorkitemRename,
        AfterWorkitemRename,
        BeforeWorkitemReorder,
        AfterWorkitemReorder,
        BeforeWorkitemMove,
        AfterWorkitemMove,
        BeforeWorkitemCategoryChange,
        AfterWorkitemCategoryChange,
        BeforePomodoroAdd,
        AfterPomodoroAdd,
        BeforePomodoroRemove,
        AfterPomodoroRemove,
        BeforePomodoroWorkStart,
        AfterPomodoroWorkStart,
        BeforePomodoroRestStart,
        AfterPomodoroRestStart,
        BeforePomodoroComplete,
        AfterPomodoroComplete,
        BeforePomodoroVoided,
        AfterPomodoroVoided,
        BeforePomodoroInterrupted,
        AfterPomodoroInterrupted,
        TagCreated,
        TagDeleted,
        TagContentChanged,
        BeforeCategoryCreate,
        AfterCategoryCreate,
        BeforeCategoryDelete,
        AfterCategoryDelete,
        BeforeCategoryRename,
        AfterCategoryRename,
        BeforeCategoryReorder,
        AfterCategoryReorder,
        SourceMessagesRequested,
        SourceMessagesProcessed,
        BeforeMessageProcessed,
        AfterMessageProcessed,
        PongReceived,
        SourceNotice,
        BeforeSettingsChanged,
        AfterSettingsChanged,
        BeforeTenantRename,
        AfterTenantRename,
        BeforeTenantDelete,
        AfterTenantDelete,
        BeforeTenantCreate,
        AfterTenantCreate,
        WentOnline,
        WentOffline,
        TimerWorkStart,
        TimerWorkComplete,
        TimerRestComplete,
    };
    return names;
}

const QStringList& source_events() {
    // The order every source declares them in (the choices of `Integration.callbacks` follow
    // it): the data events in the vocabulary's order, up to the tag events; then the source,
    // message, pong and timer events; the category events; the notice last.
    static const QStringList names = [] {
        const QStringList& all = all_names();
        // Cuts by position: TagContentChanged is at index 48, so the first 49 names are taken. A
        // name added before it in `all_names` joins this list by itself. Were it missing there,
        // `indexOf` would give -1 and the slice would be empty.
        QStringList out = all.mid(0, all.indexOf(TagContentChanged) + 1);
        // These 17 names are written by hand, giving 66 in all; a name added to the vocabulary
        // after the tag events reaches sources only when it is added here too.
        out += QStringList{SourceMessagesRequested,
                           SourceMessagesProcessed,
                           BeforeMessageProcessed,
                           AfterMessageProcessed,
                           PongReceived,
                           TimerWorkStart,
                           TimerRestComplete,
                           TimerWorkComplete,
                           BeforeCategoryCreate,
                           AfterCategoryCreate,
                           BeforeCategoryRename,
                           AfterCategoryRename,
                           BeforeCategoryDelete,
                           AfterCategoryDelete,
                           BeforeCategoryReorder,
                           AfterCategoryReorder,
                           SourceNotice};
        return out;
    }();
    return names;
}
} // namespace events

namespace event_registry {
namespace {

struct Registry {
    QMutex mutex;
    QHash<QString, EmittedEvent> events;                                 // ALL_EVENTS
    // Kept beside the hash because QHash has no dependable order, while this list preserves first
    // registration.
    std::shared_ptr<QStringList> keys = std::make_shared<QStringList>(); // ALL_EVENTS_STR
    QList<AbstractEventEmitter*> emitters;                               // ALL_EMITTERS
    EmitterAddedCallback hook;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

// Runs once per event, but the hook fires just for the emitter's first one: its later events are
// not yet recorded when the hook looks.
void register_event(const QString& event, AbstractEventEmitter* emitter) {
    Registry& r = registry();
    EmitterAddedCallback hook;
    {
        QMutexLocker lock(&r.mutex);
        const QString key = emitter->class_name() + u'.' + event;
        auto it = r.events.find(key);
        if (it == r.events.end())
            r.keys->append(key);
        // Replaces the record when the key exists, so of two emitters with the same class name the
        // later one holds it, while the key stays listed once.
        r.events.insert(key, EmittedEvent{event, emitter, key});
        if (r.emitters.contains(emitter))
            return;
        r.emitters.append(emitter);
        // Copied under the lock, so replacing the hook meanwhile cannot disturb the call below.
        hook = r.hook;
    }
    // Outside the lock: the hook may subscribe to the new emitter or look up the registry.
    if (hook)
        hook(emitter);
}

void forget_emitter(AbstractEventEmitter* emitter) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // Leaving the list also matters for a later emitter at the same address: it counts as new and
    // reaches the hook.
    if (!r.emitters.removeOne(emitter))
        return;
    for (EmittedEvent& e : r.events)
        if (e.emitter == emitter)
            e.emitter = nullptr;
}

// Emitters already registered are not reported to the new hook.
void set_emitter_added_callback(EmitterAddedCallback callback) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.hook = std::move(callback);
}

std::shared_ptr<QStringList> get_all_events() {
    // Needs no lock to copy the pointer, which is set once and not replaced; the lock does not
    // cover the caller's reading of the list.
    return registry().keys;
}

// The result is a copy: its emitter pointer is not cleared if that emitter is destroyed
// afterwards. An empty result means the key was never registered, a null emitter that its holder
// is gone.
std::optional<EmittedEvent> find(const QString& key) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    auto it = r.events.constFind(key);
    if (it == r.events.cend())
        return std::nullopt;
    return *it;
}

QList<AbstractEventEmitter*> all_emitters() {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.emitters;
}

} // namespace event_registry
} // namespace lw
