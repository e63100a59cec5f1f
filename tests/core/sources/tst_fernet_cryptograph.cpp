/*
 * Checks how FernetCryptograph follows the two settings it works from, a passphrase and the key
 * derived from it, and how it encrypts and decrypts text with that key. Most tests fill a
 * MockSettings, construct the cryptograph over it, and then change the passphrase or read the
 * stored key back. The number of derivations is counted through a log message, so the capture has
 * to exist before the step it measures. A plain FernetCodec built from the expected key serves as
 * an independent reader or writer of tokens.
 */
#include "lw/core/sources/fernet_codec.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/core/settings/mock_settings.h"

#include "tests/core/sources/deferred_settings.h"
#include "tests/support/test_support.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace lw;

namespace {

// Has to equal the logged message exactly, since `derivations` counts by it. If the two drift
// apart, the counts fall to 0.
const QString kDerivationLine = QStringLiteral("There is no cached key, will generate it");

// A derivation takes a while; each passphrase is derived once per run.
QString derived(const QString& passphrase) {
    // Lives for the whole run and has no lock. That is enough because only the thread that runs
    // the tests calls this; the reader thread in `key_swap_while_decrypting` does not.
    static QHash<QString, QString> known;
    if (!known.contains(passphrase))
        known.insert(passphrase, QString::fromLatin1(FernetCodec::derive_key(
                                     passphrase.toUtf8(), FernetCryptograph::SALT,
                                     FernetCryptograph::ITERATIONS)));
    return known.value(passphrase);
}

// Some valid derived key, for tests where the one stored at start does not matter.
QString quick_key(const QString& seed) {
    // One iteration keeps this fast. The result has the right form but is not what the cryptograph
    // would derive from the same word, so tests that derive again and expect the same key need
    // `derived` instead.
    return QString::fromLatin1(FernetCodec::derive_key(seed.toUtf8(), "salt", 1));
}

// Both values are set before a cryptograph exists, so they are its starting state and not a change
// it reacts to. An empty `cache` means that no key is stored yet.
std::shared_ptr<MockSettings> mock(const QString& passphrase, const QString& cache) {
    auto settings = make_emitter<MockSettings>();
    settings->set(
        Params{{S::SOURCE_ENCRYPTION_KEY, passphrase}, {S::SOURCE_ENCRYPTION_KEY_CACHE, cache}});
    return settings;
}

int derivations(const test::LogCapture& log) {
    return int(log.messages().count(kDerivationLine));
}

/// How a test decrypts.
enum class Through { Cryptograph, Decryptor, DecryptorBytes };

} // namespace

