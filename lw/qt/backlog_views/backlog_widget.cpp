#include "lw/qt/backlog_views/backlog_widget.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tag.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/actions/configurable_toolbar.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/backlog_views/backlog_tableview.h"
#include "lw/qt/backlog_views/tags_widget.h"

#include <QVBoxLayout>

namespace lw {

BacklogWidget::BacklogWidget(QWidget* parent, AbstractApplication& application,
                             std::shared_ptr<EventSourceHolder> source_holder, Actions& actions)
    : QWidget(parent), _source_holder(std::move(source_holder)) {
    setObjectName(QStringLiteral("backlogs_widget"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _toolbar = new ConfigurableToolBar(this, actions, QStringLiteral("backlogs_toolbar"));
    for (const QString& id :
         {action_ids::backlogs_table::NEW_BACKLOG,
          action_ids::backlogs_table::NEW_BACKLOG_FROM_INCOMPLETE,
          action_ids::backlogs_table::DELETE_BACKLOG, action_ids::backlogs_table::RENAME_BACKLOG})
        _toolbar->addAction(actions[id]);
    layout->addWidget(_toolbar);

    _backlogs_table = new BacklogTableView(this, application, _source_holder, actions);
    layout->addWidget(_backlogs_table);

    _tags = new TagsWidget(this, application);
    register_emitter(*_tags);
    layout->addWidget(_tags);

    const auto on_selection = [this](const Params& params) {
        _on_selection(params.value(u"after").to_item());
    };
    _backlogs_table->on(
        events::AfterSelectionChanged,
        Handler::method(this, QStringLiteral("_on_backlog_selection"), on_selection));
    _tags->on(events::AfterSelectionChanged,
              Handler::method(this, QStringLiteral("_on_tag_selection"), on_selection));

    _tags->update_visibility(application.get_settings()->get(S::APPLICATION_FEATURE_TAGS) ==
                             QLatin1String("True"));
    application.get_settings()->on(events::AfterSettingsChanged,
                                   Handler::method(this, QStringLiteral("_on_setting_changed"),
                                                   &BacklogWidget::_on_setting_changed));
}

BacklogWidget::~BacklogWidget() = default;

void BacklogWidget::_on_selection(const ItemPtr& backlog_or_tag) {
    if (std::dynamic_pointer_cast<Backlog>(backlog_or_tag) &&
        std::dynamic_pointer_cast<Tag>(_last_selection))
        _tags->deselect();
    else if (std::dynamic_pointer_cast<Tag>(backlog_or_tag) &&
             std::dynamic_pointer_cast<Backlog>(_last_selection))
        _backlogs_table->deselect();
    _last_selection = backlog_or_tag;
}

void BacklogWidget::_on_setting_changed(const Params& params) {
    const Params& new_values = params.at(u"new_values").to_map();
    if (!new_values.contains(S::APPLICATION_FEATURE_TAGS))
        return;
    _tags->update_visibility(new_values.at(S::APPLICATION_FEATURE_TAGS).to_string() ==
                             QLatin1String("True"));
}

} // namespace lw
