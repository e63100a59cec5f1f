#include "lw/core/work_summary/formatter.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/json.h"
#include "lw/core/base/text.h"

#include <algorithm>
#include <vector>

namespace lw {
namespace {

// An empty list gives an empty string. The text formats test for that before they write the words
// around the names, while the CSV row keeps it as an empty field.
QString quoted_names(const QStringList& names) {
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString& name : names)
        quoted << u'"' + name + u'"';
    return quoted.join(QStringLiteral(", "));
}

/// Where a Markdown formatter puts a name.
enum class NamePlace { Text, TableCell };

/// `text` with its leading blanks as no-break spaces. Markdown reads blanks at the start of a
/// list item or a cell as layout: four of them make the name a code block, fewer are dropped.
/// A no-break space is text to it, and shows as the blank it stands for.
QString leading_blanks_kept(QString text) {
    // The string came in by value, so the caller's own stays as it was. The loop ends at the first
    // character that is neither a space nor a tab, which leaves blanks inside the name alone: two
    // spaces and "a b" become two no-break spaces and "a b". A tab becomes one no-break space.
    for (QChar& c : text) {
        if (c != u' ' && c != u'\t')
            break;
        c = QChar::Nbsp;
    }
    return text;
}

/// A name as a Markdown formatter writes it for `use`: in a view that renders it, escaped to
/// show as typed; in text, unchanged, but for a table cell, which a bar or a line break would
/// end, pushing the cells after it out of their columns.
QString markdown_name(const QString& name, SummaryUse use, NamePlace place) {
    // The escape runs first, on the name as typed, and the blanks are replaced in its result.
    if (use == SummaryUse::Rendered)
        return leading_blanks_kept(text::markdown_escape(name));
    // The place matters only for text that is copied or saved; the rendered branch above treats a
    // cell and a list item alike.
    return place == NamePlace::TableCell
               ? text::markdown_escape(name, text::MarkdownEscape::TableCell)
               : name;
}

QStringList markdown_names(const QStringList& names, SummaryUse use, NamePlace place) {
    QStringList out;
    out.reserve(names.size());
    for (const QString& name : names)
        out << markdown_name(name, use, place);
    return out;
}

class MarkdownFormatter final : public Formatter {
public:
    explicit MarkdownFormatter(SummaryUse use) : _use(use) {}

    // The flags are not needed here: a list item shows whatever duration and backlogs `workitem`
    // receives, and there are no columns to announce.
    QString header(bool, bool) override { return QStringLiteral("# Work summary\n"); }
    // The pieces before this one end in a single line break, so the leading one here leaves a
    // blank line above the heading.
    QString week(const QString& text) override { return QStringLiteral("\n## ") + text + u'\n'; }
    QString day(const QString& text) override {
        return QStringLiteral("\n### ") + text + QStringLiteral("\n\n");
    }
    QString workitem(const QString& text, std::optional<TimeSpan> duration,
                     const std::optional<QStringList>& backlogs) override {
        // The names are escaped before `workitem_plaintext` adds its quotes and wording, so the
        // escape touches the names alone. Absent backlogs have to stay absent rather than become a
        // list.
        return QStringLiteral(" - ") +
               workitem_plaintext(
                   markdown_name(text, _use, NamePlace::Text), duration,
                   backlogs ? std::optional(markdown_names(*backlogs, _use, NamePlace::Text))
                            : std::nullopt) +
               u'\n';
    }
    QString footer() override { return {}; }

private:
    SummaryUse _use;
};

class OrgModeFormatter final : public Formatter {
public:
    QString header(bool, bool) override {
        // The date is the clock's current day, whatever period the summary covers.
        return QStringLiteral("#+title:  Work Summary\n#+author: Larkwell\n#+date:   ") +
               Clock::current().today().toString(QStringLiteral("yyyy-MM-dd")) +
               QStringLiteral("\n\n* Work summary\n");
    }
    // The star count is the outline level: the title in `header` has one, a week two and a day
    // three, so the days fold under their week. A change to one level has to be carried through
    // the other two.
    QString week(const QString& text) override { return QStringLiteral("** ") + text + u'\n'; }
    QString day(const QString& text) override { return QStringLiteral("*** ") + text + u'\n'; }
    QString workitem(const QString& text, std::optional<TimeSpan> duration,
                     const std::optional<QStringList>& backlogs) override {
        return QStringLiteral("- ") + workitem_plaintext(text, duration, backlogs) + u'\n';
    }
    QString footer() override { return {}; }
};

class MarkdownTableFormatter final : public RowFormatter {
public:
    explicit MarkdownTableFormatter(SummaryUse use) : _use(use) {}

