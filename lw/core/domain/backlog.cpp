/*
 * Answers questions about a backlog by walking its work items on every call, so nothing about
 * running or unfinished work is cached here. The one stored summary is the earliest start of work,
 * which callers push in. As work items come and go, the container hooks pass each change on to the
 * users that hold the backlog, whose indexes must match its children.
 */
#include "lw/core/domain/backlog.h"

#include "lw/core/base/clock.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"

namespace lw {

Backlog::Backlog(QString name, const std::shared_ptr<User>& user, QString uid,
                 Timestamp create_date)
    : AbstractDataContainer<Workitem>(std::move(name), user, std::move(uid), create_date) {}

Backlog::~Backlog() = default;

// With no holders the loop does nothing, so a backlog outside the tree indexes nowhere.
void Backlog::_child_stored(const QString& uid, Workitem& workitem) {
    for (User* user : _holders)
        user->_index_workitem(uid, workitem, *this);
}

void Backlog::_child_removing(const QString& uid, Workitem& /*workitem*/) {
    for (User* user : _holders)
        user->_unindex_workitem(uid);
}

// Null when the weak parent link has expired or the parent is not a User.
std::shared_ptr<User> Backlog::get_parent() const {
    return std::dynamic_pointer_cast<User>(AbstractDataItem::get_parent());
}

std::shared_ptr<User> Backlog::get_owner() const {
    return get_parent();
}

// Stops at the first running pomodoro, so any later one would go unreported.
std::pair<std::shared_ptr<Workitem>, std::shared_ptr<Pomodoro>>
Backlog::get_running_workitem() const {
    for (const auto& workitem : values())
        for (const auto& pomodoro : workitem->values())
            if (pomodoro->is_running())
                return {workitem, pomodoro};
    return {nullptr, nullptr};
}

QList<std::shared_ptr<Workitem>> Backlog::get_incomplete_workitems() const {
    QList<std::shared_ptr<Workitem>> out;
    for (const auto& workitem : values())
        if (!workitem->is_sealed())
            out.append(workitem);
    return out;
}

bool Backlog::is_today() const {
    // Both sides on the local calendar: the create date's UTC date would put a backlog made
    // near midnight on the wrong day.
    const Clock& clock = Clock::current();
    return clock.local_date(_create_date) == clock.today();
}

void Backlog::update_start_date(Timestamp when) {
    // Calls may come in any order: 10:00, then 09:00, then 11:00 leaves 09:00.
    if (!_date_work_started || when < *_date_work_started)
        _date_work_started = when;
}

Params Backlog::to_dict() const {
    Params d = AbstractDataContainer<Workitem>::to_dict();
    d.set(QStringLiteral("date_work_started"), Value(_date_work_started));
    return d;
}

QString Backlog::to_text() const {
    return QStringLiteral("Backlog \"") + _name + u'"';
}

} // namespace lw
