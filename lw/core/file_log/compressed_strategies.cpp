#include "lw/core/file_log/compressed_strategies.h"

#include "lw/core/file_log/rebuild_order.h"

#include "lw/core/base/text.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/commands/ordering.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"

#include <QHash>

#include <algorithm>

namespace lw {

const QString COMPRESSION_HOST_BACKLOG_NAME = QStringLiteral("[Compressed] Temporary backlog");

StrategyPtr StrategySequence::next() {
    if (!_list)
        _list = _build();
    if (_index >= _list->size())
        return nullptr;
    const StrategyPtr strategy = (*_list)[_index++];
    strategy->update_sequence(_index);
    return strategy;
}

QList<StrategyPtr> StrategySequence::to_list() {
    QList<StrategyPtr> out;
    while (const StrategyPtr strategy = next())
        out.append(strategy);
    return out;
}

namespace {

/// What a command does to the order of a container, for planning the reorder commands.
enum class Kind { Other, CreateBacklog, DeleteBacklog, CreateWorkitem, MoveWorkitem };

struct Entry {
    StrategyPtr strategy;
    Kind kind = Kind::Other;
    QString owner; // user identity (backlogs) or backlog uid (work items)
    QString uid;
    /// Where the command goes in the list: its date, or the place of what it needs when that
    /// is later (a clock set back: a timer stopped before it started, a user created before the
    /// one above it). In time order the two are the same.
    Timestamp order;
};

Timestamp latest(Timestamp a, Timestamp b) {
    return a < b ? b : a;
}

/// One container whose order the list restores: its target order and the stamp of its moves.
struct Plan {
    bool is_user = false;
    QString container; // identity or backlog uid
    QString issuer;
    Timestamp stamp;
    QStringList target;
    qsizetype insert_at = 0;
    Timestamp order; ///< its place among the entries' (`Entry::order`)
};

/// `lw::move_child` on uids.
void apply_move(QStringList& list, const QString& uid, qint64 index_to) {
    const qsizetype index_from = list.indexOf(uid);
    if (index_from < 0)
        return;
    qint64 target = index_to <= index_from ? index_to : index_to - 1;
    list.removeAt(index_from);
    const qint64 n = list.size();
    if (target < 0)
        target += n;
    target = std::clamp<qint64>(target, 0, n);
    list.insert(qsizetype(target), uid);
}

QString seconds_text(double seconds) {
    return text::float_repr(seconds);
}

class Builder {
public:
    explicit Builder(const AbstractEventSource& source)
        : _settings(source.get_settings()), _data(source.get_data()) {}

    QList<StrategyPtr> build() {
        // Users are created in the tenant's order, whatever their dates say.
        Timestamp previous_user = Timestamp::earliest_writable();
        for (const auto& user : _data->values()) {
            if (user->is_system_user())
                continue;
            previous_user = walk_user(*user, previous_user);
        }
        std::stable_sort(_entries.begin(), _entries.end(),
                         [](const Entry& a, const Entry& b) { return a.order < b.order; });
        return with_reorders();
    }

private:
    /// A command at `when`, placed no earlier than `after` (see `Entry::order`); its place.
    template <class T>
    Timestamp add(const Timestamp& when, const Timestamp& after, const QString& issuer,
                  const QStringList& params, Kind kind = Kind::Other,
                  const QString& owner = QString(), const QString& uid = QString()) {
        const Timestamp order = latest(when, after);
        _entries.append(Entry{std::make_shared<T>(0, when, issuer, params, _settings), kind, owner,
                              uid, order});
        return order;
    }

    /// Notes a command placed at `order` that puts a child into `container` for good.
    void filled(const QString& container, Timestamp order) {
        _container_order[container] = latest(_container_order.value(container, order), order);
    }

