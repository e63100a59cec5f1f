/*
 * Turns the option texts of the settings table into usable values, a choice into its value and
 * caption and a range into two numbers, and throws an error that names the setting when an entry
 * is malformed.
 */
#include "lw/core/settings/settings_values.h"

#include "lw/core/base/value.h"

namespace lw {

SettingsChoice parse_settings_choice(const QString& option_id, const QString& entry) {
    // The split comes before "$$" is replaced, so "a$$b:Text" has two parts and gives "a:b".
    const QStringList parts = entry.split(u':');
    if (parts.size() != 2)
        throw ValueError(QStringLiteral("The choice %1 of the setting %2 is not a value, a "
                                        "\":\" and a text")
                             .arg(quoted_text(entry), option_id));
    return {QString(parts[0]).replace(QStringLiteral("$$"), QStringLiteral(":")),
            QString(parts[1]).replace(QStringLiteral("$$"), QStringLiteral(":"))};
}

std::pair<int, int> settings_bounds(const QString& option_id, const QStringList& options) {
    if (options.size() < 2)
        throw LookupError(
            QStringLiteral("The setting %1 has no minimum and maximum").arg(option_id));
    const auto limit = [&option_id](const QString& text) {
        bool ok = false;
        const int number = text.toInt(&ok, 10);
        if (!ok)
            throw ValueError(QStringLiteral("A limit of the setting %1 is not a whole number: %2")
                                 .arg(option_id, quoted_text(text)));
        return number;
    };
    // Entries after the second are ignored, and the minimum is read first.
    return {limit(options.at(0)), limit(options.at(1))};
}

} // namespace lw
