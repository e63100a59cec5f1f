/*
 * Checks the settings logic through its in-memory store: the table of categories and rows, the
 * defaults kept beside it, the answers derived from stored values, and the callback invoker. Two
 * small subclasses expose what is otherwise hidden, one by noting the keys that are read, the
 * other by accepting an invoker from the test. The tests build their own stores, so a changed
 * table or default does not reach another test. Where the log of update_default() is compared, the
 * capture starts after the store is built, because construction logs a line itself.
 */
#include "lw/core/settings/mock_settings.h"

#include "tests/support/test_support.h"

#include <QTest>

using namespace lw;
using lw::test::LogCapture;
using lw::test::Recorder;

namespace {

/// In-memory settings that remember which keys were read.
class SpySettings : public MockSettings {
public:
    static constexpr ClassName<SpySettings> CLASS_NAME{u"SpySettings"};

    using MockSettings::MockSettings;
    // The name is noted before the base class answers, so a read is recorded even if the lookup
    // then throws.
    std::optional<QString> get_optional(const QString& name) const override {
        reads << name;
        return MockSettings::get_optional(name);
    }
    // Mutable because get_optional() is const. The list grows until a test clears it, so tests
    // clear it just before the reads they count.
    mutable QStringList reads;
};

/// A store whose invoker records what it was handed.
class InvokerSettings : public MockSettings {
public:
    static constexpr ClassName<InvokerSettings> CLASS_NAME{u"InvokerSettings"};

    InvokerSettings(CallbackInvoker invoker) : MockSettings() {
        // Assigned in the body because a base class member cannot be named in the initializer
        // list. It replaces the invoker after the base constructor has run.
        _callback_invoker = std::move(invoker);
    }
};

// Returns quietly if the call throws a LookupError with exactly this message. It throws on a
// mismatch instead of using QVERIFY, because that macro would return from this helper alone and
// the calling test would go on.
void expect_lookup_error(const std::function<void()>& call, const QString& message) {
    try {
        call();
    } catch (const LookupError& e) {
        if (e.message() != message)
            throw std::runtime_error(("unexpected message: " + e.message()).toStdString());
        return;
    }
    // Reached when the call threw nothing. It stands outside the try block, and other exception
    // types pass through to the test as they are.
    throw std::runtime_error("no LookupError");
}

} // namespace

class TestAbstractSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void get_settings_gives_current_values() {
        SpySettings settings;
        settings.set({{S::APPLICATION_THEME, "dark"}});
        // Drops whatever was read while the store was built and the theme was set, so the count
        // below covers get_settings() alone.
        settings.reads.clear();
        const QList<SettingsRow> rows = settings.get_settings(QStringLiteral("General"));
        // Of the 26 rows, 22 are read, which leaves 4 separators in this category.
        QCOMPARE(rows.size(), 26);
        QCOMPARE(rows[0].id, S::POMODORO_DEFAULT_WORK_DURATION);
        QCOMPARE(rows[0].value, std::optional<QString>("1500"));
        QCOMPARE(rows[3].type, S::SEPARATOR);
        // A separator carries an empty string, not a missing value, so it can be told from a row
        // whose stored value is null.
        QCOMPARE(rows[3].value, std::optional<QString>(QString()));
        // Separators are never read; every other row is read once, in order.
        QCOMPARE(settings.reads.size(), 22);
        // Separators have the empty string as their id, so reading one would have left an empty
        // name in the list.
        QVERIFY(!settings.reads.contains(QString()));

        const QList<SettingsRow> appearance = settings.get_settings(QStringLiteral("Appearance"));
        QCOMPARE(appearance[5].id, S::APPLICATION_THEME);
        QCOMPARE(appearance[5].value, std::optional<QString>("dark"));
        // The options and rules are the table's own objects.
        QCOMPARE(appearance[5].options.get(),
                 settings.get_configuration(S::APPLICATION_THEME).get());
        QVERIFY(appearance[5].visibility == settings._get_row(S::APPLICATION_THEME).visibility);