// The settings are declared before the cryptograph in these tests, so they are still alive when it
// is destroyed.
class TestFernetCryptograph : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void start_with_both_stored_derives_nothing() {
        auto settings = make_emitter<MockSettings>(); // holds a passphrase and a derived key
        test::LogCapture log;
        test::Recorder recorder;
        // Registered before the construction, so that a settings change made by the constructor
        // would be recorded as well.
        settings->on(QStringLiteral("*SettingsChanged"), recorder.handler());
        FernetCryptograph c(*settings);
        QCOMPARE(derivations(log), 0);
        QVERIFY(recorder.calls.isEmpty());
        QCOMPARE(c.decrypt(c.encrypt(QStringLiteral("x"))), QStringLiteral("x"));
    }

    void start_with_passphrase_only_derives_once() {
        auto settings = mock(QStringLiteral("correct horse"), QString());
        test::LogCapture log;
        FernetCryptograph c(*settings);
        QCOMPARE(derivations(log), 1);
        // The derived key is written back to the settings, where the next start can find it and
        // skip the slow step.
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY_CACHE),
                 derived(QStringLiteral("correct horse")));
    }

    void first_start_with_immediate_delivery() {
        // With nothing stored, the constructor makes up a passphrase and stores it. The change
        // notice arrives while the constructor is still running.
        auto settings = mock(QString(), QString());
        test::LogCapture log;
        FernetCryptograph c(*settings);
        const QString passphrase = settings->get(S::SOURCE_ENCRYPTION_KEY);
        QCOMPARE(passphrase.size(), 20);
        QCOMPARE(c.key(), passphrase);
        QCOMPARE(derivations(log), 1); // the codec is then rebuilt from the stored key
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY_CACHE), derived(passphrase));
        const QString token = c.encrypt(QStringLiteral("line"));
        // Reading the token with a codec made from the stored passphrase shows that the
        // cryptograph really encrypts with that key and does not merely store it.
        QCOMPARE(FernetCodec(derived(passphrase).toLatin1()).decrypt(token.toLatin1()),
                 QByteArray("line"));
    }

    void first_start_with_deferred_delivery() {
        test::QueuedInvoker queue;
        // Here the notice of the new passphrase waits in `queue` until `run_all`, which leaves a
        // stretch of time in which the cryptograph exists but has not heard of it.
        auto settings = make_emitter<test::DeferredSettings>(queue);
        test::LogCapture log;
        FernetCryptograph c(*settings);
        QCOMPARE(c.key(), QString());
        QCOMPARE(derivations(log), 1); // from the empty passphrase, for now
        // Until the generated passphrase arrives, nothing is written under a key anyone has.
        QVERIFY_THROWS_EXCEPTION(ValueError, c.encrypt(QStringLiteral("line")));
        // Delivers the passphrase, which causes the second derivation. From here on the state must
        // be the same as after an immediate delivery.
        queue.run_all();
        QCOMPARE(derivations(log), 2);
        const QString passphrase = settings->get(S::SOURCE_ENCRYPTION_KEY);
        QCOMPARE(passphrase.size(), 20);
        QCOMPARE(c.key(), passphrase);
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY_CACHE), derived(passphrase));
        const QString token = c.encrypt(QStringLiteral("line"));
        QCOMPARE(FernetCodec(derived(passphrase).toLatin1()).decrypt(token.toLatin1()),
                 QByteArray("line"));
    }

    void passphrase_change_replaces_the_key() {
        auto settings = mock(QStringLiteral("old"), quick_key(QStringLiteral("old")));
        FernetCryptograph c(*settings);
        const QString before = c.encrypt(QStringLiteral("before"));
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, QStringLiteral("new")}});
        // Changing the passphrase does not convert anything: a token written before is unreadable
        // under the new key.
        QVERIFY_THROWS_EXCEPTION(InvalidToken, c.decrypt(before));
        QCOMPARE(c.decrypt(c.encrypt(QStringLiteral("after"))), QStringLiteral("after"));
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY_CACHE), derived(QStringLiteral("new")));
    }

    void same_passphrase_again_keeps_the_key() {
        // The stored key must be the truly derived one. With `quick_key`, the derivation below
        // would give another key and `before` could no longer be read.
        auto settings = mock(QStringLiteral("same"), derived(QStringLiteral("same")));
        FernetCryptograph c(*settings);
        const QString before = c.encrypt(QStringLiteral("before"));
        // Starts after the construction, so only the derivation caused by `set` is counted.
        test::LogCapture log;
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, QStringLiteral("same")}});
        // Setting an equal passphrase is not skipped: it derives again and ends with the same key.
        QCOMPARE(derivations(log), 1);
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY_CACHE), derived(QStringLiteral("same")));
        QCOMPARE(c.decrypt(before), QStringLiteral("before"));
    }

    void empty_passphrase_derives_but_refuses_to_encrypt() {
        auto settings = mock(QStringLiteral("p"), quick_key(QStringLiteral("p")));
        FernetCryptograph c(*settings);
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, QString()}});
        // The empty passphrase is derived like any other, and its key replaces the stored one.
        // Only `encrypt` refuses to work with it.
        const QString cache = settings->get(S::SOURCE_ENCRYPTION_KEY_CACHE);
        QCOMPARE(cache.size(), 44);
        QCOMPARE(cache, derived(QString()));
        try {
            c.encrypt(QStringLiteral("line"));
            QFAIL("encrypted with an empty passphrase");
        } catch (const ValueError& e) {
            QVERIFY(e.message().contains(QStringLiteral("empty passphrase")));
        }
        // Reading what was written under it stays possible.
        const QByteArray token = FernetCodec(cache.toLatin1()).encrypt("old line", 1700000000);
        QCOMPARE(c.decrypt(QString::fromLatin1(token)), QStringLiteral("old line"));
    }

    void same_passphrase_interoperates() {
        auto a = mock(QStringLiteral("shared"), QString());
        auto b = mock(QStringLiteral("shared"), QString());
        FernetCryptograph ca(*a);
        FernetCryptograph cb(*b);
        // Salt and iterations are constants, so two installations with nothing in common but the
        // passphrase reach the same key and can read each other's text.
        QCOMPARE(a->get(S::SOURCE_ENCRYPTION_KEY_CACHE), b->get(S::SOURCE_ENCRYPTION_KEY_CACHE));
        QCOMPARE(cb.decrypt(ca.encrypt(QStringLiteral("ü"))), QStringLiteral("ü"));
    }

    void stale_cached_key_is_used_unchanged() {
        const QString other = derived(QStringLiteral("other"));
        // The stored key belongs to another passphrase. It is taken as it is: no derivation is
        // made at start to compare the two, so a mismatch goes unnoticed.
        auto settings = mock(QStringLiteral("mine"), other);
        FernetCryptograph c(*settings);
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY_CACHE), other);
        QCOMPARE(FernetCodec(other.toLatin1()).decrypt(c.encrypt(QStringLiteral("x")).toLatin1()),
                 QByteArray("x"));
    }

    void malformed_cached_key_fails_construction() {
        auto settings = mock(QStringLiteral("p"), QStringLiteral("not a key"));
        try {
            FernetCryptograph c(*settings);
            QFAIL("constructed over a malformed key");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Fernet key must be 32 url-safe base64-encoded bytes."));
        }
        // The failed start leaves the stored text alone; it is neither cleared nor replaced by a
        // newly derived key.
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY_CACHE), QStringLiteral("not a key"));
    }

    void round_trips_and_line_ends_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("non-ASCII") << QStringLiteral("Zürich 東京 🍅") << QString();
        QTest::newRow("line")
            << QStringLiteral("1, 2024-03-05 09:15:00+00:00, a@b.cd: X(\"\\\"q\\\"\", \"\\\\\")")
            << QString();
        QTest::newRow("LF") << QStringLiteral("x") << QStringLiteral("\n");
        QTest::newRow("CRLF") << QStringLiteral("x") << QStringLiteral("\r\n");
    }
    void round_trips_and_line_ends() {
        QFETCH(QString, text);
        QFETCH(QString, suffix);
        auto settings = make_emitter<MockSettings>();
        FernetCryptograph c(*settings);
        const QString a = c.encrypt(text), b = c.encrypt(text);
        // Equal texts give different tokens because of the new IV, so tokens cannot be compared to
        // find equal lines.
        QVERIFY(a != b);
        // A line read from a file may still have its line end; "\r" and "\n" are outside the token
        // alphabet and are skipped.
        QCOMPARE(c.decrypt(a + suffix), text);
        QCOMPARE(c.decrypt(b + suffix), text);
    }

    // What a replay decrypts ahead: appended to what the text holds, which a failure leaves as
    // it was; a character beyond Latin-1 in a token is skipped as `decrypt` skips it.
    // The same through a decryptor, which a replay makes for each chunk of lines, from the text
    // or from the bytes of a line (a character that is not ASCII there becomes a "?", which is
    // skipped as well).
    void decrypt_append_adds_or_leaves_unchanged_data() {
        QTest::addColumn<Through>("through");
        QTest::newRow("cryptograph") << Through::Cryptograph;
        QTest::newRow("decryptor") << Through::Decryptor;
        QTest::newRow("decryptor, bytes") << Through::DecryptorBytes;
    }
    void decrypt_append_adds_or_leaves_unchanged() {
        QFETCH(Through, through);
        auto settings = mock(QStringLiteral("p"), quick_key(QStringLiteral("p")));
        FernetCryptograph cryptograph(*settings);
        const auto decryptor = cryptograph.decryptor();
        // Gives the three ways of decrypting one interface, so the steps below are written once.
        // Encrypting and plain `decrypt` go through the cryptograph in all rows.
        struct Either {
            const FernetCryptograph& cryptograph;
            const AbstractCryptograph::Decryptor* decryptor;
            bool bytes;
            QString encrypt(const QString& s) const { return cryptograph.encrypt(s); }
            QString decrypt(const QString& s) const { return cryptograph.decrypt(s); }
            void decrypt_append(QStringView s, QString& out) const {
                // The temporary from `toLatin1` lives until the call returns, so the view on it
                // stays valid as long as it is needed.
                if (decryptor && bytes)
                    decryptor->decrypt_append(QByteArrayView(s.toLatin1()), out);
                else if (decryptor)
                    decryptor->decrypt_append(s, out);
                else
                    cryptograph.decrypt_append(s, out);
            }
        } c{cryptograph, through == Through::Cryptograph ? nullptr : decryptor.get(),
            through == Through::DecryptorBytes};
        // Has the same key as the cryptograph but takes raw bytes, which allows a valid token
        // whose content no QString could give.
        const FernetCodec codec(quick_key(QStringLiteral("p")).toLatin1());
        const QString token = c.encrypt(QStringLiteral("Zürich 🍅"));
        // Starts with some text, so that replacing `out` instead of appending to it would show.
        QString out = QStringLiteral("before|");
        c.decrypt_append(token, out);
        QCOMPARE(out, QStringLiteral("before|Zürich 🍅"));
        QString with_foreign = token;
        with_foreign.insert(10, QStringLiteral("東"));
        QCOMPARE(c.decrypt(with_foreign), QStringLiteral("Zürich 🍅"));
        // `out` is not reset, so the text has to appear a second time after the first.
        c.decrypt_append(with_foreign, out);
        QCOMPARE(out, QStringLiteral("before|Zürich 🍅Zürich 🍅"));
        const QString saved = out;
        QVERIFY_THROWS_EXCEPTION(InvalidToken, c.decrypt_append(QStringLiteral("no token"), out));
        QCOMPARE(out, saved);
        // In UTF-8, the byte 0xE9 opens a sequence of three bytes, but the text ends there. The
        // signature and padding are right, so the failure comes only when the bytes are turned
        // into text.
        const QString not_utf8 = QString::fromLatin1(codec.encrypt("caf\xe9", 1700000000));
        try {
            c.decrypt_append(not_utf8, out);
            QFAIL("bytes that are not UTF-8 were decrypted");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), QStringLiteral("The decrypted line is not valid UTF-8"));
        }
        // By then the token has been decrypted, so this shows that no part of the result is
        // appended before the UTF-8 check has passed.
        QCOMPARE(out, saved);
    }

    // A decryptor keeps the key it was made with; the cryptograph and later decryptors take the
    // new one.
    void decryptor_keeps_its_key() {
        auto settings = mock(QStringLiteral("before"), quick_key(QStringLiteral("before")));
        FernetCryptograph c(*settings);
        const QString old_token = c.encrypt(QStringLiteral("old line"));
        // Has to be taken before the passphrase changes; `after` is taken once the change has been
        // delivered, which happens within `set`.
        const auto before = c.decryptor();
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, QStringLiteral("after")}});
        const auto after = c.decryptor();
        QString out;
        before->decrypt_append(old_token, out);
        QCOMPARE(out, QStringLiteral("old line"));
        QVERIFY_THROWS_EXCEPTION(InvalidToken, c.decrypt_append(old_token, out));
        QVERIFY_THROWS_EXCEPTION(InvalidToken, after->decrypt_append(old_token, out));
        after->decrypt_append(c.encrypt(QStringLiteral("new line")), out);
        // `out` also passed through the two refused calls, so the exact text shows that they added
        // nothing.
        QCOMPARE(out, QStringLiteral("old linenew line"));
    }

    void tampered_and_foreign_tokens_fail() {
        auto settings = make_emitter<MockSettings>();
        FernetCryptograph c(*settings);
        QByteArray raw = QByteArray::fromBase64(c.encrypt(QStringLiteral("x")).toLatin1(),
                                                QByteArray::Base64UrlEncoding);
        // The header takes bytes 0 to 24, so byte 30 is the sixth byte of the ciphertext. The
        // signature covers it and no longer matches.
        raw[30] = char(raw[30] ^ 0x40);
        QVERIFY_THROWS_EXCEPTION(InvalidToken, c.decrypt(QString::fromLatin1(
                                                   raw.toBase64(QByteArray::Base64UrlEncoding))));
        QVERIFY_THROWS_EXCEPTION(InvalidToken, c.decrypt(QStringLiteral("no token")));
    }

    void secrets_never_reach_the_log() {
        // Capturing begins before the settings are filled, so messages from that step are searched
        // too.
        test::LogCapture log;
        auto settings = mock(QStringLiteral("TopSecretPassphrase"), QString());
        FernetCryptograph c(*settings);
        const QString cache = settings->get(S::SOURCE_ENCRYPTION_KEY_CACHE);
        const QString raw_hex = QString::fromLatin1(
            QByteArray::fromBase64(cache.toLatin1(), QByteArray::Base64UrlEncoding).toHex());
        // Makes sure that a derivation was logged at all; over an empty log, the loop below would
        // pass without checking anything.
        QVERIFY(log.messages().contains(kDerivationLine));
        for (const QString& line : log.lines()) {
            QVERIFY2(!line.contains(QStringLiteral("TopSecretPassphrase")), qPrintable(line));
            QVERIFY2(!line.contains(cache), qPrintable(line));
            // The key text is 44 characters with "=" at the end. Searching for the first 43 also
            // finds it where the padding was cut off.
            QVERIFY2(!line.contains(cache.left(43)), qPrintable(line));
            // Looks for the key as hex digits, in either case, in case the raw bytes were logged
            // instead of their base64 text.
            QVERIFY2(!line.contains(raw_hex, Qt::CaseInsensitive), qPrintable(line));
        }
        QVERIFY(!c.to_text().contains(cache));
    }

    // Decrypting on one thread while the passphrase changes on another: each call uses one
    // whole key, so it either gives the text back or fails cleanly.
    void key_swap_while_decrypting() {
        // Starts with the truly derived key, so that going back to "first" at the end restores the
        // same key and `token` is readable again.
        auto settings = mock(QStringLiteral("first"), derived(QStringLiteral("first")));
        FernetCryptograph c(*settings);
        const QString token = c.encrypt(QStringLiteral("payload"));
        std::atomic<bool> stop{false};
        // The reader only counts, and the checks are made after it has ended: a failing Qt Test
        // macro returns only from the function it stands in, here the lambda.
        std::atomic<int> ok{0}, refused{0}, wrong{0};
        std::thread reader([&] {
            while (!stop.load()) {
                try {
                    if (c.decrypt(token) == QStringLiteral("payload"))
                        ++ok;
                    else
                        ++wrong;
                } catch (const InvalidToken&) {
                    ++refused;
                }
            }
        });
        // Both changes are made on this thread while the reader keeps decrypting; the derivations
        // give it time to overlap with them.
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, QStringLiteral("second")}});
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, QStringLiteral("first")}});
        const QString again = c.encrypt(QStringLiteral("payload"));
        stop = true;
        // Must come before the checks: a failing check returns from the function, and destroying a
        // thread that has not been joined ends the program.
        reader.join();
        QCOMPARE(wrong.load(), 0);
        // Guards against a reader that never got a result. The number of refusals is left
        // unchecked because it depends on timing.
        QVERIFY(ok.load() > 0);
        QCOMPARE(c.decrypt(token), QStringLiteral("payload"));
        QCOMPARE(c.decrypt(again), QStringLiteral("payload"));
    }
};

QTEST_GUILESS_MAIN(TestFernetCryptograph)
#include "tst_fernet_cryptograph.moc"
