#pragma once

#include "lw/core/base/class_name.h"
#include "lw/core/base/value.h"
#include "lw/core/events/anchor.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

namespace lw {

class AbstractSettings;

/// The end-to-end encryption of data-file lines. It keeps the passphrase
/// (`Source.encryption_key!`) and the on/off state (`is_e2e_encryption_enabled()`) in step with
/// the settings; the concrete class says how a line is encrypted.
///
/// Construction is two steps, because a passphrase event delivered during construction must
/// reach the concrete class: the base constructor reads the settings, and the concrete
/// constructor calls `_subscribe_and_generate()` first thing, where its own `_on_key_changed()`
/// can already run. The settings must outlive the cryptograph; its handler ends with its anchor.
///
/// `key()` and `enabled()` may be read from any thread; they change only on the thread that the
/// settings deliver their events on. Neither the passphrase nor anything derived from it ever
/// reaches a log line, a text form or an error message.
class AbstractCryptograph : public Anchored {
public:
    explicit AbstractCryptograph(AbstractSettings& settings);
    virtual ~AbstractCryptograph();
    AbstractCryptograph(const AbstractCryptograph&) = delete;
    AbstractCryptograph& operator=(const AbstractCryptograph&) = delete;

    /// The passphrase: the last value of `Source.encryption_key!` taken from the settings.
    QString key() const;
    /// Whether lines are to be stored encrypted.
    bool enabled() const { return _enabled.load(); }

    /// The stored form of a line.
    virtual QString encrypt(const QString& s) const = 0;
    /// The line that `encrypt` was given; an Error when `s` cannot be decrypted.
    virtual QString decrypt(const QString& s) const = 0;
    /// `decrypt` appended to `out`, with the same text and errors (`out` is then as it was).
    /// A cryptograph may do it without making a string per line.
    virtual void decrypt_append(QStringView s, QString& out) const;

    /// `decrypt_append` for a run of lines (a replay's chunk), under the key of the moment it
    /// was made: a cryptograph may take its key once for all of them, not once per line.
    class Decryptor {
    public:
        virtual ~Decryptor() = default;
        virtual void decrypt_append(QStringView s, QString& out) const = 0;
        /// The same for a stored form held as its bytes, all ASCII (a line as read from the
        /// file): what `decrypt_append` gives for the same characters.
        virtual void decrypt_append(QByteArrayView ascii, QString& out) const;
    };
    /// The cryptograph must outlive it.
    virtual std::unique_ptr<Decryptor> decryptor() const;
    /// True for a cryptograph that hands lines back unchanged: "+" lines stay unreadable.
    virtual bool is_pass_through() const { return false; }
    /// Whether a passphrase that had decrypted data (`note_data_decrypted`) was replaced by
    /// another one while this cryptograph lived: lines written under the old one no longer
    /// decrypt. A passphrase that never read anything being replaced does not count.
    bool passphrase_replaced() const { return _passphrase_replaced.load(); }
    /// Told by a replay whose encrypted lines decrypted under the current passphrase.
    void note_data_decrypted() { _key_decrypted_data.store(true); }

    /// The concrete class's own name, which it declares:
    ///
    ///     static constexpr ClassName<NoCryptograph> CLASS_NAME{u"NoCryptograph"};
    ///     QString class_name() const override { return CLASS_NAME.text(); }
    virtual QString class_name() const = 0;
    /// A text form for log lines, without any secret: the class name and whether it encrypts.
    virtual QString to_text() const;

    /// The settings handler; public for the settings' event delivery, called by no one else.
    void _on_setting_changed(const Params& params);

protected:
    /// The second construction step: subscribes to `AfterSettingsChanged` and, when no
    /// passphrase is stored, stores a new random one.
    void _subscribe_and_generate();
    void _generate_key();
    /// Called after `key` took a value from the settings.
    virtual void _on_key_changed() = 0;

    /// For a cryptograph that does none of the settings work.
    struct PassThrough {};
    AbstractCryptograph(AbstractSettings& settings, PassThrough);

    void _set_enabled(bool value) { _enabled.store(value); }

    AbstractSettings& _settings;

private:
    mutable QMutex _key_mutex;
    QString _key;
    std::atomic<bool> _enabled{false};
    std::atomic<bool> _passphrase_replaced{false};
    std::atomic<bool> _key_decrypted_data{false};
};

/// A new random passphrase: 20 characters drawn uniformly from a-z, A-Z and 0-9 with the
/// system's secure random source.
QString generate_passphrase();

} // namespace lw