    /// The user's commands; `after` is the place of the user created before; returns this
    /// user's place.
    Timestamp walk_user(const User& user, Timestamp after) {
        const QString me = user.get_identity();
        const Timestamp created = add<CreateUserStrategy>(user.get_create_date(), after, ADMIN_USER,
                                                          {me, user.get_name()});
        // A category is created after its parent (`get_custom_categories` lists parents first).
        QHash<QString, Timestamp> category_order; // by uid
        for (const auto& category : get_custom_categories(*user.get_root_category())) {
            const auto parent = category->get_parent();
            const Timestamp parent_order =
                parent ? category_order.value(parent->get_uid(), created) : created;
            category_order.insert(
                category->get_uid(),
                add<CreateCategoryStrategy>(
                    category->get_create_date(), parent_order, me,
                    {category->get_uid(),
                     parent ? parent->get_uid() : user.get_root_category()->get_uid(),
                     category->get_name()}));
        }

        // Work items older than their backlog are created elsewhere and moved.
        const WorkitemHosts hosts = plan_workitem_hosts(
            user, [](const Backlog& backlog) { return backlog.get_create_date(); });
        QHash<QString, Timestamp> backlog_order;
        for (const auto& backlog : user.values())
            backlog_order.insert(backlog->get_uid(), latest(backlog->get_create_date(), created));
        if (hosts.has_temporary())
            backlog_order.insert(
                hosts.temporary_uid,
                add<CreateBacklogStrategy>(hosts.temporary_created, created, me,
                                           {hosts.temporary_uid, COMPRESSION_HOST_BACKLOG_NAME},
                                           Kind::CreateBacklog, me, hosts.temporary_uid));

        Timestamp last_move_out = created;
        for (const auto& backlog : user.values()) {
            const Timestamp backlog_placed = add<CreateBacklogStrategy>(
                backlog->get_create_date(), created, me, {backlog->get_uid(), backlog->get_name()},
                Kind::CreateBacklog, me, backlog->get_uid());
            filled(me, backlog_placed);
            for (const auto& workitem : backlog->values()) {
                const QString host = hosts.host_of(*workitem, *backlog);
                const Timestamp workitem_placed = add<CreateWorkitemStrategy>(
                    workitem->get_create_date(), backlog_order.value(host, backlog_placed), me,
                    {workitem->get_uid(), host, workitem->get_name()}, Kind::CreateWorkitem, host,
                    workitem->get_uid());
                if (host == backlog->get_uid())
                    filled(host, workitem_placed);
                else {
                    const Timestamp moved = add<MoveWorkitemStrategy>(
                        backlog->get_create_date(), latest(workitem_placed, backlog_placed), me,
                        {workitem->get_uid(), backlog->get_uid()}, Kind::MoveWorkitem,
                        backlog->get_uid(), workitem->get_uid());
                    filled(backlog->get_uid(), moved);
                    if (host == hosts.temporary_uid)
                        last_move_out = latest(last_move_out, moved);
                }
                walk_workitem(*workitem, me, workitem_placed, category_order);
            }
            _plans.append(Plan{false, backlog->get_uid(), me, backlog->get_last_modified_date(),
                               backlog->keys(), 0, Timestamp()});
        }
        if (hosts.has_temporary())
            add<DeleteBacklogStrategy>(hosts.temporary_deleted, last_move_out, me,
                                       {hosts.temporary_uid}, Kind::DeleteBacklog, me,
                                       hosts.temporary_uid);
        _plans.append(
            Plan{true, me, me, user.get_last_modified_date(), user.keys(), 0, Timestamp()});
        return created;
    }

    /// The work item's commands, none placed before the work item (`placed`); each pomodoro
    /// after the one before it, each interval after the one before it and after the pomodoro
    /// whose work it started, its stop after its start.
    void walk_workitem(const Workitem& workitem, const QString& me, Timestamp placed,
                       const QHash<QString, Timestamp>& category_order) {
        const QString uid = workitem.get_uid();
        const auto categories = workitem.get_categories().values();
        if (!categories.isEmpty()) {
            QStringList uids;
            Timestamp after = placed;
            for (const auto& category : categories) {
                uids.append(category->get_uid());
                after = latest(after, category_order.value(category->get_uid(), after));
            }
            add<UpdateWorkitemCategoriesStrategy>(
                categories_stamp(workitem.get_create_date(), categories), after, me,
                {uid, QString(), uids.join(QLatin1Char(';'))});
        }
        Timestamp last = placed;
        QHash<qint64, Timestamp> work_started_order; // a pomodoro's work start (µs) -> its place
        for (const auto& pomodoro : workitem.values()) {
            last = add<AddPomodoroStrategy>(pomodoro->get_create_date(), last, me,
                                            {uid, QStringLiteral("1"), pomodoro->get_type()});
            if (const OptTimestamp started = pomodoro->get_work_start_date())
                work_started_order.insert(started->microseconds(), last);
            Timestamp interrupted = last;
            for (const auto& interruption : pomodoro->values()) {
                const auto& duration = interruption->get_duration();
                interrupted = add<AddInterruptionStrategy>(
                    interruption->get_create_date(), interrupted, me,
                    {uid, interruption->get_reason().value_or(QString()),
                     duration ? seconds_text(duration->total_seconds()) : QString()});
            }
        }
        const Timestamp pomodoros_placed = last;
        const bool tracker = workitem.is_tracker();
        Timestamp interval_after = placed;
        for (const Interval& interval : workitem.get_intervals()) {
            const bool zero =
                interval.get_work_duration() == 0 && interval.get_rest_duration() == 0;
            const Timestamp after =
                latest(interval_after,
                       work_started_order.value(interval.get_started().microseconds(), placed));
            if (tracker && zero)
                interval_after =
                    add<StartTimerStrategy>(interval.get_started(), after, me,
                                            {uid, QStringLiteral("0"), QStringLiteral("0")});
            else
                interval_after =
                    add<StartTimerStrategy>(interval.get_started(), after, me,
                                            {uid, seconds_text(interval.get_work_duration()),
                                             seconds_text(interval.get_rest_duration())});
            if (interval.is_ended_manually())
                interval_after =
                    add<StopTimerStrategy>(*interval.get_ended(), interval_after, me, {});
        }
        if (workitem.is_sealed() && workitem.get_work_end_date())
            add<CompleteWorkitemStrategy>(*workitem.get_work_end_date(),
                                          latest(pomodoros_placed, interval_after), me,
                                          {uid, workitem.get_state()});
    }

