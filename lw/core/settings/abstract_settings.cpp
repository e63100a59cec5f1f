/*
 * Holds the setting definitions and their defaults, and answers questions about the settings by
 * reading their text values and comparing or converting them. The constructor builds the
 * definitions and copies each row's value into the defaults; from then on the two are changed
 * separately, rows through `replace_row` and defaults through `update_default`. Look-ups of an
 * unknown row, category or default throw a `LookupError`. A separate function at the end makes the
 * directory for a file and, when that fails, works out a reason to report.
 */
#include "lw/core/settings/abstract_settings.h"

#include "lw/core/base/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.core.abstract_settings"));
    return log;
}

QString null_or_text(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("None");
}

// A null setting value is none in a value map.
Value value_of(const std::optional<QString>& value) {
    return value ? Value(*value) : Value();
}

// Reads a setting as seconds: "1500" gives 1500.0, while a null value, an empty text or "25 min"
// leaves `ok` false and throws a `ValueError`.
double seconds_of(const AbstractSettings& settings, const QString& key) {
    const std::optional<QString> text = settings.get_optional(key);
    bool ok = false;
    const double seconds = text ? text->toDouble(&ok) : 0.0;
    if (!ok)
        throw ValueError(QStringLiteral("The setting %1 is not a number of seconds: %2")
                             .arg(key, text ? quoted_text(*text) : QStringLiteral("None")));
    return seconds;
}

} // namespace

// An `is_wayland` without a value counts as false when the definitions are built.
AbstractSettings::AbstractSettings(const QString& default_data_dir, const QString& default_logs_dir,
                                   CallbackInvoker callback_invoker, std::optional<bool> is_wayland)
    : AbstractEventEmitter({events::BeforeSettingsChanged, events::AfterSettingsChanged},
                           std::move(callback_invoker)),
      _definitions(
          _build_definitions(default_data_dir, default_logs_dir, is_wayland.value_or(false))) {
    // A row without a value gets an empty default, so its id is still known to `_default_of`.
    for (const SettingsCategory& category : _definitions)
        for (const SettingsRow& row : category.rows)
            _defaults.insert(row.id, row.value.value_or(QString()));
    LW_DEBUG(logger(), QStringLiteral("Filled defaults"));
}

AbstractSettings::~AbstractSettings() = default;

void AbstractSettings::invoke_callback(const Handler& fn, const Params& params) const {
    _callback_invoker(fn, params);
}

// The local and ephemeral sources share one fixed identity; the user name setting is read only for
// other source types.
QString AbstractSettings::get_username() const {
    const QString type = get(S::SOURCE_TYPE);
    if (type == u"local" || type == u"ephemeral")
        return LOCAL_USER_IDENTITY;
    return get(S::WEBSOCKETEVENTSOURCE_USERNAME);
}

bool AbstractSettings::is_team_supported() const {
    return get(S::SOURCE_TYPE) != u"local" && get(S::APPLICATION_ENABLE_TEAMS) == u"True";
}

bool AbstractSettings::is_remote_source() const {
    const QString type = get(S::SOURCE_TYPE);
    return type == u"websocket" || type == u"hosted-main" || type == u"hosted-alt";
}

QString AbstractSettings::get_fullname() const {
    return get(S::SOURCE_FULLNAME);
}

double AbstractSettings::get_work_duration() const {
    return seconds_of(*this, S::POMODORO_DEFAULT_WORK_DURATION);
}

double AbstractSettings::get_rest_duration() const {
    return seconds_of(*this, S::POMODORO_DEFAULT_REST_DURATION);
}

// The predicate works on a map of values, so the two settings are packed into one here, with a
// null setting passed as none.
bool AbstractSettings::is_e2e_encryption_enabled() const {
    const Params values{
        {S::SOURCE_ENCRYPTION_ENABLED, value_of(get_optional(S::SOURCE_ENCRYPTION_ENABLED))},
        {S::SOURCE_TYPE, value_of(get_optional(S::SOURCE_TYPE))}};
    return _show_when_encryption_is_enabled(values);
}

// "auto" is resolved on each call and not written back, so the answer can change while the setting
// stays the same.
QString AbstractSettings::get_theme() const {
    const QString theme = get(S::APPLICATION_THEME);
    return theme == u"auto" ? get_auto_theme() : theme;
}

void AbstractSettings::reset_to_defaults() {
    clear();
}

QStringList AbstractSettings::get_categories() const {
    QStringList names;
    for (const SettingsCategory& category : _definitions)
        names << category.name;
    return names;
}

// Returns copies of the category's rows with their current values filled in; the definitions keep
// the values they were built with. Separators hold no setting, so they get an empty text instead
// of a look-up.
QList<SettingsRow> AbstractSettings::get_settings(const QString& category) const {
    for (const SettingsCategory& c : _definitions) {
        if (c.name != category)
            continue;
        QList<SettingsRow> rows;
        rows.reserve(c.rows.size());
        for (const SettingsRow& row : c.rows) {
            SettingsRow current = row;
            current.value =
                row.type == S::SEPARATOR ? std::optional<QString>(QString()) : _shown_value(row.id);
            rows << std::move(current);
        }
        return rows;
    }
    throw LookupError(QStringLiteral("Unknown settings category ") + quoted_text(category));
}

