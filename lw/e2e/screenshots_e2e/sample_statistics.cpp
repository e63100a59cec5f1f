/*
 * Fills the loaded tree with invented pomodoros in three nested steps: `add_sample_statistics`
 * makes the work items, `emulate_year` walks the dates and `emulate_day` decides what each date
 * holds. They pass one random source along, so with a repeatable source the result depends on the
 * order and number of draws; an added or removed draw shifts what follows. Objects are stored
 * directly in their parent under a fresh uid, without a command.
 */
#include "lw/e2e/screenshots_e2e/sample_statistics.h"

#include "lw/core/base/text.h"
#include "lw/core/domain/abstract_data_item.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"

#include <QDateTime>
#include <QTime>

namespace lw {

namespace {

constexpr int kDaysInYear = 365;
constexpr double kWorkSeconds = 1500;
constexpr double kRestSeconds = 300;

/// `text::round_half_even` as a count.
int round_even(double value) {
    // A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return int(text::round_half_even(value));
}

/// `minutes` after local midnight of `date`, read as a wall-clock time in `zone`.
Timestamp wall_clock(QDate date, int minutes, const QTimeZone& zone) {
    return Timestamp::from_qdatetime(
        QDateTime(date, QTime::fromMSecsSinceStartOfDay(minutes * 60 * 1000), zone));
}

} // namespace

int sample_average_pomodoros(int day, int weekday) {
    // Day 250 on a Monday gives 10 + 2 - 0 = 12, day 350 on a Sunday 10 + 4 - 6 = 8. Over the year
    // the result stays between 4 and 14, so it is positive even on Sundays.
    return 10 + round_even(day / 100.0) - weekday;
}

int add_sample_statistics(AbstractEventSource& source, const RandomFraction& random, Timestamp now,
                          const QTimeZone& zone) {
    source.check_accepts_commands();
    // Listed first: the walk must not meet the work items it adds.
    QList<std::shared_ptr<Backlog>> targets;
    for (const std::shared_ptr<Backlog>& backlog : source.backlogs())
        if (backlog->get_name() == SAMPLE_STATS_BACKLOG)
            targets.append(backlog);
    for (const std::shared_ptr<Backlog>& backlog : targets) {
        const QString uid = generate_uid();
        auto workitem = std::make_shared<Workitem>(SAMPLE_STATS_WORKITEM, uid, backlog, now,
                                                   Workitem::CategorySet());
        backlog->store(uid, workitem);
        // The last of the 365 dates is the day before `now`'s UTC date, so today gets no sample
        // pomodoros.
        emulate_year(workitem, now - TimeSpan::from_seconds(qint64(kDaysInYear) * 86400), random,
                     zone);
    }
    return int(targets.size());
}

void emulate_year(const std::shared_ptr<Workitem>& workitem, Timestamp start,
                  const RandomFraction& random, const QTimeZone& zone) {
    const QDate first = start.to_qdatetime().toUTC().date();
    for (int day = 0; day < kDaysInYear; ++day)
        emulate_day(workitem, first.addDays(day), day, random, zone);
}

void emulate_day(const std::shared_ptr<Workitem>& workitem, QDate date, int day,
                 const RandomFraction& random, const QTimeZone& zone) {
    // Qt counts Monday as 1, so Saturday becomes 5 and Sunday 6.
    const int weekday = date.dayOfWeek() - 1;
    // The random number is drawn on weekend days only.
    if (weekday >= 5 && !(random() < 0.05))
        return;
    const int average = sample_average_pomodoros(day, weekday);
    // The factor runs from 0.9 to 1.1: an average of 12 gives 11 to 13 pomodoros, and the highest
    // average, 14, at most 15.
    const int count = round_even(average * (1 + (random() - 0.5) / 5));
    // Minutes after midnight, 420 to 600. Fifteen pomodoros add at most 14 gaps of 20 minutes, so
    // the latest start is minute 880 (14:40), still within the same date.
    int minutes = round_even(420 + random() * 180);
    for (int p = 0; p < count; ++p) {
        const Timestamp when = wall_clock(date, minutes, zone);
        const QString uid = generate_uid();
        const double state_selector = random();
        double interruptions = 0;
        QString state;
        // The bound falls from about 0.40 on day 0 to 0.10 on day 364. The next bound rises from
        // 0.5 to about 0.90, so the finished share between them grows from roughly 0.10 to 0.80.
        if (state_selector < 0.1 + (kDaysInYear - day) / 1200.0) {
            state = QStringLiteral("new");
            interruptions = random() * 3;
        } else {
            state = state_selector < 0.5 + day / 900.0 ? QStringLiteral("finished")
                                                       : QStringLiteral("new");
        }
        auto pomodoro = std::make_shared<Pomodoro>(p + 1, true, state, kWorkSeconds, kRestSeconds,
                                                   POMODORO_TYPE_NORMAL, uid, workitem, when);
        workitem->store(uid, pomodoro);
        for (int i = round_even(interruptions); i > 0; --i) {
            const QString int_uid = generate_uid();
            std::optional<QString> reason;
            if (random() < 0.5)
                reason = VOIDED_REASON;
            pomodoro->store(int_uid, std::make_shared<Interruption>(reason, std::nullopt, false,
                                                                    int_uid, pomodoro, when));
        }
        minutes += round_even(random() * 20);
    }
}

} // namespace lw
