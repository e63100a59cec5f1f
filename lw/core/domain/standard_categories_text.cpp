// The descriptions of the built-in work-item groups: five productivity methods, each with an
// introduction, four sections (their headings are inserted between these pieces) and its
// groups. Markdown, hard-wrapped at about 120 columns.

namespace lw {

namespace {

// Shared by the 1-2-3 rule and the ABCDE method.
constexpr const char* COMPARED_123_ABCDE = R"(

Both the 1-2-3 rule and the ABCDE method make you start with the work that matters most and is usually the least
pleasant, and both assume that you finish everything you planned for the period.

- The **1-2-3 rule** fixes the number of tasks and roughly how long each group takes, so it suits a daily backlog.
- The **ABCDE method** fixes neither: it only ranks the tasks by the consequences of not doing them, so it suits
larger backlogs and work that is not estimated yet.

The other methods are less prescriptive: they accept that some tasks stay undone and let you choose how many tasks to
take on.

)";

} // namespace

// Piece 0 opens the first method; after it come four pieces per method, so five methods make 21.
// The fourth of each holds "See also", the groups, the closing separator and the next method's
// heading and introduction. Whoever reads the array picks section titles by index modulo four, so
// keep this rhythm. Headings with one or two hashes need exactly one ": ", and a line starting
// with "---" ends the method wherever it stands. The last piece must end with such a line.
// `extern` is needed because a const array has internal linkage by default.
extern const char* const STANDARD_CATEGORY_PIECES[] = {
    // 1-2-3 Rule: heading and introduction
    R"(
# 123: 1-2-3 Rule

Split the work of the day into three groups:

1. **One** large, complex task that needs your full attention.
2. **Two** secondary tasks, such as calls, meetings or helping a colleague.
3. **Three** small maintenance chores, such as answering mail or tidying up notes.

)",
    // When to use it
    R"(

- You plan your work in daily backlogs.
- You tend to put large tasks off until their deadline.
- You can keep your mornings free of calls and meetings.
- You would rather not split your work into many small subtasks.

)",
    // In practice
    R"(

1. Keep the first half of the day free of calls, messages and your phone.
2. The large task takes about three hours, or six pomodoros:
    - aim it at the most productive hours of your morning;
    - estimate it realistically, so that it fits into those hours;
    - do not start anything else until it is done.
3. Give each of the two medium tasks one or two pomodoros.
4. Everything else gets one or two pomodoros in total, which makes about ten pomodoros a day.
5. Before you leave work, plan the three groups for the next day.

)",
    // Compared to other methods
    COMPARED_123_ABCDE,
    // See also; groups; ABCDE Method: heading and introduction
    R"(

- [A Better To-Do List: The 1-3-5 Rule](https://www.themuse.com/advice/a-better-todo-list-the-135-rule)
*Alex Cavoulacos, The Muse. The same idea with one, three and five tasks.*
- [The 3/3/3 method](https://www.oliverburkeman.com/)
*Oliver Burkeman. Three hours on the most important project, then three shorter tasks and three chores.*

## 1: One large task

5 -- 7 pomodoros

## 2: Two medium tasks

1 pomodoro each

## 3: Three small tasks

1 -- 2 pomodoros for all three

-----------------------------------------------------------------------------------------------------------------------

# ABCDE: ABCDE Method

Put each work item into one of five groups:

1. **A**bsolutely necessary: the task that must be done.
2. **B**etter done: tasks you should do.
3. **C**ould be done: nice-to-dos that can be cancelled.
4. **D**elegate: work that someone else can do.
5. **E**liminate: activities you can drop altogether.

)",
    // When to use it
    R"(

- Your backlogs are large and high-level.
- You do not want to estimate the work yet.
- You work in a team.

)",
    // In practice
    R"(

1. Classify a task as A, B or C by the consequences of not doing it.
2. Start on the A task at once, early in the day, and finish it before anything else.
3. Combine methods: for example, use this one in a project backlog and the 1-2-3 rule in your daily backlog.
4. Every Friday, clean out a trash backlog, then move the D and E tasks of your daily backlogs into it.

)",
    // Compared to other methods
    COMPARED_123_ABCDE,
    // See also; groups; Eisenhower Matrix: heading and introduction
    R"(

- [Time management: ABC analysis](https://en.wikipedia.org/wiki/Time_management)
*Wikipedia contributors.*

## A: A - Most important

**Group "A"**

Very important tasks that must be done.

Not doing them has serious consequences.

## B: B - Important

**Group "B"**

Tasks that should be done; leaving them undone has only minor consequences.

Never do a B task while an A task is left.

## C: C - Nice to do

**Group "C"**

Tasks that are nice to do and have no consequences either way.

Never do a C task while A or B tasks are left.

## D: D - Delegate

**Group "D"**

Tasks to hand over to someone else.

Delegate everything that can be delegated, to free your time for the A tasks.

## E: E - Eliminate

**Group "E"**

Tasks to eliminate.

Stop doing what is no longer necessary.

-----------------------------------------------------------------------------------------------------------------------

# Eisenhower: Eisenhower Matrix

> *"I have two kinds of problems, the urgent and the important. The urgent are not important, and the important are
> never urgent."* -- Dwight D. Eisenhower

Split your tasks into four quadrants:

1. **Urgent and important** (do these first)

2. **Important but not urgent** (schedule time for these)

3. **Urgent but not important** (delegate these if you can)

4. Not urgent and not important (whatever time is left)

)",
    // When to use it
    R"(