    /// The sorted entries with each container's reorder commands placed at their stamp, each
    /// planned from the order that the replay has built by then.
    QList<StrategyPtr> with_reorders() {
        for (Plan& plan : _plans) {
            // Never before the last command that adds to the container.
            const Timestamp at =
                latest(plan.stamp, _container_order.value(plan.container, plan.stamp));
            const auto it =
                std::upper_bound(_entries.cbegin(), _entries.cend(), at,
                                 [](const Timestamp& t, const Entry& e) { return t < e.order; });
            plan.insert_at = it - _entries.cbegin();
            plan.order = at;
        }
        QList<Plan*> pending;
        for (Plan& plan : _plans)
            pending.append(&plan);
        // Plans that meet at one place keep the time order of their stamps too.
        std::stable_sort(pending.begin(), pending.end(), [](const Plan* a, const Plan* b) {
            return a->insert_at != b->insert_at ? a->insert_at < b->insert_at : a->order < b->order;
        });

        QHash<QString, QStringList> orders; // container -> uids in replay order
        QHash<QString, QString> workitem_backlog;
        QList<StrategyPtr> out;
        out.reserve(_entries.size());
        qsizetype next_plan = 0;
        auto place_plans = [&](qsizetype index) {
            while (next_plan < pending.size() && pending[next_plan]->insert_at == index) {
                const Plan& plan = *pending[next_plan++];
                QStringList& order = orders[plan.container];
                for (const QStringList& move : get_reordering_strategies(order, plan.target)) {
                    if (plan.is_user)
                        out.append(std::make_shared<ReorderBacklogStrategy>(
                            0, plan.stamp, plan.issuer, move, _settings));
                    else
                        out.append(std::make_shared<ReorderWorkitemStrategy>(
                            0, plan.stamp, plan.issuer, move, _settings));
                    apply_move(order, move[0], move[1].toLongLong());
                }
            }
        };
        for (qsizetype i = 0; i < _entries.size(); ++i) {
            place_plans(i);
            const Entry& e = _entries[i];
            switch (e.kind) {
            case Kind::CreateBacklog:
                orders[e.owner].append(e.uid);
                break;
            case Kind::DeleteBacklog:
                orders[e.owner].removeOne(e.uid);
                break;
            case Kind::CreateWorkitem:
                orders[e.owner].append(e.uid);
                workitem_backlog.insert(e.uid, e.owner);
                break;
            case Kind::MoveWorkitem:
                orders[workitem_backlog.value(e.uid)].removeOne(e.uid);
                orders[e.owner].append(e.uid);
                workitem_backlog.insert(e.uid, e.owner);
                break;
            case Kind::Other:
                break;
            }
            out.append(e.strategy);
        }
        place_plans(_entries.size());
        return out;
    }

    SettingsPtr _settings;
    std::shared_ptr<Tenant> _data;
    QList<Entry> _entries;
    QList<Plan> _plans;
    /// The latest place of a command that puts a child into a container for good (a user's
    /// backlogs, a backlog's work items), by the container's identity or uid: its order is
    /// restored after them.
    QHash<QString, Timestamp> _container_order;
};

} // namespace

StrategySequence compressed_strategies(const AbstractEventSource& source) {
    const AbstractEventSource* src = &source;
    return StrategySequence([src]() { return Builder(*src).build(); });
}

} // namespace lw
