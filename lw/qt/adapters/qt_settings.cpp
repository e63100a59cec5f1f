#include "lw/qt/adapters/qt_settings.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/base/write_failure.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/environment.h"
#include "lw/core/settings/sandbox.h"
#include "lw/qt/adapters/audio_module.h"
#include "lw/qt/adapters/color_scheme.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_invoker.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QGradient>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QThreadStorage>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace lw {
namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.qt.qt_settings"));
    return log;
}

const QString ORGANISATION = QStringLiteral("larkwell");

/// The platform store of the settings of `app_name`.
std::unique_ptr<QSettings> open_store(const QString& app_name) {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, ORGANISATION,
                                       app_name);
}

bool platform_is_wayland(const QtSettings::Platform& platform) {
    return platform.platform_name.value_or(QGuiApplication::platformName()) == u"wayland";
}

/// The audio module's outputs once something has loaded it; none before. The settings never
/// load it themselves: the start does not wait for it.
QList<QtSettings::AudioOutput> module_audio_outputs() {
    AudioModuleLoader& loader = AudioModuleLoader::instance();
    AudioModule* module = loader.is_loaded() ? loader.module() : nullptr;
    if (!module)
        return {};
    QList<QtSettings::AudioOutput> out;
    for (const AudioDevice& device : module->audio_outputs())
        out.append({device.id.toUtf8(), device.description, device.is_default});
    return out;
}

std::optional<QString> text_of(const Value& value) {
    if (value.is_none())
        return std::nullopt;
    return value.to_string();
}

Value value_of(const std::optional<QString>& text) {
    return text ? Value(*text) : Value();
}

QString escape_option_part(QString text) {
    return text.replace(u':', QStringLiteral("$$"));
}

const QString NO_KEYRING_TEXT = QStringLiteral(
    "Larkwell couldn't detect a compatible keyring for storing credentials. You can try to "
    "install one (for example, on Kubuntu 20.04, this can be fixed by installing "
    "gnome-keyring), or ignore this warning. If you choose to ignore it, the following features "
    "will be disabled:\n"
    "\n"
    "1. Data sync with Larkwell Cloud,\n"
    "2. Data sync with custom Larkwell Server,\n"
    "3. End-to-end data encryption.");

const QString ENCRYPTION_UNAVAILABLE_TEXT = QStringLiteral(
    "Your data is end-to-end encrypted, and its key is kept in the keyring, which Larkwell cannot "
    "use now. Until the keyring is available again, Larkwell will neither read the encrypted "
    "data nor add anything to it.");

const QString KEYRING_LOCKED_AT_START_TEXT = QStringLiteral(
    "The keyring that holds Larkwell's secrets (the passphrase of the end-to-end encryption and "
    "the passwords of the connection) is locked, and it was not unlocked. Larkwell runs without "
    "it until its next start: nothing is read from the keyring or stored in it, and no secret "
    "is changed.\n\nUnlock the keyring (for example in the Passwords and Keys application), "
    "then restart Larkwell.");

const QString KEYRING_MISSING_AT_START_TEXT = QStringLiteral(
    "Larkwell cannot reach the keyring that holds its secrets (the passphrase of the end-to-end "
    "encryption and the passwords of the connection): no keyring service answers. Larkwell "
    "runs without it until its next start: nothing is read from the keyring or stored in it, "
    "and no secret is changed.\n\nStart the keyring (for example gnome-keyring), then restart "
    "Larkwell.");

const QString KEYRING_LEFT_BY_RESET_TEXT = QStringLiteral(
    "The keyring is not used in this run (it was locked, or no keyring service answered, when "
    "Larkwell started), so its entry, with the passphrase of the end-to-end encryption and the "
    "passwords of the connection, is left as it is.");

/// The store objects that one thread other than the GUI thread reads through, one per location
/// (the file the GUI thread's object names), kept for the thread's life. Opening a store costs
/// a few file-system calls, and a replay reads settings by the hundred thousand; objects of one
/// location share Qt's cache, so each sees the GUI thread's writes at once.
struct ReaderStores {
    std::unordered_map<QString, std::unique_ptr<QSettings>> by_location;
    /// The location read last and its store: nearly every read names the same location, by the
    /// very string it was read by before.
    QString last_location;
    QSettings* last = nullptr;
};

