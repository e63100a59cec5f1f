#pragma once

#include "lw/core/base/value.h"
#include "lw/core/sources/event_source_holder.h"

#include <QFont>
#include <QStandardItemModel>

#include <memory>

namespace lw {

class Tenant;
class User;

/// The text of a user's row: the name alone while idle, "NAME: Tracking" while tracking, and
/// "NAME: STATE, REMAINING left" otherwise (Focus, Rest).
QString user_row_text(const QString& name, const QString& state, const Value& remaining);

/// The model of the user list: every user of the tenant but the System user, one read-only row
/// each, telling what the user's timer is doing as of the moment the row was made. It loads
/// itself when the current source has processed its messages (and when the view asks) and
/// follows the source's user events in between; it executes no commands. GUI thread only.
class UserModel : public QStandardItemModel {
    Q_OBJECT
public:
    UserModel(QObject* parent, std::shared_ptr<EventSourceHolder> source_holder);

    /// Replaces every row with the tenant's users but the System user; none leaves no rows.
    void load(const std::shared_ptr<Tenant>& app);
    /// Puts a new cell for `user` into row `i`, its state taken now.
    void set_row(int i, const std::shared_ptr<User>& user);

    // Event handlers, public for their subscriptions and for tests.
    void _on_source_changed(const Params& params);
    void _on_messages(const Params& params);
    void _user_added(const Params& params);
    void _user_removed(const Params& params);
    void _user_renamed(const Params& params);

private:
    std::shared_ptr<EventSourceHolder> _source_holder;
    /// Two plain default fonts: a focusing user looks like any other, but each row still takes
    /// the font of its state.
    QFont _font_normal;
    QFont _font_busy;
};

} // namespace lw
