/*
 * Stacks a toolbar, a breadcrumb line and the category table in one pane. The table does the work:
 * it switches the shared actions that the toolbar shows, and each time it reports a newly shown
 * level, _update_breadcrumbs rewrites the line from that level's chain of parents.
 */
#include "lw/qt/category_views/category_widget.h"

#include "lw/core/domain/category.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/actions/configurable_toolbar.h"
#include "lw/qt/category_views/category_tableview.h"
#include "lw/qt/item_models/category_model.h"
#include "lw/qt/list_views/elided_label.h"

#include <QVBoxLayout>

namespace lw {

QString breadcrumbs_text(const ItemPtr& upstream) {
    auto category = std::dynamic_pointer_cast<Category>(upstream);
    if (!category)
        return QStringLiteral("N/A");
    QStringList tokens;
    // Goes from the shown category upwards, so each name is put in front. For B inside A the list
    // grows from "B" to "A, B" and becomes "All > A > B"; the root alone gives "All".
    while (category && !category->is_root()) {
        tokens.prepend(category->get_name());
        category = std::dynamic_pointer_cast<Category>(category->get_parent());
    }
    tokens.prepend(QStringLiteral("All"));
    return tokens.join(QStringLiteral(" > "));
}

CategoryWidget::CategoryWidget(QWidget* parent, AbstractApplication& application,
                               std::shared_ptr<EventSourceHolder> source_holder, Actions& actions,
                               const QString& root_category_id, int max_depth)
    : QWidget(parent), _source_holder(std::move(source_holder)), _max_depth(max_depth) {
    setObjectName(QStringLiteral("categories_widget"));
    // Without this attribute a plain QWidget subclass does not paint a background set by a style
    // sheet.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _toolbar = new ConfigurableToolBar(this, actions, QStringLiteral("categories_toolbar"));
    namespace ids = action_ids::categories_table;
    for (const QString& id : {ids::NEW_CATEGORY, ids::DELETE_CATEGORY, ids::RENAME_CATEGORY,
                              ids::OPEN_PARENT_CATEGORY, ids::OPEN_SUB_CATEGORY})
        _toolbar->addAction(actions[id]);
    layout->addWidget(_toolbar);

    _breadcrumbs = new ElidedLabel(this);
    _breadcrumbs->setObjectName(QStringLiteral("categories_breadcrumbs"));
    layout->addWidget(_breadcrumbs);

    // Passes the member, because the parameter of that name was moved from in the initializer
    // list.
    _category_table = new CategoryTableView(this, application, _source_holder, actions,
                                            root_category_id, _max_depth);
    _category_table->on(events::AfterUpstreamSelected,
                        Handler::method(this, QStringLiteral("_update_breadcrumbs"),
                                        &CategoryWidget::_update_breadcrumbs));
    layout->addWidget(_category_table);

    // The list may have shown its top level while it was being built, before this pane
    // listened.
    if (const auto& shown = _category_table->category_model().get_parent_category())
        _breadcrumbs->setText(breadcrumbs_text(shown));
}

CategoryWidget::~CategoryWidget() = default;

// A missing level arrives as a null item and is shown as "N/A".
void CategoryWidget::_update_breadcrumbs(const Params& params) {
    _breadcrumbs->setText(breadcrumbs_text(params.value(u"upstream").to_item()));
}

} // namespace lw
