#include "lw/core/sources/fernet_codec.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <memory>
#include <type_traits>

namespace lw {

namespace {

constexpr unsigned char kVersion = 0x80;
constexpr int kHeaderSize = 1 + 8 + 16; // version, timestamp, IV
constexpr int kMacSize = 32;
constexpr int kBlock = 16;

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Fetched once per process: an implicit fetch on every line costs more than the cipher itself.
const EVP_CIPHER* aes_128_cbc() {
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    return cipher;
}
const EVP_MD* sha256() {
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

// The working copies of one thread: a cipher context keyed for one codec (by id) needs only a
// new IV per line; the digest context is overwritten by every signature.
struct ThreadContexts {
    std::uint64_t encrypt_owner = 0;
    std::uint64_t decrypt_owner = 0;
    CipherCtx encrypt{EVP_CIPHER_CTX_new()};
    CipherCtx decrypt{EVP_CIPHER_CTX_new()};
    MdCtx digest{EVP_MD_CTX_new()};
};
thread_local ThreadContexts t_contexts;
std::atomic<std::uint64_t> g_next_codec_id{1};

[[noreturn]] void library_failure() {
    throw Error(QStringLiteral("The cryptographic library failed"));
}

} // namespace

struct FernetCodec::Contexts {
    MdCtx inner{EVP_MD_CTX_new()}; // SHA-256 that has absorbed key XOR ipad
    MdCtx outer{EVP_MD_CTX_new()}; // SHA-256 that has absorbed key XOR opad
    CipherCtx encrypt{EVP_CIPHER_CTX_new()};
    CipherCtx decrypt{EVP_CIPHER_CTX_new()};
};

void FernetCodec::sign(const unsigned char* data, size_t size, unsigned char* mac) const {
    EVP_MD_CTX* const ctx = t_contexts.digest.get();
    unsigned char inner[kMacSize];
    if (!ctx || EVP_MD_CTX_copy_ex(ctx, _ctx->inner.get()) != 1 ||
        EVP_DigestUpdate(ctx, data, size) != 1 || EVP_DigestFinal_ex(ctx, inner, nullptr) != 1 ||
        EVP_MD_CTX_copy_ex(ctx, _ctx->outer.get()) != 1 ||
        EVP_DigestUpdate(ctx, inner, kMacSize) != 1 || EVP_DigestFinal_ex(ctx, mac, nullptr) != 1)
        library_failure();
}

namespace {

// Into `out`, whose block is kept when it is large enough; a character beyond the table's
// range is skipped as any other outside the alphabet.
template <class Char>
void base64url_decode_into(const Char* text, qsizetype size, QByteArray& out) {
    static constexpr auto table = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 26; ++i) {
            t['A' + i] = static_cast<signed char>(i);
            t['a' + i] = static_cast<signed char>(26 + i);
        }
        for (int i = 0; i < 10; ++i)
            t['0' + i] = static_cast<signed char>(52 + i);
        t['-'] = 62;
        t['_'] = 63;
        return t;
    }();
    const auto digit = [](Char ch) -> int {
        const auto c = static_cast<std::make_unsigned_t<Char>>(ch);
        if constexpr (sizeof(Char) == 1)
            return table[c];
        else
            return c < table.size() ? table[c] : -1;
    };
    out.resize(size * 3 / 4 + 3);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    qsizetype n = 0;
    std::uint32_t bits = 0;
    int count = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // Four characters of the alphabet, with no bits left over, are three whole bytes.
        while (count == 0 && i + 4 <= size) {
            const int d0 = digit(text[i]), d1 = digit(text[i + 1]), d2 = digit(text[i + 2]),
                      d3 = digit(text[i + 3]);
            if ((d0 | d1 | d2 | d3) < 0)
                break;
            const std::uint32_t group = std::uint32_t(d0) << 18 | std::uint32_t(d1) << 12 |
                                        std::uint32_t(d2) << 6 | std::uint32_t(d3);
            o[n] = static_cast<unsigned char>(group >> 16);
            o[n + 1] = static_cast<unsigned char>(group >> 8);
            o[n + 2] = static_cast<unsigned char>(group);
            n += 3;
            i += 4;
        }
        if (i >= size)
            break;
        const int d = digit(text[i]);
        if (d < 0)
            continue;
        bits = (bits << 6) | std::uint32_t(d);
        count += 6;
        if (count >= 8) {
            count -= 8;
            o[n++] = static_cast<unsigned char>(bits >> count);
            bits &= (1u << count) - 1;
        }
    }
    out.truncate(n);
}

} // namespace

