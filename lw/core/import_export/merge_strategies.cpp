/*
 * Turns imported data into a stream of commands that merges it into a source, handed out one at a
 * time by `next`. The work is a queue of steps: a step reads the target, readies commands and may
 * put further steps before the remaining ones. Later steps read what earlier commands made, so the
 * caller has to execute each command on the source before asking for the next. Creations and most
 * other changes go out at once, while timer runs, interruptions, completions, reorderings and some
 * added pomodoros are held back and come last, sorted by time. The only thing deleted is the
 * merge's own temporary backlog.
 */
#include "lw/core/import_export/merge_strategies.h"

#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/category.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/file_log/rebuild_order.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/commands/ordering.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/base/text.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/core/domain/user.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/workitems/workitem.h"

#include <QHash>

#include <algorithm>

namespace lw {

const QString MERGE_HOST_BACKLOG_NAME = QStringLiteral("[Imported] Temporary backlog");

namespace {

QString seconds_text(double seconds) {
    return text::float_repr(seconds);
}

template <class T>
StrategyPtr make(const Timestamp& when, const QString& identity, const QStringList& params,
                 const SettingsPtr& settings) {
    // The sequence number 0 is provisional: `next` sets the real one when the command leaves,
    // because the deferred ones are still to be sorted.
    return std::make_shared<T>(0, when, identity, params, settings, Value());
}

/// Creation order of a container's children, equal dates in stored order; `date` gives the
/// dates when the create dates are not the ones to go by.
template <class Item>
QList<std::shared_ptr<Item>>
creation_order(QList<std::shared_ptr<Item>> items,
               const std::function<Timestamp(const Item&)>& date = {}) {
    std::stable_sort(items.begin(), items.end(), [&date](const auto& a, const auto& b) {
        return date ? date(*a) < date(*b) : a->get_create_date() < b->get_create_date();
    });
    return items;
}

QStringList uids_of(const QList<std::shared_ptr<Category>>& categories) {
    QStringList uids;
    for (const auto& category : categories)
        uids.append(category->get_uid());
    return uids;
}

// The later change decides the name: with the target modified at 10:00, an import modified at
// 10:05 renames it and one from 09:55 does not. On equal dates the target keeps its own name.
template <class Item> bool renamed_later(const Item& imported, const Item& existing) {
    return imported.get_name() != existing.get_name() &&
           imported.get_last_modified_date() > existing.get_last_modified_date();
}

} // namespace

// What the target held when the merge started, by uid. Objects created by the merge are not added,
// so a hit means "was there before"; a step that needs a new object asks the source for it.
struct MergeSequence::Maps {
    QHash<QString, std::shared_ptr<Backlog>> backlogs;
    QHash<QString, std::shared_ptr<Workitem>> workitems;
};

/// What the steps of one imported user share: its identity, the create dates of the
/// categories that the target already holds, and where its new work items are created.
struct MergeSequence::UserMerge {
    QString me;
    QHash<QString, Timestamp> target_category_dates;
    WorkitemHosts hosts;
    BacklogDate backlog_date;

