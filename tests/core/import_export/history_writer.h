/*
 * Drives an event source with a seeded pseudo-random sequence of commands, so that a test gets
 * varied data from one number. The public run() repeats step(), which reads the current user's
 * backlogs, work items, categories and timer, draws an action that fits them and hands it to the
 * template run(). That one moves the time on, sets the fake clock to it, executes the strategy and
 * counts the action if it was accepted. While a timer ticks, timer_step() takes over many of the
 * steps. They share one generator, one time and one uid counter, so one more or one fewer draw
 * changes the rest of the history for that seed.
 */
#pragma once

// Random histories written through the write path of an event source, as a new user's data
// would drive it: backlogs, work items and categories created, renamed, moved (often into a
// backlog newer than the work item), recategorised, reordered and deleted; pomodoros planned
// and unplanned, timer runs with interruptions, voids, rings, completions and restores.

#include "lw/core/base/clock.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "lw/core/workitem_commands/restore_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/workitems/workitem.h"

#include <QMap>
#include <QRandomGenerator>

#include <functional>

namespace lw::test {

/// The kinds of action a history is made of, each counted when the source accepted it.
enum class Action {
    CreateBacklog,
    CreateWorkitem,
    CreateCategory,
    // Counted only when the target was created after the work item and is not its current backlog;
    // a move to a backlog picked at random counts as MoveWorkitem, whatever the dates.
    MoveIntoNewerBacklog,
    MoveWorkitem,
    ChangeCategories,
    RenameBacklog,
    RenameWorkitem,
    RenameCategory,
    RenameUser,
    DeleteBacklog,
    DeleteWorkitem,
    DeleteCategory,
    ReorderBacklog,
    ReorderWorkitem,
    ReorderCategory,
    AddPlannedPomodoro,
    // Planned or unplanned is decided here by whether the work item is running when the pomodoros
    // are added; the strategy is the same for both.
    AddUnplannedPomodoro,
    RemovePomodoro,
    StartTimer,
    Interrupt,
    // Void is a StopTimer command sent while the timer is working, VoidOldStyle is the separate
    // void command, and StopTimer is the same stop sent when the timer is not working.
    Void,
    VoidOldStyle,
    StopTimer,
    Ring,
    Complete,
    Cancel,
    Restore,
    // Not an action: its value is the number of enumerators before it, which action_name() checks
    // its table against, so it has to stay last.
    Count
};

// Looks the text up by the enumerator's value, so the table must keep the order of Action.
inline QString action_name(Action action) {
    static const char* const names[] = {
        "create backlog",    "create work item",  "create category",  "move into newer backlog",
        "move work item",    "change categories", "rename backlog",   "rename work item",
        "rename category",   "rename user",       "delete backlog",   "delete work item",
        "delete category",   "reorder backlogs",  "reorder work items", "reorder categories",
        "planned pomodoro",  "unplanned pomodoro", "remove pomodoro", "timer run",
        "interruption",      "void",              "old-style void",   "stop",
        "ring",              "completion",        "cancellation",     "restore"};
    // Catches a missing or surplus name at compile time, but not two names in the wrong order.
    static_assert(sizeof(names) / sizeof(names[0]) == size_t(Action::Count));
    return QString::fromLatin1(names[int(action)]);
}

/// Writes one random history into a started source, all of it by the settings' user, with
/// strictly increasing times (microseconds included) from `start`. Uids carry `prefix`, so two
/// histories never share one.
class HistoryWriter {
public:
    // Keeps references to the source and the clock, so both must outlive the writer. The first
    // command comes at least one second after `start`, because the time is advanced before each
    // command.
    HistoryWriter(AbstractEventSource& source, FakeClock& clock, quint32 seed, Timestamp start,
                  QString prefix)
        : _source(source), _clock(clock), _rng(seed), _now(start), _prefix(std::move(prefix)) {}

    /// `count` actions, each an attempt that the source may refuse (a timer that rang before
    /// the command, say); refusals change nothing and are not counted.
    void run(int count) {
        // Counts steps, not commands: a step may write nothing when its draw does not fit the
        // data, or two commands when it first creates the backlog or category it then uses.
        for (int i = 0; i < count; ++i)
            step();
    }

