/*
 * Shows a dialog that counts pomodoros into the buckets of a time span and draws them as stacked
 * bars under a heading. Choosing a period puts the span's end, `_to`, at the present, and the
 * previous and next actions move it. Both routes end in _update_chart, which builds a StatsSpan
 * from `_period` and `_to`, has count_pomodoros fill a StatsData for it, then replaces the bars
 * and labels. The constructor therefore sets both fields before it draws for the first time. The
 * dialog and this object end together, whichever goes first.
 */
#include "lw/desktop/stats_window/stats_window.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/desktop/forms/form_loader.h"
#include "lw/qt/adapters/close_action.h"
#include "lw/qt/adapters/exception_handler.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLegend>
#include <QStackedBarSeries>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <numeric>

namespace lw {

namespace {

// Throws instead of returning null, so callers use the result unchecked. The name must match the
// object name in the form, and the type must fit too.
template <class T> T* widget(QDialog* dialog, const QString& name) {
    T* found = dialog->findChild<T*>(name);
    if (!found)
        throw LookupError(QStringLiteral("The statistics form has no %1").arg(name));
    return found;
}

QColor theme_color(const QHash<QString, QString>& variables, const QString& name) {
    const auto it = variables.constFind(name);
    if (it == variables.constEnd())
        throw LookupError(QStringLiteral("The theme has no colour %1").arg(name));
    return QColor(*it);
}

/// The smallest of 1, 2, 5, 10, 20, 50, ... that cuts 0 to `top` into at most five steps: the
/// axis then shows whole numbers only, where five even ticks would label 0.25 as "0".
int whole_tick_step(int top) {
    // For a top of 7, step 1 reaches only 5 and step 2 reaches 10, so the result is 2; for 30,
    // step 5 reaches 25 and the next scale gives 10. A top of 0 gives 1, so the tick interval is
    // above zero even for an empty chart.
    for (int scale = 1;; scale *= 10)
        for (int step : {1, 2, 5})
            if (qint64(step) * scale * 5 >= top)
                return step * scale;
}

int sum(const QList<int>& values) {
    return std::accumulate(values.begin(), values.end(), 0);
}

} // namespace

// Sorts each normal pomodoro of the span into exactly one of finished, canceled or ready, and
// counts it in the total of the same bucket. All four lists run parallel to the labels.
StatsData StatsWindow::count_pomodoros(const AbstractEventSource& source, const StatsSpan& span) {
    StatsData data;
    const qsizetype n = span.labels.size();
    data.labels = span.labels;
    data.finished = QList<int>(n, 0);
    // The copies share one block of zeros until the first write, when QList detaches the list
    // being written.
    data.canceled = data.finished;
    data.ready = data.finished;
    data.total = data.finished;
    const Clock& clock = Clock::current();
    for (const std::shared_ptr<Pomodoro>& p : source.pomodoros()) {
        if (p->type_kind() != PomodoroType::Normal)
            continue;
        // Being finished wins: a finished pomodoro counts as such even if it holds a void
        // interruption, which is why the interruptions are searched only for the others.
        const bool finished = p->is_finished();
        bool canceled = false;
        if (!finished)
            for (const auto& interruption : p->values())
                if (interruption->is_void()) {
                    canceled = true;
                    break;
                }
        // Only the creation and the last change are read: a pomodoro may have neither a start
        // nor a completion date (finished by an import, or by hand in a data file).
        const Timestamp when =
            finished || canceled ? p->get_last_modified_date() : p->get_create_date();
        // The result is -1 outside the span, otherwise an index below the number of labels, so the
        // increments below need no further range check.
        const int index = span.bucket_of(when, clock);
        if (index < 0)
            continue;
        if (finished)
            ++data.finished[index];
        else if (canceled)
            ++data.canceled[index];
        else
            ++data.ready[index];
        // Equals the sum of the three counts of this bucket, which is the height of the stacked
        // bar.
        ++data.total[index];
    }
    return data;
}

StatsWindow::StatsWindow(QWidget* parent, const QFont& header_font,
                         const QHash<QString, QString>& theme_variables, SourcePtr source)
    : QObject(parent), _source(std::move(source)) {
    if (!_source)
        throw ValueError(QStringLiteral("The statistics window needs data"));
    _period = QStringLiteral("week");
    _reset_to(_period);
    // A missing theme colour throws here, before the dialog exists and needs cleaning up.
    _init_colors(theme_variables);

    _stats_window = load_form<QDialog>(QStringLiteral(":/stats.ui"), parent,
                                       QStringLiteral("the statistics window"));
    // Until the constructor is through, a failure must not leave the dialog (or the chart)
    // behind; the destructor does not run then.
    std::unique_ptr<QDialog> dialog_guard(_stats_window.data());
    // Owned here until the view takes it over; `_chart` is a plain pointer to the same object and
    // stays usable after that.
    auto chart = std::make_unique<QChart>();
    _chart = chart.get();

    _header_text = widget<QLabel>(_stats_window, QStringLiteral("statsHeaderText"));
    _header_text->setFont(header_font);
    _header_subtext = widget<QLabel>(_stats_window, QStringLiteral("statsHeaderSubtext"));

    // Each name is both the object name of a button in the form and the period string that the
    // calendar functions compare against, so a rename has to reach all of them.
    const std::pair<const char*, const char*> periods[] = {{"year", "Ctrl+Y"},
                                                           {"month6", "Ctrl+H"},
                                                           {"month", "Ctrl+M"},
                                                           {"week", "Ctrl+W"},
                                                           {"day", "Ctrl+D"}};
    for (const auto& [name, shortcut] : periods)
        _period_actions[QString::fromLatin1(name)] =
            _create_checkable_action(QString::fromLatin1(name), QString::fromLatin1(shortcut));
    // setChecked does not emit triggered, so this marks the button without running select_period
    // before the chart is set up.
    _period_actions.at(QStringLiteral("week"))->setChecked(true);
    _prev_action = _create_simple_action(QStringLiteral("prev"), [this] { _prev(); });
    _prev_action->setShortcut(QKeySequence(QStringLiteral("Left")));
    _next_action = _create_simple_action(QStringLiteral("next"), [this] { _next(); });
    _next_action->setShortcut(QKeySequence(QStringLiteral("Right")));

    add_close_action(_stats_window.data());

    _axis_x = new QBarCategoryAxis(this);
    QFont labels = _axis_x->labelsFont();
    // A font sized in pixels reports a point size of -1 and is left alone. Otherwise 10 points
    // become 8.
    if (labels.pointSizeF() > 0) {
        labels.setPointSize(qRound(labels.pointSizeF() * 0.8));
        _axis_x->setLabelsFont(labels);
    }
    _axis_x->setGridLineVisible(false);
    _axis_y = new QValueAxis(this);
    _axis_y->setLabelFormat(QStringLiteral("%d"));
    // Ticks are placed at the anchor plus multiples of the interval, not as a fixed number of even
    // parts. With a top of 7 and a step of 2 they stand at 0, 2, 4 and 6.
    _axis_y->setTickType(QValueAxis::TicksDynamic);
    _axis_y->setTickAnchor(0);
    _chart->addAxis(_axis_x, Qt::AlignBottom);
    _chart->addAxis(_axis_y, Qt::AlignLeft);
    _series = new QStackedBarSeries(this);
    // Qt Charts attaches an axis to a series only when both already belong to the same chart, so
    // the attachAxis calls must follow addAxis and addSeries.
    _chart->addSeries(_series);
    _series->attachAxis(_axis_x);
    _series->attachAxis(_axis_y);
    _chart->legend()->setAlignment(Qt::AlignBottom);
    _chart->setMargins(QMargins(10, 0, 10, 0));

    _update_chart(_period, _to);

    // Looked up before the chart is released: if the form lacks the layout, the exception still
    // finds the chart with an owner.
    auto* layout = widget<QVBoxLayout>(_stats_window, QStringLiteral("statsGraph"));
    auto* view = new QChartView(chart.release(), _stats_window);
    view->setObjectName(QStringLiteral("statsView"));
    view->setRenderHint(QPainter::Antialiasing);
    _chart->setBackgroundVisible(false);
    _chart->setPlotAreaBackgroundVisible(false);
    layout->addWidget(view);

    // A closed window is gone, and the source it held with it.
    _stats_window->setAttribute(Qt::WA_DeleteOnClose);
    // Closing deletes the dialog, and its destroyed signal then schedules the deletion of this
    // object.
    connect(_stats_window.data(), &QObject::destroyed, this, &QObject::deleteLater);
    dialog_guard.release();
}

StatsWindow::~StatsWindow() {
    // The dialog holds the chart; without it nothing draws what this object fills in.
    delete _stats_window.data();
}

void StatsWindow::show() {
    _stats_window->show();
}

QAction* StatsWindow::_create_checkable_action(const QString& name, const QString& shortcut) {
    auto* button = widget<QToolButton>(_stats_window, name);
    // The text is read before setDefaultAction, which makes the button take its text from the
    // action.
    auto* action = new QAction(button->text(), this);
    action->setCheckable(true);
    action->setShortcut(QKeySequence(shortcut));
    button->setDefaultAction(action);
    // Connected to triggered and not to toggled, because select_period calls setChecked on all
    // these actions and would otherwise call itself again.
    connect(action, &QAction::triggered, this,
            [this, name] { run_guarded([this, &name] { select_period(name); }); });
    return action;
}

QAction* StatsWindow::_create_simple_action(const QString& name,
                                            const std::function<void()>& callback) {
    auto* button = widget<QToolButton>(_stats_window, name);
    auto* action = new QAction(button->text(), this);
    button->setDefaultAction(action);
    // The callback is captured by copy, since the reference parameter may refer to a temporary
    // that is gone when the action fires.
    connect(action, &QAction::triggered, this, [callback] { run_guarded(callback); });
    return action;
}

void StatsWindow::select_period(const QString& period) {
    // Not an exclusive group: this also checks again a button whose click just unchecked it.
    for (const auto& [name, action] : _period_actions)
        action->setChecked(name == period);
    // Starts again from the present, so choosing a period, even the one already shown, discards
    // earlier steps.
    _reset_to(period);
    _update_chart(period, _to);
}

// Puts `_to` at the end of the current unit of the period. At 14:20 on 15 May it becomes 14:59 for
// "day", 23:59:59 that day for "week" and "month", and 23:59:59 on 31 May for "year".
void StatsWindow::_reset_to(const QString& period) {
    const Clock& clock = Clock::current();
    _to = _drop_time(_local_now(clock.now(), clock.time_zone()), period, false);
}

void StatsWindow::_prev() {
    _step(true);
}

void StatsWindow::_next() {
    _step(false);
}

// Moves by a part of the window, so neighbouring views overlap: 6 hours for "day", a day for
// "week", a week for "month", and a month for "month6" and "year".
void StatsWindow::_step(bool left) {
    // Snapping first gives back a day of the month that a short month cut down.
    _to = _drop_time(_to, _period, false);
    _to = _to.addMSecs(_substep_delta_for_period(_period, _to, left).microseconds() / 1000);
    _update_chart(_period, _to);
}

void StatsWindow::_init_colors(const QHash<QString, QString>& theme_variables) {
    _color_primary = theme_color(theme_variables, QStringLiteral("TABLE_TEXT_COLOR"));
    _color_secondary = theme_color(theme_variables, QStringLiteral("SELECTION_BG_COLOR"));
    _color_highlight = theme_color(theme_variables, QStringLiteral("FOCUS_TEXT_COLOR"));
}

// The buckets of a span are cut for its own period, so any other grouping is refused.
StatsData StatsWindow::extract_data(const QString& group, const StatsSpan& span) const {
    if (group != span.period)
        throw ValueError(QStringLiteral("Grouping by ") + group +
                         QStringLiteral(" is not implemented"));
    return count_pomodoros(*_source, span);
}

void StatsWindow::_update_chart(const QString& period, const QDateTime& to) {
    StatsSpan span = _span_for_period(period, to, Clock::current().time_zone());
    // Assigned only once the span is built, so a period that _span_for_period rejects does not
    // replace the current one.
    _period = period;
    _header_subtext->setText(span.subtext);
    StatsData data = extract_data(period, span);

    const int completed = sum(data.finished);
    const int total = completed + sum(data.canceled) + sum(data.ready);
    // Guards the division below. The factor 100.0 makes it a floating-point one: 2 of 3 gives
    // 66.67, shown as 67.
    if (total > 0) {
        const int completion = int(text::round_half_even(100.0 * completed / total));
        _header_text->setText(QStringLiteral("Completed %1 out of %2 (%3%)")
                                  .arg(completed)
                                  .arg(total)
                                  .arg(completion));
    } else {
        _header_text->setText(QStringLiteral("No data"));
    }
    // For an empty list max_element returns the end iterator, which must not be dereferenced.
    const int tallest =
        data.total.isEmpty() ? 0 : *std::max_element(data.total.begin(), data.total.end());
    _axis_y->setRange(0, tallest);
    _axis_y->setTickInterval(whole_tick_step(tallest));
    // The axis ignores a category it already holds, and labels recur from one window to the next,
    // so the old ones must go first.
    _axis_x->clear();
    _axis_x->append(data.labels);

    // The map gets its new sets before the series is cleared, because clear() deletes the old sets
    // and would leave dangling pointers in the map.
    _bars = {{QStringLiteral("finished"), new QBarSet(QStringLiteral("Completed"), this)},
             {QStringLiteral("canceled"), new QBarSet(QStringLiteral("Voided"), this)},
             {QStringLiteral("startable"), new QBarSet(QStringLiteral("Not started"), this)}};
    _series->clear();
    QBarSet* finished = _bars.at(QStringLiteral("finished"));
    QBarSet* canceled = _bars.at(QStringLiteral("canceled"));
    QBarSet* startable = _bars.at(QStringLiteral("startable"));
    // The order of the list is the stacking order, with completed pomodoros at the bottom. The
    // series takes ownership of the sets.
    _series->append(QList<QBarSet*>{finished, canceled, startable});
    // Every set gets one value per label, zeros included, because values and categories are
    // matched by position.
    for (int i = 0; i < data.labels.size(); ++i) {
        finished->append(data.finished.at(i));
        canceled->append(data.canceled.at(i));
        startable->append(data.ready.at(i));
    }
    // Moved only now, since the code above still reads both.
    _span = std::move(span);
    _data = std::move(data);
    _style_chart();
}

// Must run after each rebuild, because the bar sets are new and carry none of these colours. The
// fills are fixed, while borders, labels and grid lines follow the theme.
void StatsWindow::_style_chart() {
    _bars.at(QStringLiteral("finished"))->setColor(QColor(QStringLiteral("dodgerblue")));
    _bars.at(QStringLiteral("startable"))->setColor(QColor(QStringLiteral("lightgray")));
    _bars.at(QStringLiteral("canceled"))->setColor(QColor(QStringLiteral("orangered")));
    for (const char* key : {"finished", "startable", "canceled"})
        _bars.at(QString::fromLatin1(key))->setBorderColor(_color_highlight);
    _chart->legend()->setLabelColor(_color_primary);
    _axis_x->setLabelsColor(_color_primary);
    _axis_y->setLabelsColor(_color_primary);
    _axis_y->setGridLineColor(_color_secondary);
}

} // namespace lw
