#include "lw/desktop/application/settings_check.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/json.h"
#include "lw/core/base/text.h"
#include "lw/core/commands/command_numbers.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/qt/actions/actions.h"

#include <cmath>

namespace lw {
namespace {

QString quoted(const QString& value) {
    return u'"' + text::excerpt(value) + u'"';
}

void check_duration(const QString& key, const QString& value) {
    // The settings dialog reads any finite number; a command reads at most its largest span.
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!ok)
        throw ValueError(QStringLiteral("The setting %1 is not a number of seconds: %2")
                             .arg(key, quoted(value)));
    try {
        command_numbers::parse_seconds(value);
    } catch (const ValueError&) {
        ok = false;
    }
    if (!ok || !std::isfinite(seconds))
        throw ValueError(
            QStringLiteral("The setting %1 is out of range: %2").arg(key, quoted(value)));
}

void check_whole_number(const QString& key, const QString& value) {
    bool ok = false;
    value.toInt(&ok, 10);
    if (!ok)
        throw ValueError(
            QStringLiteral("The setting %1 is not a whole number: %2").arg(key, quoted(value)));
}

void check_json(const QString& key, const QString& value) {
    try {
        json::parse(value);
    } catch (const ValueError&) {
        throw ValueError(QStringLiteral("The setting %1 is not JSON: %2").arg(key, quoted(value)));
    }
}

void check_shortcuts(const QString&, const QString& value) {
    // Names the setting itself.
    Actions::parse_shortcuts(value);
}

} // namespace

void check_stored_settings(const AbstractSettings& settings) {
    for (const SettingsCategory& category : settings.definitions()) {
        for (const SettingsRow& row : category.rows) {
            const auto check = row.type == u"duration"    ? &check_duration
                               : row.type == u"int"       ? &check_whole_number
                               : row.type == u"keyvalue"  ? &check_json
                               : row.type == u"shortcuts" ? &check_shortcuts
                                                          : nullptr;
            // A default is the program's own; only what the file holds can be wrong.
            if (check && settings.is_set(row.id))
                check(row.id, settings.get(row.id));
        }
    }
}

} // namespace lw
