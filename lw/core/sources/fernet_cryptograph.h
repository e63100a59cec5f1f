#pragma once

#include "lw/core/sources/abstract_cryptograph.h"

#include <QMutex>

#include <memory>
#include <optional>

namespace lw {

class FernetCodec;

/// Encrypts each data-file line as one Fernet token under a key derived from the passphrase
/// with PBKDF2-HMAC-SHA256 (fixed salt, 480000 iterations, 32 bytes). The derived key is kept
/// in `Source.encryption_key_cache!`, so a derivation runs only when none is stored and when
/// the passphrase changes.
///
/// The codec is an immutable object swapped whole under a mutex: a call that runs while the
/// passphrase changes on another thread uses the old or the new key, never a mix.
///
/// A codec made while the passphrase is empty decrypts but refuses to encrypt: anyone can
/// derive its key, so lines written with it would only look protected.
class FernetCryptograph final : public AbstractCryptograph {
public:
    static constexpr ClassName<FernetCryptograph> CLASS_NAME{u"FernetCryptograph"};
    QString class_name() const override { return CLASS_NAME.text(); }

    /// The salt and the iteration count are part of the file format: the same passphrase must
    /// open the same file on every machine.
    static constexpr QByteArrayView SALT{"3f06d2c8e9b14a57f0d36b92c1e8a4d7"};
    static constexpr int ITERATIONS = 480000;

    explicit FernetCryptograph(AbstractSettings& settings);
    ~FernetCryptograph() override;

    /// The token of the UTF-8 bytes of `s`, stamped with the clock's current time. A ValueError
    /// when the passphrase is empty.
    QString encrypt(const QString& s) const override;
    /// The text a token holds, token age ignored; trailing line ends are skipped.
    /// InvalidToken when it is no token of the current key; a ValueError when its bytes are not
    /// UTF-8.
    QString decrypt(const QString& s) const override;
    void decrypt_append(QStringView s, QString& out) const override;
    /// Keeps the key of the moment it is made; one made before the key is ready refuses
    /// every token.
    std::unique_ptr<Decryptor> decryptor() const override;

protected:
    void _on_key_changed() override;

private:
    struct Codec;
    std::shared_ptr<const Codec> _create_fernet(const std::optional<QString>& cached_key);
    std::shared_ptr<const Codec> _current() const;
    template <class View> static void _decrypt_append(const Codec* fernet, View s, QString& out);

    mutable QMutex _fernet_mutex;
    std::shared_ptr<const Codec> _fernet;
};

} // namespace lw
