#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace lw {

class AbstractEventEmitter;

/// The event vocabulary: each constant holds its own name.
namespace events {

// Users
inline const QString BeforeUserCreate = QStringLiteral("BeforeUserCreate");
inline const QString AfterUserCreate = QStringLiteral("AfterUserCreate");
inline const QString BeforeUserDelete = QStringLiteral("BeforeUserDelete");
inline const QString AfterUserDelete = QStringLiteral("AfterUserDelete");
inline const QString BeforeUserRename = QStringLiteral("BeforeUserRename");
inline const QString AfterUserRename = QStringLiteral("AfterUserRename");

// Backlogs
inline const QString BeforeBacklogCreate = QStringLiteral("BeforeBacklogCreate");
inline const QString AfterBacklogCreate = QStringLiteral("AfterBacklogCreate");
inline const QString BeforeBacklogDelete = QStringLiteral("BeforeBacklogDelete");
inline const QString AfterBacklogDelete = QStringLiteral("AfterBacklogDelete");
inline const QString BeforeBacklogRename = QStringLiteral("BeforeBacklogRename");
inline const QString AfterBacklogRename = QStringLiteral("AfterBacklogRename");
inline const QString BeforeBacklogReorder = QStringLiteral("BeforeBacklogReorder");
inline const QString AfterBacklogReorder = QStringLiteral("AfterBacklogReorder");

// Work items
inline const QString BeforeWorkitemCreate = QStringLiteral("BeforeWorkitemCreate");
inline const QString AfterWorkitemCreate = QStringLiteral("AfterWorkitemCreate");
inline const QString BeforeWorkitemComplete = QStringLiteral("BeforeWorkitemComplete");
inline const QString AfterWorkitemComplete = QStringLiteral("AfterWorkitemComplete");
inline const QString BeforeWorkitemRestore = QStringLiteral("BeforeWorkitemRestore");
inline const QString AfterWorkitemRestore = QStringLiteral("AfterWorkitemRestore");
inline const QString BeforeWorkitemStart = QStringLiteral("BeforeWorkitemStart");
inline const QString AfterWorkitemStart = QStringLiteral("AfterWorkitemStart");
inline const QString BeforeWorkitemDelete = QStringLiteral("BeforeWorkitemDelete");
inline const QString AfterWorkitemDelete = QStringLiteral("AfterWorkitemDelete");
inline const QString BeforeWorkitemRename = QStringLiteral("BeforeWorkitemRename");
inline const QString AfterWorkitemRename = QStringLiteral("AfterWorkitemRename");
inline const QString BeforeWorkitemReorder = QStringLiteral("BeforeWorkitemReorder");
inline const QString AfterWorkitemReorder = QStringLiteral("AfterWorkitemReorder");
inline const QString BeforeWorkitemMove = QStringLiteral("BeforeWorkitemMove");
inline const QString AfterWorkitemMove = QStringLiteral("AfterWorkitemMove");
inline const QString BeforeWorkitemCategoryChange = QStringLiteral("BeforeWorkitemCategoryChange");
inline const QString AfterWorkitemCategoryChange = QStringLiteral("AfterWorkitemCategoryChange");

// Pomodoros
inline const QString BeforePomodoroAdd = QStringLiteral("BeforePomodoroAdd");
inline const QString AfterPomodoroAdd = QStringLiteral("AfterPomodoroAdd");
inline const QString BeforePomodoroRemove = QStringLiteral("BeforePomodoroRemove");
inline const QString AfterPomodoroRemove = QStringLiteral("AfterPomodoroRemove");
inline const QString BeforePomodoroWorkStart = QStringLiteral("BeforePomodoroWorkStart");
inline const QString AfterPomodoroWorkStart = QStringLiteral("AfterPomodoroWorkStart");
inline const QString BeforePomodoroRestStart = QStringLiteral("BeforePomodoroRestStart");
inline const QString AfterPomodoroRestStart = QStringLiteral("AfterPomodoroRestStart");
inline const QString BeforePomodoroComplete = QStringLiteral("BeforePomodoroComplete");
inline const QString AfterPomodoroComplete = QStringLiteral("AfterPomodoroComplete");
inline const QString BeforePomodoroVoided = QStringLiteral("BeforePomodoroVoided");
inline const QString AfterPomodoroVoided = QStringLiteral("AfterPomodoroVoided");
inline const QString BeforePomodoroInterrupted = QStringLiteral("BeforePomodoroInterrupted");
inline const QString AfterPomodoroInterrupted = QStringLiteral("AfterPomodoroInterrupted");

// Tags
inline const QString TagCreated = QStringLiteral("TagCreated");
inline const QString TagDeleted = QStringLiteral("TagDeleted");
inline const QString TagContentChanged = QStringLiteral("TagContentChanged");

// Categories
inline const QString BeforeCategoryCreate = QStringLiteral("BeforeCategoryCreate");
inline const QString AfterCategoryCreate = QStringLiteral("AfterCategoryCreate");
inline const QString BeforeCategoryDelete = QStringLiteral("BeforeCategoryDelete");
inline const QString AfterCategoryDelete = QStringLiteral("AfterCategoryDelete");
inline const QString BeforeCategoryRename = QStringLiteral("BeforeCategoryRename");
inline const QString AfterCategoryRename = QStringLiteral("AfterCategoryRename");
inline const QString BeforeCategoryReorder = QStringLiteral("BeforeCategoryReorder");
inline const QString AfterCategoryReorder = QStringLiteral("AfterCategoryReorder");

// Source and messages
inline const QString SourceMessagesRequested = QStringLiteral("SourceMessagesRequested");
inline const QString SourceMessagesProcessed = QStringLiteral("SourceMessagesProcessed");
inline const QString BeforeMessageProcessed = QStringLiteral("BeforeMessageProcessed");
inline const QString AfterMessageProcessed = QStringLiteral("AfterMessageProcessed");
inline const QString PongReceived = QStringLiteral("PongReceived");
/// A source tells the user of a condition of its log that it met while running (another
/// program's line it could not take up, changes of this program that a replaced data file
/// lacks): {source, title and message: the box for the user, the message empty when there is
/// nothing to tell; reload: true when the data must be loaded again from the log by a new
/// source, as after a compression}.
inline const QString SourceNotice = QStringLiteral("SourceNotice");

// Settings
inline const QString BeforeSettingsChanged = QStringLiteral("BeforeSettingsChanged");
inline const QString AfterSettingsChanged = QStringLiteral("AfterSettingsChanged");

// Tenant (declared for completeness; nothing emits them)
inline const QString BeforeTenantRename = QStringLiteral("BeforeTenantRename");
inline const QString AfterTenantRename = QStringLiteral("AfterTenantRename");
inline const QString BeforeTenantDelete = QStringLiteral("BeforeTenantDelete");
inline const QString AfterTenantDelete = QStringLiteral("AfterTenantDelete");
inline const QString BeforeTenantCreate = QStringLiteral("BeforeTenantCreate");
inline const QString AfterTenantCreate = QStringLiteral("AfterTenantCreate");

// Connectivity
inline const QString WentOnline = QStringLiteral("WentOnline");
inline const QString WentOffline = QStringLiteral("WentOffline");

// Timer
inline const QString TimerWorkStart = QStringLiteral("TimerWorkStart");
inline const QString TimerWorkComplete = QStringLiteral("TimerWorkComplete");
inline const QString TimerRestComplete = QStringLiteral("TimerRestComplete");

/// The 76 names above, in declaration order.
const QStringList& all_names();

/// The events every event source declares (the vocabulary less the settings, tenant and
/// connectivity groups).
const QStringList& source_events();

} // namespace events
/// One record of the event registry: an event name and the emitter that declared it. The
/// emitter is null once that emitter has been destroyed.
struct EmittedEvent {
    QString event;
    AbstractEventEmitter* emitter = nullptr;
    /// The emitter's class name at registration, a dot and the event name.
    QString key;
};