    /// The time of the last command written.
    Timestamp now() const { return _now; }
    // An action that never happened has no key here, so read it with value(), which gives 0 for
    // it.
    const QMap<Action, int>& counts() const { return _counts; }

private:
    using Kind = Action;

    // Looked up anew on each call rather than kept, so it follows whatever the source holds at
    // that moment.
    std::shared_ptr<User> user() const { return _source.get_data()->get_current_user(); }

    // Flattens the backlogs into one list, in backlog order. The list holds shared pointers, so
    // its work items stay valid even if a later command deletes them from the source.
    QList<std::shared_ptr<Workitem>> workitems() const {
        QList<std::shared_ptr<Workitem>> out;
        for (const auto& backlog : user()->values())
            out += backlog->values();
        return out;
    }
    QList<std::shared_ptr<Workitem>> open_workitems() const {
        QList<std::shared_ptr<Workitem>> out;
        for (const auto& w : workitems())
            if (!w->is_sealed())
                out.append(w);
        return out;
    }
    QList<std::shared_ptr<Category>> categories() const {
        return get_custom_categories(*user()->get_root_category());
    }

    // The list must not be empty, as there would be no element to return; step() guards each call
    // for that. The reference points into the list, so with a temporary list it may be used only
    // within the same expression.
    template <class T> const T& pick(const QList<T>& list) {
        return list[qsizetype(_rng.bounded(quint32(list.size())))];
    }
    // The draw is 0 to 99, so chance(15) is true for 0 to 14, chance(0) never and chance(100)
    // always.
    bool chance(int percent) { return int(_rng.bounded(100u)) < percent; }
    // Both ends are included: between(1, 3) draws 0 to 2 and adds 1. `high` must not be below
    // `low`.
    int between(int low, int high) { return low + int(_rng.bounded(quint32(high - low + 1))); }

    // One counter serves all kinds, so with the prefix "x" a backlog and then a work item get
    // "xb1" and "xw2". It rises even if the command is then refused, so a uid is not used twice.
    QString next_uid(const char* kind) {
        return _prefix + QLatin1String(kind) + QString::number(++_uids);
    }
    // Gives texts such as "Task 17" or, in 40 of 100 cases, "Task 17 #tag2". Names can repeat;
    // only uids tell objects apart.
    QString name(const QString& what) {
        QString out = what + u' ' + QString::number(between(1, 999));
        if (chance(40))
            out += QStringLiteral(" #tag") + QString::number(between(1, 4));
        return out;
    }
    /// Seconds as the commands take them, with a fraction now and then.
    QString seconds(int low, int high) {
        // The fraction is added after the draw, so seconds(60, 1500) can give "1500.5", half a
        // second above the upper end.
        const int whole = between(low, high);
        return chance(20) ? QString::number(whole) + QStringLiteral(".5") : QString::number(whole);
    }