/// Qt deletes a thread's ReaderStores when that thread ends. Never destroyed itself, so that a
/// thread that ends during the exit of the process still finds it.
QThreadStorage<ReaderStores*>& reader_stores() {
    static auto* const stores = new QThreadStorage<ReaderStores*>;
    return *stores;
}

} // namespace

QtSettings::QtSettings(const QString& app_name, Platform platform)
    : AbstractSettings(platform.data_dir.value_or(
                           QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)),
                       platform.logs_dir.value_or(
                           QStandardPaths::writableLocation(QStandardPaths::CacheLocation)),
                       &invoke_in_main_thread, platform_is_wayland(platform)),
      _app_name(app_name), _is_wayland(platform_is_wayland(platform)),
      _entry(platform.keyring ? platform.keyring : platform_keyring(), app_name),
      _audio_outputs(platform.audio_outputs ? platform.audio_outputs : module_audio_outputs) {
    _settings = open_store(_app_name);
    _location = _settings->fileName();
    _keyring_feature = get(S::APPLICATION_FEATURE_KEYRING) == u"True";
    const bool keyring_available = _keyring_feature && _check_keyring();
    if (_keyring_feature && !keyring_available)
        _display_warning_if_needed();
    // The keyring is used in this run only when its entry can be read now.
    const bool keyring_told = keyring_available && !_check_keyring_readable();
    if (!is_keyring_enabled()) {
        _disable_connected_sources();
        _disable_secrets();
    }
    if (get(S::APPLICATION_FEATURE_CONNECT) != u"True")
        _disable_connected_sources();
    if (!keyring_told)
        _display_encryption_warning_if_needed();

    init_audio_outputs();
    if (!platform.audio_outputs)
        // The choices and the default come when the audio module is loaded. Only the GUI
        // thread reads that setting, so its default may change while a replay runs.
        QObject::connect(&AudioModuleLoader::instance(), &AudioModuleLoader::loaded,
                         _settings.get(), [this] { init_audio_outputs(); });
    init_gradients();
    init_fonts();
    init_appearance();
    init_network_access();
}

QtSettings::~QtSettings() {
    // Queued writes are made for this object and are dropped with it.
    if (const int lost = _queued_writes.load())
        logger().warning(
            QStringLiteral("Settings were closed before %1 queued write(s) ran").arg(lost));
}

// --- Construction: keyring and gates ---

bool QtSettings::_check_keyring() {
    return _entry.is_available();
}

void QtSettings::_display_warning_if_needed() {
    if (get(S::APPLICATION_IGNORE_KEYRING_ERRORS) != u"False")
        return;
    const auto answer =
        Prompts::warning(nullptr, QStringLiteral("No keyring"), NO_KEYRING_TEXT,
                         PromptButton::Ignore | PromptButton::Abort, PromptButton::NoButton);
    if (answer == PromptButton::Ignore) {
        logger().debug(QStringLiteral("Compatible keyring is not found and the user chose to "
                                      "ignore it. Encryption and websockets will be disabled."));
        set({{S::APPLICATION_IGNORE_KEYRING_ERRORS, QStringLiteral("True")}});
        return;
    }
    logger().error(QStringLiteral(
        "Compatible keyring is not found and the user chose not to ignore it. Exiting."));
    throw ExitRequest{1};
}

bool QtSettings::_check_keyring_readable() {
    // A locked keyring answers a lookup as if it held no entry. Reading it once here unlocks
    // it (the keyring's own prompt) before anything takes its silence for "no passphrase yet"
    // and stores a new one over the user's; a keyring that stays locked is not used at all in
    // this run, so nothing is generated or written.
    try {
        _entry.open();
        return true;
    } catch (const KeyringUnusableError& e) {
        const bool locked = e.reason() == KeyringUnusableError::Reason::Locked;
        logger().warning(locked ? QStringLiteral("The keyring is locked and was not unlocked; "
                                                 "it is not used until the next start")
                                : QStringLiteral("The keyring cannot be reached; it is not "
                                                 "used until the next start: ") +
                                      e.message());
        QString text = locked ? KEYRING_LOCKED_AT_START_TEXT : KEYRING_MISSING_AT_START_TEXT;
        if (get(S::SOURCE_ENCRYPTION_ENABLED) == u"True")
            text += QStringLiteral("\n\n") + ENCRYPTION_UNAVAILABLE_TEXT;
        Prompts::warning(nullptr, e.title(), text, PromptButton::Ok);
        return false;
    }
}

