#pragma once

// Command lists that rebuild a tree from what it holds now (the compressed list, the merge of
// an imported tree) stamp each command with a date the tree keeps. Where that date lies before
// the creation of something the command refers to, a log put in time order (a replay of a
// compressed file, a repair) would run the command before that thing exists. These helpers
// choose the other commands and stamps that keep every command no earlier than what it needs,
// without changing any date that the tree keeps.

#include "lw/core/base/timestamp.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace lw {

class Backlog;
class Category;
class User;
class Workitem;

/// The date on which the rebuilt log holds a backlog: its create date, or the create date of
/// the backlog of the same uid that the receiving tree already has.
using BacklogDate = std::function<Timestamp(const Backlog&)>;
/// The same for a category.
using CategoryDate = std::function<Timestamp(const Category&)>;

/// Where the commands that rebuild a user's work items create those that are older than their
/// present backlog (a work item moved into a newer backlog keeps its create date): in the
/// user's oldest backlog when that exists by then, else in a temporary backlog created with the
/// oldest such work item; each is moved to its present backlog when that backlog is created,
/// and the temporary backlog is deleted with the last move out of it.
struct WorkitemHosts {
    /// Work-item uid to the backlog it is created in, for the work items that are moved.
    QHash<QString, QString> host;
    /// Backlog uid to the time of the last move out of it.
    QHash<QString, Timestamp> last_move_out;
    /// The temporary backlog's uid (empty when none is needed) and dates.
    QString temporary_uid;
    Timestamp temporary_created;
    Timestamp temporary_deleted;

    bool has_temporary() const { return !temporary_uid.isEmpty(); }
    /// The backlog that `workitem`, which belongs in `backlog`, is created in.
    QString host_of(const Workitem& workitem, const Backlog& backlog) const;
};

/// Plans the hosts of the work items of `user` for which `included` holds (all when it is
/// empty), with the backlogs' dates as `backlog_date` gives them.
WorkitemHosts plan_workitem_hosts(const User& user, const BacklogDate& backlog_date,
                                  const std::function<bool(const Workitem&)>& included = {});

/// The stamp of a command that gives a work item `categories`: `at_least`, or the latest of
/// their dates (`category_date`, else their create dates) when that is later.
Timestamp categories_stamp(Timestamp at_least, const QList<std::shared_ptr<Category>>& categories,
                           const CategoryDate& category_date = {});

} // namespace lw
