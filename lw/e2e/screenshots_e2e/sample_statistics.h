#pragma once

// A year of made-up pomodoros for the screenshot tour's statistics shots. They are written
// straight into the loaded tree of a source: no command, no event, nothing in the data file, so
// a restart does not bring them back and no view hears of them (the statistics window reads
// the tree whenever it draws).

#include "lw/core/base/timestamp.h"

#include <QDate>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>

namespace lw {

class AbstractEventSource;
class Workitem;

/// A fraction from 0 to 1, drawn anew on each call.
using RandomFraction = std::function<double()>;

/// The backlog that receives the sample work item, and the work item's name.
inline const QString SAMPLE_STATS_BACKLOG = QStringLiteral("2024-03-13, Wednesday");
inline const QString SAMPLE_STATS_WORKITEM = QStringLiteral("Huge");

/// The mean number of pomodoros of the `day`-th emulated day (0 to 364) that falls on
/// `weekday` (Monday 0 to Sunday 6): 10, plus `day` / 100 rounded half to even, minus the
/// weekday.
int sample_average_pomodoros(int day, int weekday);

/// Adds a work item "Huge" to every backlog named `SAMPLE_STATS_BACKLOG` of the source's
/// loaded tree (made at `now`) and fills it with `emulate_year` from `now` minus 365 days. The
/// tree must belong to the caller's thread, so a source that is not Ready refuses as a command
/// would (`check_accepts_commands`) and nothing is made. Returns the number of work items
/// made; none when no backlog bears that name. This is the self-test's only way into the tree
/// beside the commands.
int add_sample_statistics(AbstractEventSource& source, const RandomFraction& random, Timestamp now,
                          const QTimeZone& zone);

/// For each of the 365 days from `start`'s UTC calendar date on: `emulate_day` at that date.
void emulate_year(const std::shared_ptr<Workitem>& workitem, Timestamp start,
                  const RandomFraction& random, const QTimeZone& zone);

/// One emulated calendar `date`, the `day`-th of the year: on a weekday, or on one weekend day
/// in twenty, about `sample_average_pomodoros` pomodoros (give or take a tenth), numbered from
/// 1, the first between 07:00 and 10:00 local time in `zone` and each next one 0 to 20 minutes
/// later; "new" (a few of them with up to three interruptions, half of those voiding ones) or
/// "finished", the finished share growing over the year.
void emulate_day(const std::shared_ptr<Workitem>& workitem, QDate date, int day,
                 const RandomFraction& random, const QTimeZone& zone);

} // namespace lw
