/*
 * Turns the pomodoros of a work item into the text, size hint and tooltip of one table cell. The
 * free functions only read the work item and return values, so they work without a cell;
 * WorkitemPomodoro::update_display calls them and stores the results under item roles. The text is
 * computed first, because a tracker's size hint is measured from it. Nothing here listens for
 * changes, so a caller has to run update_display again when the work item changes or a tracker's
 * time moves on.
 */
#include "lw/qt/workitem_model/workitem_pomodoro.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/text.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/item_models/item_kinds.h"
#include "lw/qt/item_models/item_roles.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>

namespace lw {
namespace {

/// A number of seconds rounded to whole ones (halves to even), as "H:MM:SS" with whole days in
/// front ("1 day, 2:00:00").
QString span_text(double seconds) {
    // Rounding comes before the conversion, so 59.5 becomes 60 and prints as "0:01:00", while 58.5
    // becomes 58.
    return TimeSpan::from_seconds(qint64(text::round_half_even(seconds))).to_text();
}

// Rounds just as span_text does, so a caller testing for more than 0 leaves out a span that would
// print as zero: 0.5 rounds to 0 and is dropped, 0.6 rounds to 1 and is shown.
qint64 rounded_seconds(double seconds) {
    return qint64(text::round_half_even(seconds));
}

/// One line per interruption of the pomodoro, in its order.
void list_interruptions(const Pomodoro& pomodoro, QStringList& res) {
    for (const auto& interruption : pomodoro.values()) {
        QString line =
            QStringLiteral(" - ") +
            (interruption->is_void() ? QStringLiteral("Voided") : QStringLiteral("Interrupted")) +
            QStringLiteral(" at ") + hhmm(interruption->get_create_date());
        // The reason is optional; an absent one and an empty one both leave the line without
        // parentheses.
        const auto& reason = interruption->get_reason();
        if (reason && !reason->isEmpty())
            line += QStringLiteral(" (") + *reason + u')';
        res << line;
    }
}

// The tracked span ends at the pomodoro's last modification, not at the present time: started at
// 10:00 and last modified at 10:30, it reads "Tracked 0:30:00 from 10:00 to 10:30".
void list_tracker(const Pomodoro& pomodoro, QStringList& res) {
    if (const OptTimestamp start = pomodoro.get_work_start_date()) {
        const TimeSpan tracked = pomodoro.get_last_modified_date() - *start;
        res << QStringLiteral("Tracked ") + span_text(tracked.total_seconds()) +
                   QStringLiteral(" from ") + hhmm(*start) + QStringLiteral(" to ") +
                   hhmm(pomodoro.get_last_modified_date());
    } else {
        // Added but never started: nothing was tracked yet.
        res << QStringLiteral("Tracker added at ") + hhmm(pomodoro.get_create_date()) +
                   QStringLiteral(", not started");
    }
    list_interruptions(pomodoro, res);
}

void list_timed(const Pomodoro& pomodoro, QStringList& res) {
    res << pomodoro.get_name() + QStringLiteral(" - ") +
               (pomodoro.is_planned() ? QStringLiteral("planned") : QStringLiteral("unplanned")) +
               QStringLiteral(", ") + pomodoro.get_state() + u':';
    res << QStringLiteral(" - Created at ") + hhmm(pomodoro.get_create_date());
    const OptTimestamp work_start = pomodoro.get_work_start_date();
    if (pomodoro.is_working() && work_start)
        res << QStringLiteral(" - Working since ") + hhmm(*work_start);
    // The work start is optional, so a finished pomodoro that lacks one simply gets no such line.
    if ((pomodoro.is_resting() || pomodoro.is_finished()) && work_start)
        res << QStringLiteral(" - Started work at ") + hhmm(*work_start);
    if (pomodoro.is_resting())
        if (const OptTimestamp rest_start = pomodoro.get_rest_start_date())
            res << QStringLiteral(" - Resting since ") + hhmm(*rest_start);
    list_interruptions(pomodoro, res);
    // What follows are totals, which are listed only once the pomodoro is finished; a new, working
    // or resting one ends with its interruptions.
    if (!pomodoro.is_finished())
        return;
    const double worked = pomodoro.get_elapsed_work_duration();
    if (rounded_seconds(worked) > 0)
        res << QStringLiteral(" - Worked for ") + span_text(worked);
    const double rested = pomodoro.get_elapsed_rest_duration();
    // The label depends on the set rest duration, the time on the elapsed one: a set duration of 0
    // with 1200 seconds elapsed gives "Rested for 0:20:00 (long break)".
    if (rounded_seconds(rested) > 0)
        res << QStringLiteral(" - Rested for ") + span_text(rested) +
                   (pomodoro.get_rest_duration() == 0 ? QStringLiteral(" (long break)")
                                                      : QString());
    res << QStringLiteral(" - Completed at ") + hhmm(pomodoro.get_last_modified_date());
}

} // namespace

// The zone comes from the current Clock, not directly from the system, so replacing the clock also
// changes the times shown here. Hours run from 00 to 23 with a leading zero.
QString hhmm(Timestamp when) {
    return when.to_local(Clock::current().time_zone()).toString(QStringLiteral("HH:mm"));
}

QString pomodoro_display_text(const Workitem& workitem) {
    if (workitem.is_tracker()) {
        QString text = workitem.get_total_elapsed_time().to_text();
        if (workitem.has_running_pomodoro())
            text += u'+';
        return text;
    }
    QStringList marks;
    for (const auto& pomodoro : workitem.values())
        marks << pomodoro->to_text();
    return marks.join(u',');
}

QSize pomodoro_size_hint(const Workitem& workitem, const QString& display_text, int row_height,
                         const QFont& font) {
    if (workitem.is_tracker())
        return {QFontMetrics(font).horizontalAdvance(display_text) + 8, row_height};
    qint64 interruptions = 0;
    for (const auto& pomodoro : workitem.values())
        interruptions += pomodoro->size();
    // Summing in quarters of a row height keeps the arithmetic whole and drops a fraction only
    // once. Two pomodoros and three interruptions at height 30 give 240 + 90 = 330 quarters, so a
    // width of 82; cutting each interruption to 7 first would give 81.
    const qint64 quarters = 4 * workitem.size() * row_height + interruptions * row_height;
    return {int(quarters / 4), row_height};
}

QString pomodoro_tooltip(const Workitem& workitem) {
    QStringList res;
    for (const auto& pomodoro : workitem.values()) {
        if (pomodoro->get_type() == POMODORO_TYPE_TRACKER)
            list_tracker(*pomodoro, res);
        else
            list_timed(*pomodoro, res);
    }
    if (workitem.is_sealed())
        res << QStringLiteral("Marked completed at ") + hhmm(workitem.get_last_modified_date());
    return res.join(u'\n');
}

WorkitemPomodoro::WorkitemPomodoro(std::shared_ptr<Workitem> workitem, int row_height)
    : _workitem(std::move(workitem)), _row_height(row_height) {
    setData(object_variant(_workitem), OBJECT_ROLE);
    setData(kinds::POMODORO, KIND_ROLE);
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    update_display();
}

void WorkitemPomodoro::update_display() {
    const QString text = pomodoro_display_text(*_workitem);
    setData(text, Qt::DisplayRole);
    // Measured with the application font, as this cell sets no font of its own; a changed
    // application font counts from the next update_display.
    setData(pomodoro_size_hint(*_workitem, text, _row_height, QGuiApplication::font()),
            Qt::SizeHintRole);
    setData(text::as_rich_text(pomodoro_tooltip(*_workitem)), Qt::ToolTipRole);
}

} // namespace lw