// Returns the category and row positions rather than a reference, so that the const `_get_row` and
// the modifying `replace_row` can share one search. The first row with the id wins: the first row
// of the second category gives {1, 0}.
std::pair<qsizetype, qsizetype> AbstractSettings::_find_row(const QString& option_id) const {
    for (qsizetype c = 0; c < _definitions.size(); ++c) {
        const QList<SettingsRow>& rows = _definitions[c].rows;
        for (qsizetype r = 0; r < rows.size(); ++r)
            if (rows[r].id == option_id)
                return {c, r};
    }
    throw LookupError(QStringLiteral("Invalid option ") + option_id);
}

// The reference points into `_definitions`; copy the row before replacing it, as `hide` does.
const SettingsRow& AbstractSettings::_get_row(const QString& option_id) const {
    const auto [c, r] = _find_row(option_id);
    return _definitions[c].rows[r];
}

// Only the visibility rule of the row changes; its default stays.
void AbstractSettings::hide(const QString& option_id) {
    SettingsRow row = _get_row(option_id);
    row.visibility = _never_show;
    replace_row(option_id, std::move(row));
}

// The row keeps its position. `_defaults` is not refreshed from the new row's value; a new default
// has to go through `update_default`.
void AbstractSettings::replace_row(const QString& option_id, SettingsRow row) {
    const auto [c, r] = _find_row(option_id);
    _definitions[c].rows[r] = std::move(row);
}

void AbstractSettings::update_default(const QString& name, const QString& value) {
    // Reading the old default first also guards the insert: an unknown name throws here, so no new
    // key can enter `_defaults`.
    const QString old_default = _default_of(name);
    _defaults.insert(name, value);
    // Built on every call on purpose: it reads the effective value back through the store.
    const QString got = null_or_text(get_optional(name));
    // A secret's defaults and value never reach the log.
    const bool secret = is_secret_key(name);
    // The mask covers all three texts in the message: the old default, the new one and the
    // effective value.
    const auto shown = [secret](const QString& text) {
        return secret ? kSecretMask.toString() : text;
    };
    const QString message = QStringLiteral("Updated default ") + name + QStringLiteral(" from ") +
                            shown(old_default) + QStringLiteral(" to ") + shown(value) +
                            QStringLiteral(". Got: ") + shown(got);
    logger().debug(message);
}

QString AbstractSettings::_default_of(const QString& name) const {
    auto it = _defaults.constFind(name);
    if (it == _defaults.cend())
        throw LookupError(QStringLiteral("Unknown setting ") + quoted_text(name));
    return *it;
}

namespace {

/// Why `directory` could not be made: the first part of its path that exists and is no folder,
/// or the system's refusal to make the first missing folder (a read-only or full disk, no
/// permission).
QString mkpath_failure(const QString& directory) {
    // This runs after `mkpath` has failed, so a path that exists is taken to be something other
    // than a folder.
    if (QFileInfo(directory).exists())
        return QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(directory));
    QString missing = directory;
    QFileInfo above(QFileInfo(missing).absolutePath());
    // Climbs until the parent exists, with `missing` one level below it. For /a/b/c where only /a
    // exists, `missing` goes from /a/b/c to /a/b and `above` ends at /a. The other two conditions
    // end the climb at the root or where a path is its own parent.
    while (!above.exists() && !above.isRoot() && above.absoluteFilePath() != missing) {
        missing = above.absoluteFilePath();
        above = QFileInfo(above.absolutePath());
    }
    if (above.exists() && !above.isDir())
        return QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(above.filePath()));
    const QByteArray path = QFile::encodeName(missing);
    // `mkpath` reports only success or failure, so the first missing folder is tried once more
    // with the system call, which sets `errno`. If this succeeds, the folder stays.
    if (::mkdir(path.constData(), 0777) == 0) {
        // Made now: the folder was not the obstacle; let the caller's next step say what is.
        return QStringLiteral("unknown error");
    }
    // `errno` has to be read before another call can overwrite it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// Makes the missing folders above the file, not the file itself; folders that already exist are no
// error. With the working directory /home/u, "data/x.txt" becomes "data/x.txt/..", which cleans to
// /home/u/data. An empty name gives the parent of the working directory.
void prepare_file_for_writing(const QString& filename) {
    // The file's path followed by a parent step names its directory, also for a relative path.
    const QString parent =
        filename.isEmpty() ? QStringLiteral("..") : filename + QStringLiteral("/..");
    const QString directory = QDir::cleanPath(QFileInfo(parent).absoluteFilePath());
    if (!QDir().mkpath(directory))
        throw IoError(QStringLiteral("Could not create the directory %1: %2")
                          .arg(QDir::toNativeSeparators(directory), mkpath_failure(directory)));
}

} // namespace lw
