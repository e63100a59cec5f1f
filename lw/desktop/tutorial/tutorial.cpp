/*
 * Walks a new user through an eleven-bubble tour of the program, each bubble answering an event of
 * the current source. The constructor hooks the settings and, while the show setting is "True",
 * the source holder, whose change events move the handler of `_on_event` from the old source to
 * the new one. An event whose step is not yet recorded goes to its method in `_steps`, which finds
 * a button, table cell or dial and puts a bubble there. The step is recorded only when the
 * bubble's `complete` callback runs, so an event that shows nothing leaves its step open for the
 * next such event. Skipping the tour or recording the last step writes "False" to the show
 * setting, and that change ends the subscriptions.
 */
#include "lw/desktop/tutorial/tutorial.h"

#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/configurable_toolbar.h"
#include "lw/qt/adapters/qt_timer.h"
#include "lw/qt/render/timer_widget.h"

#include <QAbstractItemView>
#include <QWidget>

namespace lw {
namespace {

const Logger& logger() {
    // Built at the first call, so it does not depend on the order in which the file's other
    // constants are set up.
    static const Logger log(QStringLiteral("lw.desktop.tutorial"));
    return log;
}

const QString ICON = QStringLiteral("info");
// Holds the text "True" or "False" and is compared as text; anything but "True" counts as off.
const QString KEY_SHOW = S::APPLICATION_SHOW_TUTORIAL;
// The recorded steps as one text, event names joined by commas; `split_steps` reads it and
// `_mark_completed` writes it.
const QString KEY_STEPS = S::APPLICATION_COMPLETED_TUTORIAL_STEPS;
// This and the next are object names, looked up among the main window's children, so they must
// match the names the two tables carry.
const QString BACKLOGS_TABLE = QStringLiteral("backlogs_table");
const QString WORKITEMS_TABLE = QStringLiteral("workitems_table");

// The fixed bubble texts. Numbers 8 and 9 are missing here because they vary: `work_start_text`
// and `first_pomodoro_text` build them when shown.
const QString TEXT_1 = QStringLiteral(
    "1 / 11: Welcome to Larkwell! Let's start by creating your first backlog. You would usually "
    "create a new one every morning.\n\nHotkey: Ctrl+N / \u2318N");
const QString TEXT_2 = QStringLiteral(
    "2 / 11: Type some catchy name for your backlog and press Enter.\n\nYou can "
    "rename existing backlogs by double-clicking them or pressing Ctrl+R / \u2318R.");
const QString TEXT_3 = QStringLiteral(
    "3 / 11: Now create a work item in the selected backlog. Work items are tasks, which you can "
    "execute using Pomodoro Technique.\n\nHotkey: Ins");
const QString TEXT_4 = QStringLiteral(
    "4 / 11: Choose a better name for this work item and press Enter.\n\nJust like backlogs, you "
    "can rename work items by double-clicking them or by pressing F6.");
const QString TEXT_5 = QStringLiteral(
    "5 / 11: Before you can start working on it, you need to estimate this task in 25-minute "
    "pomodoros. Add several pomodoros by clicking this button.\n\nHotkey: Ctrl++ / \u2318+");
const QString TEXT_6 = QStringLiteral(
    "6 / 11: If you overestimated your work item, you can delete excessive pomodoros. Leave at "
    "least two pomodoros to continue the tutorial.\n\nHotkey: Ctrl+- / \u2318-");
const QString TEXT_7 = QStringLiteral(
    "7 / 11: Now you are ready to start your first pomodoro by clicking \u25B6\uFE0F button in "
    "the toolbar.\n\nHotkey: Ctrl+S / \u2318S");
const QString TEXT_10 = QStringLiteral(
    "10 / 11: Well done! Now let's imagine that you finished this work item. You can mark it "
    "completed by clicking the \u2714\uFE0F button.\n\nHotkey: Ctrl+P / \u2318P");
const QString TEXT_11 = QStringLiteral(
    "11 / 11: Note that as you marked that work item completed you can't modify it anymore. The "
    "only thing you can do is delete it.\n\nHotkey: Del\n\nGreat job, you finished this "
    "tutorial!");

// Only the way to void differs by flavor: "classic" points to the X button, every other value, an
// empty one included, to the timer indicator's menu.
QString work_start_text(const QString& flavor) {
    const QString ending = flavor == QLatin1String("classic")
                               ? QStringLiteral("clicking X button in the middle of the timer "
                                                "indicator")
                               : QStringLiteral("clicking the timer indicator and selecting "
                                                "\"Void Pomodoro\"");
    return QStringLiteral("8 / 11: Take a minute to explore this view. We call it Focus Mode, "
                          "and this is where Larkwell spends most of its time. You can customize "
                          "this view in the Settings.\n\nYou probably don't want to wait for 25 "
                          "minutes to continue this tutorial, so please void this pomodoro by ") +
           ending + u'.';
}

// `voided` picks both the opening words and the visible sign to look for (a tick or a changed
// icon), so the two must be switched together.
QString first_pomodoro_text(bool voided) {
    const QString a = voided ? QStringLiteral("We are very sorry that you had to void")
                             : QStringLiteral("Congratulations! You successfully completed");
    const QString b = voided ? QStringLiteral("Note a little tick meaning an interruption")
                             : QStringLiteral("Note how its icon changed");
    return QStringLiteral("9 / 11: ") + a + QStringLiteral(" your first pomodoro. ") + b +
           QStringLiteral(
               ".\n\nYou might have heard a DING when that happened -- you can configure all "
               "Larkwell sounds in the Settings > Audio.\n\nNow try to complete another "
               "pomodoro, this time see what different buttons in that Focus Mode do. Also pay "
               "attention to the Larkwell icon in system tray.");
}

/// A settings value as text; a stored null reads as the empty text.
QString text_of(const Value& value) {
    return value.is_none() ? QString() : value.to_string();
}

/// The steps of a stored progress value, in order; the empty value holds none. Entries are
/// taken as they stand (blanks, duplicates and unknown names included).
QStringList split_steps(const QString& stored) {
    // Splitting an empty text would give one blank entry, which would count as a recorded step and
    // make the comparison in `_mark_completed` reach its total one step early.
    return stored.isEmpty() ? QStringList() : stored.split(u',');
}

// For the debug log only: the steps a and b read ['a', 'b'], which keeps blank entries visible.
QString quoted_list(const QStringList& steps) {
    QStringList quoted;
    for (const QString& step : steps)
        quoted << u'\'' + step + u'\'';
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

// Every place that subscribes to or unsubscribes from source events builds its handler here, so
// that both sides pass the same object, name and method.
Handler on_event_handler(Tutorial* tutorial) {
    return Handler::method(tutorial, QStringLiteral("_on_event"), &Tutorial::_on_event);
}

} // namespace

// `x` is the share of the cell's width, 0 at its left edge and 1 at its right. For a cell from 100
// to 299 and x = 0.15 this is 85 + 44.85 = 129.85, so column 130; x = 0.5 gives 199.5, a tie,
// which goes to the even 200. The 5 is added for both arrows: Down lands just inside the top edge,
// Up just below the bottom one.
QPoint cell_point(const QRect& cell, double x, OverlayArrow arrow) {
    const double across = cell.left() * (1 - x) + x * cell.right();
    const int column = int(text::round_half_even(across));
    return {column, (arrow == OverlayArrow::Down ? cell.top() : cell.bottom()) + 5};
}

// Unlike `cell_point`, this adds no offset: the point lies on the button's own edge, top for Down
// and bottom for Up, in the coordinates `button` came in.
QPoint toolbar_point(const QRect& button, OverlayArrow arrow) {
    return {button.center().x(), arrow == OverlayArrow::Down ? button.top() : button.bottom()};
}

QPoint dial_point(const QRect& dial) {
    return {dial.center().x(), dial.bottom() + 10};
}

// `visualRect` gives the cell as currently laid out, so the position holds for this moment only. A
// view without a model is asked about an invalid index instead of being dereferenced through null.
QPoint _get_row_position(const QAbstractItemView* widget, double x, int row, int col,
                         OverlayArrow arrow) {
    const QAbstractItemModel* model = widget->model();
    const QRect cell = widget->visualRect(model ? model->index(row, col) : QModelIndex());
    return widget->mapToGlobal(cell_point(cell, x, arrow));
}

// Counts endings, not pomodoros: a pomodoro voided twice and then finished adds 3. It covers the
// whole source, so attempts made before the tour count as well, and `_on_pomodoro_complete` picks
// its bubble by this total.
int count_ended_attempts(const AbstractEventSource& source) {
    int count = 0;
    for (const std::shared_ptr<Pomodoro>& pomodoro : source.pomodoros()) {
        if (pomodoro->is_finished())
            ++count;
        for (const auto& interruption : pomodoro->values())
            if (interruption->is_void())
                ++count;
    }
    return count;
}

// --- Lifecycle and progress -----------------------------------------------------------------

Tutorial::Tutorial(std::shared_ptr<EventSourceHolder> source_holder,
                   std::shared_ptr<AbstractSettings> settings, QWidget* main_window,
                   QWidget* focus_window)
    : _source_holder(std::move(source_holder)), _settings(std::move(settings)),
      _main_window(main_window), _focus_window(focus_window) {
    // Complete and voided share one method but are two entries, each recorded under its own event
    // name. The size of this table, 11, is also the total at which `_mark_completed` ends the
    // tour, so adding or removing an entry moves that end.
    _steps = {
        {events::SourceMessagesProcessed, &Tutorial::_on_messages},
        {events::AfterBacklogCreate, &Tutorial::_on_backlog_create},
        {events::AfterBacklogRename, &Tutorial::_on_backlog_rename},
        {events::AfterWorkitemCreate, &Tutorial::_on_workitem_create},
        {events::AfterWorkitemRename, &Tutorial::_on_workitem_rename},
        {events::AfterPomodoroAdd, &Tutorial::_on_pomodoro_add},
        {events::AfterPomodoroRemove, &Tutorial::_on_pomodoro_remove},
        {events::AfterPomodoroWorkStart, &Tutorial::_on_pomodoro_work_start},
        {events::AfterPomodoroComplete, &Tutorial::_on_pomodoro_complete},
        {events::AfterPomodoroVoided, &Tutorial::_on_pomodoro_complete},
        {events::AfterWorkitemComplete, &Tutorial::_on_workitem_complete},
    };
    // Registered before the check of the show setting, so that a tour that is off now can still be
    // turned on later.
    _settings->on(events::AfterSettingsChanged,
                  Handler::method(this, QStringLiteral("_on_setting_changed"),
                                  &Tutorial::_on_setting_changed));
    if (_settings->get(KEY_SHOW) != QLatin1String("True"))
        return;
    _subscribe();
    const SourcePtr source = _source_holder->get_source();
    if (!source)
        return;
    // The current source was set before the subscription above, so its change is replayed by hand.
    // The handler reads only "source" from these parameters.
    _after_source_changed(
        Params{{QStringLiteral("event"), QStringLiteral("Auto")},
               {QStringLiteral("source"), AbstractEventSource::source_value(source)}});
    // A source that has already run or replayed a command, or whose replay has ended (a new,
    // empty data file: the first-run wizard closes after it), is past its
    // SourceMessagesProcessed.
    if (source->get_last_sequence() > 0 || source->get_state() == SourceState::Ready)
        _on_event(Params{{QStringLiteral("event"), events::SourceMessagesProcessed}});
}

// The subscriptions and the callbacks of the bubbles end with the anchor.
Tutorial::~Tutorial() = default;

// Hooks the holder only. Source events are hooked by `_after_source_changed`, which the holder's
// event or the constructor calls.
void Tutorial::_subscribe() {
    logger().debug(QStringLiteral("Subscribing tutorial to source_holder changes"));
    _source_holder->on(events::BeforeSourceChanged,
                       Handler::method(this, QStringLiteral("_before_source_changed"),
                                       &Tutorial::_before_source_changed),
                       true);
    _source_holder->on(events::AfterSourceChanged,
                       Handler::method(this, QStringLiteral("_after_source_changed"),
                                       &Tutorial::_after_source_changed),
                       true);
}

// Undoes both layers: the holder's two handlers, then the current source's. The source may be
// null, in which case there is nothing to undo there.
void Tutorial::_unsubscribe() {
    logger().debug(QStringLiteral("Unsubscribing the tutorial"));
    _source_holder->unsubscribe(Handler::method(this, QStringLiteral("_after_source_changed"),
                                                &Tutorial::_after_source_changed));
    _source_holder->unsubscribe(Handler::method(this, QStringLiteral("_before_source_changed"),
                                                &Tutorial::_before_source_changed));
    if (const SourcePtr source = _source_holder->get_source())
        source->unsubscribe(on_event_handler(this));
}

// Here "source" is the one about to be replaced. Without this step the old source would keep
// calling `_on_event` beside the new one. It is null when there was none before.
void Tutorial::_before_source_changed(const Params& params) {
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    if (!source)
        return;
    logger().debug(QStringLiteral("Unsubscribing tutorial from old source events"));
    source->unsubscribe(on_event_handler(this));
}

void Tutorial::_after_source_changed(const Params& params) {
    logger().debug(QStringLiteral("Subscribing tutorial to new source events"));
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    if (!source)
        return;
    // One handler serves all the steps; `_on_event` tells them apart by the "event" parameter. An
    // event missing from `_steps` therefore never reaches the tour.
    for (const auto& [event, handler] : _steps)
        source->on(event, on_event_handler(this));
}

// Each event is checked against the recorded steps on arrival, so a step closed once does not show
// its bubble again, however often the event recurs.
void Tutorial::_on_event(const Params& params) {
    const QString event = text_of(params.value(u"event"));
    if (!_is_to_complete(event))
        return;
    for (const auto& [step, handler] : _steps) {
        if (step != event)
            continue;
        // The bubble outlives this call, so `event` is captured by value, and the anchor keeps
        // both callbacks from touching a tour that is gone.
        const Callback complete = anchored(this, [this, event] { _mark_completed(event); });
        // Only the setting is written here; the unsubscribing follows from the change coming back
        // to `_on_setting_changed`.
        const Callback skip = anchored(this, [this] {
            _settings->set(Params{{KEY_SHOW, QStringLiteral("False")}});
        });
        (this->*handler)(complete, skip, params);
        return;
    }
}

// Runs whether the tour is on or off. The steps are handled before the show setting because one
// change may carry both, and the early return below would otherwise skip them.
void Tutorial::_on_setting_changed(const Params& params) {
    const Params& new_values = params.at(u"new_values").to_map();
    if (new_values.contains(KEY_STEPS)) {
        // The write of these steps has come back: the store holds them from now on.
        const QStringList written = split_steps(text_of(new_values.at(KEY_STEPS)));
        // Only steps found in the written value are dropped. If "a" and then "a,b" were written
        // and the report of "a" arrives first, b stays remembered until its own write is reported.
        _unconfirmed.removeIf([&written](const QString& step) { return written.contains(step); });
    }
    if (!new_values.contains(KEY_SHOW))
        return;
    if (text_of(new_values.at(KEY_SHOW)) == QLatin1String("True"))
        _subscribe();
    else
        _unsubscribe();
}

// Joins the stored steps with those written but not yet reported back. If a was just recorded and
// the store still reads empty, this gives a, so recording b next writes "a,b"; the stored value
// alone would give "b" and lose a.
QStringList Tutorial::_completed_steps() const {
    QStringList steps = split_steps(_settings->get(KEY_STEPS));
    for (const QString& step : _unconfirmed)
        if (!steps.contains(step))
            steps.append(step);
    return steps;
}

bool Tutorial::_is_to_complete(const QString& step) const {
    return !_completed_steps().contains(step);
}

void Tutorial::_mark_completed(const QString& step) {
    QStringList steps = _completed_steps();
    // A step already present is not added twice, since the total below is compared by list size;
    // its list is still written again.
    if (!steps.contains(step)) {
        steps.append(step);
        // Remembered before the write: a store that writes at once reports it back inside `set`.
        _unconfirmed.append(step);
    }
    _settings->set(Params{{KEY_STEPS, steps.join(u',')}});
    if (logger().is_debug_enabled())
        logger().debug(QStringLiteral("Marking tutorial step ") + step +
                       QStringLiteral(" complete. All completed steps: ") + quoted_list(steps));
    // With 11 entries in `_steps`, ten recorded steps plus a new one end the tour. The steps are
    // written first, so the progress is handed to the settings before the tour turns itself off.
    if (steps.size() == _steps.size()) {
        logger().debug(QStringLiteral("Disabling the tutorial"));
        _settings->set(Params{{KEY_SHOW, QStringLiteral("False")}});
    }
}

// --- The steps ----------------------------------------------------------------------------

std::optional<QPoint> Tutorial::_get_toolbar_button_position(const QString& action_name,
                                                             OverlayArrow arrow) const {
    // The prefix of the action's name decides the toolbar: names starting with "backlogs_table"
    // belong to the backlogs, all others to the work items.
    const QString name = action_name.startsWith(QLatin1String("backlogs_table"))
                             ? QStringLiteral("backlogs_toolbar")
                             : QStringLiteral("workitems_toolbar");
    const auto* toolbar = _main_window->findChild<ConfigurableToolBar*>(name);
    if (!toolbar || !toolbar->parentWidget())
        return std::nullopt;
    const std::optional<QRect> button = toolbar->get_button_geometry(action_name);
    if (!button)
        return std::nullopt;
    // The geometry is mapped through the toolbar's parent, so it must be relative to that parent;
    // this is why a toolbar without one gives no position.
    return toolbar->parentWidget()->mapToGlobal(toolbar_point(*button, arrow));
}

// The position may be empty, when the toolbar or button is not found, and is passed on as it is.
void Tutorial::_show_at_button(const QString& text, const QString& action_id, OverlayArrow arrow,
                               const Callback& complete, const Callback& skip) const {
    show_tutorial_overlay(_main_window, text, _get_toolbar_button_position(action_id, arrow), ICON,
                          complete, skip, arrow);
}

// Always points at row 0, whichever item the event was about; `x` and `col` choose the place
// within that row.
void Tutorial::_show_at_cell(const QString& text, const QString& table, double x, int col,
                             OverlayArrow arrow, const Callback& on_close, const Callback& skip,
                             bool is_last) const {
    // The object names are the lists' own; each list is the one of its class in the window.
    const auto* view = _main_window->findChild<QAbstractItemView*>(table);
    // Without the table no bubble appears, so `on_close` is never called and the step stays open.
    if (!view)
        return;
    show_tutorial_overlay(_main_window, text, _get_row_position(view, x, 0, col, arrow), ICON,
                          on_close, skip, arrow, is_last);
}

void Tutorial::_on_messages(const Callback& complete, const Callback& skip, const Params&) {
    _show_at_button(TEXT_1, action_ids::backlogs_table::NEW_BACKLOG, OverlayArrow::Up, complete,
                    skip);
}

void Tutorial::_on_backlog_create(const Callback& complete, const Callback& skip, const Params&) {
    _show_at_cell(TEXT_2, BACKLOGS_TABLE, 0.15, 0, OverlayArrow::Down, complete, skip);
}

void Tutorial::_on_backlog_rename(const Callback& complete, const Callback& skip, const Params&) {
    _show_at_button(TEXT_3, action_ids::workitems_table::NEW_ITEM, OverlayArrow::Up, complete,
                    skip);
}

void Tutorial::_on_workitem_create(const Callback& complete, const Callback& skip, const Params&) {
    _show_at_cell(TEXT_4, WORKITEMS_TABLE, 0.15, 1, OverlayArrow::Down, complete, skip);
}

void Tutorial::_on_workitem_rename(const Callback& complete, const Callback& skip, const Params&) {
    _show_at_button(TEXT_5, action_ids::workitems_table::ADD_POMODORO, OverlayArrow::Down, complete,
                    skip);
}

void Tutorial::_on_pomodoro_add(const Callback& complete, const Callback& skip,
                                const Params& params) {
    const auto workitem = params.value(u"workitem").item<Workitem>();
    // The bubble asks to delete pomodoros yet leave at least two, so it waits for a third: sizes 1
    // and 2 show nothing and leave the step open, size 3 leaves one to spare.
    if (workitem && workitem->size() >= 3)
        _show_at_cell(TEXT_6, WORKITEMS_TABLE, 0.5, 2, OverlayArrow::Up, complete, skip);
}

void Tutorial::_on_pomodoro_remove(const Callback& complete, const Callback& skip,
                                   const Params& params) {
    const auto workitem = params.value(u"workitem").item<Workitem>();
    // Matches the "at least two" of the previous bubble: going from 3 to 2 shows this one, going
    // from 2 to 1 does not, and the step then waits for another removal.
    if (workitem && workitem->size() >= 2)
        _show_at_button(TEXT_7, action_ids::workitems_table::START_ITEM, OverlayArrow::Down,
                        complete, skip);
}

void Tutorial::_on_pomodoro_work_start(const Callback& complete, const Callback& skip,
                                       const Params&) {
    // Each start arms a timer of its own; the tour holds it until it has fired once, and a
    // timer whose tour is gone fires into nothing and frees itself.
    auto timer = std::make_shared<QtTimer>(QStringLiteral("tutorial-on_pomodoro_work_start"));
    _delay_timers.push_back(timer);
    // The iterator stands for this timer's own entry, so the container must keep it valid while
    // other starts add and remove theirs.
    const auto held = std::prev(_delay_timers.end());
    // The bubble is placed after a short delay rather than inside the event, and the window and
    // dial are looked up only then.
    timer->schedule(100,
                    anchored(this,
                             [this, held, complete, skip](const std::optional<Params>&, Timestamp) {
                                 _delay_timers.erase(held);
                                 _show_work_start_bubble(complete, skip);
                             }),
                    std::nullopt, true);
}

void Tutorial::_show_work_start_bubble(const Callback& complete, const Callback& skip) {
    // Chosen when the delay is over: the main window if it is visible, otherwise the focus window,
    // which may be null.
    QWidget* window = _main_window->isVisible() ? _main_window : _focus_window;
    if (!window)
        return;
    // The focus pane's dial, in whichever window holds the pane now; a dial of another window
    // (the first-run wizard's preview) does not count. With none (the main window minimised to
    // the tray while the pane stays in it) nothing shows and the step stays pending.
    const TimerWidget* dial = nullptr;
    // The search goes through all descendants, including those inside separate child windows,
    // hence the comparison of `window()`. The first dial that passes is used.
    for (const TimerWidget* found : window->findChildren<TimerWidget*>(QStringLiteral("timer")))
        if (found->window() == window) {
            dial = found;
            break;
        }
    if (!dial)
        return;
    show_tutorial_overlay(window, work_start_text(_settings->get(S::APPLICATION_FOCUS_FLAVOR)),
                          dial->mapToGlobal(dial_point(dial->rect())), ICON, complete, skip,
                          OverlayArrow::Up);
}

void Tutorial::_on_pomodoro_complete(const Callback& complete, const Callback& skip,
                                     const Params& params) {
    const SourcePtr source = _source_holder->get_source();
    // Three cases: 0, also used when there is no source, shows nothing; 1 shows bubble 9; more
    // shows bubble 10. Voiding the first attempt gives 1, and completing the next gives 2, which
    // records the complete step. A source that already holds several ended attempts goes straight
    // to bubble 10.
    const int count = source ? count_ended_attempts(*source) : 0;
    if (count == 1) {
        // An interruption recorded along the way neither pauses nor voids: only the void that
        // ended this pomodoro is apologised for.
        const bool voided = text_of(params.value(u"event")) == events::AfterPomodoroVoided;
        // Closing this bubble records nothing: both pomodoro steps wait for bubble 10.
        _show_at_cell(first_pomodoro_text(voided), WORKITEMS_TABLE, 0.4, 2, OverlayArrow::Up, {},
                      skip);
    } else if (count > 1) {
        _show_at_button(TEXT_10, action_ids::workitems_table::COMPLETE_ITEM, OverlayArrow::Down,
                        complete, skip);
    }
}

void Tutorial::_on_workitem_complete(const Callback& complete, const Callback& skip,
                                     const Params&) {
    // The trailing `true` marks this as the last bubble; no other step passes it. Closing it still
    // records the step through `complete`, like the others.
    _show_at_cell(TEXT_11, WORKITEMS_TABLE, 0.15, 1, OverlayArrow::Up, complete, skip, true);
}

} // namespace lw
