/*
 * Keeps one codec behind a shared pointer and sends encryption and decryption through it. The
 * constructor and the key-change handler build a codec in `_create_fernet`, outside the mutex, and
 * lock only to swap the pointer. Callers copy that pointer under the same lock, so a replaced
 * codec lives until its last user lets go. Direct calls and decryptors both end in
 * `_decrypt_append`, which appends to the caller's string or, on failure, leaves its text as it
 * was.
 */
#include "lw/core/sources/fernet_cryptograph.h"

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/base/clock.h"
#include "lw/core/sources/fernet_codec.h"
#include "lw/core/base/log.h"

#include "lw/core/base/text.h"

#include <algorithm>

namespace lw {

namespace {
const Logger& logger() {
    static const Logger log(QStringLiteral("lw.core.fernet_cryptograph"));
    return log;
}
} // namespace

struct FernetCryptograph::Codec {
    Codec(QByteArrayView key_text, bool empty_passphrase)
        : codec(key_text), from_empty_passphrase(empty_passphrase) {}
    FernetCodec codec;
    bool from_empty_passphrase;
};

FernetCryptograph::FernetCryptograph(AbstractSettings& settings) : AbstractCryptograph(settings) {
    _subscribe_and_generate();
    const auto cached = _settings.get_optional(S::SOURCE_ENCRYPTION_KEY_CACHE);
    auto fernet = _create_fernet(cached);
    QMutexLocker lock(&_fernet_mutex);
    _fernet = std::move(fernet);
}

FernetCryptograph::~FernetCryptograph() = default;

std::shared_ptr<const FernetCryptograph::Codec>
FernetCryptograph::_create_fernet(const std::optional<QString>& cached_key) {
    const QString passphrase = key();
    if (!cached_key || cached_key->isEmpty()) {
        logger().debug(QStringLiteral("There is no cached key, will generate it"));
        QByteArray password = passphrase.toUtf8();
        QByteArray derived = FernetCodec::derive_key(password, SALT, ITERATIONS);
        wipe(password);
        QString derived_text = QString::fromLatin1(derived);
        std::shared_ptr<const Codec> codec;
        try {
            // Stored first: if the settings throw, no codec is returned and the one in use stays.
            _settings.set(Params{{S::SOURCE_ENCRYPTION_KEY_CACHE, derived_text}});
            codec = std::make_shared<const Codec>(derived, passphrase.isEmpty());
        } catch (...) {
            wipe(derived);
            derived_text.fill(QChar(0));
            throw;
        }
        wipe(derived);
        // `fill` detaches from a copy the settings may share, so the cached value keeps its text.
        derived_text.fill(QChar(0));
        return codec;
    }
    // A malformed cached key raises the codec's ValueError rather than being derived again. The
    // passphrase only decides here whether the codec refuses to encrypt.
    QByteArray text = cached_key->toLatin1();
    try {
        auto codec = std::make_shared<const Codec>(text, passphrase.isEmpty());
        wipe(text);
        return codec;
    } catch (...) {
        wipe(text);
        throw;
    }
}

void FernetCryptograph::_on_key_changed() {
    // A present but empty text counts as no cache, so the key stored for the old passphrase is
    // passed over and overwritten.
    auto fernet = _create_fernet(QString());
    QMutexLocker lock(&_fernet_mutex);
    _fernet = std::move(fernet);
}

std::shared_ptr<const FernetCryptograph::Codec> FernetCryptograph::_current() const {
    QMutexLocker lock(&_fernet_mutex);
    return _fernet;
}

QString FernetCryptograph::encrypt(const QString& s) const {
    const auto fernet = _current();
    if (!fernet)
        throw Error(QStringLiteral("The encryption key is not ready yet"));
    if (fernet->from_empty_passphrase)
        throw ValueError(QStringLiteral(
            "Cannot encrypt with an empty passphrase: anyone could derive its key. Set an "
            "encryption passphrase in the settings, or turn end-to-end encryption off."));
    const qint64 now_us = Clock::current().now().microseconds();
    // Rounds down, also before the epoch: -1 µs gives (-1 - 999999) / 1000000 = -1, where plain
    // division would give 0.
    const qint64 now_s = now_us >= 0 ? now_us / 1000000 : (now_us - 999999) / 1000000;
    return QString::fromLatin1(fernet->codec.encrypt(s.toUtf8(), now_s));
}

QString FernetCryptograph::decrypt(const QString& s) const {
    QString text;
    decrypt_append(s, text);
    return text;
}

void FernetCryptograph::decrypt_append(QStringView s, QString& out) const {
    // The temporary pointer lives to the end of this statement, which keeps the codec alive during
    // the call.
    _decrypt_append(_current().get(), s, out);
}

template <class View>
void FernetCryptograph::_decrypt_append(const Codec* fernet, View s, QString& out) {
    if (!fernet)
        throw InvalidToken();
    // A replay decrypts lines by the hundred thousand: the working buffers of a thread are
    // kept, and the plain bytes are cleared once read.
    thread_local QByteArray raw;
    thread_local QByteArray work;
    // Runs on every exit, a throwing decrypt included. The zeros are written in place, so the
    // buffer keeps its block for the next line.
    struct Clear {
        QByteArray& bytes;
        ~Clear() { std::fill(bytes.begin(), bytes.end(), '\0'); }
    } clear{work};
    const QByteArrayView plain = fernet->codec.decrypt(s, raw, work);
    const qsizetype at = out.size();
    out.resize(at + plain.size()); // never more UTF-16 units than UTF-8 bytes
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* const end = text::decode_utf8(plain.data(), plain.size(), begin + at);
    if (!end) {
        out.truncate(at);
        throw ValueError(QStringLiteral("The decrypted line is not valid UTF-8"));
    }
    // Counted from the start of `out`: 3 characters and a two-byte "é" grow to 5, decoding ends at
    // 4 and the spare unit goes.
    out.truncate(end - begin);
}


std::unique_ptr<AbstractCryptograph::Decryptor> FernetCryptograph::decryptor() const {
    // Holds the pointer itself, so its lines decrypt without taking the mutex.
    struct Fixed final : Decryptor {
        explicit Fixed(std::shared_ptr<const Codec> c) : fernet(std::move(c)) {}
        void decrypt_append(QStringView s, QString& out) const override {
            _decrypt_append(fernet.get(), s, out);
        }
        void decrypt_append(QByteArrayView ascii, QString& out) const override {
            _decrypt_append(fernet.get(), ascii, out);
        }
        std::shared_ptr<const Codec> fernet;
    };
    return std::make_unique<Fixed>(_current());
}

} // namespace lw
