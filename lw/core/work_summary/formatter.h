#pragma once

#include "lw/core/base/timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lw {

/// The kinds of text a work summary can be rendered in.
enum class SummaryFormat { Markdown, MarkdownTable, OrgMode, Plaintext, Csv, Json, Xml };

/// What a summary is written for: text that is copied or saved, or Markdown that a view renders,
/// in which the Markdown formats escape every name so that it shows as typed.
enum class SummaryUse { Text, Rendered };

/// Renders one work summary: `header` first, then per week `week`, per day of that week `day`
/// and per work item of that day `workitem`, and `footer` last; the returned texts, joined in
/// call order, are the summary. A formatter serves one summary. Durations and backlogs are
/// passed to `workitem` exactly when the matching flag was given to `header`; backlog names are
/// written in the order given.
class Formatter {
public:
    virtual ~Formatter() = default;

    virtual QString header(bool include_durations, bool include_backlogs) = 0;
    virtual QString week(const QString& text) = 0;
    virtual QString day(const QString& text) = 0;
    virtual QString workitem(const QString& text, std::optional<TimeSpan> duration = std::nullopt,
                             const std::optional<QStringList>& backlogs = std::nullopt) = 0;
    virtual QString footer() = 0;

    /// "name: 1:25:00, in backlogs \"A\", \"B\"": the description the text formats share.
    static QString workitem_plaintext(const QString& text,
                                      std::optional<TimeSpan> duration = std::nullopt,
                                      const std::optional<QStringList>& backlogs = std::nullopt);

    /// A new formatter of `format`, writing for `use`.
    static std::unique_ptr<Formatter> create(SummaryFormat format,
                                             SummaryUse use = SummaryUse::Text);
};

/// A formatter of one row per work item, each row repeating its week and day.
class RowFormatter : public Formatter {
public:
    QString week(const QString& text) override;
    QString day(const QString& text) override;
    QString footer() override { return {}; }

protected:
    QString _last_week;
    QString _last_day;
};

/// Writes nothing, and collects the rows of the Markdown table as a view shows them, one per
/// work item: the week and day texts, the work item's name, then, when given, the duration
/// text and the backlog names joined by ", "; every name as it is, but for its leading blanks,
/// which are no-break spaces as in the rendered table.
class TableRowsFormatter final : public RowFormatter {
public:
    QString header(bool, bool) override { return {}; }
    QString workitem(const QString& text, std::optional<TimeSpan> duration = std::nullopt,
                     const std::optional<QStringList>& backlogs = std::nullopt) override;

    const QList<QStringList>& rows() const { return _rows; }

private:
    QList<QStringList> _rows;
};

/// "H:MM:SS" of the whole seconds, after "1 day, " or "N days, " from one day on; a negative
/// span (times that run backwards) is no time, "0:00:00".
QString _format_duration(TimeSpan duration);

} // namespace lw
