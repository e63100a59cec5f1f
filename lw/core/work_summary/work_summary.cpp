/*
 * Gathers from a source's work items what was worked on per local day, and writes the days of a
 * chosen period as text or as table rows. `extract_day_map` reads the source; the rendering
 * functions work from its map alone. Text and table go through the same `write_summary`, so they
 * agree on which rows appear and in what order. Formats and periods are chosen by their display
 * names, matched exactly, and an unknown name falls back to plain text or to the whole time. The
 * choices are kept as a small JSON object that is read back leniently.
 */
#include "lw/core/work_summary/work_summary.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/errors.h"
#include "lw/core/base/json.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace lw {
namespace {

// Keeps the entry's backlogs sorted and free of duplicates, which the binary search needs from one
// call to the next: B, then A, then B again leaves A, B. An item without a parent adds nothing.
void add_backlog(DayEntry& entry, const Workitem& workitem) {
    const auto backlog = workitem.get_parent();
    if (!backlog)
        return;
    const QString& name = backlog->get_name();
    const auto at = std::lower_bound(entry.backlogs.begin(), entry.backlogs.end(), name);
    if (at == entry.backlogs.end() || *at != name)
        entry.backlogs.insert(at, name);
}

struct FormatRow {
    QString name;
    SummaryFormat format;
    QString extension;
};

// The order here is the order of `summary_format_names`, so moving a row changes what an index
// into that list means. The "Formatted" rows share their format with the Markdown ones and differ
// only through `is_rendered_format`.
const QList<FormatRow>& format_rows() {
    static const QList<FormatRow> rows{
        {QStringLiteral("Markdown"), SummaryFormat::Markdown, QStringLiteral("md")},
        {QStringLiteral("Markdown table"), SummaryFormat::MarkdownTable, QStringLiteral("md")},
        {QStringLiteral("Emacs Org Mode"), SummaryFormat::OrgMode, QStringLiteral("org")},
        {QStringLiteral("Formatted"), SummaryFormat::Markdown, QStringLiteral("md")},
        {QStringLiteral("Formatted table"), SummaryFormat::MarkdownTable, QStringLiteral("md")},
        {QStringLiteral("Plaintext"), SummaryFormat::Plaintext, QStringLiteral("txt")},
        {QStringLiteral("CSV"), SummaryFormat::Csv, QStringLiteral("csv")},
        {QStringLiteral("JSON"), SummaryFormat::Json, QStringLiteral("json")},
        {QStringLiteral("XML"), SummaryFormat::Xml, QStringLiteral("xml")},
    };
    return rows;
}

// The match is exact, case included. The returned pointer stays good for the rest of the program,
// as it points into the static list.
const FormatRow* format_row(const QString& name) {
    for (const FormatRow& row : format_rows())
        if (row.name == name)
            return &row;
    return nullptr;
}

/// The ISO week of `day` as (week-numbering year, week).
std::pair<int, int> iso_week(QDate day) {
    // The year is the one the week belongs to, not always the calendar year: 2024-12-30 lies in
    // week 1 of 2025.
    int year = 0;
    const int week = day.weekNumber(&year);
    return {year, week};
}

/// The calls of one summary on `formatter`, joined.
QString write_summary(Formatter& formatter, const DayMap& data, const QString& period_name,
                      bool include_durations, bool include_backlogs, QDate today) {
    // Week names newest first: descending as text, which four-digit years and two-digit weeks
    // make the order of time.
    std::map<QString, QList<QDate>, std::greater<>> weeks;
    // Only weeks with a selected day get into the map, so no empty headings are written. The days
    // are taken from the end of `data`, so a week lists them in the reverse of its order.
    for (auto it = data.rbegin(); it != data.rend(); ++it)
        if (period_selects(period_name, it->first, today))
            weeks[week_key(it->first)].append(it->first);

    QString out = formatter.header(include_durations, include_backlogs);
    for (const auto& [week, days] : weeks) {
        out += formatter.week(week);
        for (const QDate day : days) {
            out += formatter.day(day.toString(QStringLiteral("yyyy-MM-dd")));
            const DayWork& work = data.at(day);
            // The order comes from `names`, where a name stands as it was first met; `entries`
            // serves for the lookup alone.
            for (const QString& name : work.names) {
                const DayEntry& entry = work.entries[name];
                // An absent value tells the formatter that the column was not asked for, which is
                // not the same as no time or no backlogs.
                out += formatter.workitem(
                    name, include_durations ? std::optional(entry.spent) : std::nullopt,
                    include_backlogs ? std::optional(entry.backlogs) : std::nullopt);
            }
        }
    }
    return out + formatter.footer();
}

} // namespace

