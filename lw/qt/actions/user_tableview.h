#pragma once

#include "lw/qt/actions/abstract_tableview.h"

namespace lw {

class AbstractApplication;
class UserModel;

/// The read-only list of the users of the current source's tenant (the System user left out),
/// with each user's name and timer state as the user model writes them. It empties when the
/// holder replaces the source and shows the new tenant's users once that source has finished
/// loading; in between the user model follows the users' events. It registers no actions,
/// edits nothing and takes no drops.
class UserTableView : public AbstractTableView {
    Q_OBJECT
public:
    static constexpr ClassName<UserTableView> CLASS_NAME{u"UserTableView"};
    /// `application` is accepted for the uniform construction of the list views and not used.
    UserTableView(QWidget* parent, AbstractApplication* application,
                  std::shared_ptr<EventSourceHolder> source_holder, Actions& actions);

    /// Empties the list for the new source and waits for the end of its replay.
    void _on_source_changed(const Params& params) override;
    /// Shows the tenant of the source that has finished loading.
    void _on_messages(const Params& params);

    UserModel& user_model() const { return *_model; }

protected:
    void _load_model(const ItemPtr& upstream) override;

private:
    UserTableView(QWidget* parent, std::shared_ptr<EventSourceHolder> source_holder,
                  UserModel* model, Actions& actions);

    UserModel* _model;
};

} // namespace lw