/// The process-wide record of which emitter declared which event, keyed by
/// "<emitter class>.<event>". Keys are never removed; a record's emitter pointer is cleared
/// when that emitter is destroyed, so no record ever refers to a dead emitter.
/// Emitters are constructed and destroyed on the GUI thread; the registry still guards its
/// maps so that a stray worker-thread registration is not a data race.
namespace event_registry {

using EmitterAddedCallback = std::function<void(AbstractEventEmitter*)>;

/// Records one allowed event of an emitter (called by `AbstractEventEmitter::register_events`).
void register_event(const QString& event, AbstractEventEmitter* emitter);
/// Forgets a destroyed emitter: drops it from the emitter set and clears its records.
void forget_emitter(AbstractEventEmitter* emitter);
/// Replaces the hook called once for each newly registered emitter; an empty one removes it.
void set_emitter_added_callback(EmitterAddedCallback callback);

/// The live list of registry keys (ALL_EVENTS_STR), in order of first registration. The same
/// object is returned every time and grows as emitters register; read it on the GUI thread.
/// It is not const because the settings table holds it as the options of `Integration.callbacks`
/// (options lists are mutable); only the registry changes it.
std::shared_ptr<QStringList> get_all_events();
/// The record under a key (ALL_EVENTS), if any.
std::optional<EmittedEvent> find(const QString& key);
/// Every live emitter that registered at least one event (ALL_EMITTERS).
QList<AbstractEventEmitter*> all_emitters();

} // namespace event_registry
} // namespace lw
