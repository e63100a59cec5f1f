// The settings dialog over the program's own store (a scratch platform store, a fake keyring):
// writes that arrive late do not fool it, a changed key reaches the keyring, and Reset keeps
// the data file and what its encryption needs.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/events/events.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/desktop/settings/settings_dialog.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/qt_settings.h"
#include "tests/desktop/settings/dialog_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace lw;
using lw::test::box_button;
using lw::test::can_save;
using lw::test::part;

namespace {

/// A credential store in memory, which can be made unusable (locked, or gone).
class FakeKeyring : public Keyring {
public:
    QHash<QString, QString> entries;
    std::optional<KeyringUnusableError::Reason> unusable;
    int writes = 0;
    bool is_available() override { return true; }
    std::optional<QString> read(const QString& service, const QString& user) override {
        check();
        const QString key = service + u'/' + user;
        return entries.contains(key) ? std::optional(entries.value(key)) : std::nullopt;
    }
    void write(const QString& service, const QString& user, const QString& password) override {
        check();
        entries.insert(service + u'/' + user, password);
        ++writes;
    }
    void check() const {
        if (unusable)
            throw KeyringUnusableError(*unusable);
    }
    bool remove(const QString& service, const QString& user) override {
        return entries.remove(service + u'/' + user) > 0;
    }
};

void drain() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::sendPostedEvents();
}

} // namespace

class TestSettingsDialogStore : public QObject {
    Q_OBJECT

    QTemporaryDir _store_dir;
    QString _app;
    std::shared_ptr<FakeKeyring> _keyring;

    /// The store of the current test, as a start of the program opens it.
    std::shared_ptr<QtSettings> open() {
        QtSettings::Platform platform;
        platform.keyring = _keyring;
        platform.platform_name = QStringLiteral("offscreen");
        platform.audio_outputs = [] { return QList<QtSettings::AudioOutput>{}; };
        return make_emitter<QtSettings>(_app, platform);
    }

    /// A store of its own per test, with the keyring feature on when asked.
    std::shared_ptr<QtSettings> make(bool keyring_feature) {
        _app =
            QStringLiteral("larkwell-dialog-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        _keyring = std::make_shared<FakeKeyring>();
        if (keyring_feature) {
            QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                            QStringLiteral("larkwell"), _app);
            store.setValue(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
        }
        return open();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_store_dir.isValid());
        test::use_scratch_settings_store(_store_dir.path());
    }

