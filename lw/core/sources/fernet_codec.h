#pragma once

#include "lw/core/base/errors.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace lw {

/// A text that is not a valid Fernet token under the codec's key: not base64, another version,
/// too short, a signature that does not verify or a last block that does not unpad. It never
/// says which, so that a reader cannot use it as an oracle.
class InvalidToken : public ValueError {
public:
    static constexpr ClassName<InvalidToken> CLASS_NAME{u"InvalidToken"};
    QString class_name() const override { return CLASS_NAME.text(); }

    InvalidToken() : ValueError(QStringLiteral("Invalid token")) {}
};

/// The Fernet token format on libcrypto: version 0x80, a 64-bit big-endian timestamp, a random
/// 16-byte IV, AES-128-CBC with PKCS #7 padding and an HMAC-SHA256 over all of it, written as
/// URL-safe base64. The 32-byte key is the signing key followed by the encryption key.
///
/// A codec never changes after it is built, so one codec may be used from several threads at
/// once. It holds the key bytes only, wipes them when it dies and has no text form.
class FernetCodec {
public:
    /// From the 44-character URL-safe base64 text of a 32-byte key; a ValueError "Fernet key
    /// must be 32 url-safe base64-encoded bytes." otherwise. The message never holds the key.
    explicit FernetCodec(QByteArrayView key_text);
    ~FernetCodec();
    FernetCodec(const FernetCodec&) = delete;
    FernetCodec& operator=(const FernetCodec&) = delete;

    /// A token of `data` stamped with `now_seconds` (seconds since the epoch) and a fresh
    /// random IV, or with the given IV (tests of the published vectors only).
    QByteArray encrypt(QByteArrayView data, std::int64_t now_seconds,
                       std::optional<QByteArrayView> iv = std::nullopt) const;

    /// The data a token holds, whatever its timestamp (no time-to-live). The base64 is read
    /// leniently: characters outside the URL-safe alphabet (line ends, blanks, "=", "+", "/")
    /// are skipped, so a token read with its line break decrypts. The signature is checked,
    /// in constant time, before anything is decrypted. InvalidToken on any failure.
    QByteArray decrypt(QByteArrayView token) const;
    /// As `decrypt`, for a token held as UTF-16 (a character beyond Latin-1 is skipped like
    /// any other outside the alphabet): the data, which lies in `work`. `raw` and `work` are
    /// working space whose blocks are kept for the next call; the caller wipes `work` (all of
    /// it, also after a failure) once it has read the data.
    QByteArrayView decrypt(QStringView token, QByteArray& raw, QByteArray& work) const;
    /// The same for a token held as its bytes.
    QByteArrayView decrypt(QByteArrayView token, QByteArray& raw, QByteArray& work) const;

    /// The 32 bytes of PBKDF2-HMAC-SHA256 over `password` with `salt` and `iterations`, as the
    /// 44-character URL-safe base64 text a codec is built from. The caller wipes the result
    /// when it is done with it.
    static QByteArray derive_key(QByteArrayView password, QByteArrayView salt, int iterations);

    /// `count` bytes from the operating system's secure random source; an Error if it fails.
    static QByteArray random_bytes(int count);

private:
    void sign(const unsigned char* data, size_t size, unsigned char* mac) const;
    /// Checks and decrypts the bytes of a token in `work`; the data's part of it.
    QByteArrayView _decrypt_raw(const QByteArray& raw, QByteArray& work) const;

    unsigned char _signing_key[16];
    unsigned char _encryption_key[16];
    // Keyed once: HMAC's inner and outer digest states and the AES key schedules. Each call
    // works on its own copy, so the codec stays read-only and a line costs no key setup.
    struct Contexts;
    Contexts* _ctx = nullptr;
    // Tells this codec's contexts apart from those of a dead codec at the same address.
    std::uint64_t _id = 0;
};

/// URL-safe base64 read leniently: every character outside "A-Za-z0-9-_" (line ends, blanks,
/// padding, "+", "/") is skipped and bits left over at the end are dropped, exactly as
/// QByteArray::fromBase64 with Base64UrlEncoding does, only several times faster.
QByteArray base64url_decode_lenient(QByteArrayView text);
/// The same for a text held as UTF-16: a character beyond Latin-1 is skipped like any other
/// outside the alphabet.
QByteArray base64url_decode_lenient(QStringView text);

/// Overwrites a buffer that held key material.
void wipe(QByteArray& bytes);

} // namespace lw
