/*
 * Checks FernetCodec from two sides: against published vectors read from disk, and against tokens
 * made here, either by the codec itself or by hand with OpenSSL. The handmade ones are needed
 * because `encrypt` cannot produce a wrong version or a broken last block under a valid signature.
 * Refusals are expected as InvalidToken, a bad key as ValueError at construction. The lenient
 * base64 decoder is compared with Qt's own on generated input. The codecs are local to the test
 * functions; what the tests share is a fixed key and the LW_TEST_DATA variable, which must be set
 * for the vector tests.
 */
#include "lw/core/sources/fernet_codec.h"
#include "lw/core/base/timestamp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace lw;

namespace {

// The published vectors, read from the test data folder; throws when they are missing.
QJsonArray vectors(const QString& name) {
    // LW_TEST_DATA names the folder that holds `fernet`, not `fernet` itself.
    const QByteArray dir = qgetenv("LW_TEST_DATA");
    if (dir.isEmpty())
        throw std::runtime_error("LW_TEST_DATA is not set");
    QFile file(QString::fromLocal8Bit(dir) + QStringLiteral("/fernet/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing vector file " + name.toStdString());
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // An empty array counts as bad too: the callers loop over the result, and a loop over nothing
    // would pass without checking anything.
    if (!doc.isArray() || doc.array().isEmpty())
        throw std::runtime_error("bad vector file " + name.toStdString());
    return doc.array();
}

// Whole seconds, as `encrypt` takes them. The division drops the fraction, so 1700000000900000
// microseconds give 1700000000.
std::int64_t epoch_seconds(const QString& iso) {
    const auto t = Timestamp::from_iso_text(iso);
    if (!t)
        throw std::runtime_error("bad time " + iso.toStdString());
    return t->microseconds() / 1000000;
}

// Stands for 32 bytes: the first 16 sign, the last 16 encrypt. Its text holds both "-" and "_",
// which the "standard alphabet" row of the bad keys relies on.
const QByteArray kKey = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";

// A token under `key_text` whose ciphertext is `blocks` encrypted as they stand (no padding
// added), signed as the codec signs: a last block with any padding at all.
QByteArray token_of_blocks(const QByteArray& key_text, const QByteArray& blocks) {
    // The precondition is that `blocks` is a multiple of 16 bytes. With padding off, a partial
    // last block would stay in the cipher context and be missing from the token.
    const QByteArray key = QByteArray::fromBase64(key_text, QByteArray::Base64UrlEncoding);
    // The signed header takes 25 bytes: the version at 0, the time at 1 to 8 with its highest byte
    // first, the IV at 9 to 24. The ciphertext starts at 25.
    QByteArray raw(1 + 8 + 16, '\0');
    raw[0] = char(0x80);
    // Sets the lowest byte of the time, so the token is dated 66 seconds after the epoch. That
    // does no harm, as `decrypt` does not look at the time.
    raw[8] = char(0x42);
    // A fixed IV of 1, 8, 15 up to 106 makes the token the same on each run.
    for (int i = 0; i < 16; ++i)
        raw[9 + i] = char(i * 7 + 1); // the IV
    // OpenSSL may ask for up to one block more than the input as room for its output; `len` tells
    // how much was really written.
    QByteArray cipher(blocks.size() + 16, '\0');
    int len = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    if (!ctx ||
        EVP_EncryptInit_ex2(ctx, EVP_aes_128_cbc(), k + 16,
                            reinterpret_cast<const unsigned char*>(raw.constData() + 9),
                            nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1 ||
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                          reinterpret_cast<const unsigned char*>(blocks.constData()),
                          int(blocks.size())) != 1)
        throw std::runtime_error("encryption failed");
    EVP_CIPHER_CTX_free(ctx);
    // No final call is made: with whole blocks and padding off, the update has already given out
    // the complete ciphertext.
    raw += cipher.left(len);
    unsigned int size = 32;
    QByteArray mac(32, '\0');
    // The signature covers version, time, IV and ciphertext, so it has to be computed after the
    // ciphertext is appended and before the signature itself is.
    HMAC(EVP_sha256(), k, 16, reinterpret_cast<const unsigned char*>(raw.constData()),
         size_t(raw.size()), reinterpret_cast<unsigned char*>(mac.data()), &size);
    return (raw + mac).toBase64(QByteArray::Base64UrlEncoding);
}

} // namespace

// Qt Test runs a slot named `x_data` before the slot `x` and then calls `x` once per row. The
// names and types in QFETCH must match the columns added there.
class TestFernetCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void generate_vector_is_reproduced() {
        for (const auto& v : vectors(QStringLiteral("generate.json"))) {
            const QJsonObject o = v.toObject();
            QByteArray iv;
            // The file lists the IV as numbers, one for each byte; values above 127 wrap into a
            // signed char with the same bits.
            for (const auto& b : o[u"iv"].toArray())
                iv.append(char(b.toInt()));
            // Passing the IV and the time fixes both inputs that otherwise vary, so the whole
            // token can be compared character by character.
            const FernetCodec codec(o[u"secret"].toString().toLatin1());
            QCOMPARE(codec.encrypt(o[u"src"].toString().toUtf8(),
                                   epoch_seconds(o[u"now"].toString()), QByteArrayView(iv)),
                     o[u"token"].toString().toLatin1());
        }
    }

