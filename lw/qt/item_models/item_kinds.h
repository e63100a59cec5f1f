#pragma once

#include <QString>

namespace lw {

/// The cell kinds, the `KIND_ROLE` values by which views and delegates tell cells apart.
namespace kinds {
/// The name cell of a backlog, category, user or work-item row: the only kind whose editing
/// renames its object.
inline const QString TITLE = QStringLiteral("title");
/// The planned-marker cell of a work-item row.
inline const QString PLANNED = QStringLiteral("planned");
/// The pomodoro cell of a work-item row.
inline const QString POMODORO = QStringLiteral("pomodoro");
/// The header cell of a category group in the work-item list.
inline const QString CATEGORY = QStringLiteral("category");
/// The info cell of a category row.
inline const QString INFO = QStringLiteral("info");
/// A cell of the drop placeholder row.
inline const QString DROP = QStringLiteral("drop");
/// An empty filler cell.
inline const QString STUB = QStringLiteral("stub");
} // namespace kinds

/// The drag-and-drop payload types: each carries the dragged object's uid in ISO-8859-1.
namespace mime_types {
inline const QString BACKLOG = QStringLiteral("application/larkwell.backlog.id");
inline const QString WORKITEM = QStringLiteral("application/larkwell.workitem.id");
inline const QString CATEGORY = QStringLiteral("application/larkwell.category.id");
} // namespace mime_types

/// The carry of the reorder commands that a drop starts: the drop has already put the row in
/// place, so the models pass over the Reorder events that carry it.
inline const QString UI_CARRY = QStringLiteral("ui");

} // namespace lw
