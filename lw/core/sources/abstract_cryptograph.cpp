/*
 * Keeps a passphrase and an on/off flag in step with the settings and supplies the default
 * decrypting helpers that concrete cryptographs may replace. The settings are the source of truth:
 * a generated passphrase is only written there, and _key takes it when the change event comes back
 * to _on_setting_changed. The mutex guards _key, while the flags are atomics that can be read
 * without it.
 */
#include "lw/core/sources/abstract_cryptograph.h"

#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/fernet_codec.h"

namespace lw {

namespace {
const QString kHandlerName = QStringLiteral("_on_setting_changed");
}

AbstractCryptograph::AbstractCryptograph(AbstractSettings& settings) : _settings(settings) {
    _key = settings.get(S::SOURCE_ENCRYPTION_KEY);
    _enabled.store(settings.is_e2e_encryption_enabled());
}

// Leaves the passphrase empty and the flag off, and subscribes to nothing, so setting changes do
// not reach an object built this way.
AbstractCryptograph::AbstractCryptograph(AbstractSettings& settings, PassThrough)
    : _settings(settings) {}

AbstractCryptograph::~AbstractCryptograph() {
    QMutexLocker lock(&_key_mutex);
    if (!_key.isEmpty())
        _key.fill(QChar(0));
}

void AbstractCryptograph::_subscribe_and_generate() {
    // Subscribing comes before generating: _generate_key does not touch _key itself, so without
    // the handler in place the new passphrase would be stored but not taken over here.
    _settings.on(events::AfterSettingsChanged,
                 Handler::method(this, kHandlerName, &AbstractCryptograph::_on_setting_changed));
    if (_settings.get(S::SOURCE_ENCRYPTION_KEY).isEmpty())
        _generate_key();
}

QString AbstractCryptograph::key() const {
    QMutexLocker lock(&_key_mutex);
    return _key;
}

void AbstractCryptograph::decrypt_append(QStringView s, QString& out) const {
    // The line is decrypted in full before the append, so when decrypt throws, out has not been
    // touched.
    out += decrypt(s.toString());
}

void AbstractCryptograph::Decryptor::decrypt_append(QByteArrayView ascii, QString& out) const {
    decrypt_append(QString::fromLatin1(ascii), out);
}

std::unique_ptr<AbstractCryptograph::Decryptor> AbstractCryptograph::decryptor() const {
    // Holds only a reference and calls the cryptograph for each line. The using declaration keeps
    // the byte overload visible, which the override below would otherwise hide.
    struct Forward final : Decryptor {
        explicit Forward(const AbstractCryptograph& c) : cryptograph(c) {}
        using Decryptor::decrypt_append;
        void decrypt_append(QStringView s, QString& out) const override {
            cryptograph.decrypt_append(s, out);
        }
        const AbstractCryptograph& cryptograph;
    };
    return std::make_unique<Forward>(*this);
}

QString AbstractCryptograph::to_text() const {
    return class_name() +
           (enabled() ? QStringLiteral(" (enabled)") : QStringLiteral(" (disabled)"));
}

QString generate_passphrase() {
    static const QLatin1StringView alphabet(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString out;
    out.reserve(20);
    while (out.size() < 20) {
        QByteArray bytes = FernetCodec::random_bytes(32);
        for (const char c : bytes) {
            // 248 = 4 * 62: dropping the bytes above keeps every character equally likely.
            const auto b = static_cast<unsigned char>(c);
            // Byte 247 gives 247 % 62 = 61, the last character "9"; 248 is dropped. The size test
            // stops the output at 20 while the rest of the batch runs through.
            if (b < 248 && out.size() < 20)
                out += QChar(alphabet[b % 62]);
        }
        wipe(bytes);
    }
    return out;
}

void AbstractCryptograph::_generate_key() {
    _settings.set(Params{{S::SOURCE_ENCRYPTION_KEY, generate_passphrase()}});
}

void AbstractCryptograph::_on_setting_changed(const Params& params) {
    // Refreshed on every event, before the early returns, because the on/off state can change
    // without a new passphrase.
    _enabled.store(_settings.is_e2e_encryption_enabled());
    const Value new_values = params.value(u"new_values");
    if (new_values.kind() != Value::Kind::Map)
        return;
    const Params& values = new_values.to_map();
    if (!values.contains(S::SOURCE_ENCRYPTION_KEY))
        return;
    const Value v = values.value(S::SOURCE_ENCRYPTION_KEY);
    {
        QMutexLocker lock(&_key_mutex);
        const QString new_key = v.is_none() ? QString() : v.to_string();
        // The exchange also clears the mark, so the new passphrase must decrypt something itself
        // before replacing it counts. Going from an empty passphrase to a first one does not
        // count.
        if (!_key.isEmpty() && new_key != _key && _key_decrypted_data.exchange(false))
            _passphrase_replaced.store(true);
        _key = new_key;
    }
    // Called after the lock is released: QMutex is not recursive, so an override that calls key()
    // would otherwise block itself.
    _on_key_changed();
}

} // namespace lw
