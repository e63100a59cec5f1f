/*
 * Builds a pane with a toolbar above a table, and keeps the text of one toolbar button in step
 * with a stored setting. Three events lead to that text: a changed setting, a renamed category and
 * the end of a source's replay. A change of source first clears `_loaded_source` and subscribes to
 * the new source; the end of the replay sets it again and refreshes the text. Until then a refresh
 * with a non-empty uid returns without touching the tree.
 */
#include "lw/qt/workitem_views/workitem_widget.h"

#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/core/domain/category.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/actions/configurable_toolbar.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/workitem_views/category_selector.h"
#include "lw/qt/workitem_views/workitem_tableview.h"

#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace lw {
namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.qt.workitem_widget"));
    return logger;
}

const QString kNoGrouping = QStringLiteral("No Grouping   ");

} // namespace

WorkitemWidget::WorkitemWidget(QWidget* parent, AbstractApplication* application,
                               std::shared_ptr<EventSourceHolder> source_holder,
                               const std::shared_ptr<PomodoroTimer>& timer, Actions& actions)
    : QWidget(parent), _source_holder(std::move(source_holder)) {
    setObjectName(QStringLiteral("workitems_widget"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    using namespace action_ids::workitems_table;
    _toolbar = new ConfigurableToolBar(this, actions, QStringLiteral("workitems_toolbar"));
    for (const QString& id : {NEW_ITEM, DELETE_ITEM, RENAME_ITEM, START_ITEM, ADD_POMODORO,
                              REMOVE_POMODORO, HIDE_COMPLETED, COMPLETE_ITEM, RESTORE_ITEM})
        _toolbar->addAction(actions[id]);

    _category_selector = new QToolButton(this);
    // The default action is what `triggered` delivers for a click on the button itself; an entry
    // of the menu arrives as its own action. `trigger()` tells the two apart by this pointer.
    _default_action = new QAction(this);
    _category_selector->setDefaultAction(_default_action);
    _category_selector->setObjectName(QStringLiteral("categories_tool_button"));
    // An empty placeholder: its lack of actions is what tells `trigger()` that the real menu has
    // still to be made.
    _category_selector->setMenu(new QMenu(_category_selector));
    // Qt does not support exceptions that leave a slot, so the work runs inside `run_guarded`.
    connect(_category_selector, &QToolButton::triggered, this,
            [this](QAction* action) { run_guarded([&] { trigger(action); }); });
    _toolbar->addWidget(_category_selector);
    layout->addWidget(_toolbar);

    _workitems_table = new WorkitemTableView(this, application, _source_holder, timer, actions);
    layout->addWidget(_workitems_table);

    application->get_settings()->on(events::AfterSettingsChanged,
                                    Handler::method(this, QStringLiteral("on_setting_changed"),
                                                    &WorkitemWidget::on_setting_changed));
    _source_holder->on(events::AfterSourceChanged,
                       Handler::method(this, QStringLiteral("_on_source_changed"),
                                       &WorkitemWidget::_on_source_changed));
    // A source that finished loading before this widget subscribed is taken over here. Only the
    // pointer is recorded; the button's text is not set by the constructor.
    if (const SourcePtr source = _source_holder->get_source(); source && is_source_loaded(*source))
        _loaded_source = source;
}

WorkitemWidget::~WorkitemWidget() = default;

void WorkitemWidget::upstream_selected(const ItemPtr& backlog_or_tag) {
    _workitems_table->upstream_selected(backlog_or_tag);
}

void WorkitemWidget::trigger(QAction* action) {
    if (_category_selector->menu()->actions().isEmpty())
        _category_selector->setMenu(new CategorySelector(this, _source_holder));
    // Choosing a menu entry emits `triggered` on the button too; without this return the choice
    // would open the menu again.
    if (action != _default_action)
        return;
    // Read after the possible `setMenu()` above; a pointer taken earlier would still be the empty
    // placeholder.
    QMenu* menu = _category_selector->menu();
    // The point (0, height) in the button's coordinates is its lower left corner, so the menu
    // opens directly below the button.
    Prompts::menu(_category_selector, menu->actions(),
                  _category_selector->mapToGlobal(QPoint(0, _category_selector->height())));
}

void WorkitemWidget::update_category_name_in_selector() {
    _update_category_name_in_selector(
        _source_holder->get_settings()->get(S::APPLICATION_SELECTED_CATEGORY));
}

void WorkitemWidget::_update_category_name_in_selector(const QString& uid) {
    // Handled before the source is looked at, so the text for no grouping appears even while a
    // source loads.
    if (uid.isEmpty()) {
        _category_selector->setText(kNoGrouping);
        return;
    }
    // The pointer is null while a source loads or once it is gone. `source` is dereferenced below,
    // so this relies on `is_current()` to turn null away.
    const SourcePtr source = _loaded_source.lock();
    // While a source loads its tree is not ours: the end of its replay sets the text.
    if (!_source_holder->is_current(source))
        return;
    if (const auto category = source->find_category(uid)) {
        // A single "&" in a button's text marks a shortcut letter, so "R&D" is set as "R&&D" to be
        // shown as written. The trailing blanks match those of `kNoGrouping`.
        _category_selector->setText(text::escape_mnemonic(category->get_name()) +
                                    QStringLiteral("   "));
        return;
    }
    log().warning(QStringLiteral("Category ") + uid + QStringLiteral(" not found"));
    // The text is not changed here. A change event that carries the empty uid takes the first
    // branch above, so the reset does not repeat itself.
    _source_holder->get_settings()->set(
        Params{{S::APPLICATION_SELECTED_CATEGORY, Value(QString())}});
}

void WorkitemWidget::on_setting_changed(const Params& params) {
    const Params& new_values = params.at(u"new_values").to_map();
    if (new_values.contains(S::APPLICATION_SHOW_TOOLBAR)) {
        const bool shown =
            new_values.at(S::APPLICATION_SHOW_TOOLBAR).to_string() == QLatin1String("True");
        log().debug(QStringLiteral("Show workitem toolbar: ") +
                    (shown ? QStringLiteral("True") : QStringLiteral("False")));
    }
    // The uid comes from the event's own map, not from a second read of the settings; an event
    // without this key leaves the text alone.
    if (new_values.contains(S::APPLICATION_SELECTED_CATEGORY))
        _update_category_name_in_selector(
            new_values.at(S::APPLICATION_SELECTED_CATEGORY).to_string());
}

void WorkitemWidget::_on_source_changed(const Params& params) {
    // Cleared before the null check, so the previous source's tree is no longer read even when the
    // event brings no source.
    _loaded_source.reset();
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    if (!source)
        return;
    source->on(events::SourceMessagesProcessed,
               Handler::method(this, QStringLiteral("_on_source_loaded"),
                               &WorkitemWidget::_on_source_loaded));
    // The button names the chosen scheme: a rename of it shows there at once.
    source->on(events::AfterCategoryRename,
               Handler::method(this, QStringLiteral("_on_category_renamed"),
                               &WorkitemWidget::_on_category_renamed));
}

void WorkitemWidget::_on_category_renamed(const Params& params) {
    const ItemPtr category = params.value(u"category").to_item();
    const QString selected = _source_holder->get_settings()->get(S::APPLICATION_SELECTED_CATEGORY);
    // A rename of another category is ignored, and with no category selected there is no name to
    // refresh.
    if (category && !selected.isEmpty() && category->get_uid() == selected)
        _update_category_name_in_selector(selected);
}

void WorkitemWidget::_on_source_loaded(const Params& params) {
    // The payload names the source that replayed, which the holder's source may wrap.
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    // The end of a replay in a source that has since been replaced must not make that source the
    // loaded one.
    if (!_source_holder->is_current(source))
        return;
    // Set before the refresh, which reads `_loaded_source` and would otherwise return without
    // setting a name.
    _loaded_source = source;
    update_category_name_in_selector();
}

} // namespace lw