    // The optional columns must come in the order in which `workitem` adds its cells, time before
    // backlogs, and in both lines alike. Each piece opens its own cell with a bar, and the last
    // bar closes the row.
    QString header(bool include_durations, bool include_backlogs) override {
        QString head = QStringLiteral("| Week number | Date | Work item ");
        QString divider = QStringLiteral("| ----------- | ---- | --------- ");
        if (include_durations) {
            head += QStringLiteral("| Time spent ");
            divider += QStringLiteral("| ---------- ");
        }
        if (include_backlogs) {
            head += QStringLiteral("| Backlogs ");
            divider += QStringLiteral("| -------- ");
        }
        return head + QStringLiteral("|\n") + divider + QStringLiteral("|\n");
    }
    QString workitem(const QString& text, std::optional<TimeSpan> duration,
                     const std::optional<QStringList>& backlogs) override {
        // The week and day texts go in as they were given; just the names pass through the escape
        // for a cell.
        QString row = QStringLiteral("| ") + _last_week + QStringLiteral(" | ") + _last_day +
                      QStringLiteral(" | ") + markdown_name(text, _use, NamePlace::TableCell) +
                      u' ';
        if (duration)
            row += QStringLiteral("| ") + _format_duration(*duration) + u' ';
        // The test is for presence, not for content: an item without backlogs still gets its empty
        // cell, as the header has announced the column. The names stand without quotes here,
        // unlike in the text formats.
        if (backlogs)
            row +=
                QStringLiteral("| ") +
                markdown_names(*backlogs, _use, NamePlace::TableCell).join(QStringLiteral(", ")) +
                u' ';
        return row + QStringLiteral("|\n");
    }

private:
    SummaryUse _use;
};

class PlaintextFormatter final : public Formatter {
public:
    QString header(bool, bool) override { return {}; }
    QString week(const QString& text) override {
        return QStringLiteral("\n*** ") + text + QStringLiteral(" ***\n");
    }
    QString day(const QString& text) override { return u'\n' + text + QStringLiteral("\n\n"); }
    QString workitem(const QString& text, std::optional<TimeSpan> duration,
                     const std::optional<QStringList>& backlogs) override {
        return workitem_plaintext(text, duration, backlogs) + u'\n';
    }
    QString footer() override { return {}; }
};

/// A CSV field, quoted only when it holds a comma, a double quote, a CR or an LF.
QString csv_field(const QString& field) {
    if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\r') &&
        !field.contains(u'\n'))
        return field;
    QString doubled = field;
    // Doubling comes before the outer quotes are added, or those would be doubled too. The field
    // `say "hi"` becomes `"say ""hi"""`.
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString csv_row(const QStringList& fields) {
    QStringList written;
    written.reserve(fields.size());
    for (const QString& field : fields)
        written << csv_field(field);
    // The row carries its own line end, so the rows can be joined as they are and the last one is
    // ended as well.
    return written.join(u',') + QStringLiteral("\r\n");
}

class CsvFormatter final : public RowFormatter {
public:
    QString header(bool include_durations, bool include_backlogs) override {
        QStringList names{QStringLiteral("Week number"), QStringLiteral("Date"),
                          QStringLiteral("Work item")};
        if (include_durations)
            names << QStringLiteral("Time spent");
        if (include_backlogs)
            names << QStringLiteral("Backlogs");
        return csv_row(names);
    }
    QString workitem(const QString& text, std::optional<TimeSpan> duration,
                     const std::optional<QStringList>& backlogs) override {
        QStringList fields{_last_week, _last_day, text};
        if (duration)
            fields << _format_duration(*duration);
        // Two layers of quotes meet here. Backlogs A and B first become `"A", "B"`, and
        // `csv_field` then writes that as `"""A"", ""B"""`, so a reader of the CSV gets the quoted
        // list back in one field. An empty list leaves an empty field, which keeps the columns in
        // step with the header.
        if (backlogs)
            fields << quoted_names(*backlogs);
        return csv_row(fields);
    }
};

class JsonFormatter final : public Formatter {
public:
    QString header(bool, bool) override {
        // Set before the first week arrives, so that a summary with no days still holds an empty
        // "weeks" object.
        _json["weeks"] = json::Json::object();
        return {};
    }
    QString week(const QString& text) override {
        _last_week = text.toStdString();
        // This assigns a fresh object, so a week text given a second time would drop the days
        // stored under it. The caller has to name a week once, with its days together; the same
        // goes for a day within its week.
        _json["weeks"][_last_week] = json::Json::object();
        return {};
    }
    QString day(const QString& text) override {
        _last_day = text.toStdString();
        _json["weeks"][_last_week][_last_day] = json::Json::array();
        return {};
    }
    QString workitem(const QString& text, std::optional<TimeSpan> duration,
                     const std::optional<QStringList>& backlogs) override {
        // A record has "duration" and "backlogs" only when they were passed. An empty backlog list
        // is written as an empty array, where the XML format leaves the element out.
        json::Json record = json::Json::object();
        record["title"] = text.toStdString();
        if (duration)
            record["duration"] = _format_duration(*duration).toStdString();
        if (backlogs) {
            json::Json names = json::Json::array();
            for (const QString& name : *backlogs)
                names.push_back(name.toStdString());
            record["backlogs"] = std::move(names);
        }
        _json["weeks"][_last_week][_last_day].push_back(std::move(record));
        return {};
    }
    QString footer() override { return json::dump_indented(_json, 2); }

private:
    json::Json _json = json::Json::object();
    std::string _last_week;
    std::string _last_day;
};

/// An element of the summary's XML tree: attributes in the order set, children in the order
/// appended, no text.
struct XmlElement {
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
    // Children live on the heap, so the pointers that `append` returns stay good when this vector
    // grows. `XmlFormatter` relies on that for its current week and day.
    std::vector<std::unique_ptr<XmlElement>> children;