void QtSettings::_display_encryption_warning_if_needed() {
    // The stored choice of encryption outlives a keyring that is missing for a while; the user
    // hears about it at every start until the key can be reached again.
    if (!is_encryption_key_unavailable())
        return;
    logger().warning(QStringLiteral("End-to-end encryption is on, but the keyring that holds its "
                                    "key cannot be used. Encrypted data stays unavailable."));
    Prompts::warning(nullptr, QStringLiteral("Encrypted data unavailable"),
                     ENCRYPTION_UNAVAILABLE_TEXT, PromptButton::Ok);
}

bool QtSettings::is_encryption_key_unavailable() const {
    return !is_keyring_enabled() && get(S::SOURCE_ENCRYPTION_ENABLED) == u"True";
}

void QtSettings::_disable_connected_sources() {
    if (is_remote_source())
        set({{S::SOURCE_TYPE, QStringLiteral("local")}});
    const SettingsOptions options = get_configuration(S::SOURCE_TYPE);
    const QStringList all = *options;
    for (const QString& option : all) {
        const QString value = option.section(u':', 0, 0);
        if (value == u"hosted-main" || value == u"hosted-alt" || value == u"websocket")
            options->removeOne(option);
    }
}

void QtSettings::_disable_secrets() {
    // The stored choice of encryption is kept: switching it off here would have the next start
    // append clear text to an encrypted log.
    hide(S::SOURCE_ENCRYPTION_ENABLED);
    hide(S::SOURCE_ENCRYPTION_KEY);
    hide(S::SOURCE_ENCRYPTION_SEPARATOR);
}

// --- Reading and writing ---

template <class Fn> auto QtSettings::_with_store(Fn&& fn) const {
    if (_settings->thread() == QThread::currentThread())
        return fn(*_settings);
    // Another thread reads through an object of its own for the same location, never the GUI
    // thread's.
    QThreadStorage<ReaderStores*>& stores = reader_stores();
    ReaderStores* mine = stores.localData();
    if (!mine) {
        mine = new ReaderStores;
        stores.setLocalData(mine);
    }
    if (mine->last && mine->last_location == _location)
        return fn(*mine->last);
    std::unique_ptr<QSettings>& local = mine->by_location[_location];
    if (!local)
        local = open_store(_app_name);
    mine->last_location = _location;
    mine->last = local.get();
    return fn(*local);
}

void QtSettings::set(const Params& values, bool force_fire) {
    _set(values, force_fire, false);
}

bool QtSettings::set_now(const Params& values) {
    _set(values, false, true);
    flush_queued_writes();
    for (const auto& [key, value] : values) {
        // Secrets without a keyring are dropped by design, with their warning.
        if (is_secret_key(key) && !is_keyring_enabled())
            continue;
        if (get_optional(key) != text_of(value))
            return false;
    }
    return true;
}

void QtSettings::_set(const Params& values, bool force_fire, bool always_tell) {
    for (const auto& [key, value] : values) {
        if (!value.is_none() && value.kind() != Value::Kind::String)
            throw TypeError(QStringLiteral("The value of the setting %1 is not a text").arg(key));
    }
    Params old_values;
    for (const auto& [key, value] : values) {
        const std::optional<QString> current = get_optional(key);
        const std::optional<QString> wanted = text_of(value);
        if (force_fire || current != wanted) {
            old_values.set(key, value_of(current));
            continue;
        }
        // Equal to the stored value, but a queued write of another value would overwrite it:
        // this change back is kept, and it comes from the queued value.
        if (const auto queued = _queued_value(key); queued && *queued != wanted)
            old_values.set(key, value_of(*queued));
    }
    if (old_values.is_empty())
        return;

    Params payload{{QStringLiteral("old_values"), old_values},
                   {QStringLiteral("new_values"), values}};
    _emit(events::BeforeSettingsChanged, payload);

    quint64 write = 0;
    {
        const std::lock_guard lock(_pending_mutex);
        write = ++_last_write;
        for (const auto& [key, old] : old_values)
            _pending[key] = PendingValue{text_of(values.value(key)), write};
    }
    ++_queued_writes;
    post_to_main_thread(this, [this, old_values, values, write, always_tell] {
        --_queued_writes;
        {
            const std::lock_guard lock(_pending_mutex);
            for (const auto& [key, old] : old_values) {
                const auto it = _pending.find(key);
                if (it != _pending.end() && it->second.write == write)
                    _pending.erase(it);
            }
        }
        _set_settings(old_values, values, always_tell);
    });
}