    void verify_vector_decrypts() {
        for (const auto& v : vectors(QStringLiteral("verify.json"))) {
            const QJsonObject o = v.toObject();
            const FernetCodec codec(o[u"secret"].toString().toLatin1());
            // No time is passed, so the vector's age does not matter, and its "now" entry is not
            // needed here.
            QCOMPARE(codec.decrypt(o[u"token"].toString().toLatin1()),
                     o[u"src"].toString().toUtf8());
        }
    }

    // Decisions for a reader with no time-to-live that skips characters outside the URL-safe
    // alphabet: what is left after skipping decides.
    void invalid_vectors_data() {
        // `desc` is the key that finds the vector in the file and must match its text exactly; the
        // row name is only a label. `text` matters only where `decrypts` is true.
        QTest::addColumn<QString>("desc");
        QTest::addColumn<bool>("decrypts");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("incorrect mac") << "incorrect mac" << false << QByteArray();
        QTest::newRow("too short") << "too short" << false << QByteArray();
        // "%" is skipped; what is left is no longer aligned and its version byte is not 0x80.
        QTest::newRow("invalid base64") << "invalid base64" << false << QByteArray();
        QTest::newRow("payload size")
            << "payload size not multiple of block size" << false << QByteArray();
        QTest::newRow("padding error") << "payload padding error" << false << QByteArray();
        // No time-to-live: the token's time is not looked at. Both hold the empty text.
        QTest::newRow("far-future TS")
            << "far-future TS (unacceptable clock skew)" << true << QByteArray("");
        QTest::newRow("expired TTL") << "expired TTL" << true << QByteArray("");
        QTest::newRow("incorrect IV")
            << "incorrect IV (causes padding error)" << false << QByteArray();
        // The letters after "==" are in the alphabet, so they are data: the signature fails.
        QTest::newRow("trailing after padding")
            << "trailing characters after b64 padding" << false << QByteArray();
        // "*", "!", "?" and "@" are skipped; the rest is the valid token.
        QTest::newRow("invalid characters")
            << "invalid characters in b64" << true << QByteArray("hello");
        // "/" and "+" are not in the URL-safe alphabet, so they are skipped like the others.
        QTest::newRow("non-urlsafe characters")
            << "invalid non-urlsafe characters in b64" << true << QByteArray("hello");
    }
    void invalid_vectors() {
        QFETCH(QString, desc);
        QFETCH(bool, decrypts);
        QFETCH(QByteArray, text);
        const QJsonArray all = vectors(QStringLiteral("invalid.json"));
        QJsonObject o;
        // Vectors in the file that no row names are passed over. If two had the same description,
        // the later one would be used.
        for (const auto& v : all)
            if (v.toObject()[u"desc"].toString() == desc)
                o = v.toObject();
        // Without this stop, a misspelt description would go on with an empty secret and fail on
        // the key, which hides the real cause.
        if (o.isEmpty())
            QFAIL("no such vector");
        const FernetCodec codec(o[u"secret"].toString().toLatin1());
        const QByteArray token = o[u"token"].toString().toLatin1();
        if (decrypts) {
            QCOMPARE(codec.decrypt(token), text);
        } else {
            QVERIFY_THROWS_EXCEPTION(InvalidToken, codec.decrypt(token));
        }
    }