    void reset_data() {
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("with encryption") << true;
        QTest::newRow("without the keyring") << false;
    }
    /// Reset keeps the passphrase, its cache and the keyring feature, clears everything else,
    /// and announces nothing.
    void reset() {
        QFETCH(bool, encrypted);
        auto settings = make(encrypted);
        QCOMPARE(settings->is_keyring_enabled(), encrypted);
        Params values{{S::LOGGER_LEVEL, QStringLiteral("DEBUG")},
                      {S::APPLICATION_WINDOW_WIDTH, QStringLiteral("900")}};
        if (encrypted) {
            values.set(S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True"));
            values.set(S::SOURCE_ENCRYPTION_KEY, QStringLiteral("passphrase"));
            values.set(S::SOURCE_ENCRYPTION_KEY_CACHE, QStringLiteral("derived"));
            values.set(S::WEBSOCKETEVENTSOURCE_PASSWORD, QStringLiteral("pw"));
        }
        settings->set(values);
        settings->flush_queued_writes();
        test::DialogFixture fixture(settings);
        test::Recorder events;
        settings->on(QStringLiteral("*"), events.handler());
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        dialog.show();
        Prompts::set_next_answer(PromptButton::Ok);
        box_button(dialog, QDialogButtonBox::Reset)->click();
        drain();
        QVERIFY(dialog.isHidden());
        QVERIFY(events.calls.isEmpty());
        QCOMPARE(settings->get(S::LOGGER_LEVEL), "WARNING");
        QCOMPARE(settings->get(S::APPLICATION_WINDOW_WIDTH), "700");
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_ENABLED), encrypted ? "True" : "False");
        if (encrypted) {
            QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), "passphrase");
            QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY_CACHE), "derived");
            QCOMPARE(settings->get(S::APPLICATION_FEATURE_KEYRING), "True");
            QCOMPARE(settings->get(S::WEBSOCKETEVENTSOURCE_PASSWORD), "");
            // The next start reads the same.
            auto next = open();
            QVERIFY(next->is_keyring_enabled());
            QCOMPARE(next->get(S::SOURCE_ENCRYPTION_KEY), "passphrase");
        } else {
            QVERIFY(!settings->is_set(S::APPLICATION_FEATURE_KEYRING));
            QVERIFY(_keyring->entries.isEmpty());
        }
    }

    /// After Reset, an encrypted custom data file stays the data file, and a line appended after
    /// the next settings write (which has the cryptograph read its switch again) is a token.
    void reset_keeps_appending_tokens_to_the_same_file() {
        auto settings = make(true);
        QTemporaryDir data_dir;
        const QString data_file = data_dir.filePath(QStringLiteral("my backlogs.txt"));
        settings->set({{S::FILEEVENTSOURCE_FILENAME, data_file},
                       {S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")},
                       {S::SOURCE_ENCRYPTION_KEY, QStringLiteral("passphrase")}});
        settings->flush_queued_writes();
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        dialog.show();
        Prompts::set_next_answer(PromptButton::Ok);
        box_button(dialog, QDialogButtonBox::Reset)->click();
        drain();
        QVERIFY(Prompts::history().first().text.contains(data_file));

        auto next = open();
        QCOMPARE(next->get(S::FILEEVENTSOURCE_FILENAME), data_file);
        auto cryptograph = std::make_shared<FernetCryptograph>(*next);
        auto source = make_emitter<FileEventSource>(next, cryptograph, Tenant::create(next));
        source->start();
        next->set({{S::APPLICATION_WINDOW_WIDTH, QStringLiteral("800")}});
        drain();
        source->execute<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("Inbox")});
        QFile file(data_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.last().startsWith("+gAAAAA"), lines.last().constData());
    }

    /// The store writes later than `set` returns: a value written elsewhere while the dialog is
    /// open is still not written back by a save.
    void a_late_write_elsewhere_survives_a_save() {
        auto settings = make(false);
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        settings->set({{S::APPLICATION_WINDOW_WIDTH, QStringLiteral("1024")},
                       {S::APPLICATION_LAST_SELECTED_BACKLOG, QStringLiteral("b-1")}});
        dialog.setters().value(S::LOGGER_LEVEL)(QStringLiteral("ERROR"));
        QVERIFY(dialog._save_settings());
        drain();
        QCOMPARE(settings->get(S::APPLICATION_WINDOW_WIDTH), "1024");
        QCOMPARE(settings->get(S::APPLICATION_LAST_SELECTED_BACKLOG), "b-1");
        QCOMPARE(settings->get(S::LOGGER_LEVEL), "ERROR");
        // Right after the save, before the store has written, nothing is left to save.
        QVERIFY(!can_save(dialog));
    }

    /// A settings file that can no longer be written (its folder became a regular file, for
    /// root too): Reset resets nothing and says so, Save and Apply keep the dialog open with its
    /// edits, the store's warning box names the file, the settings keep their values, and
    /// nothing reaches the global handler.
    void a_save_that_the_settings_file_cannot_take_keeps_the_dialog_open() {
        QStringList failures;
        const ExceptionHandler previous = set_exception_handler(
            [&failures](const std::exception& e) { failures << QString::fromUtf8(e.what()); });
        const auto handler_back = qScopeGuard([&previous] { set_exception_handler(previous); });
        auto settings = make(false);
        const QString data_file = QDir(_store_dir.path()).filePath(QStringLiteral("mine.txt"));
        QVERIFY(settings->set_now({{S::FILEEVENTSOURCE_FILENAME, data_file}}));
        const test::BrokenFolder broken(settings->location());
        const QString named = QDir::toNativeSeparators(settings->location());

        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        dialog.show();
        Prompts::set_next_answer(PromptButton::Ok); // the confirmation
        Prompts::set_next_answer(PromptButton::Ok); // the refusal
        box_button(dialog, QDialogButtonBox::Reset)->click();
        drain();
        QVERIFY(dialog.isVisible());
        QCOMPARE(Prompts::history().size(), 2);
        QCOMPARE(Prompts::history()[1].title, QStringLiteral("Settings not reset"));
        QVERIFY(Prompts::history()[1].text.contains(named));
        QCOMPARE(settings->get(S::FILEEVENTSOURCE_FILENAME), data_file);

        for (const auto button : {QDialogButtonBox::Save, QDialogButtonBox::Apply}) {
            Prompts::clear();
            dialog.setters().value(S::LOGGER_LEVEL)(QStringLiteral("ERROR"));
            QVERIFY(can_save(dialog));
            Prompts::set_next_answer(PromptButton::Ok);
            box_button(dialog, button)->click();
            drain();
            QVERIFY(dialog.isVisible());
            QVERIFY(can_save(dialog));
            QCOMPARE(settings->get(S::LOGGER_LEVEL), QStringLiteral("WARNING"));
            QCOMPARE(Prompts::history().size(), 1);
            QCOMPARE(Prompts::history()[0].title, QStringLiteral("Settings not saved"));
            QVERIFY(Prompts::history()[0].text.contains(named));
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    /// A new data file that the user agreed to is made before the save; a settings file that
    /// then cannot take the change leaves no empty file behind.
    void a_new_data_file_goes_when_the_settings_file_refuses_it() {
        auto settings = make(false);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString data_file = dir.filePath(QStringLiteral("mine.txt"));
        QVERIFY(settings->set_now({{S::FILEEVENTSOURCE_FILENAME, data_file}}));
        const test::BrokenFolder broken(settings->location());
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        dialog.show();
        const QString typed = dir.filePath(QStringLiteral("new.txt"));
        part<QLineEdit>(dialog, QStringLiteral("FileEventSource.filename-edit"))->setText(typed);
        Prompts::set_next_answer(PromptButton::Yes); // "Create a new data file?"
        Prompts::set_next_answer(PromptButton::Ok);  // the store's refusal
        box_button(dialog, QDialogButtonBox::Save)->click();
        drain();
        QCOMPARE(Prompts::history().size(), 2);
        QCOMPARE(Prompts::history()[1].title, QStringLiteral("Settings not saved"));
        QVERIFY(dialog.isVisible());
        QVERIFY(settings->get(S::FILEEVENTSOURCE_FILENAME) != typed);
        QVERIFY(!QFileInfo::exists(typed));
    }

    void a_confirmed_key_reaches_the_keyring() {
        auto settings = make(true);
        settings->set({{S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")}});
        settings->flush_queued_writes();
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        part<QLineEdit>(dialog, "Source.encryption_key!-edit")->setText("new key");
        Prompts::set_next_answer(PromptButton::Yes);
        QVERIFY(dialog._save_settings());
        drain();
        QCOMPARE(settings->load_secret().value(S::SOURCE_ENCRYPTION_KEY).to_string(), "new key");
        QVERIFY(!settings->is_set(S::SOURCE_TYPE));
    }
    /// The keyring locked or gone during a session: the dialog opens with what it can read
    /// and says that the secrets are not shown; a passphrase change is refused with the
    /// keyring's box, writes nothing, and leaves the passphrase in use as it was.
    void an_unusable_keyring_leaves_the_dialog_usable_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("title");
        QTest::newRow("locked") << int(KeyringUnusableError::Reason::Locked) << "Keyring locked";
        QTest::newRow("gone") << int(KeyringUnusableError::Reason::Unavailable)
                              << "Keyring unavailable";
    }
    void an_unusable_keyring_leaves_the_dialog_usable() {
        QFETCH(int, reason);
        QFETCH(QString, title);
        auto settings = make(true);
        settings->set({{S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True")},
                       {S::LOGGER_LEVEL, QStringLiteral("DEBUG")}});
        settings->flush_queued_writes();
        auto cryptograph = std::make_shared<FernetCryptograph>(*settings);
        drain();
        const QString key = cryptograph->key();
        QCOMPARE(key.size(), 20);
        const int writes = _keyring->writes;

        _keyring->unusable = KeyringUnusableError::Reason(reason);
        QStringList failures;
        const ExceptionHandler previous = set_exception_handler([&](const std::exception& e) {
            if (const auto* k = dynamic_cast<const KeyringUnusableError*>(&e))
                failures << k->title();
            else
                failures << QString::fromUtf8(e.what());
        });
        test::DialogFixture fixture(settings);
        SettingsDialog dialog(nullptr, settings, std::nullopt);
        auto* edit = part<QLineEdit>(dialog, "Source.encryption_key!-edit");
        QCOMPARE(edit->text(), QString());
        QCOMPARE(edit->placeholderText(),
                 QStringLiteral("Not shown: the keyring is locked or cannot be reached"));
        QCOMPARE(dialog.getters().value(S::LOGGER_LEVEL)(), QStringLiteral("DEBUG"));
        QVERIFY(!can_save(dialog));

        edit->setText(QStringLiteral("new key"));
        Prompts::set_next_answer(PromptButton::Yes);
        box_button(dialog, QDialogButtonBox::Apply)->click();
        drain();
        set_exception_handler(previous);
        QCOMPARE(failures, QStringList{title});
        QCOMPARE(_keyring->writes, writes);
        QCOMPARE(cryptograph->key(), key);
        QVERIFY(!cryptograph->passphrase_replaced());
        _keyring->unusable.reset();
        QCOMPARE(settings->get(S::SOURCE_ENCRYPTION_KEY), key);
    }
};

QTEST_MAIN(TestSettingsDialogStore)
#include "tst_settings_dialog_store.moc"
