#pragma once

#include "lw/core/base/json.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/qt/adapters/keyring_entry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace lw {

/// The settings of the GUI program: plain settings in the platform's settings store (organisation
/// "larkwell", application `app_name`), secret ones (keys ending in "!") as one JSON object in
/// one keyring entry (service `app_name`, user "all-secrets"). Create it on the GUI thread, after
/// the application object, with `make_emitter<QtSettings>(...)`.
///
/// Writes are deferred: `set` announces BeforeSettingsChanged at once and queues the write and
/// AfterSettingsChanged for the GUI thread, so every reader sees the old values until the event
/// loop has run the write. `get` may be called on any thread; the platform store is written on
/// the GUI thread only, and a reader on another thread uses its own store object for the same
/// location, kept for that thread's life (the platform store keeps them coherent within the
/// process).
class QtSettings : public AbstractSettings {
public:
    static constexpr ClassName<QtSettings> CLASS_NAME{u"QtSettings"};

    /// One audio output as the platform lists it.
    struct AudioOutput {
        QByteArray id;
        QString description;
        bool is_default = false;
    };

    /// What the store takes from the platform; tests put their own in place. Empty members
    /// mean the real thing.
    struct Platform {
        std::shared_ptr<Keyring> keyring;     // default: platform_keyring()
        std::optional<QString> platform_name; // default: the Qt platform's name
        /// Default: the audio module's list, read again when the module is loaded.
        std::function<QList<AudioOutput>()> audio_outputs;
        /// The folders of the default data file and log; default: the application's data and
        /// cache locations. A test profile gives folders of its own.
        std::optional<QString> data_dir;
        std::optional<QString> logs_dir;
    };

    /// When the keyring feature is on but no keyring can be used, asks "No keyring" (unless
    /// told to ignore that): "Ignore" is remembered, "Abort" logs an error and throws
    /// `ExitRequest{1}`. A keyring that answers is read once, which unlocks it; one that stays
    /// locked (or stops answering) is told in one box and left off for this run.
    explicit QtSettings(const QString& app_name = QStringLiteral("larkwell-desktop"),
                        Platform platform = {});
    ~QtSettings() override;

    void set(const Params& values, bool force_fire = false) override;
    /// `set`, with the write run before it returns (the writes queued before it too). When the
    /// settings file cannot take it, the user is told, also when an earlier failure was told
    /// already. Call it on the GUI thread.
    bool set_now(const Params& values) override;
    /// The keyring object: each stored secret key to its text (none for a JSON null). An empty
    /// map when there is no entry. A KeyringError when the store refuses (a
    /// KeyringUnusableError when it is locked or missing: never an empty map), a ValueError
    /// when the entry is not a JSON object.
    Params load_secret() const;
    std::optional<QString> get_optional(const QString& name) const override;
    bool is_set(const QString& name) const override;
    QString location() const override;
    /// Where the store of `app_name` keeps its values, whether or not it was ever opened.
    static QString location_of(const QString& app_name);
    /// The value stored for the plain key `key` in the store of `app_name`; none when nothing
    /// is stored. For the start-up's fatal path, which has no settings object.
    static std::optional<QString> stored_value(const QString& app_name, const QString& key);
    void clear() override;
    /// `clear`, except that what is stored under `kept` stays: secrets in the keyring entry,
    /// plain keys in the platform store. A reset of the settings uses it to keep the data file's
    /// passphrase (`S::KEPT_BY_RESET`). The file is saved at once: when it cannot take the
    /// change, an IoError names the file and the cause, and every setting stays as it was (the
    /// keyring entry too). The entry then keeps only the kept secrets, in one write (it is
    /// removed when none is left); a keyring that this run does not use (`is_keyring_enabled`
    /// false: the feature is off, or the keyring was locked or missing at the start) is not
    /// touched at all, and `reset_keyring_note` says so. A keyring locked since the start is
    /// asked first: when it stays locked, nothing is reset (a KeyringUnusableError).
    void clear_keeping(const QStringList& kept) override;
    QString reset_keyring_note() const override;
    /// Runs the writes that `set` has queued so far, now, with their AfterSettingsChanged: every
    /// call queued for the GUI thread until now runs, in order. Call it on the GUI thread, for
    /// values that must be stored before anything reads them (a profile's fixed values).
    void flush_queued_writes();
    /// Secrets live in the keyring in this run: the keyring feature is on, and the entry was
    /// read from an unlocked keyring at the start.
    bool is_keyring_enabled() const override { return _entry.is_open(); }

    QString get_auto_theme() const override;
    void init_audio_outputs() override;
    void init_gradients() override;
    void init_fonts() override;
    void init_appearance() override;
    void init_network_access() override;

    /// End-to-end encryption is on in the stored settings, but its key lives in a keyring that
    /// this run cannot use: the encrypted log can be neither read nor appended to.
    bool is_encryption_key_unavailable() const;

    const QString& app_name() const { return _app_name; }
    bool is_wayland() const { return _is_wayland; }

private:
    bool _check_keyring();
    /// Reads the keyring entry once, which unlocks a locked keyring through its own prompt;
    /// false, after one box that says so, when it stays locked or cannot be reached.
    bool _check_keyring_readable();
    void _display_warning_if_needed();
    void _display_encryption_warning_if_needed();
    void _disable_connected_sources();
    void _disable_secrets();
    void _set(const Params& values, bool force_fire, bool always_tell);
    void _set_settings(const Params& old_values, const Params& values, bool always_tell);
    /// Makes `change` on the plain settings and saves the file at once, through a store object
    /// of its own (Qt keeps a store object's first failure for the object's life). When the file
    /// cannot be saved, the keys in `touched` (every key when none is given) get back in memory
    /// what they held, as the file still does, and false is returned.
    bool _save_plain(const std::optional<QStringList>& touched,
                     const std::function<void(QSettings&)>& change);
    /// Why the settings file cannot be saved, as a sentence that names it.
    QString _unsaved_reason() const;
    /// Logs that the changes of `old_values` were not saved and, unless that was told since the
    /// last save that worked (and not `always`), says so in a warning box.
    void _tell_unsaved(const Params& old_values, bool always);
    std::optional<QString> _shown_value(const QString& name) const override;
    /// Runs `fn` with the store object of the calling thread.
    template <class Fn> auto _with_store(Fn&& fn) const;

    std::unique_ptr<QSettings> _settings;
    /// The file of the store, which names the store objects of the other threads.
    QString _location;
    QString _app_name;
    bool _is_wayland = false;
    /// The keyring entry of the secret settings; every change of it goes through here.
    KeyringEntry _entry;
    /// The keyring feature was on when this object was made.
    bool _keyring_feature = false;
    std::function<QList<AudioOutput>()> _audio_outputs;
    std::atomic<int> _queued_writes{0};
    /// A failure to save the settings file was told to the user, and no save has worked since.
    /// GUI thread only.
    bool _unsaved_told = false;

    /// The last value queued for each key whose write has not run yet, with the number of that
    /// write. `set` compares with the stored value, as readers see it; a call that sets the
    /// stored value again while a write of another value is queued is a change all the same,
    /// or the queued write would win over the later call.
    struct PendingValue {
        std::optional<QString> text;
        quint64 write = 0;
    };
    /// The value of the last queued write of `key`; none when no write of it is queued.
    std::optional<std::optional<QString>> _queued_value(const QString& key) const;
    mutable std::mutex _pending_mutex;
    std::map<QString, PendingValue> _pending;
    quint64 _last_write = 0;
};

} // namespace lw