    // The new element belongs to this one; the returned pointer is for filling it in and must not
    // be deleted.
    XmlElement* append(const QString& child_name) {
        children.push_back(std::make_unique<XmlElement>());
        children.back()->name = child_name;
        return children.back().get();
    }
};

// Writes the element without a line break at its end; the parent puts one before each child and
// before its own closing tag. The indent is two spaces a level, so an item, three levels below the
// root, starts after six spaces.
void write_xml(QString& out, const XmlElement& element, int level) {
    out += QString(2 * level, u' ') + u'<' + element.name;
    // Only the values are escaped. Element and attribute names go out as they are, so they have to
    // be valid XML names, as the fixed ones used below are.
    for (const auto& [name, value] : element.attributes)
        out += u' ' + name + QStringLiteral("=\"") + text::xml_escape_attribute(value) + u'"';
    if (element.children.empty()) {
        out += QStringLiteral(" />");
        return;
    }
    out += u'>';
    for (const auto& child : element.children) {
        out += u'\n';
        write_xml(out, *child, level + 1);
    }
    out += u'\n' + QString(2 * level, u' ') + QStringLiteral("</") + element.name + u'>';
}

class XmlFormatter final : public Formatter {
public:
    XmlFormatter() { _xml.name = QStringLiteral("weeks"); }

    QString header(bool, bool) override { return {}; }
    QString week(const QString& text) override {
        _last_week = _xml.append(QStringLiteral("week"));
        _last_week->attributes.emplace_back(QStringLiteral("name"), text);
        return {};
    }
    QString day(const QString& text) override {
        // A week must have been opened, since `_last_week` is null until then. In the same way
        // `workitem` needs a day. A new week does not reset `_last_day`, so its first day has to
        // be opened before its items come.
        _last_day = _last_week->append(QStringLiteral("day"));
        _last_day->attributes.emplace_back(QStringLiteral("date"), text);
        return {};
    }
    QString workitem(const QString& text, std::optional<TimeSpan> duration,
                     const std::optional<QStringList>& backlogs) override {
        XmlElement* item = _last_day->append(QStringLiteral("item"));
        item->attributes.emplace_back(QStringLiteral("title"), text);
        if (duration)
            item->attributes.emplace_back(QStringLiteral("duration"), _format_duration(*duration));
        // Both an absent and an empty list leave the item childless, and it is then written as a
        // self-closing element.
        if (backlogs && !backlogs->isEmpty()) {
            XmlElement* list = item->append(QStringLiteral("backlogs"));
            for (const QString& name : *backlogs)
                list->append(QStringLiteral("backlog"))
                    ->attributes.emplace_back(QStringLiteral("title"), name);
        }
        return {};
    }
    QString footer() override {
        // The declaration names UTF-8, so the text has to be encoded that way when it is stored.
        QString out = QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\n");
        write_xml(out, _xml, 0);
        return out;
    }

private:
    XmlElement _xml;
    // These two point into the tree that `_xml` owns.
    XmlElement* _last_week = nullptr;
    XmlElement* _last_day = nullptr;
};

} // namespace