    // Mixes three sizes of gap: 80% are 1 to 120 seconds, 17% are 5 to 60 minutes and 3% are 1 to
    // 3 days, each with random microseconds on top. The smallest gap is one second, which keeps
    // the times strictly increasing. Long gaps let a running timer pass its ring between two
    // commands.
    void advance() {
        qint64 us;
        const int roll = between(1, 100);
        if (roll <= 80)
            us = between(1, 120) * 1'000'000LL + between(0, 999'999);
        else if (roll <= 97)
            us = between(300, 3600) * 1'000'000LL + between(0, 999'999);
        else
            us = between(1, 3) * 86'400'000'000LL + between(0, 999'999);
        _now = _now + TimeSpan::from_microseconds(us);
    }

    // The time moves on before the attempt and is not set back after a refusal, so the next
    // command is later still. The clock is set to the same moment that is passed to execute(), so
    // code that reads the clock and code that takes the argument agree.
    template <class T> bool run(Kind kind, const QStringList& params) {
        advance();
        _clock.set(_now);
        try {
            _source.execute(strategy_factory<T>(), params, true, _now);
        } catch (const Error&) {
            // An Error that leaves the source Ready is an ordinary refusal and gives false; in
            // another state the source can't go on, so the error is passed to the test.
            if (_source.get_state() != SourceState::Ready)
                throw; // the history itself went wrong: the test must say so
            return false;
        }
        ++_counts[kind];
        return true;
    }

    // Works on lists taken before the first command. What a command creates within the step is not
    // in them, which is why the cases below that create something pass on its uid instead of
    // picking it.
    void step() {
        const auto u = user();
        const auto backlogs = u->values();
        const auto items = workitems();
        const auto open = open_workitems();
        const auto cats = categories();
        const auto timer = u->get_timer();
        const auto running = timer->is_ticking() ? timer->get_running_workitem() : nullptr;

        // With no backlog there is nothing else to do, so one is created without a draw. Otherwise
        // the chance is 15% below three backlogs and 5% from then on. Past this point `backlogs`
        // is not empty.
        if (backlogs.isEmpty() || chance(backlogs.size() < 3 ? 15 : 5)) {
            run<CreateBacklogStrategy>(Kind::CreateBacklog,
                                       {next_uid("b"), name(QStringLiteral("Backlog"))});
            return;
        }
        // Guarantees at least two work items for the cases below, which pick from `items` without
        // checking. The category uid is an optional fourth parameter.
        if (items.size() < 2 || chance(12)) {
            QStringList params{next_uid("w"), pick(backlogs)->get_uid(),
                               name(QStringLiteral("Task"))};
            if (!cats.isEmpty() && chance(25))
                params << pick(cats)->get_uid();
            run<CreateWorkitemStrategy>(Kind::CreateWorkitem, params);
            return;
        }
        // The other 30% go on to the ordinary actions, so that backlogs and work items also change
        // while a timer runs.
        if (running && chance(70)) {
            timer_step(*timer, running);
            return;
        }

        // Draws one of 22 numbers; repeated labels are weights. Starting a timer has four of them,
        // so 4 in 22, while restoring has only 21, which falls to the default.
        switch (between(0, 21)) {
        case 0:
            // The parent is drawn in turn: with categories present, 30% go under one of them, 15%
            // of the rest (10.5%) under "#workitem_groups" and the remaining 59.5% under "#root".
            run<CreateCategoryStrategy>(
                Kind::CreateCategory,
                {next_uid("c"),
                 !cats.isEmpty() && chance(30) ? pick(cats)->get_uid()
                 : chance(15)                  ? QStringLiteral("#workitem_groups")
                                               : QStringLiteral("#root"),
                 name(QStringLiteral("Category"))});
            return;
        case 1:
        case 2: {
            // Into a backlog newer than the work item: made first when there is none.
            const auto item = pick(items);
            QList<std::shared_ptr<Backlog>> newer;
            for (const auto& b : backlogs)
                if (b->get_create_date() > item->get_create_date() && b != item->get_parent())
                    newer.append(b);
            QString target;
            if (newer.isEmpty() || chance(30)) {
                target = next_uid("b");
                // If the backlog is refused there is no target, so the move is not tried.
                if (!run<CreateBacklogStrategy>(Kind::CreateBacklog,
                                                {target, name(QStringLiteral("Backlog"))}))
                    return;
            } else {
                target = pick(newer)->get_uid();
            }
            run<MoveWorkitemStrategy>(Kind::MoveIntoNewerBacklog, {item->get_uid(), target});
            return;
        }
        // The target may be the backlog the work item is already in.
        case 3:
            run<MoveWorkitemStrategy>(Kind::MoveWorkitem,
                                      {pick(items)->get_uid(), pick(backlogs)->get_uid()});
            return;
        case 4: {
            // Also the way out when there are no categories yet, since the branch below needs some
            // to choose from.
            if (chance(30) || cats.isEmpty()) {
                // A category newer than the work items it goes to.
                const QString uid = next_uid("c");
                if (!run<CreateCategoryStrategy>(Kind::CreateCategory,
                                                 {uid, QStringLiteral("#root"),
                                                  name(QStringLiteral("Category"))}))
                    return;
                run<UpdateWorkitemCategoriesStrategy>(Kind::ChangeCategories,
                                                      {pick(items)->get_uid(), QString(), uid});
                return;
            }
            // Flips each category with a chance of 35%. If the work item has A but not B or C, and
            // A and C are drawn, A goes to the remove list and C to the add list. The lists are
            // joined with semicolons, remove first; a draw that hits nothing writes no command.
            const auto item = pick(items);
            QStringList add, remove;
            for (const auto& c : cats) {
                const bool has = item->get_categories().contains(*c);
                if (chance(35))
                    (has ? remove : add).append(c->get_uid());
            }
            if (add.isEmpty() && remove.isEmpty())
                return;
            run<UpdateWorkitemCategoriesStrategy>(
                Kind::ChangeCategories,
                {item->get_uid(), remove.join(u';'), add.join(u';')});
            return;
        }
        case 5:
            run<RenameBacklogStrategy>(Kind::RenameBacklog,
                                       {pick(backlogs)->get_uid(), name(QStringLiteral("Renamed"))});
            return;
        case 6:
            if (!open.isEmpty())
                run<RenameWorkitemStrategy>(Kind::RenameWorkitem,
                                            {pick(open)->get_uid(), name(QStringLiteral("Task"))});
            return;
        // With categories present, 50% rename one, 15% (30% of the rest) rename the user and 35%
        // do nothing.
        case 7:
            if (!cats.isEmpty() && chance(50))
                run<RenameCategoryStrategy>(Kind::RenameCategory,
                                            {pick(cats)->get_uid(), name(QStringLiteral("Cat"))});
            else if (chance(30))
                run<RenameUserStrategy>(Kind::RenameUser,
                                        {u->get_identity(), name(QStringLiteral("User"))});
            return;
        // Skipped for a single backlog, so this case never takes the last one away.
        case 8:
            if (backlogs.size() > 1 && chance(60))
                run<DeleteBacklogStrategy>(Kind::DeleteBacklog, {pick(backlogs)->get_uid()});
            return;
        case 9:
            if (chance(50))
                run<DeleteWorkitemStrategy>(Kind::DeleteWorkitem, {pick(items)->get_uid()});
            else if (!cats.isEmpty() && chance(40))
                run<DeleteCategoryStrategy>(Kind::DeleteCategory, {pick(cats)->get_uid()});
            return;
        case 10: {
            const auto backlog = pick(backlogs);
            const int roll = between(1, 3);
            // A roll that its list is too short for falls through to the categories: roll 1 on a
            // backlog with one work item reorders a category if there are at least two. The drawn
            // index may equal the size, one past the last position.
            if (roll == 1 && backlog->size() > 1)
                run<ReorderWorkitemStrategy>(
                    Kind::ReorderWorkitem,
                    {pick(backlog->values())->get_uid(),
                     QString::number(between(0, int(backlog->size())))});
            else if (roll == 2 && backlogs.size() > 1)
                run<ReorderBacklogStrategy>(
                    Kind::ReorderBacklog,
                    {backlog->get_uid(), QString::number(between(0, int(backlogs.size())))});
            else if (cats.size() > 1)
                run<ReorderCategoryStrategy>(Kind::ReorderCategory,
                                             {pick(cats)->get_uid(), QString::number(between(0, 2))});
            return;
        }
        case 11:
        case 12:
        case 13: {
            if (open.isEmpty())
                return;
            const auto item = pick(open);
            // Rolls 1 to 80 give "normal", 81 to 92 "tracker" and 93 to 100 "counter".
            const int roll = between(1, 100);
            const QString type = roll <= 80   ? QStringLiteral("normal")
                                 : roll <= 92 ? QStringLiteral("tracker")
                                              : QStringLiteral("counter");
            run<AddPomodoroStrategy>(item->is_running() ? Kind::AddUnplannedPomodoro
                                                        : Kind::AddPlannedPomodoro,
                                     {item->get_uid(), QString::number(between(1, 2)), type});
            return;
        }
        case 14: {
            // Only pomodoros that never ran: a removed pomodoro takes the start of its voided
            // attempt with it, while the work item keeps that attempt's interval.
            if (open.isEmpty())
                return;
            const auto item = pick(open);
            const auto startable = item->get_incomplete_pomodoros();
            if (!startable.isEmpty() && !startable.last()->get_work_start_date())
                run<RemovePomodoroStrategy>(Kind::RemovePomodoro, {item->get_uid(), "1"});
            return;
        }
        case 15:
        case 16:
        case 17:
        case 18: {
            // Collects open work items with an incomplete pomodoro that is not a counter. The
            // break lists a work item once however many it has, so that each is equally likely to
            // be picked.
            QList<std::shared_ptr<Workitem>> startable;
            for (const auto& w : open)
                for (const auto& p : w->get_incomplete_pomodoros())
                    if (p->get_type() != POMODORO_TYPE_COUNTER) {
                        startable.append(w);
                        break;
                    }
            if (startable.isEmpty())
                return;
            // A rest of "0" is drawn on purpose in 15% of the runs, as seconds(30, 300) can't give
            // it.
            const QString rest = chance(15) ? QStringLiteral("0") : seconds(30, 300);
            run<StartTimerStrategy>(Kind::StartTimer,
                                    {pick(startable)->get_uid(), seconds(60, 1500), rest});
            return;
        }
        case 19:
        case 20:
            if (!open.isEmpty()) {
                const bool cancel = chance(30);
                run<CompleteWorkitemStrategy>(
                    cancel ? Kind::Cancel : Kind::Complete,
                    {pick(open)->get_uid(),
                     cancel ? QStringLiteral("canceled") : QStringLiteral("finished")});
            }
            return;
        default: {
            QList<std::shared_ptr<Workitem>> sealed;
            for (const auto& w : items)
                if (w->is_sealed())
                    sealed.append(w);
            if (!sealed.isEmpty())
                run<RestoreWorkitemStrategy>(Kind::Restore, {pick(sealed)->get_uid()});
            return;
        }
        }
    }

    // Called only while the timer ticks; `item` is the work item it runs on. Unlike step(), each
    // of the six draws has its own fixed meaning here, two of them for interruptions.
    void timer_step(const TimerData& timer, const std::shared_ptr<Workitem>& item) {
        switch (between(0, 5)) {
        case 0:
        case 1:
            // The text and the duration are left empty independently, 40% and 50% of the time, so
            // all four combinations occur.
            run<AddInterruptionStrategy>(
                Kind::Interrupt,
                {item->get_uid(), chance(60) ? name(QStringLiteral("Call")) : QString(),
                 chance(50) ? seconds(5, 600) : QString()});
            return;
        case 2:
            if (timer.is_working() && chance(30))
                run<VoidPomodoroStrategy>(Kind::VoidOldStyle, {item->get_uid()});
            else
                run<StopTimerStrategy>(timer.is_working() ? Kind::Void : Kind::StopTimer, {});
            return;
        case 3:
            // Executes no command; it only moves the time, and the ring is counted at once. With
            // the ring at 10:20:00, `_now` becomes 10:20:00 and the next command comes at 10:20:01
            // or later.
            if (const OptTimestamp ring = timer.get_next_state_change()) {
                // Past the ring: the next command that needs it rings the timer first.
                if (*ring > _now)
                    _now = *ring;
                ++_counts[Kind::Ring];
            }
            return;
        case 4:
            if (!item->is_sealed())
                run<CompleteWorkitemStrategy>(Kind::Complete, {item->get_uid(), "finished"});
            return;
        default:
            run<AddPomodoroStrategy>(Kind::AddUnplannedPomodoro, {item->get_uid(), "1"});
            return;
        }
    }

    AbstractEventSource& _source;
    FakeClock& _clock;
    QRandomGenerator _rng;
    Timestamp _now;
    QString _prefix;
    int _uids = 0;
    QMap<Action, int> _counts;
};

} // namespace lw::test
