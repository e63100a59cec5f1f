#pragma once

#include "lw/core/domain/abstract_data_container.h"

#include <utility>

namespace lw {

class Pomodoro;
class User;
class Workitem;

/// A user's named, ordered list of work items. It keeps the earliest moment work started on
/// any of them, finds the running work item and pomodoro, lists the incomplete work items,
/// tells whether it was created today, and is the owner boundary of everything below it.
class Backlog : public AbstractDataContainer<Workitem> {
public:
    static constexpr ClassName<Backlog> CLASS_NAME{u"Backlog"};
    QString class_name() const override { return CLASS_NAME.text(); }

    Backlog(QString name, const std::shared_ptr<User>& user, QString uid, Timestamp create_date);
    ~Backlog() override;

    std::shared_ptr<User> get_parent() const;
    /// The backlog's user: the owner of the backlog and of everything below it.
    std::shared_ptr<User> get_owner() const override;
    /// The first running pomodoro in order and its work item; both null when none runs.
    std::pair<std::shared_ptr<Workitem>, std::shared_ptr<Pomodoro>> get_running_workitem() const;
    /// The work items that are neither finished nor canceled, in order.
    QList<std::shared_ptr<Workitem>> get_incomplete_workitems() const;
    /// Whether the backlog was created on today's local calendar date.
    bool is_today() const;
    OptTimestamp get_start_date() const { return _date_work_started; }
    /// Keeps the earliest of the start date and `when`.
    void update_start_date(Timestamp when);

    Params to_dict() const override;
    /// Backlog "<name>".
    QString to_text() const override;

protected:
    void _child_stored(const QString& uid, Workitem& workitem) override;
    void _child_removing(const QString& uid, Workitem& workitem) override;

private:
    friend class User;

    OptTimestamp _date_work_started;
    /// The users that hold this backlog among their children, once per time stored (one, or
    /// none while it is outside the tree); each keeps an index of the work items below it.
    QList<User*> _holders;
};

} // namespace lw
