#pragma once

// What the work summary window shows, without the window: the work of each day read from the
// data tree, the periods and format names the user picks from, the summary text, and the
// stored options.

#include "lw/core/base/timestamp.h"
#include "lw/core/work_summary/formatter.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace lw {

class AbstractEventSource;

/// The work done on one work-item name on one day.
struct DayEntry {
    /// The sum of the work durations of the day's finished pomodoros.
    TimeSpan spent;
    /// The names of the backlogs of the work items that contributed, sorted, each once.
    QStringList backlogs;
};

/// The work of one day: work-item names in the order in which they first contributed.
struct DayWork {
    QStringList names;
    QHash<QString, DayEntry> entries;

    /// The entry of `name`, made empty (and listed last) when the day has none yet.
    DayEntry& entry(const QString& name);
};

/// The day map: each local date with the work done on it.
using DayMap = std::map<QDate, DayWork>;

/// The work of every day in `source`'s tree: each sealed work item on the date of its last
/// change, and each finished pomodoro's work duration on the date of its completion, under
/// the work item's name; dates are local dates of the clock's time zone (`Clock::current()`).
/// Fails as the source's readers fail (`SourceLoadingError` while it replays).
DayMap extract_day_map(const AbstractEventSource& source);

/// The nine format names of the window, in the order whose positions the options store.
const QStringList& summary_format_names();
/// The six period names of the window, in the order whose positions the options store.
const QStringList& summary_period_names();
/// The formatter kind of a format name; Plaintext for a name outside the nine.
SummaryFormat summary_format_of(const QString& format_name);
/// "Formatted" and "Formatted table": Markdown text that the window shows rendered.
bool is_rendered_format(const QString& format_name);
/// The extension, without its dot, of a summary saved in `format_name`.
QString summary_file_extension(const QString& format_name);

/// "2024, Week 05": the ISO week-numbering year and the ISO week of `day`.
QString week_key(QDate day);
/// Whether the period named `period_name` holds `day`, reckoned from the local date `today`;
/// a name outside the six holds every day.
bool period_selects(const QString& period_name, QDate day, QDate today);

/// The summary of the days of `data` that the period holds, grouped by ISO week, weeks and
/// days newest first, rendered in `format_name` for `use`. `today` is the local date the period
/// is reckoned from.
QString format_summary(const DayMap& data, const QString& period_name, const QString& format_name,
                       bool include_durations, bool include_backlogs, QDate today,
                       SummaryUse use = SummaryUse::Text);

/// The rows of the Markdown table's summary of the days of `data` that the period holds, as a
/// view shows them (`TableRowsFormatter`), in the order of `format_summary`.
QList<QStringList> summary_table_rows(const DayMap& data, const QString& period_name,
                                      bool include_durations, bool include_backlogs, QDate today);

/// The window's four options, as stored in `Application.work_summary_settings`.
struct SummaryOptions {
    /// Positions in `summary_format_names()` and `summary_period_names()`; -1 for none.
    int format = 0;
    int period = 0;
    bool durations = false;
    bool backlogs = false;

    bool operator==(const SummaryOptions&) const = default;
};

/// The options in `text`. A member that is missing or of another type takes its default; text
/// that is not a JSON object gives every default, and `problem` (when given) says why.
SummaryOptions parse_summary_options(const QString& text, QString* problem = nullptr);
/// {"format": 0, "period": 0, "durations": false, "backlogs": false}: all four, in that order.
QString summary_options_text(const SummaryOptions& options);

/// The "file://" URL of an absolute path: forward slashes, every byte of its UTF-8 form other
/// than letters, digits and "/-._~" percent-encoded ("file:///C:/..." for a drive letter).
QString file_url_text(const QString& absolute_path);

} // namespace lw