QByteArray base64url_decode_lenient(QByteArrayView text) {
    QByteArray out;
    base64url_decode_into(text.data(), text.size(), out);
    return out;
}

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

FernetCodec::FernetCodec(QByteArrayView key_text) {
    auto decoded = QByteArray::fromBase64Encoding(key_text.toByteArray(),
                                                  QByteArray::Base64UrlEncoding |
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32) {
        wipe(decoded.decoded);
        throw ValueError(QStringLiteral("Fernet key must be 32 url-safe base64-encoded bytes."));
    }
    memcpy(_signing_key, decoded.decoded.constData(), 16);
    memcpy(_encryption_key, decoded.decoded.constData() + 16, 16);
    wipe(decoded.decoded);

    auto ctx = std::make_unique<Contexts>();
    unsigned char ipad[64], opad[64];
    for (int i = 0; i < 64; ++i) {
        const unsigned char k = i < 16 ? _signing_key[i] : 0;
        ipad[i] = k ^ 0x36;
        opad[i] = k ^ 0x5c;
    }
    const bool ok = ctx->inner && ctx->outer && ctx->encrypt && ctx->decrypt &&
                    EVP_DigestInit_ex2(ctx->inner.get(), sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(ctx->inner.get(), ipad, 64) == 1 &&
                    EVP_DigestInit_ex2(ctx->outer.get(), sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(ctx->outer.get(), opad, 64) == 1 &&
                    EVP_EncryptInit_ex2(ctx->encrypt.get(), aes_128_cbc(), _encryption_key, nullptr,
                                        nullptr) == 1 &&
                    EVP_DecryptInit_ex2(ctx->decrypt.get(), aes_128_cbc(), _encryption_key, nullptr,
                                        nullptr) == 1;
    OPENSSL_cleanse(ipad, sizeof ipad);
    OPENSSL_cleanse(opad, sizeof opad);
    if (!ok) {
        OPENSSL_cleanse(_signing_key, sizeof _signing_key);
        OPENSSL_cleanse(_encryption_key, sizeof _encryption_key);
        library_failure();
    }
    _ctx = ctx.release();
    _id = g_next_codec_id.fetch_add(1);
}

FernetCodec::~FernetCodec() {
    delete _ctx;
    OPENSSL_cleanse(_signing_key, sizeof _signing_key);
    OPENSSL_cleanse(_encryption_key, sizeof _encryption_key);
}

QByteArray FernetCodec::random_bytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw Error(QStringLiteral("The system's secure random source failed"));
    return out;
}

QByteArray FernetCodec::derive_key(QByteArrayView password, QByteArrayView salt, int iterations) {
    QByteArray raw(32, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(
        password.data(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.data()),
        int(salt.size()), iterations, sha256(), 32, reinterpret_cast<unsigned char*>(raw.data()));
    if (ok != 1) {
        wipe(raw);
        throw Error(QStringLiteral("The cryptographic library failed to derive a key"));
    }
    QByteArray text = raw.toBase64(QByteArray::Base64UrlEncoding);
    wipe(raw);
    return text;
}

QByteArray FernetCodec::encrypt(QByteArrayView data, std::int64_t now_seconds,
                                std::optional<QByteArrayView> iv) const {
    const QByteArray iv_bytes = iv ? iv->toByteArray() : random_bytes(kBlock);
    if (iv_bytes.size() != kBlock)
        throw ValueError(QStringLiteral("A Fernet IV has 16 bytes"));
    const qsizetype cipher_size = (data.size() / kBlock + 1) * kBlock;
    QByteArray raw(kHeaderSize + cipher_size + kMacSize, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    out[0] = kVersion;
    auto ts = std::uint64_t(now_seconds);
    for (int i = 8; i >= 1; --i, ts >>= 8)
        out[i] = static_cast<unsigned char>(ts & 0xff);
    memcpy(out + 9, iv_bytes.constData(), kBlock);

    EVP_CIPHER_CTX* const ctx = t_contexts.encrypt.get();
    int len1 = 0, len2 = 0;
    if (!ctx)
        library_failure();
    if (t_contexts.encrypt_owner != _id) {
        t_contexts.encrypt_owner = 0;
        if (EVP_CIPHER_CTX_copy(ctx, _ctx->encrypt.get()) != 1)
            library_failure();
        t_contexts.encrypt_owner = _id;
    }
    if (EVP_EncryptInit_ex2(ctx, nullptr, nullptr, out + 9, nullptr) != 1 ||
        EVP_EncryptUpdate(ctx, out + kHeaderSize, &len1,
                          reinterpret_cast<const unsigned char*>(data.data()),
                          int(data.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx, out + kHeaderSize + len1, &len2) != 1 ||
        len1 + len2 != cipher_size)
        throw Error(QStringLiteral("The cryptographic library failed to encrypt"));
    sign(out, size_t(kHeaderSize + cipher_size), out + kHeaderSize + cipher_size);
    return raw.toBase64(QByteArray::Base64UrlEncoding);
}

QByteArray FernetCodec::decrypt(QByteArrayView token) const {
    QByteArray raw;
    base64url_decode_into(token.data(), token.size(), raw);
    QByteArray plain;
    _decrypt_raw(raw, plain);
    return plain;
}

void FernetCodec::decrypt(QStringView token, QByteArray& raw, QByteArray& plain) const {
    base64url_decode_into(token.utf16(), token.size(), raw);
    _decrypt_raw(raw, plain);
}

void FernetCodec::_decrypt_raw(const QByteArray& raw, QByteArray& plain) const {
    const qsizetype cipher_size = raw.size() - kHeaderSize - kMacSize;
    if (cipher_size < kBlock || cipher_size % kBlock != 0)
        throw InvalidToken();
    const auto* in = reinterpret_cast<const unsigned char*>(raw.constData());
    if (in[0] != kVersion)
        throw InvalidToken();
    unsigned char mac[kMacSize];
    sign(in, size_t(kHeaderSize + cipher_size), mac);
    if (CRYPTO_memcmp(mac, in + kHeaderSize + cipher_size, kMacSize) != 0)
        throw InvalidToken();

    plain.resize(cipher_size);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    EVP_CIPHER_CTX* const ctx = t_contexts.decrypt.get();
    int len1 = 0, len2 = 0;
    if (!ctx)
        library_failure();
    if (t_contexts.decrypt_owner != _id) {
        t_contexts.decrypt_owner = 0;
        if (EVP_CIPHER_CTX_copy(ctx, _ctx->decrypt.get()) != 1)
            library_failure();
        t_contexts.decrypt_owner = _id;
    }
    if (EVP_DecryptInit_ex2(ctx, nullptr, nullptr, in + 9, nullptr) != 1 ||
        EVP_DecryptUpdate(ctx, out, &len1, in + kHeaderSize, int(cipher_size)) != 1 ||
        EVP_DecryptFinal_ex(ctx, out + len1, &len2) != 1)
        throw InvalidToken(); // bad padding
    plain.truncate(len1 + len2);
}

} // namespace lw
