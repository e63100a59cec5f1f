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

#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace lw {

namespace {

/// How many rows the backlog list keeps beside the tags, however many tags there are (at a
/// large font the tags once took the whole pane): some three stay in sight within the
/// style's padding.
constexpr int kListRows = 4;

/// Holds the tag strip: as high as the tags need at the pane's width while the pane has room,
/// down to one line of tags beside the list's rows; the rest of the tags scroll. It is shown
/// exactly while the strip is.
class TagsArea final : public QScrollArea {
public:
    TagsArea(TagsWidget* tags, QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("tags_area"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(tags);
        // The pane's own background shows through, as it did before the tags could scroll.
        viewport()->setAutoFillBackground(false);
        tags->setAutoFillBackground(false);
        tags->installEventFilter(this);
        setVisible(!tags->isHidden());
    }

    QSize sizeHint() const override {
        const QWidget* tags = widget();
        return {tags->sizeHint().width(), tags->heightForWidth(viewport()->width())};
    }
    QSize minimumSizeHint() const override {
        int line = 0;
        for (const QPushButton* button : widget()->findChildren<QPushButton*>())
            line = std::max(line, button->sizeHint().height());
        return {0, std::min(line, sizeHint().height())};
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == widget()) {
            if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
                setVisible(event->type() == QEvent::ShowToParent);
            else if (event->type() == QEvent::LayoutRequest)
                updateGeometry(); // the tags changed, and the height they need
        }
        return QScrollArea::eventFilter(object, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        updateGeometry(); // the height the tags need follows the width
    }
};

} // namespace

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
    _backlogs_table->setMinimumHeight(
        kListRows * _backlogs_table->verticalHeader()->defaultSectionSize() +
        2 * _backlogs_table->frameWidth());
    layout->addWidget(_backlogs_table, 1);

    _tags = new TagsWidget(this, application);
    register_emitter(*_tags);
    layout->addWidget(new TagsArea(_tags, this));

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
