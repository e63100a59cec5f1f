/*
 * Keeps settings in one in-memory hash and answers reads from it, asking _default_of() only for a
 * key the hash lacks. The constructor seeds the hash; set() then checks, compares, announces and
 * stores new values, while clear_keeping() replaces the whole hash at once.
 * get_displayed_settings() works from the rows of each category, through their visibility rules,
 * to a list of ids.
 */
#include "lw/core/settings/mock_settings.h"

#include "lw/core/base/log.h"

#include <QDir>

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.core.mock_settings"));
    return log;
}

} // namespace

// Throw-away settings never encrypt anything that outlives them; fixed values keep them
// reproducible.
const QString MockSettings::FIXED_ENCRYPTION_KEY = QStringLiteral("J9mgD05spAu0w9mW3Gne");
const QString MockSettings::FIXED_ENCRYPTION_KEY_CACHE =
    QStringLiteral("2wOlZ_dnChtMDmceyrDagPE-mVt6J3xncejACfdP8Nc=");

MockSettings::MockSettings(std::optional<QString> filename, std::optional<QString> username,
                           const QString& source_type)
    : AbstractSettings(QDir::homePath(), QDir::homePath(), invoke_direct) {
    _settings.insert(S::SOURCE_TYPE, source_type);
    _settings.insert(S::FILEEVENTSOURCE_FILENAME, std::move(filename));
    _settings.insert(S::WEBSOCKETEVENTSOURCE_USERNAME, std::move(username));
    _settings.insert(S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("False"));
    _settings.insert(S::SOURCE_ENCRYPTION_KEY, FIXED_ENCRYPTION_KEY);
    _settings.insert(S::SOURCE_ENCRYPTION_KEY_CACHE, FIXED_ENCRYPTION_KEY_CACHE);
}

// A stored null is an answer of its own and does not fall back to the default: a store created
// without a file name reads null for the data file, not the default path.
std::optional<QString> MockSettings::get_optional(const QString& name) const {
    auto it = _settings.constFind(name);
    if (it != _settings.cend())
        return *it;
    return _default_of(name);
}

bool MockSettings::is_set(const QString& name) const {
    return _settings.contains(name);
}

void MockSettings::set(const Params& values, bool force_fire) {
    for (const auto& [name, value] : values)
        if (!value.is_none() && value.kind() != Value::Kind::String)
            throw TypeError(QStringLiteral("The value of the setting %1 is not a text").arg(name));

    Params old_values;
    for (const auto& [name, value] : values) {
        // A key never stored has a null old value, so it always counts as changed.
        const std::optional<QString> old =
            _settings.contains(name) ? get_optional(name) : std::nullopt;
        const std::optional<QString> now =
            value.is_none() ? std::nullopt : std::optional<QString>(value.to_string());
        if (old != now || force_fire)
            old_values.set(name, old ? Value(*old) : Value());
    }

    // Both events carry this one payload: new_values has everything the caller passed, old_values
    // only the keys that changed or were forced. During the first event the hash still holds the
    // old values.
    Params payload{{QStringLiteral("old_values"), old_values},
                   {QStringLiteral("new_values"), values}};
    _emit(events::BeforeSettingsChanged, payload);
    // Storing "5" over "5" without force_fire leaves old_values empty, so nothing is written here.
    for (const auto& entry : old_values) {
        const Value& value = values.at(entry.first);
        _settings.insert(entry.first, value.is_none() ? std::nullopt
                                                      : std::optional<QString>(value.to_string()));
    }
    _emit(events::AfterSettingsChanged, payload);
}

void MockSettings::clear_keeping(const QStringList& kept) {
    QHash<QString, std::optional<QString>> keeping;
    for (const QString& key : kept)
        if (_settings.contains(key))
            keeping.insert(key, _settings.value(key));
    _settings = std::move(keeping);
}

QStringList MockSettings::get_displayed_settings() const {
    QStringList displayed;
    for (const QString& category : get_categories()) {
        LW_DEBUG(logger(), QStringLiteral("Category: ") + category);
        const QList<SettingsRow> rows = get_settings(category);
        // The values of the whole category are gathered before the first rule is asked, because a
        // rule may depend on a row further down.
        Params values;
        for (const SettingsRow& row : rows)
            values.set(row.id, row.value ? Value(*row.value) : Value());
        for (const SettingsRow& row : rows) {
            if (!row.visibility(values))
                continue;
            if (row.type == S::SEPARATOR || row.type == u"button")
                continue;
            // Secrets and keys are masked before they reach the log. The level is checked first so
            // that the texts are not built for nothing.
            if (logger().is_debug_enabled()) {
                const bool secret = row.type == u"secret" || row.type == u"key";
                const QString shown = secret      ? kSecretMask.toString()
                                      : row.value ? *row.value
                                                  : QStringLiteral("None");
                logger().debug(QStringLiteral(" - ") + row.display_name + QStringLiteral(": ") +
                               shown);
            }
            displayed << row.id;
        }
    }
    return displayed;
}

} // namespace lw