        const QList<SettingsRow> connection = settings.get_settings(QStringLiteral("Connection"));
        QCOMPARE(connection.size(), 22);
        QCOMPARE(connection[5].id, S::FILEEVENTSOURCE_FILENAME);
        QCOMPARE(connection[5].value, std::nullopt); // stored as null by the in-memory store
    }

    void get_settings_of_unknown_category() {
        MockSettings settings;
        // Category names are case-sensitive: "general" does not find "General".
        expect_lookup_error([&] { settings.get_settings(QStringLiteral("general")); },
                            QStringLiteral("Unknown settings category 'general'"));
    }

    void options_are_shared() {
        MockSettings settings;
        const SettingsOptions choices = settings.get_configuration(S::SOURCE_TYPE);
        QCOMPARE(choices->size(), 4);
        // This edits the list inside the store, not a copy, so the next get_settings() returns
        // three options in their old order.
        choices->removeAll(QStringLiteral("websocket:Self-hosted server (EXPERIMENTAL)"));
        const QList<SettingsRow> rows = settings.get_settings(QStringLiteral("Connection"));
        QCOMPARE(
            *rows[1].options,
            QStringList({"local:Local file (offline)", "hosted-main:Larkwell Cloud (EXPERIMENTAL)",
                         "ephemeral:Ephemeral (in-memory, for testing purposes)"}));
        // Every store has a table of its own.
        QCOMPARE(MockSettings().get_configuration(S::SOURCE_TYPE)->size(), 4);
    }

    void hide_replaces_the_rule_only() {
        MockSettings settings;
        // A copy, since hide() changes the row in place. A reference would show the new rule and
        // make the comparisons below meaningless.
        const SettingsRow before = settings._get_row(S::APPLICATION_THEME);
        settings.hide(S::APPLICATION_THEME);
        const SettingsRow& after = settings.definitions()[3].rows[5];
        QCOMPARE(after.id, S::APPLICATION_THEME);
        QCOMPARE(after.type, before.type);
        QCOMPARE(after.display_name, before.display_name);
        QCOMPARE(after.value, before.value);
        // The pointers are compared, not the contents: hiding must keep the same shared list, or
        // an earlier holder's changes to the options would no longer show.
        QCOMPARE(after.options.get(), before.options.get());
        QVERIFY(after.visibility == _never_show);
        QCOMPARE(settings.get_type(S::APPLICATION_THEME), QStringLiteral("choice"));
        QCOMPARE(settings.get_display_name(S::APPLICATION_THEME), QStringLiteral("Theme"));
        QVERIFY(!settings.get_displayed_settings().contains(S::APPLICATION_THEME));
    }

    void hide_of_a_shared_separator_id_changes_the_first_only() {
        MockSettings settings;
        QVERIFY(settings.definitions()[1].rows[4].visibility == _always_show);
        // Separators share the empty id, and the lookup stops at the first match, which is row 3
        // of the first category. Row 7 there and row 4 of the next category keep their rule.
        settings.hide(QString());
        QVERIFY(settings.definitions()[0].rows[3].visibility == _never_show);
        QVERIFY(settings.definitions()[0].rows[7].visibility == _always_show);
        QVERIFY(settings.definitions()[1].rows[4].visibility == _always_show);
        QCOMPARE(settings.get_type(QString()), S::SEPARATOR);
    }

    void invalid_option_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("hide") << "hide";
        QTest::newRow("get_type") << "get_type";
        QTest::newRow("get_display_name") << "get_display_name";
        QTest::newRow("get_configuration") << "get_configuration";
        QTest::newRow("replace_row") << "replace_row";
    }
    void invalid_option() {
        QFETCH(QString, operation);
        MockSettings settings;
        const QString id = QStringLiteral("Application.no_such_thing");
        expect_lookup_error(
            [&] {
                // The operation is chosen by name so that one body covers five entry points with
                // the same message; replace_row is the remaining case.
                if (operation == u"hide")
                    settings.hide(id);
                else if (operation == u"get_type")
                    settings.get_type(id);
                else if (operation == u"get_display_name")
                    settings.get_display_name(id);
                else if (operation == u"get_configuration")
                    settings.get_configuration(id);
                else
                    settings.replace_row(id, SettingsRow{});
            },
            QStringLiteral("Invalid option Application.no_such_thing"));
        // A failed call must not leave a row behind under the unknown id.
        for (const SettingsCategory& category : settings.definitions())
            for (const SettingsRow& row : category.rows)
                QVERIFY(!row.id.startsWith(u"Application.no_such"));
    }

    void replace_row_renames_the_sign_out_row() {
        MockSettings settings;
        // Also a copy: changing its name has no effect on the table until replace_row() puts it
        // back.
        SettingsRow row = settings._get_row(S::WEBSOCKETEVENTSOURCE_LOGOUT);
        row.display_name = QStringLiteral("Sign out a@b.org");
        settings.replace_row(S::WEBSOCKETEVENTSOURCE_LOGOUT, row);
        QCOMPARE(settings.get_display_name(S::WEBSOCKETEVENTSOURCE_LOGOUT),
                 QStringLiteral("Sign out a@b.org"));
        // The row keeps its place, so the order within its category does not change.
        QCOMPARE(settings.definitions()[2].rows[16].id, S::WEBSOCKETEVENTSOURCE_LOGOUT);
    }

    void update_default_without_stored_value() {
        MockSettings settings;
        // Started after the store is built, so the line about filled defaults is not caught and
        // exactly one line is expected.
        LogCapture log;
        settings.update_default(S::APPLICATION_FONT_MAIN_SIZE, QStringLiteral("12"));
        QCOMPARE(settings.get(S::APPLICATION_FONT_MAIN_SIZE), QStringLiteral("12"));
        QCOMPARE(settings.get_settings(QStringLiteral("Fonts"))[1].value,
                 std::optional<QString>("12"));
        // The run-time default lives apart from the table: get() and get_settings() answer 12,
        // while the row itself still says 10.
        QCOMPARE(settings._get_row(S::APPLICATION_FONT_MAIN_SIZE).value,
                 std::optional<QString>("10"));
        QCOMPARE(log.lines(), QStringList({"DEBUG lw.core.abstract_settings: Updated default "
                                           "Application.font_main_size from 10 to 12. Got: 12"}));
    }

    void update_default_with_stored_value() {
        MockSettings settings;
        settings.set({{S::APPLICATION_FONT_MAIN_SIZE, "14"}});
        LogCapture log;
        settings.update_default(S::APPLICATION_FONT_MAIN_SIZE, QStringLiteral("12"));
        // A stored value wins over any default, so 14 stays in force although the default is now
        // 12. The log ends with the effective value, not the new default.
        QCOMPARE(settings.get(S::APPLICATION_FONT_MAIN_SIZE), QStringLiteral("14"));
        QCOMPARE(settings.defaults().value(S::APPLICATION_FONT_MAIN_SIZE), QStringLiteral("12"));
        QVERIFY(log.messages().constLast().endsWith(QStringLiteral(". Got: 14")));
    }

    void update_default_of_a_secret_logs_no_value() {
        MockSettings settings;
        LogCapture log;
        settings.update_default(S::SOURCE_ENCRYPTION_KEY, QStringLiteral("new-passphrase"));
        // The old default, the new one and the effective value are all masked in the log, while
        // the default itself is kept in full.
        QCOMPARE(log.lines(),
                 QStringList({"DEBUG lw.core.abstract_settings: Updated default "
                              "Source.encryption_key! from ***** to *****. Got: *****"}));
        QCOMPARE(settings.defaults().value(S::SOURCE_ENCRYPTION_KEY),
                 QStringLiteral("new-passphrase"));
    }

    void update_default_of_unknown_name() {
        MockSettings settings;
        // A copy taken beforehand, to prove that the failed call changed nothing. The error must
        // also come before anything is logged.
        const auto defaults = settings.defaults();
        LogCapture log;
        expect_lookup_error(
            [&] { settings.update_default(QStringLiteral("Application.nope"), "1"); },
            QStringLiteral("Unknown setting 'Application.nope'"));
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(settings.defaults(), defaults);
    }

    void reset_keeps_run_time_defaults() {
        auto settings = make_emitter<MockSettings>();
        Recorder recorder;
        settings->on(QStringLiteral("*"), recorder.handler());
        settings->update_default(S::APPLICATION_FONT_MAIN_SIZE, QStringLiteral("12"));
        settings->set({{S::APPLICATION_FONT_MAIN_SIZE, "20"}});
        // Forgets the events of the set-up, so that whatever is recorded from here on comes from
        // the reset.
        recorder.calls.clear();
        settings->reset_to_defaults();
        // The reset removes the stored 20 and falls back to 12, the default set at run time, not
        // to the 10 in the table. It sends no event.
        QCOMPARE(settings->get(S::APPLICATION_FONT_MAIN_SIZE), QStringLiteral("12"));
        QVERIFY(!settings->is_set(S::APPLICATION_FONT_MAIN_SIZE));
        QVERIFY(recorder.calls.isEmpty());
    }

    void theme() {
        MockSettings settings;
        QCOMPARE(settings.get_theme(), QStringLiteral("mixed"));
        settings.set({{S::APPLICATION_THEME, "dark"}});
        QCOMPARE(settings.get_theme(), QStringLiteral("dark"));
        // The value is returned as stored: "Auto" is neither lower-cased nor resolved to a
        // concrete theme.
        settings.set({{S::APPLICATION_THEME, "Auto"}});
        QCOMPARE(settings.get_theme(), QStringLiteral("Auto"));
    }

    void derived_answers_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("encryption");
        QTest::addColumn<QString>("teams");
        QTest::addColumn<bool>("e2e");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("team_supported");
        QTest::addColumn<QString>("username");

        const QString local = LOCAL_USER_IDENTITY;
        // A local source has no teams even when the teams setting is on.
        QTest::newRow("local, off") << "local"
                                    << "False"
                                    << "True" << false << false << false << local;
        QTest::newRow("local, on") << "local"
                                   << "True"
                                   << "False" << true << false << false << local;
        // Switches compare with exactly "True", so the lower-case form counts as off.
        QTest::newRow("local, lower-case true") << "local"
                                                << "true"
                                                << "False" << false << false << false << local;
        // An ephemeral source is not remote and uses the local user, yet it follows the teams
        // setting.
        QTest::newRow("ephemeral with teams") << "ephemeral"
                                              << "False"
                                              << "True" << false << false << true << local;
        QTest::newRow("websocket, on") << "websocket"
                                       << "True"
                                       << "False" << true << true << false << "a@b.org";
        QTest::newRow("websocket with teams") << "websocket"
                                              << "False"
                                              << "True" << false << true << true << "a@b.org";
        // Hosted sources are encrypted end to end even with the setting off, whereas a plain
        // websocket source follows it.
        QTest::newRow("hosted-main, off") << "hosted-main"
                                          << "False"
                                          << "False" << true << true << false << "a@b.org";
        QTest::newRow("hosted-alt, off") << "hosted-alt"
                                         << "False"
                                         << "True" << true << true << true << "a@b.org";
    }
    void derived_answers() {
        QFETCH(QString, type);
        QFETCH(QString, encryption);
        QFETCH(QString, teams);
        QFETCH(bool, e2e);
        QFETCH(bool, remote);
        QFETCH(bool, team_supported);
        QFETCH(QString, username);
        // The same user name is passed for each row, so getting the local identity back shows that
        // the source type decides which name is used.
        MockSettings settings(std::nullopt, QStringLiteral("a@b.org"), type);
        settings.set(
            {{S::SOURCE_ENCRYPTION_ENABLED, encryption}, {S::APPLICATION_ENABLE_TEAMS, teams}});
        QCOMPARE(settings.is_e2e_encryption_enabled(), e2e);
        QCOMPARE(settings.is_remote_source(), remote);
        QCOMPARE(settings.is_team_supported(), team_supported);
        QCOMPARE(settings.get_username(), username);
    }

    void team_support_reads_teams_only_past_local() {
        SpySettings settings;
        settings.reads.clear();
        QVERIFY(!settings.is_team_supported());
        // The default source type is local, which settles the answer at once; the teams setting is
        // not even read.
        QCOMPARE(settings.reads, QStringList({S::SOURCE_TYPE}));
    }

    void fullname() {
        MockSettings settings;
        QCOMPARE(settings.get_fullname(), QStringLiteral("Local User"));
        settings.set({{S::SOURCE_FULLNAME, " Ann  "}});
        // Spaces around the name are kept, not trimmed.
        QCOMPARE(settings.get_fullname(), QStringLiteral(" Ann  "));
    }

    void durations_data() {
        QTest::addColumn<QString>("work");
        QTest::addColumn<double>("seconds");
        // An empty string means that nothing is stored, so the default of 1500 seconds applies.
        QTest::newRow("default") << "" << 1500.0;
        QTest::newRow("fraction") << "90.5" << 90.5;
        QTest::newRow("whole") << "3000" << 3000.0;
    }
    void durations() {
        QFETCH(QString, work);
        QFETCH(double, seconds);
        MockSettings settings;
        if (!work.isEmpty())
            settings.set({{S::POMODORO_DEFAULT_WORK_DURATION, work}});
        QCOMPARE(settings.get_work_duration(), seconds);
        // The rest duration stays at its default of 300 in each row, so storing a work duration
        // must not affect it.
        QCOMPARE(settings.get_rest_duration(), 300.0);
    }

    void duration_that_is_not_a_number() {
        MockSettings settings;
        settings.set({{S::POMODORO_DEFAULT_WORK_DURATION, "abc"}});
        try {
            settings.get_work_duration();
            QFAIL("no error");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("The setting Pomodoro.default_work_duration is not a number "
                                    "of seconds: 'abc'"));
        }
        settings.set({{S::POMODORO_DEFAULT_REST_DURATION, "300"}});
        // A null stored over a valid number does not bring the default back; reading it is an
        // error, like reading text.
        settings.set({{S::POMODORO_DEFAULT_REST_DURATION, Value()}});
        QVERIFY_THROWS_EXCEPTION(ValueError, settings.get_rest_duration());
    }

    void invoke_callback_forwards_unchanged() {
        QList<std::pair<QString, Params>> seen;
        // Records the handler's name and parameters without calling it, so that forwarding can be
        // checked apart from execution.
        InvokerSettings settings([&](const Handler& h, const Params& p) {
            seen.append({h.name(), p});
        });
        bool called = false;
        const Handler handler(QStringLiteral("h"), [&](const Params&) { called = true; });
        const Params params{{"answer", 42}};
        settings.invoke_callback(handler, params);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].first, QStringLiteral("h"));
        QCOMPARE(seen[0].second, params);
        QVERIFY(!called); // the invoker decides; this one never calls
        // The getter hands out the same invoker, so calling it directly adds a second record to
        // the same list.
        settings.callback_invoker()(handler, params);
        QCOMPARE(seen.size(), 2);
    }

    void direct_invoker_runs_at_once() {
        MockSettings settings;
        int calls = 0;
        settings.invoke_callback(Handler(QStringLiteral("h"), [&](const Params&) { ++calls; }),
                                 Params());
        // The default invoker is synchronous: the count is already 1 when invoke_callback()
        // returns, with no event loop involved.
        QCOMPARE(calls, 1);
    }

    void construction_logs_filled_defaults() {
        // Here the capture starts before the store is built, since the constructor's own line is
        // what is being tested.
        LogCapture log;
        MockSettings settings;
        QCOMPARE(log.lines(), QStringList({"DEBUG lw.core.abstract_settings: Filled defaults"}));
    }
};

QTEST_GUILESS_MAIN(TestAbstractSettings)
#include "tst_abstract_settings.moc"