- More than a couple of unplanned items reach you every day.
- You spend too much time fighting fires.
- You work hard but do not get closer to your goal.
- You plan your work in daily backlogs.

)",
    // In practice
    R"(

- When an unplanned or urgent task comes up, record and classify it instead of starting it, and protect the
pomodoro you are in.
- Postpone new urgent but unimportant tasks at least to the next day, and look for someone else to do them.
- Every Friday, move the tasks that are neither urgent nor important to a trash backlog.

)",
    // Compared to other methods
    R"(

Importance comes before urgency, and some tasks are expected to stay undone, as with the Pareto principle and Must,
Should, Want.

The matrix sets no number of tasks and no time per task.

The 1-2-3 rule and the ABCDE method are more prescriptive.

)",
    // See also; groups; Pareto Principle: heading and introduction
    R"(

- [Time management: the Eisenhower method](https://en.wikipedia.org/wiki/Time_management)
*Wikipedia contributors.*

## UI: Urgent and Important

These come first: do them as soon as possible.

For example, a production outage, or a report that is due today.

## NUI: Important but Not Urgent

These come second: schedule time for them during the week.

For example, planning, learning, or improving the way you work.

## UNI: Urgent but Not Important

These come third: delegate them if possible, otherwise schedule them so that they do not cost you important work.

For example, most interruptions, some meetings and many messages.

## NUNI: Not Urgent and Not Important

These get whatever time is left.

-----------------------------------------------------------------------------------------------------------------------

# Pareto: Pareto Principle

Use two simple groups, and make sure you finish the items of the first one:

1. 20% effort, 80% outcomes
2. 80% effort, 20% outcomes

)",
    // When to use it
    R"(

- You work hard but do not get closer to your goal.
- You want the simplest method there is.
- Any backlog.

)",
    // In practice
    R"(

- Most tasks fall into a grey zone; count them as 80% effort by default, and aim at a ratio of about 1:5 between
the groups.
- Postpone new tasks of the second group at least to the next day.
- Every Friday, move the tasks of the second group to a trash backlog.
- Do not reinvest the time you save in more work.

)",
    // Compared to other methods
    R"(

With only two groups, this is the simplest of the methods.

)",
    // See also; groups; Must, Should, Want: heading and introduction
    R"(

- [Pareto principle](https://en.wikipedia.org/wiki/Pareto_principle)
*Wikipedia contributors.*

> *"For many outcomes, roughly 80% of consequences come from 20% of causes."*

- [Ivy Lee method](https://en.wikipedia.org/wiki/Ivy_Lee)
A similar rule that prescribes the number of tasks, six a day; it suits strategic planning and monthly and weekly
backlogs.

## 20: 20% Effort, 80% Outcomes

Which activities bring the most value?

Which activities matter most to the people who depend on your work?

## 80: 80% Effort, 20% Outcomes

Which activities can be minimised?

Which requests can you decline?

-----------------------------------------------------------------------------------------------------------------------

# MSW: Must, Should, Want

Fill the backlog of the day by asking yourself three questions:

- What **must** I do?
- What **should** I do?
- What do I **want** to do?

)",
    // When to use it
    R"(

- You are not satisfied with the results of your work.
- The other methods feel too prescriptive.
- You plan daily and weekly backlogs.
- You work on personal projects.
- You plan budgets or shopping lists.

)",
    // In practice
    R"(

- Within the should and want groups, priorities are relative to each other.
- Telling the musts from the rest matters more than telling the shoulds from the wants.
- Order the tasks within each group.
- Re-evaluate the groups regularly, but do not throw the wants away.
- Start with one task in each group.

)",
    // Compared to other methods
    R"(

This is the easiest of the methods: it gives you the most freedom, and no rule for what to do once the tasks are
grouped.

)",
    // See also; groups
    R"(

- [Prioritization](https://en.wikipedia.org/wiki/Prioritization)
*Wikipedia contributors.*
- [MoSCoW method](https://en.wikipedia.org/wiki/MoSCoW_method)
A more formal technique for prioritising the requirements of a project; it suits bigger backlogs.
- *Four Thousand Weeks: Time Management for Mortals*, Oliver Burkeman

## M: I must...

What must I do?

Musts are the non-negotiables: tasks with deadlines or with real consequences if they are not done.

At most one or two tasks belong in this list.

## S: I should...

What should I do?

Important and useful tasks that are no immediate concern.

## W: I want to...

What do I want to do?

Work you want to do, such as creative and personal projects.

Ignoring it under stress lowers your productivity in the long term.

-----------------------------------------------------------------------------------------------------------------------
)",
};

// Worked out from the array, so it follows when pieces are added or removed, but it does not check
// that the number is still one more than a multiple of four. It must stay in this file, the one
// place where the array's size is known, and needs `extern` for the same reason as the array. Both
// are constant-initialized, so they can be read even while other files' globals are still being
// set up.
extern const int STANDARD_CATEGORY_PIECE_COUNT =
    int(sizeof(STANDARD_CATEGORY_PIECES) / sizeof(STANDARD_CATEGORY_PIECES[0]));

} // namespace lw