// The only place here that adds names, which keeps `names` and `entries` in step: a name joins the
// list just when it gets its entry, so it is listed once.
DayEntry& DayWork::entry(const QString& name) {
    auto it = entries.find(name);
    if (it == entries.end()) {
        names << name;
        it = entries.insert(name, DayEntry{});
    }
    return *it;
}

// An item sealed on Tuesday whose pomodoro was finished on Monday shows on both days, with its
// time on Monday only. Items with the same name share one entry per day, which adds up their time
// and merges their backlogs.
DayMap extract_day_map(const AbstractEventSource& source) {
    const Clock& clock = Clock::current();
    DayMap days;
    for (const std::shared_ptr<Workitem>& workitem : source.workitems()) {
        if (workitem->is_sealed()) {
            DayEntry& entry = days[clock.local_date(workitem->get_last_modified_date())].entry(
                workitem->get_name());
            add_backlog(entry, *workitem);
        }
        for (const auto& pomodoro : workitem->values()) {
            // Finished pomodoros count even when their item is not sealed yet.
            if (!pomodoro->is_finished())
                continue;
            // The day is looked up per pomodoro, since those of one item can fall on different
            // days. The whole work time goes to the day of the last change; nothing is split at
            // midnight.
            DayEntry& entry = days[clock.local_date(pomodoro->get_last_modified_date())].entry(
                workitem->get_name());
            // Work that runs backwards (a clock set back) counts for no time, as in the replay,
            // and takes nothing off the item's other work.
            entry.spent = entry.spent +
                          TimeSpan::from_seconds_f(std::max(0.0, pomodoro->get_work_duration()));
            add_backlog(entry, *workitem);
        }
    }
    return days;
}

const QStringList& summary_format_names() {
    static const QStringList names = [] {
        QStringList out;
        for (const FormatRow& row : format_rows())
            out << row.name;
        return out;
    }();
    return names;
}

const QStringList& summary_period_names() {
    // `period_selects` compares against these same texts. A name changed here alone would match
    // none of its cases and select every day.
    static const QStringList names{
        QStringLiteral("Everything"),    QStringLiteral("This week"),
        QStringLiteral("Previous week"), QStringLiteral("Today"),
        QStringLiteral("Yesterday"),     QStringLiteral("Last working day (Mon - Fri)")};
    return names;
}

SummaryFormat summary_format_of(const QString& format_name) {
    const FormatRow* row = format_row(format_name);
    return row ? row->format : SummaryFormat::Plaintext;
}

// `format_summary` does not ask this itself, so a caller that wants escaped names has to pass
// `SummaryUse::Rendered`.
bool is_rendered_format(const QString& format_name) {
    return format_name == QStringLiteral("Formatted") ||
           format_name == QStringLiteral("Formatted table");
}

QString summary_file_extension(const QString& format_name) {
    const FormatRow* row = format_row(format_name);
    return row ? row->extension : QStringLiteral("txt");
}

QString week_key(QDate day) {
    const auto [year, week] = iso_week(day);
    // 2024-12-30 gives "2025, Week 01". The zero padding is what lets `write_summary` sort weeks
    // as text.
    return QStringLiteral("%1, Week %2").arg(year).arg(week, 2, 10, QChar(u'0'));
}

