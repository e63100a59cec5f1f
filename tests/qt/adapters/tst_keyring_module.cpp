// The keyring module as the program loads it: the real module from this build loads and
// answers; a module that cannot be loaded leaves the store unavailable, as a missing Secret
// Service does, with one warning; and a store that does not use the keyring never loads it.

#include "lw/core/events/events.h"
#include "lw/core/sources/fernet_codec.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/qt/adapters/audio_module.h"
#include "lw/qt/adapters/keyring_module_interface.h"
#include "lw/qt/adapters/module_keyring.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_settings.h"
#include "tests/support/prompt_guard.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <functional>
#include <thread>
#include <vector>

using namespace lw;
using lw::test::LogCapture;

namespace {

/// A Secret Service as the module sees it, answering as libsecret does: a locked entry is no
/// password and no error, with the locked flag; unlocking asks the user, who says `unlock`.
class FakeModule final : public KeyringModule {
public:
    bool locked = false;
    bool unlock_at_prompt = false;
    QHash<QString, QString> entries;
    int prompts = 0;
    QStringList written; // the passwords stored, in order

    bool is_available() override { return true; }
    std::optional<QString> read(const QString& service, const QString& user, bool unlock,
                                KeyringCondition& condition, QString&) override {
        if (locked && unlock)
            prompt();
        if (locked) {
            condition = KeyringCondition::Locked;
            return std::nullopt;
        }
        const QString key = service + u'/' + user;
        return entries.contains(key) ? std::optional(entries.value(key)) : std::nullopt;
    }
    void write(const QString& service, const QString& user, const QString& password,
               KeyringCondition& condition, QString& error) override {
        // Storing into a locked collection raises the same prompt.
        if (locked)
            prompt();
        if (locked) {
            condition = KeyringCondition::Locked;
            error = QStringLiteral("Cannot create an item in a locked collection");
            return;
        }
        entries.insert(service + u'/' + user, password);
        written << password;
    }
    bool remove(const QString& service, const QString& user, KeyringCondition& condition,
                QString&) override {
        if (locked) {
            condition = KeyringCondition::Locked;
            return false;
        }
        return entries.remove(service + u'/' + user) > 0;
    }

private:
    void prompt() {
        ++prompts;
        if (unlock_at_prompt)
            locked = false;
    }
};

/// The passphrases in the keyring entries that `module` stored.
QStringList written_keys(const FakeModule& module) {
    QStringList out;
    for (const QString& password : module.written) {
        const QJsonObject entry = QJsonDocument::fromJson(password.toUtf8()).object();
        if (entry.contains(S::SOURCE_ENCRYPTION_KEY))
            out << entry.value(S::SOURCE_ENCRYPTION_KEY).toString();
    }
    return out;
}

} // namespace

class TestKeyringModule : public QObject {
    Q_OBJECT

    QTemporaryDir _store_dir;

