/*
 * Shows the users of the current source's tenant. When the source is replaced, the view drops its
 * selection and its upstream item, then subscribes to the new source. Once that source reports its
 * messages processed, its data becomes the upstream item, which _load_model hands to the model as
 * a tenant.
 */
#include "lw/qt/actions/user_tableview.h"

#include "lw/core/domain/tenant.h"
#include "lw/core/events/events.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/qt/item_models/user_model.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace lw {
namespace {

/// The model is made before the base installs it, and subscribes to the holder first.
UserModel* new_user_model(const std::shared_ptr<EventSourceHolder>& source_holder) {
    // No parent yet: the view is still unconstructed while its constructor arguments are
    // evaluated.
    return new UserModel(nullptr, source_holder);
}

} // namespace

// The holder is copied into both arguments, not moved, because their evaluation order is
// unspecified and a move could leave one of them empty.
UserTableView::UserTableView(QWidget* parent, AbstractApplication* /*application*/,
                             std::shared_ptr<EventSourceHolder> source_holder, Actions& actions)
    : UserTableView(parent, source_holder, new_user_model(source_holder), actions) {}

UserTableView::UserTableView(QWidget* parent, std::shared_ptr<EventSourceHolder> source_holder,
                             UserModel* model, Actions& actions)
    : AbstractTableView(parent, source_holder, model, QStringLiteral("users_table"), actions,
                        QStringLiteral("Loading, please wait..."),
                        QStringLiteral("Select a tenant.\nYou should never see this message. "
                                       "Please report a bug in GitHub."),
                        QStringLiteral("There are no users.\nYou should never see this message. "
                                       "Please report a bug in GitHub."),
                        0),
      _model(model) {
    // The model lives exactly as long as the view.
    _model->setParent(this);
    _source_holder->on(events::AfterSourceChanged,
                       Handler::method(this, QStringLiteral("_on_source_changed"),
                                       &UserTableView::_on_source_changed));
    update_actions(nullptr);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The user list is read-only: no rows are dragged from it or dropped onto it.
    setDragEnabled(false);
    setAcceptDrops(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    register_emitter(*this);
}

// A null _source is allowed: the upstream item is already cleared by then, and there is nothing to
// subscribe to.
void UserTableView::_on_source_changed(const Params& params) {
    AbstractTableView::_on_source_changed(params);
    selectionModel()->clear();
    upstream_selected(nullptr);
    if (_source)
        _source->on(
            events::SourceMessagesProcessed,
            Handler::method(this, QStringLiteral("_on_messages"), &UserTableView::_on_messages));
}

// The tenant comes from the source named in the event; without one, the upstream item is null.
void UserTableView::_on_messages(const Params& params) {
    const SourcePtr source = AbstractEventSource::source_of(params.value(u"source"));
    upstream_selected(source ? source->get_data() : nullptr);
}

// The cast gives null for a null item or one that is not a Tenant, so the model's load must accept
// null.
void UserTableView::_load_model(const ItemPtr& upstream) {
    _model->load(std::dynamic_pointer_cast<Tenant>(upstream));
}

} // namespace lw
