/*
 * Checks that NoCryptograph hands text back unchanged in both directions and stays off whatever
 * the encryption settings say. Each test builds its own mock settings and a cryptograph on them.
 * The two tests about settings switch encryption on, one before and one after the cryptograph
 * exists.
 */
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"

#include "tests/support/test_support.h"

#include <QTest>

using namespace lw;

class TestNoCryptograph : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void text_passes_through_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("starts with plus") << "+1, 2024-03-05 09:15:00+00:00, a@b.cd: X(\"\")";
        // Even text shaped like an encrypted token has to come back from decrypt as it went in.
        QTest::newRow("token") << "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_"
                                  "5CV9dOPmrhuVUPgJobwOz7JcbmrR64jVmpU4IwqDA==";
    }
    void text_passes_through() {
        QFETCH(QString, text);
        auto settings = make_emitter<MockSettings>();
        NoCryptograph c(*settings);
        QCOMPARE(c.encrypt(text), text);
        QCOMPARE(c.decrypt(text), text);
    }

    void does_no_settings_work() {
        auto settings = make_emitter<MockSettings>();
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, QString()},
                             {S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")}});
        test::Recorder recorder;
        // Attached after the settings are filled, so that what it records can only stem from
        // building the cryptograph.
        settings->on(QStringLiteral("*SettingsChanged"), recorder.handler());
        NoCryptograph c(*settings);
        QVERIFY(!c.enabled());
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), QString());
        QVERIFY(recorder.calls.isEmpty());
        // A count of one shows that the constructor subscribed no handler of its own.
        QCOMPARE(settings->handler_count(events::AfterSettingsChanged).first, 1); // the recorder
    }

    void stays_disabled() {
        auto settings = make_emitter<MockSettings>();
        NoCryptograph c(*settings);
        settings->set(Params{{S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")},
                             {S::SOURCE_TYPE, QStringLiteral("hosted-main")}});
        QVERIFY(!c.enabled());
        QVERIFY(c.is_pass_through());
    }
};

QTEST_GUILESS_MAIN(TestNoCryptograph)
#include "tst_no_cryptograph.moc"