    static ModuleLoader::Kind kind_at(const QString& path) {
        ModuleLoader::Kind kind = keyring_module_kind();
        kind.build_path = path;
        return kind;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_store_dir.isValid());
        test::use_scratch_settings_store(_store_dir.path());
    }
    void init() {
        Prompts::clear();
        test::fail_unanswered_prompts();
    }

    void the_built_module_loads() {
        ModuleLoader loader(keyring_module_kind());
        QVERIFY(loader.default_candidates(keyring_module_kind())
                    .last()
                    .endsWith(QStringLiteral("/larkwell-keyring.so")));
        LogCapture capture(LogLevel::Warning);
        KeyringModule* module = loader.module<KeyringModule>();
        QVERIFY(module);
        QVERIFY(loader.failure().isEmpty());
        QVERIFY(capture.messages().isEmpty());
        // Whatever this session's bus holds, asking answers without failing; with the test
        // session's Secret Service (LW_SECRET_SERVICE), tst_keyring goes through this module.
        if (qEnvironmentVariable("LW_SECRET_SERVICE") == u"1")
            QVERIFY(module->is_available());
        else
            module->is_available();
    }

    void an_unusable_module_leaves_the_store_unavailable_data() {
        QTest::addColumn<QString>("content"); // none: no file
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QString() << "it is not at %1)";
        // Qt's own words follow the path.
        QTest::newRow("not a library") << "not a shared object"
                                       << "Failed to extract plugin meta data from '%1'";
        QTest::newRow("another of our modules") << "audio"
                                                << "%1 is not Larkwell's keyring module)";
    }
    void an_unusable_module_leaves_the_store_unavailable() {
        QFETCH(QString, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("larkwell-keyring.so"));
        if (content == u"audio") {
            path = AudioModuleLoader::default_candidates().last();
            QVERIFY(QFile::exists(path));
        } else if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content.toUtf8());
        }
        ModuleLoader loader(kind_at(path), {path});
        QSignalSpy loaded(&loader, &ModuleLoader::loaded);
        std::shared_ptr<Keyring> keyring = module_keyring(loader);
        LogCapture capture(LogLevel::Warning);

        QVERIFY(!keyring->is_available());
        const QString cause =
            QStringLiteral("the keyring module could not be loaded (") + reason.arg(path);
        const std::function<void()> calls[] = {
            [&] { keyring->read(QStringLiteral("larkwell-test"), QStringLiteral("x")); },
            [&] {
                keyring->write(QStringLiteral("larkwell-test"), QStringLiteral("x"),
                               QStringLiteral("secret"));
            },
            [&] { keyring->remove(QStringLiteral("larkwell-test"), QStringLiteral("x")); },
        };
        const QString whats[] = {QStringLiteral("Could not read from the keyring: "),
                                 QStringLiteral("Could not write to the keyring: "),
                                 QStringLiteral("Could not delete from the keyring: ")};
        for (int i = 0; i < 3; ++i) {
            try {
                calls[i]();
                QFAIL("no KeyringError");
            } catch (const KeyringError& e) {
                QVERIFY2(e.message().startsWith(whats[i] + cause), qPrintable(e.message()));
                QVERIFY(!e.message().contains(u"secret"));
            }
        }
        QVERIFY(!keyring->is_available());
        // Tried once, told once.
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(capture.messages().size(), 1);
        QVERIFY2(capture.messages().first().startsWith(QStringLiteral("No keyring: ") + cause),
                 qPrintable(capture.messages().first()));
    }

    void threads_asking_at_once_load_it_once() {
        const QString path = QStringLiteral("/nonexistent/larkwell-keyring.so");
        ModuleLoader loader(kind_at(path), {path});
        std::shared_ptr<Keyring> keyring = module_keyring(loader);
        LogCapture capture(LogLevel::Warning);
        // std::thread, whose join ThreadSanitizer sees (it cannot see QThread::wait): the
        // warning a worker logged is read here after the joins.
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([keyring] { keyring->is_available(); });
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(capture.messages().size(), 1);
    }

    /// The settings store asks the keyring only when the keyring feature is on; a missing
    /// module then gives the "No keyring" question that a missing Secret Service gives.
    void the_settings_load_it_only_for_the_keyring_feature_data() {
        QTest::addColumn<bool>("feature");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void the_settings_load_it_only_for_the_keyring_feature() {
        QFETCH(bool, feature);
        const QString app =
            QStringLiteral("larkwell-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("larkwell"),
                        app);
            s.setValue(S::APPLICATION_FEATURE_KEYRING,
                       feature ? QStringLiteral("True") : QStringLiteral("False"));
            s.setValue(S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("False"));
        }
        const QString path = QStringLiteral("/nonexistent/larkwell-keyring.so");
        ModuleLoader loader(kind_at(path), {path});
        QtSettings::Platform platform;
        platform.keyring = module_keyring(loader);
        platform.platform_name = QStringLiteral("offscreen");
        platform.audio_outputs = [] { return QList<QtSettings::AudioOutput>{}; };
        if (feature)
            Prompts::set_next_answer(PromptButton::Ignore);
        LogCapture capture(LogLevel::Warning);
        auto settings = make_emitter<QtSettings>(app, platform);
        QVERIFY(!settings->is_keyring_enabled());
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY),
                 settings->defaults().value(S::SOURCE_ENCRYPTION_KEY));
        QCOMPARE(loader.is_loaded(), feature);
        QCOMPARE(Prompts::history().size(), feature ? 1 : 0);
        if (feature)
            QCOMPARE(Prompts::history()[0].title, QStringLiteral("No keyring"));
        settings->flush_queued_writes();
        settings->clear();
        QCOMPARE(Prompts::pending_answers(), 0);
    }
    /// A start whose keyring is locked: read through the module, it is unlocked at its prompt
    /// and the passphrase stored there is the one used; a keyring that stays locked is told
    /// as such and left alone: no passphrase is generated and nothing is written.
    void a_locked_keyring_keeps_its_passphrase_data() {
        QTest::addColumn<bool>("unlock_at_prompt");
        QTest::addColumn<bool>("encryption");
        QTest::newRow("unlocked at the prompt") << true << true;
        QTest::newRow("left locked, encryption on") << false << true;
        QTest::newRow("left locked, encryption off") << false << false;
    }
    void a_locked_keyring_keeps_its_passphrase() {
        QFETCH(bool, unlock_at_prompt);
        QFETCH(bool, encryption);
        const QString app =
            QStringLiteral("larkwell-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("larkwell"),
                        app);
            s.setValue(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
            s.setValue(S::SOURCE_ENCRYPTION_ENABLED,
                       encryption ? QStringLiteral("True") : QStringLiteral("False"));
        }
        FakeModule module;
        const QString stored =
            QStringLiteral("{\"Source.encryption_key!\": \"the user's own\", "
                           "\"Source.encryption_key_cache!\": \"%1\"}")
                .arg(QString::fromLatin1(FernetCodec::derive_key(
                    "the user's own", FernetCryptograph::SALT, FernetCryptograph::ITERATIONS)));
        module.entries.insert(app + QStringLiteral("/all-secrets"), stored);
        module.locked = true;
        module.unlock_at_prompt = unlock_at_prompt;
        QtSettings::Platform platform;
        platform.keyring = module_keyring(module);
        platform.platform_name = QStringLiteral("offscreen");
        platform.audio_outputs = [] { return QList<QtSettings::AudioOutput>{}; };
        if (!unlock_at_prompt)
            Prompts::set_next_answer(PromptButton::Ok);

        auto settings = make_emitter<QtSettings>(app, platform);
        QCOMPARE(module.prompts, 1);
        QCOMPARE(settings->is_keyring_enabled(), unlock_at_prompt);
        if (unlock_at_prompt) {
            // What the program then makes of it: the stored passphrase, nothing generated.
            FernetCryptograph cryptograph(*settings);
            settings->flush_queued_writes();
            QCOMPARE(cryptograph.key(), QStringLiteral("the user's own"));
            QCOMPARE(Prompts::history().size(), 0);
        } else {
            // The program makes no cryptograph of a keyring it cannot use; the secrets read as
            // nothing and are never written.
            QCOMPARE(Prompts::history().size(), 1);
            QCOMPARE(Prompts::history()[0].title, QStringLiteral("Keyring locked"));
            QVERIFY(Prompts::history()[0].text.contains(u"is locked"));
            QVERIFY(Prompts::history()[0].text.contains(u"restart Larkwell"));
            QCOMPARE(Prompts::history()[0].text.contains(u"end-to-end encrypted"), encryption);
            QVERIFY(settings->is_encryption_key_unavailable() == encryption);
            settings->set({{S::SOURCE_ENCRYPTION_KEY, QStringLiteral("generated")}});
            settings->flush_queued_writes();
            QCOMPARE(module.prompts, 1);
        }
        QVERIFY(module.written.isEmpty());
        QCOMPARE(module.entries.value(app + QStringLiteral("/all-secrets")), stored);
        QCOMPARE(Prompts::pending_answers(), 0);
    }

    /// The keyring locked while the program runs (after a start that read it): a cryptograph
    /// made then generates nothing, and a passphrase change that the user does not unlock for
    /// writes nothing and leaves the passphrase in use as it was.
    void a_keyring_locked_later_is_not_written() {
        const QString app =
            QStringLiteral("larkwell-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("larkwell"),
                        app);
            s.setValue(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        }
        FakeModule module;
        module.entries.insert(app + QStringLiteral("/all-secrets"),
                              QStringLiteral("{\"Source.encryption_key!\": \"the user's own\"}"));
        QtSettings::Platform platform;
        platform.keyring = module_keyring(module);
        platform.platform_name = QStringLiteral("offscreen");
        platform.audio_outputs = [] { return QList<QtSettings::AudioOutput>{}; };
        auto settings = make_emitter<QtSettings>(app, platform);
        QVERIFY(settings->is_keyring_enabled());
        auto cryptograph = std::make_unique<FernetCryptograph>(*settings);
        settings->flush_queued_writes();
        module.written.clear();

        module.locked = true;
        QVERIFY_THROWS_EXCEPTION(KeyringUnusableError, FernetCryptograph another(*settings));
        QVERIFY_THROWS_EXCEPTION(KeyringUnusableError, settings->set({{S::SOURCE_ENCRYPTION_KEY,
                                                                       QStringLiteral("new")}}));
        settings->flush_queued_writes();
        QVERIFY(module.written.isEmpty());
        QCOMPARE(cryptograph->key(), QStringLiteral("the user's own"));
        module.locked = false;
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), QStringLiteral("the user's own"));
    }

    /// An unlocked keyring that answers that it holds no entry: one passphrase is generated
    /// and stored, and it is the one in use.
    void an_unlocked_keyring_without_entry_gets_one_passphrase() {
        const QString app =
            QStringLiteral("larkwell-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("larkwell"),
                        app);
            s.setValue(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        }
        FakeModule module;
        QtSettings::Platform platform;
        platform.keyring = module_keyring(module);
        platform.platform_name = QStringLiteral("offscreen");
        platform.audio_outputs = [] { return QList<QtSettings::AudioOutput>{}; };
        auto settings = make_emitter<QtSettings>(app, platform);
        QVERIFY(settings->is_keyring_enabled());
        FernetCryptograph cryptograph(*settings);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::sendPostedEvents();
        QStringList keys = written_keys(module);
        keys.removeDuplicates();
        QCOMPARE(keys.size(), 1);
        QCOMPARE(keys[0].size(), 20);
        QCOMPARE(cryptograph.key(), keys[0]);
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), keys[0]);
        QCOMPARE(module.prompts, 0);
        settings->clear();
    }
};

QTEST_MAIN(TestKeyringModule)
#include "tst_keyring_module.moc"