std::optional<std::optional<QString>> QtSettings::_queued_value(const QString& key) const {
    const std::lock_guard lock(_pending_mutex);
    const auto it = _pending.find(key);
    if (it == _pending.end())
        return std::nullopt;
    return it->second.text;
}

void QtSettings::_set_settings(const Params& old_values, const Params& values, bool always_tell) {
    Params secrets;
    QStringList plain;
    for (const auto& [key, old] : old_values) {
        if (is_secret_key(key))
            secrets.set(key, values.value(key));
        else
            plain.append(key);
    }

    // The plain keys first, saved to the file at once. When the file cannot take them, nothing
    // of this call is stored, its secrets neither: a passphrase never waits in the keyring for
    // a switch of its encryption that the file did not keep. The announcement below carries
    // the values that were actually stored, so no handler acts on one that was not.
    Params stored = values;
    const bool unsaved =
        !plain.isEmpty() && !_save_plain(plain, [&plain, &values](QSettings& store) {
            for (const QString& key : plain) {
                const std::optional<QString> text = text_of(values.value(key));
                store.setValue(key, text ? QVariant(*text) : QVariant());
            }
        });
    if (unsaved) {
        for (const auto& [key, old] : old_values)
            stored.set(key, old);
        secrets = Params();
    }

    // Then the keyring: when it refuses, the announcement likewise carries what was stored, so
    // nobody takes up a passphrase that the next start will not find.
    std::exception_ptr failure;
    if (!secrets.is_empty()) {
        if (is_keyring_enabled()) {
            try {
                _entry.change([&secrets](json::Json& entry) {
                    for (const auto& [key, value] : secrets) {
                        entry[key.toStdString()] =
                            value.is_none() ? json::Json(nullptr)
                                            : json::Json(value.to_string().toStdString());
                    }
                });
            } catch (...) {
                failure = std::current_exception();
                for (const auto& [key, value] : secrets)
                    stored.set(key, old_values.value(key));
            }
        } else {
            QStringList names;
            for (const auto& [key, value] : secrets)
                names.append(quoted_text(key));
            logger().warning(QStringLiteral("Setting encrypted preferences [%1], while the "
                                            "keyring is disabled")
                                 .arg(names.join(QStringLiteral(", "))));
        }
    }

    Params payload{{QStringLiteral("old_values"), old_values},
                   {QStringLiteral("new_values"), stored}};
    _emit(events::AfterSettingsChanged, payload);
    if (unsaved)
        _tell_unsaved(old_values, always_tell);
    if (failure)
        std::rethrow_exception(failure);
}

bool QtSettings::_save_plain(const std::optional<QStringList>& touched,
                             const std::function<void(QSettings&)>& change) {
    // Every store object of one file shares Qt's copy of it in memory: what this one changes,
    // and puts back, every reader sees.
    const std::unique_ptr<QSettings> writer = open_store(_app_name);
    QList<std::pair<QString, std::optional<QVariant>>> before;
    for (const QString& key : touched ? *touched : writer->allKeys())
        before.append(
            {key, writer->contains(key) ? std::optional(writer->value(key)) : std::nullopt});
    change(*writer);
    writer->sync();
    if (writer->status() == QSettings::NoError) {
        _unsaved_told = false;
        return true;
    }
    for (const auto& [key, value] : before) {
        if (value)
            writer->setValue(key, *value);
        else
            writer->remove(key);
    }
    return false;
}

QString QtSettings::_unsaved_reason() const {
    const QString cause = write_failure_cause(_location);
    return QStringLiteral("Larkwell could not save the settings in the file %1%2.")
        .arg(QDir::toNativeSeparators(_location),
             cause.isEmpty() ? QString() : QStringLiteral(": ") + cause);
}