QString RowFormatter::week(const QString& text) {
    // Nothing is written for a week or a day itself, so one without work items leaves no trace in
    // a row format.
    _last_week = text;
    return {};
}

QString RowFormatter::day(const QString& text) {
    _last_day = text;
    return {};
}

QString TableRowsFormatter::workitem(const QString& text, std::optional<TimeSpan> duration,
                                     const std::optional<QStringList>& backlogs) {
    // The cells follow the column order of the Markdown table. The names are not escaped, since
    // the cells are handed over as plain strings and not as Markdown source.
    QStringList row{_last_week, _last_day, leading_blanks_kept(text)};
    if (duration)
        row << _format_duration(*duration);
    if (backlogs) {
        QStringList names;
        names.reserve(backlogs->size());
        // The blanks are replaced name by name before joining, so a later name in the cell keeps
        // its leading blanks too.
        for (const QString& name : *backlogs)
            names << leading_blanks_kept(name);
        row << names.join(QStringLiteral(", "));
    }
    _rows << row;
    return {};
}

QString Formatter::workitem_plaintext(const QString& text, std::optional<TimeSpan> duration,
                                      const std::optional<QStringList>& backlogs) {
    QString out = text;
    // A duration of zero is still written, as "0:00:00"; only an absent one is left out.
    if (duration)
        out += QStringLiteral(": ") + _format_duration(*duration);
    if (backlogs && !backlogs->isEmpty())
        out += (backlogs->size() > 1 ? QStringLiteral(", in backlogs ")
                                     : QStringLiteral(", in backlog ")) +
               quoted_names(*backlogs);
    return out;
}

std::unique_ptr<Formatter> Formatter::create(SummaryFormat format, SummaryUse use) {
    // Only the two Markdown formats take `use`; the others write the same text for both uses. The
    // switch has no default, which lets a compiler that checks switches point out a format not
    // handled here.
    switch (format) {
    case SummaryFormat::Markdown:
        return std::make_unique<MarkdownFormatter>(use);
    case SummaryFormat::MarkdownTable:
        return std::make_unique<MarkdownTableFormatter>(use);
    case SummaryFormat::OrgMode:
        return std::make_unique<OrgModeFormatter>();
    case SummaryFormat::Plaintext:
        return std::make_unique<PlaintextFormatter>();
    case SummaryFormat::Csv:
        return std::make_unique<CsvFormatter>();
    case SummaryFormat::Json:
        return std::make_unique<JsonFormatter>();
    case SummaryFormat::Xml:
        return std::make_unique<XmlFormatter>();
    }
    // Reached only by a value that is none of the enumerators, such as one cast from a number.
    return std::make_unique<PlaintextFormatter>();
}

// Fractions of a second are cut off, not rounded: 59.9 seconds give "0:00:59". Traced for 93784
// seconds: one day leaves 7384, which is 2 hours, 123 % 60 = 3 minutes and 4 seconds, so "1 day,
// 2:03:04". Hours are not padded.
QString _format_duration(TimeSpan duration) {
    // Times that run backwards (a clock set back) count for no time, as they do in the replay.
    const qint64 seconds = std::max<qint64>(0, duration.microseconds() / 1'000'000);
    const qint64 days = seconds / 86400;
    const qint64 rest = seconds % 86400;
    QString out = QStringLiteral("%1:%2:%3")
                      .arg(rest / 3600)
                      .arg(rest / 60 % 60, 2, 10, QChar(u'0'))
                      .arg(rest % 60, 2, 10, QChar(u'0'));
    if (days >= 1)
        out = QString::number(days) +
              (days == 1 ? QStringLiteral(" day, ") : QStringLiteral(" days, ")) + out;
    return out;
}

} // namespace lw
