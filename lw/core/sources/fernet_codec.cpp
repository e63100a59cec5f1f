#include "lw/core/sources/fernet_codec.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <atomic>
#include <cstring>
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

// The working copies of one thread: a cipher context keyed for one codec (by id) is copied from
// it once; the digest context is overwritten by every signature. Restarting a digest context
// allocates its state block as copying a prepared one does (OpenSSL 3.0: `EVP_DigestInit_ex2`,
// `EVP_MD_CTX_copy_ex` and `EVP_MAC_init` alike), so the prepared HMAC states are copied:
// that spares the key block's compression on both sides.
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
    // No padding: see `_decrypt_raw`.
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

#ifdef __SSE2__
// Sixteen characters as bytes: a UTF-16 unit beyond 255 becomes 255 or 0, both outside the
// alphabet.
inline __m128i load16(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i load16(const char16_t* p) {
    return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
}

// The twelve bytes of sixteen characters of the alphabet, written as four groups of four bytes
// from `o` (one byte past the twelve is overwritten); false, and nothing written, when one of
// them is outside the alphabet.
inline bool decode16(__m128i c, unsigned char* o) {
    const auto in = [&c](char lo, char hi) {
        return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(char(lo - 1))),
                             _mm_cmplt_epi8(c, _mm_set1_epi8(char(hi + 1))));
    };
    const __m128i upper = in('A', 'Z'), lower = in('a', 'z'), digit = in('0', '9');
    const __m128i minus = _mm_cmpeq_epi8(c, _mm_set1_epi8('-'));
    const __m128i under = _mm_cmpeq_epi8(c, _mm_set1_epi8('_'));
    const __m128i valid =
        _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(minus, under)));
    if (_mm_movemask_epi8(valid) != 0xffff)
        return false;
    // What turns each character into its six bits.
    __m128i shift = _mm_and_si128(upper, _mm_set1_epi8(char(-'A')));
    shift = _mm_or_si128(shift, _mm_and_si128(lower, _mm_set1_epi8(char(26 - 'a'))));
    shift = _mm_or_si128(shift, _mm_and_si128(digit, _mm_set1_epi8(char(52 - '0'))));
    shift = _mm_or_si128(shift, _mm_and_si128(minus, _mm_set1_epi8(char(62 - '-'))));
    shift = _mm_or_si128(shift, _mm_and_si128(under, _mm_set1_epi8(char(63 - '_'))));
    const __m128i bits = _mm_add_epi8(c, shift);
    // Pairs of six bits into twelve, then pairs of twelve into 24 per 32-bit lane.
    const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(bits, _mm_set1_epi16(0xff)), 6),
                                       _mm_srli_epi16(bits, 8));
    const __m128i groups =
        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(pairs, _mm_set1_epi32(0xffff)), 12),
                     _mm_srli_epi32(pairs, 16));
    // Each lane's three bytes in the order they are written (first byte lowest).
    const __m128i low = _mm_set1_epi32(0xff);
    const __m128i ordered =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(groups, 16), low),
                                  _mm_and_si128(groups, _mm_set1_epi32(0xff00))),
                     _mm_slli_epi32(_mm_and_si128(groups, low), 16));
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), ordered);
    for (int k = 0; k < 4; ++k)
        std::memcpy(o + 3 * k, &lanes[k], 4);
    return true;
}
#endif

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
#ifdef __SSE2__
        // Sixteen characters of the alphabet, with no bits left over, are twelve whole bytes
        // (the block has room for the byte written past them).
        while (count == 0 && i + 16 <= size && decode16(load16(text + i), o + n)) {
            n += 12;
            i += 16;
        }
#endif
        // Four characters of the alphabet, with no bits left over, are three whole bytes.
        // One range check for the four (a token is all in the table's range).
        while (count == 0 && i + 4 <= size) {
            using U = std::make_unsigned_t<Char>;
            const auto c0 = U(text[i]), c1 = U(text[i + 1]), c2 = U(text[i + 2]),
                       c3 = U(text[i + 3]);
            if constexpr (sizeof(Char) > 1) {
                if ((c0 | c1 | c2 | c3) >= table.size())
                    break;
            }
            const int d0 = table[c0], d1 = table[c1], d2 = table[c2], d3 = table[c3];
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

QByteArray base64url_decode_lenient(QStringView text) {
    QByteArray out;
    base64url_decode_into(text.utf16(), text.size(), out);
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
                                        nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx->decrypt.get(), 0) == 1;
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
    QByteArray work;
    try {
        QByteArray plain = _decrypt_raw(raw, work).toByteArray();
        wipe(work);
        return plain;
    } catch (...) {
        wipe(work);
        throw;
    }
}

QByteArrayView FernetCodec::decrypt(QStringView token, QByteArray& raw, QByteArray& work) const {
    base64url_decode_into(token.utf16(), token.size(), raw);
    return _decrypt_raw(raw, work);
}

QByteArrayView FernetCodec::decrypt(QByteArrayView token, QByteArray& raw,
                                    QByteArray& work) const {
    base64url_decode_into(token.data(), token.size(), raw);
    return _decrypt_raw(raw, work);
}

QByteArrayView FernetCodec::_decrypt_raw(const QByteArray& raw, QByteArray& work) const {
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

    // The IV goes through the cipher as the block before the ciphertext, so the context never
    // takes a new IV (setting one costs more than the block): in CBC each block is decrypted
    // with the one before it, and only the IV's own output, garbled by the context's state from
    // the line before, is dropped. The padding is removed here, as the cipher would; in no
    // constant time, as the signature was verified first.
    const qsizetype size = kBlock + cipher_size;
    work.resize(size);
    auto* out = reinterpret_cast<unsigned char*>(work.data());
    EVP_CIPHER_CTX* const ctx = t_contexts.decrypt.get();
    if (!ctx)
        library_failure();
    if (t_contexts.decrypt_owner != _id) {
        t_contexts.decrypt_owner = 0;
        if (EVP_CIPHER_CTX_copy(ctx, _ctx->decrypt.get()) != 1)
            library_failure();
        t_contexts.decrypt_owner = _id;
    }
    int len = 0;
    if (EVP_DecryptUpdate(ctx, out, &len, in + kHeaderSize - kBlock, int(size)) != 1 || len != size)
        library_failure();
    const unsigned char pad = out[size - 1];
    if (pad == 0 || pad > kBlock)
        throw InvalidToken();
    for (int i = 2; i <= pad; ++i)
        if (out[size - i] != pad)
            throw InvalidToken();
    return QByteArrayView(work).sliced(kBlock, cipher_size - pad);
}

} // namespace lw