    // A token under the right key, signed and all, but of another version: not read.
    void another_version_is_refused() {
        const FernetCodec codec(kKey);
        // Working on the raw bytes allows changing one field exactly; in the base64 text, one
        // character holds bits of up to two bytes.
        QByteArray raw = QByteArray::fromBase64(codec.encrypt("hello", 1700000000),
                                                QByteArray::Base64UrlEncoding);
        const QByteArray key = QByteArray::fromBase64(kKey, QByteArray::Base64UrlEncoding);
        const auto resign = [&key](QByteArray& token) {
            // The last 32 bytes are the signature. It is recomputed over all that stands before it
            // and written back in place, so the size of the token stays the same.
            const qsizetype signed_size = token.size() - 32;
            unsigned int size = 32;
            HMAC(EVP_sha256(), key.constData(), 16,
                 reinterpret_cast<const unsigned char*>(token.constData()), size_t(signed_size),
                 reinterpret_cast<unsigned char*>(token.data() + signed_size), &size);
        };
        resign(raw); // the same token again: the signing here is the codec's
        QCOMPARE(codec.decrypt(raw.toBase64(QByteArray::Base64UrlEncoding)), QByteArray("hello"));
        // Only the version differs from the token that was just accepted, and the signature is
        // made valid again, so a refusal can come from nothing but the version.
        raw[0] = char(0x81);
        resign(raw);
        QVERIFY_THROWS_EXCEPTION(InvalidToken,
                                 codec.decrypt(raw.toBase64(QByteArray::Base64UrlEncoding)));
    }

    // A signed token whose last block does not end in PKCS #7 padding is refused; one that
    // does gives the data before the padding. A refused token leaves nothing behind that would
    // change the next line of the same thread.
    void last_block_padding_data() {
        // The rows give plaintext blocks with the padding already in them. The last byte n must be
        // 1 to 16, and the last n bytes must all be n.
        QTest::addColumn<QByteArray>("blocks");
        QTest::addColumn<bool>("decrypts");
        QTest::addColumn<QByteArray>("data");
        const QByteArray data16("sixteen bytes!!!");
        QTest::newRow("one byte of 1")
            << QByteArray("fifteen bytes!!\x01") << true << QByteArray("fifteen bytes!!");
        QTest::newRow("two bytes of 2")
            << QByteArray("fourteen bytes\x02\x02") << true << QByteArray("fourteen bytes");
        // Data that fills its last block is followed by a full block of padding, so 32 bytes go in
        // and 16 come out.
        QTest::newRow("a whole block of 16") << data16 + QByteArray(16, '\x10') << true << data16;
        QTest::newRow("a whole block of 16 alone")
            << QByteArray(16, '\x10') << true << QByteArray();
        // The size is given because the text ends in a zero byte, where a plain C string would
        // stop and leave only 15 bytes.
        QTest::newRow("last byte 0")
            << QByteArray("fifteen bytes!!\x00", 16) << false << QByteArray();
        // All 16 bytes of the last block agree with each other, so only the upper limit of 16 on
        // the padding length refuses this one.
        QTest::newRow("last byte 17")
            << data16 + QByteArray(15, '\x11') + '\x11' << false << QByteArray();
        QTest::newRow("last byte 255") << QByteArray(15, 'x') + '\xff' << false << QByteArray();
        // The last byte asks for three bytes of 3, but they are 2, 3, 3. The 3 before them is
        // ordinary data and does not help.
        QTest::newRow("a byte of 2 before a 3")
            << QByteArray("thirteen byt\x03\x02\x03\x03", 16) << false << QByteArray();
        // The padding length is 16, so the check has to reach back to the first byte of the block,
        // which is 15 here. Stopping one byte early would accept it.
        QTest::newRow("the first of 16 differs")
            << data16 + '\x0f' + QByteArray(15, '\x10') << false << QByteArray();
        // Only the end of the last block counts. It ends in "!", which is 33 and so no padding
        // length, whatever the block before holds.
        QTest::newRow("padding in the block before")
            << QByteArray(16, '\x10') + QByteArray("no padding here!") << false << QByteArray();
    }
    void last_block_padding() {
        QFETCH(QByteArray, blocks);
        QFETCH(bool, decrypts);
        QFETCH(QByteArray, data);
        const FernetCodec codec(kKey);
        const QByteArray token = token_of_blocks(kKey, blocks);
        if (decrypts)
            QCOMPARE(codec.decrypt(token), data);
        else
            QVERIFY_THROWS_EXCEPTION(InvalidToken, codec.decrypt(token));
        // Runs after accepted and refused rows alike, to show that state left over from the first
        // call does not reach the second.
        const QByteArray next = codec.encrypt("the next line", 1700000000);
        QCOMPARE(codec.decrypt(next), QByteArray("the next line"));
    }

