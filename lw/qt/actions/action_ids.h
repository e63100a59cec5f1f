/*
 * Text keys that tie an action's registration, its stored shortcut and its dispatch together.
 * Actions uses an id as the key of its hashes and as the QAction's object name, and splits it at
 * the dot when the action fires, so each id here has exactly one dot. The part before the dot
 * equals the enclosing namespace and must be the text given to Actions::bind.
 */
#pragma once

#include <QString>

/// The id of every action the program registers, one constant each, grouped by the domain that
/// defines the action. An id is data: the shortcuts setting stores actions under these texts, so a
/// constant's text never changes (tst_action_ids pins them all).
namespace lw::action_ids {

namespace application {
// When this action fires, Actions::_call splits the id into "application" and "quit", and only the
// first part picks the target object; the second part serves to keep ids of one domain apart.
inline const QString QUIT = QStringLiteral("application.quit");
inline const QString SETTINGS = QStringLiteral("application.settings");
inline const QString ABOUT = QStringLiteral("application.about");
inline const QString TOOLBAR = QStringLiteral("application.toolbar");
inline const QString MANAGE_CATEGORIES = QStringLiteral("application.manageCategories");
inline const QString EXPORT = QStringLiteral("application.export");
inline const QString IMPORT = QStringLiteral("application.import");
inline const QString STATS = QStringLiteral("application.stats");
inline const QString WORK_SUMMARY = QStringLiteral("application.workSummary");
inline const QString CONTACT_GITHUB = QStringLiteral("application.contactGithub");
inline const QString CONTACT_DISCORD = QStringLiteral("application.contactDiscord");
inline const QString CONTACT_REDDIT = QStringLiteral("application.contactReddit");
inline const QString CONTACT_LINKEDIN = QStringLiteral("application.contactLinkedIn");
inline const QString CONTACT_TELEGRAM = QStringLiteral("application.contactTelegram");
inline const QString CONTACT_EMAIL = QStringLiteral("application.contactEmail");
} // namespace application

namespace window {
inline const QString FOCUS_MODE = QStringLiteral("window.focusMode");
inline const QString SHOW_MAIN_WINDOW = QStringLiteral("window.showMainWindow");
inline const QString SHOW_SEARCH = QStringLiteral("window.showSearch");
inline const QString PIN_WINDOW = QStringLiteral("window.pinWindow");
inline const QString SHOW_BACKLOGS = QStringLiteral("window.showBacklogs");
inline const QString SHOW_USERS = QStringLiteral("window.showUsers");
} // namespace window

namespace focus {
inline const QString VOID_POMODORO = QStringLiteral("focus.voidPomodoro");
inline const QString INTERRUPTION = QStringLiteral("focus.interruption");
inline const QString FINISH_TRACKING = QStringLiteral("focus.finishTracking");
inline const QString NEXT_POMODORO = QStringLiteral("focus.nextPomodoro");
// The work items domain has a constant of the same name. The ids differ, "focus.completeItem" and
// "workitems_table.completeItem", so each has its own shortcut and its own target object.
inline const QString COMPLETE_ITEM = QStringLiteral("focus.completeItem");
inline const QString MUTE_AUDIO = QStringLiteral("focus.muteAudio");
} // namespace focus

namespace backlogs_table {
inline const QString NEW_BACKLOG = QStringLiteral("backlogs_table.newBacklog");
inline const QString NEW_BACKLOG_FROM_INCOMPLETE =
    QStringLiteral("backlogs_table.newBacklogFromIncomplete");
inline const QString RENAME_BACKLOG = QStringLiteral("backlogs_table.renameBacklog");
inline const QString DELETE_BACKLOG = QStringLiteral("backlogs_table.deleteBacklog");
inline const QString DUMP_BACKLOG = QStringLiteral("backlogs_table.dumpBacklog");
} // namespace backlogs_table

namespace workitems_table {
inline const QString NEW_ITEM = QStringLiteral("workitems_table.newItem");
inline const QString RENAME_ITEM = QStringLiteral("workitems_table.renameItem");
inline const QString DELETE_ITEM = QStringLiteral("workitems_table.deleteItem");
inline const QString START_ITEM = QStringLiteral("workitems_table.startItem");
inline const QString COMPLETE_ITEM = QStringLiteral("workitems_table.completeItem");
inline const QString RESTORE_ITEM = QStringLiteral("workitems_table.restoreItem");
inline const QString ADD_POMODORO = QStringLiteral("workitems_table.addPomodoro");
inline const QString REMOVE_POMODORO = QStringLiteral("workitems_table.removePomodoro");
inline const QString HIDE_COMPLETED = QStringLiteral("workitems_table.hideCompleted");
} // namespace workitems_table

namespace categories_table {
// A new domain needs more than a namespace: an object has to be bound under the same text before
// one of its actions fires, or the call ends in an error.
inline const QString NEW_CATEGORY = QStringLiteral("categories_table.newCategory");
inline const QString RENAME_CATEGORY = QStringLiteral("categories_table.renameCategory");
inline const QString DELETE_CATEGORY = QStringLiteral("categories_table.deleteCategory");
inline const QString DUMP_CATEGORY = QStringLiteral("categories_table.dumpCategory");
inline const QString OPEN_SUB_CATEGORY = QStringLiteral("categories_table.openSubCategory");
// A constant registers nothing by itself. Until Actions::add has received the id, looking it up
// with Actions::operator[] throws a LookupError.
inline const QString OPEN_PARENT_CATEGORY = QStringLiteral("categories_table.openParentCategory");
} // namespace categories_table

} // namespace lw::action_ids
