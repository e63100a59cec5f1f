#include "lw/desktop/application/settings_check.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/json.h"
#include "lw/core/base/text.h"
#include "lw/core/commands/command_numbers.h"
#include "lw/core/import_export/integration_executor.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/settings_values.h"
#include "lw/qt/actions/actions.h"

#include <QSet>

#include <cmath>

namespace lw {
namespace {

/// Choices whose options come from the machine or from the data, or whose reader takes more than
/// the dialog offers: the start leaves them to their readers.
/// - The audio outputs and the colour schemes are what this machine has now: an unplugged
///   headset must not stop the start.
/// - A default category may also hold the uid of a category of the data.
/// - The logger takes every level name (INFO and CRITICAL too) and refuses the rest itself, at
///   the start, with the names it takes.
bool left_to_its_reader(const QString& id) {
    static const QSet<QString> ids = {
        S::APPLICATION_AUDIO_OUTPUT, S::APPLICATION_EYECANDY_GRADIENT,
        S::APPLICATION_DEFAULT_WORKITEM_CATEGORY, S::APPLICATION_DEFAULT_BACKLOG_CATEGORY,
        S::LOGGER_LEVEL};
    return ids.contains(id);
}

QString quoted(const QString& value) {
    return u'"' + text::excerpt(value) + u'"';
}

/// "a", "a" or "b", "a", "b" or "c".
QString one_of(const QStringList& values) {
    QStringList quoted_values;
    for (const QString& value : values)
        quoted_values << quoted(value);
    if (quoted_values.size() < 2)
        return quoted_values.join(QString());
    const QString last = quoted_values.takeLast();
    return quoted_values.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

/// Whether the start holds a stored value to its row's limits or choices. A setting that the
/// user never edits holds what the program wrote there (the window's size, which a wide desktop
/// may take beyond the table's limits): only its form is checked.
bool held_to_the_table(const SettingsRow& row) {
    return row.visibility != _never_show;
}

ValueError out_of_range(const SettingsRow& row, const QString& value, const QString& unit) {
    const auto [minimum, maximum] = settings_bounds(row.id, *row.options);
    return ValueError(QStringLiteral("The setting %1 is out of range: %2. Set %3 from %4 to %5.")
                          .arg(row.id, quoted(value), unit)
                          .arg(minimum)
                          .arg(maximum));
}

void check_duration(const SettingsRow& row, const QString& value) {
    // The settings dialog reads any finite number; a command reads at most its largest span.
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!ok)
        throw ValueError(QStringLiteral("The setting %1 is not a number of seconds: %2")
                             .arg(row.id, quoted(value)));
    try {
        command_numbers::parse_seconds(value);
    } catch (const ValueError&) {
        ok = false;
    }
    const auto [minimum, maximum] = settings_bounds(row.id, *row.options);
    // A duration below the least would ring at once (or never end); one above the most is
    // what no editor writes.
    if (!ok || !std::isfinite(seconds) ||
        (held_to_the_table(row) && (seconds < minimum || seconds > maximum)))
        throw out_of_range(row, value, QStringLiteral("a number of seconds"));
}

void check_whole_number(const SettingsRow& row, const QString& value) {
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    if (!ok)
        throw ValueError(
            QStringLiteral("The setting %1 is not a whole number: %2").arg(row.id, quoted(value)));
    const auto [minimum, maximum] = settings_bounds(row.id, *row.options);
    if (held_to_the_table(row) && (number < minimum || number > maximum))
        throw out_of_range(row, value, QStringLiteral("a whole number"));
}

void check_choice(const SettingsRow& row, const QString& value) {
    if (left_to_its_reader(row.id) || !held_to_the_table(row))
        return;
    // The options as they stand now: the store takes out the sources this program cannot use.
    QStringList values;
    for (const QString& entry : *row.options)
        values << parse_settings_choice(row.id, entry).value;
    if (values.contains(value))
        return;
    if (row.id == S::SOURCE_TYPE)
        throw ValueError(QStringLiteral("The setting %1 names no kind of data source that "
                                        "Larkwell has: %2. Set %3.")
                             .arg(row.id, quoted(value), one_of(values)));
    throw ValueError(QStringLiteral("The setting %1 is not one of its choices: %2. Set %3.")
                         .arg(row.id, quoted(value), one_of(values)));
}

void check_event_commands(const SettingsRow& row, const QString& value) {
    try {
        json::parse(value);
    } catch (const ValueError&) {
        throw ValueError(QStringLiteral("The setting %1 is not JSON: %2").arg(row.id, quoted(value)));
    }
    // The integration commands read nothing else: any other JSON would be ignored without a
    // word.
    try {
        parse_integration_config(value);
    } catch (const ValueError&) {
        throw ValueError(QStringLiteral("The setting %1 is not a JSON object of event names and "
                                        "command texts: %2")
                             .arg(row.id, quoted(value)));
    }
}

void check_shortcuts(const SettingsRow&, const QString& value) {
    // Names the setting itself.
    Actions::parse_shortcuts(value);
}

} // namespace

void check_stored_settings(const AbstractSettings& settings) {
    for (const SettingsCategory& category : settings.definitions()) {
        for (const SettingsRow& row : category.rows) {
            const auto check = row.type == u"duration"    ? &check_duration
                               : row.type == u"int"       ? &check_whole_number
                               : row.type == u"choice"    ? &check_choice
                               : row.type == u"keyvalue"  ? &check_event_commands
                               : row.type == u"shortcuts" ? &check_shortcuts
                                                          : nullptr;
            // A default is the program's own; only what the file holds can be wrong.
            if (check && settings.is_set(row.id))
                check(row, settings.get(row.id));
        }
    }
    // The local source would make a file without a name beside the working folder.
    if (settings.get(S::SOURCE_TYPE) == u"local" &&
        settings.get(S::FILEEVENTSOURCE_FILENAME).trimmed().isEmpty())
        throw ValueError(QStringLiteral("The setting %1 is empty: it names no data file.")
                             .arg(S::FILEEVENTSOURCE_FILENAME));
}

} // namespace lw
