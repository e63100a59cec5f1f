#pragma once

#include "lw/core/base/timestamp.h"

#include <QSize>
#include <QStandardItem>
#include <QStringList>

#include <memory>

class QFont;

namespace lw {

class Pomodoro;
class Workitem;

/// The time of day of `when` in the local time zone (the clock's), "HH:MM".
QString hhmm(Timestamp when);

/// The display text of a work item's pomodoros: for a tracker work item the time tracked so far
/// ("1:02:03", with "+" while it runs), else the pomodoros' marks joined by "," ("[v],[#],( )").
QString pomodoro_display_text(const Workitem& workitem);

/// The room that the pomodoro column's painter needs, `row_height` high: a tracker's text in
/// `font` plus 8; else one square of the row height per pomodoro and a quarter of it per
/// interruption, the fraction of the total dropped.
QSize pomodoro_size_hint(const Workitem& workitem, const QString& display_text, int row_height,
                         const QFont& font);

/// The history of the work item's pomodoros, one line each fact, lines joined by line feeds:
/// what each pomodoro is, when it was created, started work and rest, was interrupted or
/// voided, how long it worked and rested, when it completed, and when the work item was marked
/// completed. Empty for a work item without pomodoros that is not sealed.
QString pomodoro_tooltip(const Workitem& workitem);

/// Column 2 of a work-item row: the work item's pomodoros as a whole, kind "pomodoro". It keeps
/// the row height it was made with and recomputes its text, size hint and tooltip at each
/// `update_display()`. Selectable and enabled only.
class WorkitemPomodoro : public QStandardItem {
public:
    WorkitemPomodoro(std::shared_ptr<Workitem> workitem, int row_height);

    /// Sets the display text, the size hint and the tooltip from the work item as it is now.
    void update_display();

private:
    std::shared_ptr<Workitem> _workitem;
    int _row_height;
};

} // namespace lw