bool period_selects(const QString& period_name, QDate day, QDate today) {
    if (period_name == QStringLiteral("This week"))
        return iso_week(day) == iso_week(today);
    if (period_name == QStringLiteral("Previous week"))
        // Seven days back always lies in the ISO week before, across a year's end too.
        return iso_week(day) == iso_week(today.addDays(-7));
    if (period_name == QStringLiteral("Today"))
        return day == today;
    if (period_name == QStringLiteral("Yesterday"))
        return day == today.addDays(-1);
    if (period_name == QStringLiteral("Last working day (Mon - Fri)")) {
        const int weekday = today.dayOfWeek(); // Monday 1 ... Sunday 7
        // Sunday goes back two days and Saturday one, both to Friday; from Monday to Friday it is
        // the day itself. Holidays are not considered.
        return day == today.addDays(weekday == 7 ? -2 : weekday == 6 ? -1 : 0);
    }
    // "Everything" has no case of its own and ends here, together with unknown names.
    return true;
}

QString format_summary(const DayMap& data, const QString& period_name, const QString& format_name,
                       bool include_durations, bool include_backlogs, QDate today, SummaryUse use) {
    // A new formatter for each summary, since some keep what they were given, such as the JSON
    // tree.
    const std::unique_ptr<Formatter> formatter =
        Formatter::create(summary_format_of(format_name), use);
    return write_summary(*formatter, data, period_name, include_durations, include_backlogs, today);
}

QList<QStringList> summary_table_rows(const DayMap& data, const QString& period_name,
                                      bool include_durations, bool include_backlogs, QDate today) {
    TableRowsFormatter table;
    // The returned text is of no use here; the rows gather inside `table`.
    write_summary(table, data, period_name, include_durations, include_backlogs, today);
    return table.rows();
}

// `problem` is written only when the text as a whole cannot be used, and is not cleared otherwise,
// so the caller should pass it in empty. A single missing or mistyped value quietly keeps its
// default.
SummaryOptions parse_summary_options(const QString& text, QString* problem) {
    SummaryOptions options;
    json::Json value;
    try {
        value = json::parse(text);
    } catch (const Error& e) {
        if (problem)
            *problem = e.message();
        return options;
    }
    if (!value.is_object()) {
        if (problem)
            *problem = QStringLiteral("The options are not a JSON object");
        return options;
    }
    // A missing value or one that is not an integer, such as "2" or 2.5, gives the fallback, while
    // an integer out of range gives -1: 3 stays 3, -7 and 5000000000 become -1. The range is
    // checked before narrowing to int, so that a large number cannot wrap into a plausible index.
    // The length of the lists is not checked here.
    const auto index = [&value](const char* key, int fallback) {
        const auto it = value.find(key);
        if (it == value.end() || !it->is_number_integer())
            return fallback;
        // An index that no list holds leaves the list without a current entry, as -1 does.
        if (it->is_number_unsigned())
            return it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max())
                       ? -1
                       : int(it->get<std::uint64_t>());
        const std::int64_t number = it->get<std::int64_t>();
        return number < -1 || number > std::numeric_limits<int>::max() ? -1 : int(number);
    };
    // Numbers and strings do not count as flags: 1 or "true" gives the fallback.
    const auto flag = [&value](const char* key, bool fallback) {
        const auto it = value.find(key);
        return it != value.end() && it->is_boolean() ? it->get<bool>() : fallback;
    };
    options.format = index("format", options.format);
    options.period = index("period", options.period);
    options.durations = flag("durations", options.durations);
    options.backlogs = flag("backlogs", options.backlogs);
    return options;
}

QString summary_options_text(const SummaryOptions& options) {
    // The keys and types must match those `parse_summary_options` reads, or a saved choice would
    // silently return to its default.
    json::Json value = json::Json::object();
    value["format"] = options.format;
    value["period"] = options.period;
    value["durations"] = options.durations;
    value["backlogs"] = options.backlogs;
    return json::dump(value);
}

QString file_url_text(const QString& absolute_path) {
    QString path = absolute_path;
    path.replace(u'\\', u'/');
    QString out = QStringLiteral("file://");
    // The drive is added before the encoding, which would turn its colon into %3A. `C:\My
    // Files\a.md` gives "/C:" here and "/My%20Files/a.md" below. Only an ASCII letter counts as a
    // drive.
    if (path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 0x80) {
        out += u'/' + path.left(2);
        path = path.mid(2);
    }
    // The encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing. Slashes are
    // kept as separators, while "#", "?" and "%" are encoded and stay part of the path.
    out += QString::fromLatin1(path.toUtf8().toPercentEncoding("/-._~"));
    return out;
}

} // namespace lw