    // A category that the target holds counts from its date there, a new one from its date in the
    // import.
    Timestamp category_date(const Category& category) const {
        return target_category_dates.value(category.get_uid(), category.get_create_date());
    }
};

MergeSequence::MergeSequence(AbstractEventSource& source, std::shared_ptr<Tenant> data)
    : _source(source), _data(std::move(data)) {}

MergeSequence merge_strategies(AbstractEventSource& source, std::shared_ptr<Tenant> data) {
    return MergeSequence(source, std::move(data));
}

void MergeSequence::_produce(StrategyPtr strategy) {
    _ready.push_back(std::move(strategy));
}

// Held until no step is left, then sorted by time together with the commands of all other work
// items and users, since runs of different work items alternate on a user's timer.
void MergeSequence::_defer(StrategyPtr strategy) {
    _deferred.append(std::move(strategy));
}

void MergeSequence::_then(QList<Step> steps) {
    // Pushed in reverse so that the steps run in the order given, before those already waiting: A
    // and B put before C give A, B, C. What A adds while it runs comes before B in turn.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        _steps.push_front(std::move(*it));
}

StrategyPtr MergeSequence::next() {
    // The target is first read here, not in the constructor, so what is done to it in between is
    // still seen.
    if (!_started) {
        _started = true;
        _start();
    }
    // A loop, because a step may ready no command at all, for instance when the target already
    // holds the same data.
    while (_ready.empty()) {
        if (!_steps.empty()) {
            // Taken off the queue before it runs, because the step itself may push others to the
            // front.
            Step step = std::move(_steps.front());
            _steps.pop_front();
            step();
            continue;
        }
        // Both queues are empty and the deferred commands are out: null marks the end, and further
        // calls return null again.
        if (_deferred_released)
            return nullptr;
        _deferred_released = true;
        // The sort is stable, so commands of the same moment keep the order in which they were
        // deferred: a stop at 10:25 stays before the next start at 10:25 of the same work item.
        std::stable_sort(_deferred.begin(), _deferred.end(),
                         [](const StrategyPtr& a, const StrategyPtr& b) {
                             return a->get_when() < b->get_when();
                         });
        for (StrategyPtr& s : _deferred)
            _ready.push_back(std::move(s));
        _deferred.clear();
    }
    StrategyPtr strategy = std::move(_ready.front());
    _ready.pop_front();
    // Numbered on leaving, so the numbers follow the order of execution without gaps: after a last
    // sequence of 41 in the target come 42, 43 and so on.
    strategy->update_sequence(_counter++);
    return strategy;
}

void MergeSequence::_start() {
    _maps = std::make_shared<Maps>();
    for (const auto& backlog : _source.backlogs())
        _maps->backlogs.insert(backlog->get_uid(), backlog);
    for (const auto& workitem : _source.workitems())
        _maps->workitems.insert(workitem->get_uid(), workitem);
    _counter = _source.get_last_sequence() + 1;

    const SettingsPtr settings = _source.get_settings();
    QList<Step> steps;
    for (const auto& user : _data->values()) {
        if (user->is_system_user())
            continue;
        // One step per user, so that a user's commands have been handed out before the next user's
        // data is compared with the target.
        steps.append([this, user, settings]() { _merge_user(user, settings); });
    }
    _then(steps);
}

void MergeSequence::_merge_user(const std::shared_ptr<User>& user, const SettingsPtr& settings) {
    const auto merge = std::make_shared<UserMerge>();
    merge->me = user->get_identity();
    const QString& me = merge->me;
    const std::shared_ptr<User> target = _source.find_user(me);
    // Creating and renaming a user are commands of the administrator; those for the user's own
    // data below are issued in the user's name.
    if (!target) {
        _produce(make<CreateUserStrategy>(user->get_create_date(), ADMIN_USER,
                                          {me, user->get_name()}, settings));
    } else if (renamed_later(*user, *target)) {
        _produce(make<RenameUserStrategy>(user->get_last_modified_date(), ADMIN_USER,
                                          {me, user->get_name()}, settings));
    }

    QHash<QString, std::shared_ptr<Category>> categories;
    if (target)
        for (const auto& category : get_custom_categories(*target->get_root_category())) {
            categories.insert(category->get_uid(), category);
            // Remembered for the stamps of category changes on work items, which go by the
            // target's dates for categories that it holds.
            merge->target_category_dates.insert(category->get_uid(), category->get_create_date());
        }
    for (const auto& category : get_custom_categories(*user->get_root_category())) {
        const auto existing = categories.value(category->get_uid());
        if (!existing) {
            const auto parent = category->get_parent();
            _produce(make<CreateCategoryStrategy>(
                category->get_create_date(), me,
                {category->get_uid(), parent ? parent->get_uid() : QStringLiteral("#root"),
                 category->get_name()},
                settings));
        } else if (renamed_later(*category, *existing)) {
            _produce(make<RenameCategoryStrategy>(category->get_last_modified_date(), me,
                                                  {category->get_uid(), category->get_name()},
                                                  settings));
        }
    }

    // A backlog that the target holds is there since its own create date there.
    const auto maps = _maps;
    // Captures the shared maps by value, because the function is kept in `merge` and called from
    // steps that run after this method has returned.
    merge->backlog_date = [maps](const Backlog& backlog) {
        const auto existing = maps->backlogs.value(backlog.get_uid());
        return existing ? existing->get_create_date() : backlog.get_create_date();
    };
    // Only work items that the target lacks are created, so only those need a backlog to be
    // created in.
    merge->hosts = plan_workitem_hosts(*user, merge->backlog_date, [maps](const Workitem& w) {
        return !maps->workitems.contains(w.get_uid());
    });
    // Created before the steps of the backlogs, because their work items may start out in it; the
    // last step of this user deletes it.
    if (merge->hosts.has_temporary())
        _produce(make<CreateBacklogStrategy>(merge->hosts.temporary_created, me,
                                             {merge->hosts.temporary_uid, MERGE_HOST_BACKLOG_NAME},
                                             settings));

    // Backlogs and work items are created in the order of their dates, the order in which a
    // replay of the log by time creates them too.
    QList<Step> backlog_steps;
    for (const auto& backlog : creation_order(user->values(), merge->backlog_date)) {
        // The captures are copies of shared pointers, since the step runs long after this loop.
        // The lookup of the backlog therefore also waits until the backlogs before it are done.
        backlog_steps.append([this, backlog, merge, settings]() {
            const QString& me = merge->me;
            const auto existing = _maps->backlogs.value(backlog->get_uid());
            if (!existing)
                _produce(make<CreateBacklogStrategy>(backlog->get_create_date(), me,
                                                     {backlog->get_uid(), backlog->get_name()},
                                                     settings));
            else if (renamed_later(*backlog, *existing))
                _produce(make<RenameBacklogStrategy>(backlog->get_last_modified_date(), me,
                                                     {backlog->get_uid(), backlog->get_name()},
                                                     settings));
            // Work items follow as steps of their own, so that the command which creates their
            // backlog has been executed when they are merged.
            QList<Step> workitem_steps;
            for (const auto& workitem : creation_order(backlog->values()))
                workitem_steps.append([this, workitem, backlog, merge, settings]() {
                    _merge_workitem(workitem, backlog, merge, settings);
                });
            // Dates the moves by the later of two times: for a backlog last modified at 10:00 that
            // a hosted work item leaves at 12:00, they are stamped 12:00.
            workitem_steps.append([this, backlog, merge, settings]() {
                // Not before the work items that it hosted for a while have left it.
                const Timestamp when =
                    std::max(backlog->get_last_modified_date(),
                             merge->hosts.last_move_out.value(backlog->get_uid(),
                                                              backlog->get_last_modified_date()));
                // Creation order is the order in which the merge adds the work items; the moves
                // lead from it to the order stored in the import. They are deferred, so the work
                // items are all in place by then.
                const auto target_order = backlog->values();
                for (const QStringList& move :
                     get_reordering_strategies(creation_order(target_order), target_order))
                    _defer(make<ReorderWorkitemStrategy>(when, merge->me, move, settings));
            });
            _then(workitem_steps);
        });
    }
    // Runs after the steps of every backlog, when the hosted work items have been moved out and
    // the temporary backlog can go.
    backlog_steps.append([this, user, merge, settings]() {
        Timestamp when = user->get_last_modified_date();
        if (merge->hosts.has_temporary()) {
            _produce(make<DeleteBacklogStrategy>(merge->hosts.temporary_deleted, merge->me,
                                                 {merge->hosts.temporary_uid}, settings));
            // Keeps the moves of the backlogs from being dated before the deletion, so that a
            // replay by time does not apply them while the temporary backlog is still in the list.
            when = std::max(when, merge->hosts.temporary_deleted);
        }
        const auto target_order = user->values();
        for (const QStringList& move :
             get_reordering_strategies(creation_order(target_order), target_order))
            _defer(make<ReorderBacklogStrategy>(when, merge->me, move, settings));
    });
    _then(backlog_steps);
}

void MergeSequence::_merge_workitem(const std::shared_ptr<Workitem>& workitem,
                                    const std::shared_ptr<Backlog>& backlog,
                                    const std::shared_ptr<const UserMerge>& merge,
                                    const SettingsPtr& settings) {
    const QString uid = workitem->get_uid();
    const QString& me = merge->me;
    const auto categories = workitem->get_categories().values();
    const auto category_date = [merge](const Category& c) { return merge->category_date(c); };
    const auto existing = _maps->workitems.value(uid);
    if (!existing) {
        // One older than its backlog is created in an older one and moved when its own exists.
        const QString host = merge->hosts.host_of(*workitem, *backlog);
        // Carries the work item's own create date, which its backlog may not reach back to: a work
        // item of 09:00 in a backlog of 10:00 is created in the host at 09:00 and moved at 10:00.
        _produce(make<CreateWorkitemStrategy>(workitem->get_create_date(), me,
                                              {uid, host, workitem->get_name()}, settings));
        // A separate step, because it needs the new work item from the source, which exists only
        // once the command above has been executed.
        _then({[this, workitem, backlog, host, uid, categories, category_date, merge,
                settings]() {
            const auto target = _source.find_workitem(uid);
            // Stops the merge here with a message that names the work item, rather than sending it
            // commands that could not find it.
            if (!target)
                throw Error(QStringLiteral("The imported work item \"%1\" could not be created; "
                                           "the rest of its data is not merged")
                                .arg(uid));
            if (host != backlog->get_uid())
                _produce(make<MoveWorkitemStrategy>(merge->backlog_date(*backlog), merge->me,
                                                    {uid, backlog->get_uid()}, settings));
            if (!categories.isEmpty())
                _produce(make<UpdateWorkitemCategoriesStrategy>(
                    categories_stamp(workitem->get_create_date(), categories, category_date),
                    merge->me, {uid, QString(), uids_of(categories).join(u';')}, settings));
            // One step further on, so that the move and the categories are executed before the
            // pomodoros are compared.
            _then({[this, workitem, target, merge, settings]() {
                _merge_pomodoros(workitem, target, merge->me, settings);
            }});
        }});
        return;
    }
    // A sealed work item refuses every rename, so asking would only fail the merge.
    if (!existing->is_sealed() && renamed_later(*workitem, *existing))
        _produce(make<RenameWorkitemStrategy>(workitem->get_last_modified_date(), me,
                                              {uid, workitem->get_name()}, settings));
    // Only the categories that the target's work item lacks are passed on; one that only the
    // target has is not mentioned, and without any missing there is no command.
    QList<std::shared_ptr<Category>> missing;
    for (const auto& category : categories)
        if (!existing->get_categories().contains_uid(category->get_uid()))
            missing.append(category);
    if (!missing.isEmpty())
        _produce(make<UpdateWorkitemCategoriesStrategy>(
            categories_stamp(std::max(workitem->get_last_modified_date(),
                                      existing->get_create_date()),
                             missing, category_date),
            me, {uid, QString(), uids_of(missing).join(u';')}, settings));
    _then({[this, workitem, existing, merge, settings]() {
        _merge_pomodoros(workitem, existing, merge->me, settings);
    }});
}

void MergeSequence::_merge_pomodoros(const std::shared_ptr<Workitem>& workitem,
                                     const std::shared_ptr<Workitem>& target, const QString& me,
                                     const SettingsPtr& settings) {
    // Pomodoros are matched by position: the first ones of the import are taken for those that the
    // target already has, and only the ones beyond that count are added.
    const auto imported = workitem->values();
    // The new pomodoros at the end that were added while the work item ran wait for the timer
    // runs before them, so that they are added to a running work item again: unplanned.
    qsizetype unplanned_from = imported.size();
    // With 2 pomodoros in the target and 5 imported, of which only the last is unplanned, this
    // stops at 4: indexes 2 and 3 are added at once and 4 is deferred. An unplanned one with a
    // planned one after it is not held back.
    while (unplanned_from > target->size() && !imported[unplanned_from - 1]->is_planned())
        --unplanned_from;
    for (qsizetype i = target->size(); i < imported.size(); ++i) {
        // Each pomodoro is a command of its own with a count of one, because each has its own
        // create date and type.
        const StrategyPtr add = make<AddPomodoroStrategy>(
            imported[i]->get_create_date(), me,
            {workitem->get_uid(), QStringLiteral("1"), imported[i]->get_type()}, settings);
        if (i < unplanned_from)
            _produce(add);
        else
            _defer(add);
    }
    // The history waits until the pomodoros added at once are in the target; the count passed on
    // leaves out the deferred ones.
    _then({[this, workitem, target, unplanned_from, me, settings]() {
        _merge_history(workitem, target, unplanned_from, me, settings);
    }});
}

void MergeSequence::_merge_history(const std::shared_ptr<Workitem>& workitem,
                                   const std::shared_ptr<Workitem>& target, qsizetype added,
                                   const QString& me, const SettingsPtr& settings) {
    const QString uid = workitem->get_uid();
    const auto imported = workitem->values();
    const auto existing = target->values();
    // The target has to hold at least the pomodoros that were not deferred: with the 4 of 5 above,
    // 4 are enough and 3 end the merge. Without them, runs and interruptions would have no
    // pomodoro to belong to.
    if (existing.size() < added)
        throw Error(QStringLiteral("The pomodoros of the imported work item \"%1\" could not "
                                   "all be added; the rest of its data is not merged")
                        .arg(uid));
    for (qsizetype i = 0; i < imported.size(); ++i) {
        for (const auto& interruption : imported[i]->values()) {
            // A pomodoro that is still to be added has none of them yet.
            bool present = false;
            // Compared with the target's pomodoro at the same position, so that importing the same
            // file again does not add its interruptions twice.
            if (i < existing.size())
                for (const auto& other : existing[i]->values())
                    present = present || interruption->equals(*other);
            if (present)
                continue;
            const auto& duration = interruption->get_duration();
            // A missing reason or duration is passed as an empty text.
            _defer(make<AddInterruptionStrategy>(
                interruption->get_create_date(), me,
                {uid, interruption->get_reason().value_or(QString()),
                 duration ? seconds_text(duration->total_seconds()) : QString()},
                settings));
        }
    }
    const bool tracker = workitem->is_tracker();
    for (const Interval& interval : workitem->get_intervals()) {
        // A run that the target already has is skipped along with its stop, which keeps a repeated
        // import from starting it again.
        if (target->get_intervals().contains(interval))
            continue;
        const bool zero = interval.get_work_duration() == 0 && interval.get_rest_duration() == 0;
        // A tracker's run without durations is passed as a plain "0" for both, not through the
        // float format used for other runs.
        const QStringList params =
            tracker && zero ? QStringList{uid, QStringLiteral("0"), QStringLiteral("0")}
                            : QStringList{uid, seconds_text(interval.get_work_duration()),
                                          seconds_text(interval.get_rest_duration())};
        _defer(make<StartTimerStrategy>(interval.get_started(), me, params, settings));
        // Only a run that was ended by hand gets a stop; one that ended by itself is described by
        // its start and the two durations alone.
        if (interval.is_ended_manually())
            _defer(make<StopTimerStrategy>(*interval.get_ended(), me, {}, settings));
    }
    // Needs the end date to place the completion in time, and leaves a work item alone that the
    // target has already sealed. Being deferred after the runs, it also follows a stop at the same
    // moment. The state is passed on, so the work item is sealed the way it was in the import.
    if (workitem->is_sealed() && !target->is_sealed() && workitem->get_work_end_date())
        _defer(make<CompleteWorkitemStrategy>(*workitem->get_work_end_date(), me,
                                              {uid, workitem->get_state()}, settings));
}

} // namespace lw