    // Lines under two keys, one after another on one thread, each with its own key.
    void two_codecs_take_turns() {
        const FernetCodec a(kKey);
        const FernetCodec b(FernetCodec::derive_key("other", "salt", 1));
        // 32 bytes become 48 bytes of ciphertext with the padding, while the line of b fits in one
        // block. The turns therefore change the length as well as the key.
        const QByteArray from_a = a.encrypt("line of a, longer than one block", 1700000000);
        const QByteArray from_b = b.encrypt("line of b", 1700000000);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(a.decrypt(from_a), QByteArray("line of a, longer than one block"));
            QCOMPARE(b.decrypt(from_b), QByteArray("line of b"));
            // The refusal comes last in the round, so the next round also shows that both codecs
            // still read their own lines after a failure.
            QVERIFY_THROWS_EXCEPTION(InvalidToken, a.decrypt(from_b));
        }
    }

    void lenient_base64_matches_qt() {
        // Short and broken groups, "=" in odd places, the two alphabets mixed, and line ends
        // within and after the data.
        QList<QByteArray> inputs{"",
                                 "=",
                                 "A",
                                 "AB",
                                 "ABC",
                                 "ABCD",
                                 "AB==CD",
                                 "A=B=C=D",
                                 "+/-_",
                                 "gAAA\r\n",
                                 "%%%%ab",
                                 "\x80\xff\x00ab",
                                 "QUJD\nREVG\n"};
        // The lengths 0 to 63 cover the three possible remainders of a group of three bytes. Each
        // length goes in as URL-safe text, as standard text whose "+" and "/" are skipped, and as
        // raw bytes.
        for (int len = 0; len < 64; ++len) {
            QByteArray b;
            for (int i = 0; i < len; ++i)
                b.append(char((i * 37 + len * 11) & 0xff));
            inputs << b.toBase64(QByteArray::Base64UrlEncoding) << b.toBase64() << b;
        }
        // Long runs of the alphabet, broken by one character outside it at every place.
        const QByteArray run =
            QByteArray(48, '\x5a').toBase64(QByteArray::Base64UrlEncoding) + QByteArray("-_09azAZ");
        // The run is 72 characters: 64 from the 48 bytes, and 8 that include both ends of the
        // digit and letter ranges. Several of the inserted characters are direct neighbours of
        // those ranges, such as "@" before "A" and "[" after "Z", so a range that is off by one
        // shows up.
        for (qsizetype at = 0; at <= run.size(); ++at)
            for (const char* other : {"\n", "=", "+", "/", "\x80", "\xff", ".", "@", "[", "`", "{"})
                inputs << QByteArray(run).insert(at, other);
        for (const QByteArray& in : inputs) {
            const QByteArray expected = QByteArray::fromBase64(in, QByteArray::Base64UrlEncoding);
            // Qt's decoder skips characters outside the alphabet by default, which makes it the
            // reference for both overloads, bytes and UTF-16.
            QCOMPARE(base64url_decode_lenient(in), expected);
            QCOMPARE(base64url_decode_lenient(QString::fromLatin1(in)), expected);
        }
        // In UTF-16, a character beyond Latin-1 is skipped like one outside the alphabet, also
        // where its low byte is a letter of it.
        for (qsizetype at = 0; at <= run.size(); ++at)
            for (const char16_t other : {u'\u0141', u'\u4e41', u'\u8041', u'\uff41'}) {
                // The low byte of these four characters is 0x41, the letter "A". Cutting them to 8
                // bits would add a letter and shift the bits of what follows.
                QString in = QString::fromLatin1(run);
                in.insert(at, QChar(other));
                QCOMPARE(base64url_decode_lenient(in),
                         QByteArray::fromBase64(run, QByteArray::Base64UrlEncoding));
            }
    }

    void round_trip_data() {
        QTest::addColumn<QByteArray>("data");
        // Padding is added even to nothing: empty data gives one block, 15 bytes give one, and 16
        // bytes give two.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one block less one") << QByteArray(15, 'x');
        QTest::newRow("one block") << QByteArray(16, 'x');
        QTest::newRow("non-ASCII") << QStringLiteral("Zürich – 東京 🍅").toUtf8();
        QTest::newRow("data-file line")
            << QByteArray("12, 2024-03-05 09:15:00+00:00, user@local.host: RenameWorkitem(\"a\", "
                          "\"q \\\"x\\\" \\\\\")");
    }
    void round_trip() {
        QFETCH(QByteArray, data);
        const FernetCodec codec(kKey);
        const QByteArray a = codec.encrypt(data, 1700000000);
        const QByteArray b = codec.encrypt(data, 1700000000);
        // The data and the time are equal, so only the IV can make the tokens differ.
        QVERIFY(a != b); // a new IV each time
        QCOMPARE(codec.decrypt(a), data);
        QCOMPARE(codec.decrypt(b), data);
    }

    void trailing_line_ends_are_skipped_data() {
        QTest::addColumn<QByteArray>("suffix");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CRLF") << QByteArray("\r\n");
    }
    void trailing_line_ends_are_skipped() {
        QFETCH(QByteArray, suffix);
        const FernetCodec codec(kKey);
        const QByteArray token = codec.encrypt("line", 1700000000);
        QCOMPARE(codec.decrypt(token + suffix), QByteArray("line"));
    }

    void every_changed_byte_is_refused() {
        const FernetCodec codec(kKey);
        const QByteArray token = codec.encrypt("some line of text", 1700000000);
        const QByteArray raw = QByteArray::fromBase64(token, QByteArray::Base64UrlEncoding);
        // The token has 89 raw bytes: 25 of header, 32 of ciphertext for the 17 bytes of text, and
        // 32 of signature. The loop reaches all of these fields, the unused time included.
        for (qsizetype i = 0; i < raw.size(); ++i) {
            QByteArray changed = raw;
            // Flips one bit in a fresh copy, so changes do not add up and a later one cannot undo
            // an earlier one.
            changed[i] = char(changed[i] ^ 0x01);
            QVERIFY_THROWS_EXCEPTION(
                InvalidToken, codec.decrypt(changed.toBase64(QByteArray::Base64UrlEncoding)));
        }
    }

    void other_key_and_non_tokens_are_refused_data() {
        QTest::addColumn<QByteArray>("token");
        const FernetCodec other(FernetCodec::derive_key("other", "salt", 1));
        QTest::newRow("other key") << other.encrypt("x", 1700000000);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("plain line") << QByteArray("1, 2024-03-05 09:15:00+00:00, a@b.cd: X(\"\")");
        // Nothing is left once the "%" are skipped, so this ends as the empty row does.
        QTest::newRow("not base64") << QByteArray("%%%%");
    }
    void other_key_and_non_tokens_are_refused() {
        QFETCH(QByteArray, token);
        const FernetCodec codec(kKey);
        QVERIFY_THROWS_EXCEPTION(InvalidToken, codec.decrypt(token));
    }

    void bad_keys_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("empty") << QByteArray();
        // Keys of 31, 32 and 33 bytes all encode to 44 characters, so the length of the text
        // cannot tell them apart; the decoded size has to be checked.
        QTest::newRow("31 bytes") << QByteArray(31, 'k').toBase64(QByteArray::Base64UrlEncoding);
        QTest::newRow("33 bytes") << QByteArray(33, 'k').toBase64(QByteArray::Base64UrlEncoding);
        QTest::newRow("not base64") << QByteArray("this is not a key at all, not even close!!=");
        // The same 32 bytes as the good key, but with "+" and "/" in the text. A key is not read
        // as leniently as a token, where such characters are skipped.
        QTest::newRow("standard alphabet")
            << QByteArray::fromBase64(kKey, QByteArray::Base64UrlEncoding).toBase64();
    }
    void bad_keys() {
        QFETCH(QByteArray, key);
        // The exception is caught by hand because its message is compared as well as its type.
        try {
            FernetCodec codec(key);
            QFAIL("a bad key was accepted");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Fernet key must be 32 url-safe base64-encoded bytes."));
        }
    }

    // Published PBKDF2-HMAC-SHA256 answers (password "password", salt "salt").
    void derive_key_data() {
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("1 iteration")
            << 1 << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
        QTest::newRow("2 iterations")
            << 2 << QByteArray("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
        QTest::newRow("4096 iterations")
            << 4096
            << QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    }
    void derive_key() {
        QFETCH(int, iterations);
        QFETCH(QByteArray, hex);
        const QByteArray text = FernetCodec::derive_key("password", "salt", iterations);
        // 32 bytes take 44 characters with one "=" at the end, the form in which the constructor
        // takes a key.
        QCOMPARE(text.size(), 44);
        QCOMPARE(QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding).toHex(), hex);
    }
};

// Starts the tests without a GUI. The class with Q_OBJECT is defined in this source file, so the
// generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestFernetCodec)
#include "tst_fernet_codec.moc"
