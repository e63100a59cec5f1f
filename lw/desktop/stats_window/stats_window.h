#pragma once

#include "lw/core/base/timestamp.h"
#include "lw/core/sources/abstract_event_source.h"

#include <QColor>
#include <QDateTime>
#include <QDialog>
#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QBarCategoryAxis;
class QBarSet;
class QChart;
class QLabel;
class QStackedBarSeries;
class QValueAxis;
class QWidget;

namespace lw {

class Clock;

/// The shown window of a period: every moment from `start` (included) to `end` (excluded), cut
/// into buckets listed oldest first. "day" has the 24 local hours that end with the hour of its
/// end (23 or 25 hours long over a change of offset), each pomodoro under the hour of its own
/// local time; "week" and "month" local days, "month6" ISO weeks (Monday to Monday) and "year"
/// months, all bounded by local midnights. "month" has one bucket per day of its window (28 to 31),
/// each named by its day of the month.
struct StatsSpan {
    QString period;
    Timestamp start;
    Timestamp end;
    /// One per bucket, oldest first; unique within a span (a category axis drops repeats).
    QStringList labels;
    /// "Average over <start> to <end minus a minute>".
    QString subtext;

    /// The bucket of `when`, or -1 when `when` lies outside [start, end). Local dates are
    /// those of `clock`.
    int bucket_of(Timestamp when, const Clock& clock) const;

    // What `bucket_of` reads besides the bounds.
    int _end_hour = 0;    // "day": the hour of the last bucket
    QDate _first_day;     // "week", "month", "month6" (a Monday): the first bucket's date
    int _first_month = 0; // "year": year * 12 + month - 1 of the first bucket
};

/// What one redraw counts per bucket, each list in the span's bucket order.
struct StatsData {
    QStringList labels;
    QList<int> finished;
    QList<int> canceled;
    QList<int> ready;
    QList<int> total;
};

/// The statistics window, titled "Pomodoro Health": a stacked bar chart of the completed,
/// voided and not-started normal pomodoros of every user per bucket of one of five periods
/// ("day", "week", "month", "month6", "year"), with buttons and shortcuts to choose the period
/// and to step it back and forth. It reads its source at every redraw and changes nothing.
///
/// The dialog is deleted when it closes, and the window with it: the source it holds is then
/// let go. A window given no parent is top-level.
class StatsWindow : public QObject {
    Q_OBJECT

public:
    /// `theme_variables` must hold TABLE_TEXT_COLOR, SELECTION_BG_COLOR and FOCUS_TEXT_COLOR;
    /// the source must be readable (not loading). Draws the current week; shows nothing.
    StatsWindow(QWidget* parent, const QFont& header_font,
                const QHash<QString, QString>& theme_variables, SourcePtr source);
    ~StatsWindow() override;

    /// Shows the dialog without modality.
    void show();
    /// Checks `period` alone, moves the period's end to now and redraws.
    void select_period(const QString& period);

    QDialog* dialog() const { return _stats_window; }
    QChart* chart() const { return _chart; }
    const QString& period() const { return _period; }
    const QDateTime& to() const { return _to; }
    /// The span and the counts of the last drawing.
    const StatsSpan& span() const { return _span; }
    const StatsData& data() const { return _data; }

    // --- Period arithmetic: date-times carry a fixed UTC offset, which derived values keep. ---

    /// The start or the end of the bucket of `period` that holds `date`.
    static QDateTime _drop_time(const QDateTime& date, const QString& period, bool start);
    /// One period counted from `date` into the past (`left`) or the future.
    static TimeSpan _time_delta_for_period(const QString& period, const QDateTime& date, bool left);
    /// One step of the previous and next buttons.
    static TimeSpan _substep_delta_for_period(const QString& period, const QDateTime& date,
                                              bool left);
    /// "15 Mar 2024, 14:37", in the date's own offset.
    static QString _format_date(const QDateTime& date);
    /// The window that `period` shows when it ends at `to`; local midnights are those of `zone`.
    static StatsSpan _span_for_period(const QString& period, const QDateTime& to,
                                      const QTimeZone& zone);
    /// `now` as a local date-time with the offset of `zone` in force at that instant.
    static QDateTime _local_now(Timestamp now, const QTimeZone& zone);

    /// Counts the normal pomodoros of `source` in `span`: completed by their last change,
    /// voided (not completed, with a void interruption) by their last change, the others by
    /// their creation.
    static StatsData count_pomodoros(const AbstractEventSource& source, const StatsSpan& span);

    // --- The handlers of the window's actions (public for tests) ---
    void _prev();
    void _next();

private:
    void _reset_to(const QString& period);
    void _init_colors(const QHash<QString, QString>& theme_variables);
    void _style_chart();
    void _update_chart(const QString& period, const QDateTime& to);
    StatsData extract_data(const QString& group, const StatsSpan& span) const;
    void _step(bool left);
    QAction* _create_checkable_action(const QString& name, const QString& shortcut);
    QAction* _create_simple_action(const QString& name, const std::function<void()>& callback);

    QChart* _chart = nullptr;
    SourcePtr _source;
    QPointer<QDialog> _stats_window;
    QLabel* _header_text = nullptr;
    QLabel* _header_subtext = nullptr;
    std::map<QString, QAction*> _period_actions;
    QAction* _prev_action = nullptr;
    QAction* _next_action = nullptr;
    QDateTime _to;
    QString _period;
    QStackedBarSeries* _series = nullptr;
    QBarCategoryAxis* _axis_x = nullptr;
    QValueAxis* _axis_y = nullptr;
    std::map<QString, QBarSet*> _bars;
    QColor _color_highlight;
    QColor _color_primary;
    QColor _color_secondary;
    StatsSpan _span;
    StatsData _data;
};

} // namespace lw