void QtSettings::_tell_unsaved(const Params& old_values, bool always) {
    QStringList keys;
    for (const auto& [key, old] : old_values)
        keys.append(key);
    const QString reason = _unsaved_reason();
    logger().warning(reason + QStringLiteral(" Not saved: ") + keys.join(QStringLiteral(", ")));
    if (_unsaved_told && !always)
        return;
    _unsaved_told = true;
    Prompts::post_notice(PromptIcon::Warning, QStringLiteral("Settings not saved"),
                         reason +
                             QStringLiteral("\n\nThese settings keep their earlier values: ") +
                             keys.join(QStringLiteral(", ")) +
                             QStringLiteral(".\n\nFree some space there, or make the file and "
                                            "its folder writable, then change the settings "
                                            "again."));
}

Params QtSettings::load_secret() const {
    return _entry.read_params();
}

std::optional<QString> QtSettings::get_optional(const QString& name) const {
    if (is_secret_key(name)) {
        if (!is_keyring_enabled())
            return _default_of(name);
        const Value value = load_secret().value(name);
        return value.is_none() ? QString() : value.to_string();
    }
    return _with_store([&](QSettings& store) -> std::optional<QString> {
        if (!store.contains(name))
            return _default_of(name);
        const QVariant value = store.value(name);
        if (!value.isValid())
            return std::nullopt;
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QStringLiteral(", "));
        return value.toString();
    });
}

std::optional<QString> QtSettings::_shown_value(const QString& name) const {
    if (!is_secret_key(name) || !is_keyring_enabled())
        return get_optional(name);
    // What the settings show need not unlock the keyring: a locked or missing keyring leaves
    // the secrets unshown (null), and the rest of the settings are shown all the same.
    try {
        const Value value = _entry.read_params_without_unlocking().value(name);
        return value.is_none() ? QString() : value.to_string();
    } catch (const KeyringUnusableError& e) {
        logger().warning(QStringLiteral("The keyring cannot be read now, its values are not "
                                        "shown: ") +
                         e.title());
        return std::nullopt;
    }
}

bool QtSettings::is_set(const QString& name) const {
    if (is_secret_key(name))
        return is_keyring_enabled() && !load_secret().value(name).is_none();
    return _with_store([&](QSettings& store) { return store.contains(name); });
}

QString QtSettings::location() const {
    return _location;
}

QString QtSettings::location_of(const QString& app_name) {
    return open_store(app_name)->fileName();
}

std::optional<QString> QtSettings::stored_value(const QString& app_name, const QString& key) {
    const std::unique_ptr<QSettings> store = open_store(app_name);
    if (!store->contains(key))
        return std::nullopt;
    return store->value(key).toString();
}

void QtSettings::clear() {
    clear_keeping({});
}

void QtSettings::clear_keeping(const QStringList& kept) {
    // A keyring locked since the start is asked now, before anything is reset: when it stays
    // locked, the reset stops here with the keyring's own message.
    if (is_keyring_enabled())
        _entry.check_readable();
    QList<std::pair<QString, QVariant>> kept_plain;
    for (const QString& key : kept) {
        if (!is_secret_key(key) && _settings->contains(key))
            kept_plain.append({key, _settings->value(key)});
    }
    // The file first, with what it keeps, in one save: when it cannot be saved, nothing is
    // reset, the keyring entry neither.
    if (!_save_plain(std::nullopt, [&kept_plain](QSettings& store) {
            store.clear();
            for (const auto& [key, value] : kept_plain)
                store.setValue(key, value);
        }))
        throw IoError(_unsaved_reason() + QStringLiteral(" Nothing was reset."));
    if (!is_keyring_enabled()) {
        // Not read at the start, so what it holds now is not known: it keeps all of it.
        if (_keyring_feature)
            logger().warning(QStringLiteral("The settings were reset; the keyring entry is left "
                                            "as it is, since the keyring is not used in this "
                                            "run"));
        return;
    }
    const bool keeps_secrets = std::any_of(kept.cbegin(), kept.cend(),
                                           [](const QString& key) { return is_secret_key(key); });
    if (!keeps_secrets) {
        _entry.remove();
        return;
    }
    _entry.change([&kept](json::Json& entry) {
        json::Json left = json::Json::object();
        for (const auto& [key, value] : entry.items()) {
            if (kept.contains(json::from_utf8(key)))
                left[key] = value;
        }
        entry = std::move(left);
    });
}

