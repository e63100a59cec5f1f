#pragma once

#include "lw/qt/actions/abstract_tableview.h"
#include "lw/qt/actions/action_ids.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMenu;

namespace lw {

class AbstractApplication;
class PomodoroTimer;
class Workitem;
class WorkitemModel;

/// The enabled-and-shown state of the six actions that follow the current work item (`selected`
/// null: no current row), in the order they are applied. `timer_idles` is asked only when the
/// start rule needs it, so nothing reads the user's timer while no row is current.
QList<std::pair<QString, bool>> workitem_action_states(const Workitem* selected,
                                                       const std::function<bool()>& timer_idles);

/// Where a popup of `menu_size` opens so that it stands centred over a widget whose geometry
/// (in its parent's coordinates) is `view_geometry`: the rectangle's centre moved left and up by
/// exact halves of the menu's size, each coordinate truncated toward zero.
QPoint centered_popup_position(const QRect& view_geometry, const QSize& menu_size);

/// The text of the group entry for child `index` (from 0) of the grouping category:
/// "&<index + 1> <short name>".
QString new_item_category_text(int index, const QString& short_name);

/// The list of work items of the backlog or tag chosen in the left pane: planned marker, title
/// and pomodoros in three columns, under category header rows (spanning the row) while the list
/// is grouped. It owns the nine `workitems_table.*` actions (registered by `define_actions`),
/// keeps their states in step with the current row and the user's timer, offers them in its
/// context menu and carries them out as commands on the current source; the rows change only
/// when the source's events come back to the model.
///
/// Construct it before the holder announces its first source. Every new source empties the list
/// and shows "Loading, please wait..." until that source's replay has ended; until then nothing
/// here reads the tree. GUI thread only.
class WorkitemTableView : public AbstractTableView {
    Q_OBJECT
public:
    static constexpr ClassName<WorkitemTableView> CLASS_NAME{u"WorkitemTableView"};
    /// `timer` may be null: trackers are then not refreshed on ticks.
    WorkitemTableView(QWidget* parent, AbstractApplication* application,
                      std::shared_ptr<EventSourceHolder> source_holder,
                      const std::shared_ptr<PomodoroTimer>& timer, Actions& actions);
    ~WorkitemTableView() override;

    /// Registers the nine actions on `actions`, once, before any view exists.
    static void define_actions(Actions& actions);

    /// Shows the work items of a backlog or a tag (none: nothing); new items only in a backlog.
    void upstream_selected(const ItemPtr& backlog_or_tag) override;
    /// Enables and shows the selection actions that apply to `selected` (null: none).
    void update_actions(const ItemPtr& selected) override;

    WorkitemModel& workitem_model() const { return *_model; }
    /// The context menu: the shared action objects, no separators.
    QMenu* menu() const { return _menu; }

    // --- The actions' members ---
    /// The uid of the category a new work item goes into, or none; may ask with the group popup.
    std::optional<QString> get_category_for_new_item();
    void create_workitem();
    void rename_selected_workitem();
    void delete_selected_workitem();
    void start_selected_workitem();
    void complete_selected_workitem();
    void restore_selected_workitem();
    void add_pomodoro();
    void remove_pomodoro();
    void _toggle_hide_completed_workitems(bool checked);

    // --- Handlers and helpers, public for their subscriptions and for tests ---
    void _on_setting_changed(const Params& params) override;
    void _on_source_changed(const Params& params) override;
    /// With the carry "edit": selects the event's work item and opens its title editor.
    void _on_new_workitem(const Params& params);
    void _on_workitem_event(const Params& params);
    void _on_pomodoro_event(const Params& params);
    void _on_timer_event(const Params& params);
    void _on_tick(const Params& params);
    void _create_category_spans();
    bool _is_tags_enabled() const;
    void _configure_delegate();
    void _vertical_resizing();
    void _update_actions_if_needed(const Workitem& workitem);
    void _enable_action(const QString& name, bool is_enabled);
    /// How many rows have been measured since the view was made (for tests).
    qint64 rows_measured() const { return _rows_measured; }

protected:
    void _load_model(const ItemPtr& upstream) override;
    /// While rows are sized to their contents (tags on), Qt asks for the height of every row
    /// after any change of any row. A row is measured once and its height kept until the
    /// model changes its content or the rows around it, or the columns' widths, the delegates,
    /// the spans, the font or the style change.
    int sizeHintForRow(int row) const override;
    void changeEvent(QEvent* event) override;

private:
    WorkitemTableView(QWidget* parent, AbstractApplication* application,
                      std::shared_ptr<EventSourceHolder> source_holder,
                      const std::shared_ptr<PomodoroTimer>& timer, Actions& actions,
                      WorkitemModel* model);
    QMenu* _init_menu(Actions& actions);
    /// Keeps the measured heights in step with the model's rows.
    void _follow_rows_for_heights();
    void _forget_row_heights();
    /// Spans the header rows among the rows `first` to `last` across the three columns.
    void _span_header_rows(int first, int last);

    /// The current source; an Error when there is none yet.
    AbstractEventSource& _current_source() const;
    /// The current work item; an Error "Trying to <what>, while there's none selected" when no
    /// row is current.
    std::shared_ptr<Workitem> _current_workitem(const QString& what) const;

    AbstractApplication* _application;
    WorkitemModel* _model;
    QMenu* _menu = nullptr;
    /// The measured height of each row of the model, -1 where it is not known.
    mutable QList<int> _row_heights;
    mutable qint64 _rows_measured = 0;
};

} // namespace lw