QString QtSettings::reset_keyring_note() const {
    if (!_keyring_feature || is_keyring_enabled())
        return {};
    return KEYRING_LEFT_BY_RESET_TEXT;
}

void QtSettings::flush_queued_writes() {
    if (_queued_writes.load() > 0)
        QCoreApplication::sendPostedEvents(nullptr, InvokeEvent::event_type());
}

// --- Platform-derived options and defaults ---

QString QtSettings::get_auto_theme() const {
    return ColorScheme::instance().is_dark() ? QStringLiteral("dark") : QStringLiteral("mixed");
}

void QtSettings::init_audio_outputs() {
    const SettingsOptions options = get_configuration(S::APPLICATION_AUDIO_OUTPUT);
    options->clear();
    for (const AudioOutput& device : _audio_outputs()) {
        const QString value = escape_option_part(QString::fromUtf8(device.id));
        options->append(value + u':' + escape_option_part(device.description));
        if (device.is_default)
            update_default(S::APPLICATION_AUDIO_OUTPUT, value);
    }
    if (options->isEmpty()) {
        options->append(QStringLiteral("#none:No audio outputs detected"));
        update_default(S::APPLICATION_AUDIO_OUTPUT, QStringLiteral("#none"));
    }
}

namespace {

/// A gradient preset's name as it is shown: its first word (a capital and small letters), and
/// the rest after a space when a capital follows it ("AboveTheSky": "Above TheSky"); none when
/// the name has no such word.
std::optional<QString> gradient_display_name(QLatin1StringView name) {
    const auto upper = [](QLatin1Char c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); };
    const auto lower = [](QLatin1Char c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); };
    for (qsizetype i = 0; i + 1 < name.size(); ++i) {
        if (!upper(name[i]) || !lower(name[i + 1]))
            continue;
        qsizetype end = i + 2;
        while (end < name.size() && lower(name[end]))
            ++end;
        const QString first = name.sliced(i, end - i);
        if (end + 1 < name.size() && upper(name[end]))
            return first + u' ' + name.sliced(end);
        return first;
    }
    return std::nullopt;
}

} // namespace

void QtSettings::init_gradients() {
    const SettingsOptions options = get_configuration(S::APPLICATION_EYECANDY_GRADIENT);
    options->clear();
    const QMetaEnum presets = QMetaEnum::fromType<QGradient::Preset>();
    for (int i = 0; i < presets.keyCount(); ++i) {
        const QLatin1StringView name(presets.key(i));
        if (name == QLatin1StringView("NumPresets"))
            continue;
        if (const std::optional<QString> display = gradient_display_name(name))
            options->append(QString(name) + u':' + *display);
    }
    std::sort(options->begin(), options->end());
}

void QtSettings::init_fonts() {
    const QFont font;
    const int size = font.pointSize();
    update_default(S::APPLICATION_FONT_MAIN_FAMILY, font.family());
    update_default(S::APPLICATION_FONT_MAIN_SIZE, QString::number(size));
    update_default(S::APPLICATION_FONT_HEADER_FAMILY, font.family());
    update_default(S::APPLICATION_FONT_HEADER_SIZE,
                   QString::number(int(double(size) * 2.6666666666666665)));
}

void QtSettings::init_appearance() {
    if (_is_gnome())
        set({{S::APPLICATION_SHOW_WINDOW_TITLE, QStringLiteral("True")},
             {S::APPLICATION_QUIT_ON_CLOSE, QStringLiteral("True")}});
    if (_is_wayland)
        set({{S::APPLICATION_SHOW_WINDOW_TITLE, QStringLiteral("True")},
             {S::APPLICATION_ALWAYS_ON_TOP, QStringLiteral("False")}});
}

void QtSettings::init_network_access() {
    if (get_sandbox_type())
        set({{S::APPLICATION_SINGLETON, QStringLiteral("False")},
             {S::APPLICATION_CHECK_UPDATES, QStringLiteral("False")}});
}

} // namespace lw
