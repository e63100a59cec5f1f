/*
 * Checks the rules that decide whether a settings row is shown, each a function from a map of
 * setting values to a bool. Test rows name a rule and describe the values as short text;
 * predicate() finds the function, value_map() builds the map, and the test compares the result or
 * expects a LookupError. Because a rule fails on a key it needs and does not find, leaving a key
 * out of a row also proves that the rule decides without reading it. The two sandbox rules look at
 * the environment instead and have a test of their own.
 */
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/environment.h"

#include <QTest>

using namespace lw;

namespace {

// Maps names to functions so that the test data can stay plain strings. The table is a local
// static, built on the first call and shared afterwards, and a new rule must be entered here
// before a row can name it.
const QHash<QString, Visibility>& predicates() {
    static const QHash<QString, Visibility> all{
        {"_always_show", _always_show},
        {"_never_show", _never_show},
        {"_show_for_simple_long_breaks", _show_for_simple_long_breaks},
        {"_show_for_smart_long_breaks", _show_for_smart_long_breaks},
        {"_show_for_gradient_eyecandy", _show_for_gradient_eyecandy},
        {"_show_for_image_eyecandy", _show_for_image_eyecandy},
        {"_show_for_file_source", _show_for_file_source},
        {"_hide_for_ephemeral_source", _hide_for_ephemeral_source},
        {"_show_for_websocket_source", _show_for_websocket_source},
        {"_show_when_encryption_is_enabled", _show_when_encryption_is_enabled},
        {"_show_when_encryption_is_optional", _show_when_encryption_is_optional},
        {"_show_for_custom_websocket_source", _show_for_custom_websocket_source},
        {"_show_for_basic_auth", _show_for_basic_auth},
        {"_show_for_google_auth", _show_for_google_auth},
        {"_show_if_signed_in", _show_if_signed_in},
        {"_show_if_signed_out", _show_if_signed_out},
        {"_show_if_play_alarm_enabled", _show_if_play_alarm_enabled},
        {"_show_if_end_of_work_notifications_are_enabled",
         _show_if_end_of_work_notifications_are_enabled},
        {"_show_if_play_rest_enabled", _show_if_play_rest_enabled},
        {"_show_if_velunna", _show_if_velunna},
        {"_show_if_play_tick_enabled", _show_if_play_tick_enabled},
        {"_show_if_play_notification_enabled", _show_if_play_notification_enabled},
        {"_show_for_flatpak", _show_for_flatpak},
        {"_hide_for_sandbox", _hide_for_sandbox},
    };
    return all;
}

// Throws on an unknown name, so a typo in a test row stops with a clear error instead of calling
// an empty entry. missing_key() catches LookupError only, so this error is not mistaken for the
// expected one.
Visibility predicate(const QString& name) {
    auto it = predicates().constFind(name);
    if (it == predicates().cend())
        throw std::invalid_argument("unknown predicate");
    return *it;
}

// "Source.type=local;Other.key" -> a value map; a key without "=" holds a null value.
Params value_map(const QString& text) {
    Params out;
    // Skipping empty parts makes "" an empty map, which the rows for missing keys and for the
    // constant rules rely on.
    for (const QString& pair : text.split(u';', Qt::SkipEmptyParts)) {
        // Splits at the first equals sign: in "Source.type=local" it is at index 11, so the key is
        // the 11 characters before it and the value is "local". Further equals signs stay in the
        // value, and blanks are not trimmed.
        const qsizetype eq = pair.indexOf(u'=');
        if (eq == 0)
            throw std::invalid_argument("a value needs a key");
        // A key that is present with a null value is a different case from an absent key: the
        // rules answer for the first and throw for the second.
        if (eq < 0)
            out.set(pair, Value());
        else
            out.set(pair.left(eq), pair.mid(eq + 1));
    }
    return out;
}

} // namespace

class TestSettingsVisibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void predicate_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("values");
        QTest::addColumn<bool>("shown");

        // With an empty map, any read of a value would throw, so these two rows also show that the
        // constant rules look at nothing.
        QTest::newRow("always, empty map") << "_always_show"
                                           << "" << true;
        QTest::newRow("never, empty map") << "_never_show"
                                          << "" << false;

        QTest::newRow("simple long breaks") << "_show_for_simple_long_breaks"
                                            << "Pomodoro.long_break_algorithm=simple" << true;
        // With "never" as the algorithm both groups of long break settings are hidden, as this row
        // and the next one show; the rules are not opposites of each other.
        QTest::newRow("simple: never") << "_show_for_simple_long_breaks"
                                       << "Pomodoro.long_break_algorithm=never" << false;
        QTest::newRow("smart: never") << "_show_for_smart_long_breaks"
                                      << "Pomodoro.long_break_algorithm=never" << false;
        QTest::newRow("smart: simple") << "_show_for_smart_long_breaks"
                                       << "Pomodoro.long_break_algorithm=simple" << false;
        QTest::newRow("smart: smart") << "_show_for_smart_long_breaks"
                                      << "Pomodoro.long_break_algorithm=smart" << true;
        // Values are compared exactly, so "Smart" is not the algorithm "smart".
        QTest::newRow("smart is case-sensitive") << "_show_for_smart_long_breaks"
                                                 << "Pomodoro.long_break_algorithm=Smart" << false;

        QTest::newRow("gradient") << "_show_for_gradient_eyecandy"
                                  << "Application.eyecandy_type=gradient" << true;
        QTest::newRow("gradient: image") << "_show_for_gradient_eyecandy"
                                         << "Application.eyecandy_type=image" << false;
        QTest::newRow("image") << "_show_for_image_eyecandy"
                               << "Application.eyecandy_type=image" << true;
        QTest::newRow("image: default") << "_show_for_image_eyecandy"
                                        << "Application.eyecandy_type=default" << false;

        QTest::newRow("file source: local") << "_show_for_file_source"
                                            << "Source.type=local" << true;
        QTest::newRow("file source: ephemeral") << "_show_for_file_source"
                                                << "Source.type=ephemeral" << false;
        // The blank at the end is deliberate. value_map() keeps it, and "local " must not count as
        // "local".
        QTest::newRow("file source: trailing blank") << "_show_for_file_source"
                                                     << "Source.type=local " << false;
        QTest::newRow("ephemeral hides separator") << "_hide_for_ephemeral_source"
                                                   << "Source.type=ephemeral" << false;
        QTest::newRow("local keeps separator") << "_hide_for_ephemeral_source"
                                               << "Source.type=local" << true;
        // The rule hides its row for "ephemeral" and shows it otherwise, so a null type counts as
        // shown. The key must still be there, which is why it is written without an equals sign
        // instead of being left out.
        QTest::newRow("null source type keeps separator") << "_hide_for_ephemeral_source"
                                                          << "Source.type" << true;

        // All three types count as websocket sources, while the rule for the custom source below
        // accepts "websocket" but not "hosted-main".
        for (const char* type : {"websocket", "hosted-main", "hosted-alt"})
            QTest::addRow("websocket source: %s", type)
                << "_show_for_websocket_source" << QStringLiteral("Source.type=") + type << true;
        QTest::newRow("websocket source: local") << "_show_for_websocket_source"
                                                 << "Source.type=local" << false;
        QTest::newRow("custom websocket: websocket") << "_show_for_custom_websocket_source"
                                                     << "Source.type=websocket" << true;
        QTest::newRow("custom websocket: hosted-main") << "_show_for_custom_websocket_source"
                                                       << "Source.type=hosted-main" << false;

        // The flag is left out on purpose: for a hosted source the rule has to answer from the
        // type alone, and reading Source.encryption_enabled first would throw a LookupError here.
        QTest::newRow("key: hosted-main, encryption off, key not read")
            << "_show_when_encryption_is_enabled"
            << "Source.type=hosted-main" << true;
        QTest::newRow("key: hosted-alt") << "_show_when_encryption_is_enabled"
                                         << "Source.type=hosted-alt" << true;
        QTest::newRow("key: local, on")
            << "_show_when_encryption_is_enabled"
            << "Source.type=local;Source.encryption_enabled=True" << true;
        QTest::newRow("key: local, off")
            << "_show_when_encryption_is_enabled"
            << "Source.type=local;Source.encryption_enabled=False" << false;
        // Only the exact word "True" switches the flag on. "true", "1" and a null value all count
        // as off.
        QTest::newRow("key: lower-case true is off")
            << "_show_when_encryption_is_enabled"
            << "Source.type=websocket;Source.encryption_enabled=true" << false;
        QTest::newRow("key: 1 is off")
            << "_show_when_encryption_is_enabled"
            << "Source.type=websocket;Source.encryption_enabled=1" << false;
        QTest::newRow("key: null flag is off")
            << "_show_when_encryption_is_enabled"
            << "Source.type=websocket;Source.encryption_enabled" << false;
        // The check box is hidden where the hosted type already settles the matter, and shown for
        // the other types below, whatever the flag says; the flag is absent from these rows.
        QTest::newRow("check box: hosted-main") << "_show_when_encryption_is_optional"
                                                << "Source.type=hosted-main" << false;
        for (const char* type : {"websocket", "local", "ephemeral"})
            QTest::addRow("check box: %s", type) << "_show_when_encryption_is_optional"
                                                 << QStringLiteral("Source.type=") + type << true;

        // The prefix ends in an equals sign, so appending "basic" or "google" completes the value.
        // The loop makes eight rows, all hidden, because a local source shows no sign-in settings
        // even if an auth type and a user name are still stored.
        const QString local = "Source.type=local;WebsocketEventSource.auth_type=";
        for (const char* auth : {"basic", "google"}) {
            QTest::addRow("local, %s: basic", auth)
                << "_show_for_basic_auth" << local + auth << false;
            QTest::addRow("local, %s: google", auth)
                << "_show_for_google_auth" << local + auth << false;
            QTest::addRow("local, %s: signed in", auth)
                << "_show_if_signed_in"
                << local + auth + ";WebsocketEventSource.username=someone@example.org" << false;
            QTest::addRow("local, %s: signed out", auth)
                << "_show_if_signed_out"
                << local + auth + ";WebsocketEventSource.username=" + LOCAL_USER_IDENTITY << false;
        }
        const QString ws = "Source.type=websocket;WebsocketEventSource.auth_type=";
        QTest::newRow("websocket basic") << "_show_for_basic_auth" << ws + "basic" << true;
        QTest::newRow("websocket basic: google")
            << "_show_for_google_auth" << ws + "basic" << false;
        QTest::newRow("hosted google") << "_show_for_google_auth"
                                       << "Source.type=hosted-main;"
                                          "WebsocketEventSource.auth_type=google"
                                       << true;
        // The user name tells the two states apart: LOCAL_USER_IDENTITY means signed out and
        // another name means signed in. This row and the three after it check both rules on both
        // sides, so the two buttons cannot appear together in these cases.
        QTest::newRow("google, local identity: signed out")
            << "_show_if_signed_out"
            << ws + "google;WebsocketEventSource.username=" + LOCAL_USER_IDENTITY << true;
        QTest::newRow("google, local identity: not signed in")
            << "_show_if_signed_in"
            << ws + "google;WebsocketEventSource.username=" + LOCAL_USER_IDENTITY << false;
        QTest::newRow("google, other user: signed in")
            << "_show_if_signed_in" << ws + "google;WebsocketEventSource.username=a@b.org" << true;
        QTest::newRow("google, other user: not signed out")
            << "_show_if_signed_out" << ws + "google;WebsocketEventSource.username=a@b.org"
            << false;
        // The identity is compared with regard to case, so its upper-case form is simply another
        // user name and counts as signed in.
        QTest::newRow("google, identity in upper case: signed in")
            << "_show_if_signed_in"
            << ws + "google;WebsocketEventSource.username=" + LOCAL_USER_IDENTITY.toUpper() << true;
        // The user name alone would mean signed out, but with "basic" as the auth type the sign-in
        // button has no place, so the auth type decides first.
        QTest::newRow("basic: sign-in buttons hidden")
            << "_show_if_signed_out"
            << ws + "basic;WebsocketEventSource.username=" + LOCAL_USER_IDENTITY << false;

        // The sound and notification rules each follow a single flag. The rows in this group
        // repeat the check that "true" and "1" are not accepted in place of "True".
        QTest::newRow("alarm on") << "_show_if_play_alarm_enabled"
                                  << "Application.play_alarm_sound=True" << true;
        QTest::newRow("alarm lower-case") << "_show_if_play_alarm_enabled"
                                          << "Application.play_alarm_sound=true" << false;
        QTest::newRow("notifications on") << "_show_if_end_of_work_notifications_are_enabled"
                                          << "Pomodoro.end_of_work_notifications=True" << true;
        QTest::newRow("notifications off") << "_show_if_end_of_work_notifications_are_enabled"
                                           << "Pomodoro.end_of_work_notifications=False" << false;
        QTest::newRow("rest on") << "_show_if_play_rest_enabled"
                                 << "Application.play_rest_sound=True" << true;
        QTest::newRow("rest 1") << "_show_if_play_rest_enabled"
                                << "Application.play_rest_sound=1" << false;
        QTest::newRow("tick on") << "_show_if_play_tick_enabled"
                                 << "Application.play_tick_sound=True" << true;
        QTest::newRow("tick off") << "_show_if_play_tick_enabled"
                                  << "Application.play_tick_sound=False" << false;
        QTest::newRow("notification sound on")
            << "_show_if_play_notification_enabled"
            << "Application.play_notification_sound=True" << true;
        QTest::newRow("notification sound off")
            << "_show_if_play_notification_enabled"
            << "Application.play_notification_sound=False" << false;

        // This rule needs two things, the rest sound switched on and the file set to the built-in
        // piece. The next two rows take away one condition at a time.
        QTest::newRow("velunna: built-in music")
            << "_show_if_velunna"
            << "Application.play_rest_sound=True;"
               "Application.rest_sound_file=qrc:/sound/Velunna.m4a"
            << true;
        QTest::newRow("velunna: other file")
            << "_show_if_velunna"
            << "Application.play_rest_sound=True;Application.rest_sound_file=/home/me/rain.mp3"
            << false;
        // The file key is missing from the map, so the row passes only if the rule stops after
        // seeing that the rest sound is off.
        QTest::newRow("velunna: rest sound off, file not read")
            << "_show_if_velunna"
            << "Application.play_rest_sound=False" << false;
    }
    void predicate() {
        QFETCH(QString, name);
        QFETCH(QString, values);
        QFETCH(bool, shown);
        // The leading colons are needed because the member function of the same name hides the
        // lookup function inside this class.
        QCOMPARE(::predicate(name)(value_map(values)), shown);
    }

    // Each row supplies what the rule reads before the missing key and then names that key, so the
    // rows also pin the order in which values are read. Reading them in another order could report
    // a different key.
    void missing_key_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("missing");

        QTest::newRow("file source, empty map") << "_show_for_file_source"
                                                << ""
                                                << "Source.type";
        // The counterpart of the hosted row in predicate_data(): a local source does not settle
        // the answer, so the flag is read and its absence is an error, not a silent "off".
        QTest::newRow("key: local needs the flag") << "_show_when_encryption_is_enabled"
                                                   << "Source.type=local"
                                                   << "Source.encryption_enabled";
        QTest::newRow("basic auth needs the auth type") << "_show_for_basic_auth"
                                                        << "Source.type=websocket"
                                                        << "WebsocketEventSource.auth_type";
        // Source type and auth type must both pass before the user name is looked at, so both are
        // given here and the error has to name the third key.
        QTest::newRow("signed in needs the user name")
            << "_show_if_signed_in"
            << "Source.type=websocket;WebsocketEventSource.auth_type=google"
            << "WebsocketEventSource.username";
        QTest::newRow("velunna needs the file") << "_show_if_velunna"
                                                << "Application.play_rest_sound=True"
                                                << "Application.rest_sound_file";
        // The map is not empty, but it holds a neighbouring key. The error must still name the
        // alarm key, which shows that the rule reads its own flag.
        QTest::newRow("alarm, other key only") << "_show_if_play_alarm_enabled"
                                               << "Application.play_tick_sound=True"
                                               << "Application.play_alarm_sound";
    }
    void missing_key() {
        QFETCH(QString, name);
        QFETCH(QString, missing);
        QFETCH(QString, values);
        // Three outcomes are possible: a normal return reaches QFAIL, a LookupError is checked for
        // the key name, and another exception type leaves the function uncaught and fails the
        // test.
        try {
            ::predicate(name)(value_map(values));
            QFAIL("no error");
        } catch (const LookupError& e) {
            QVERIFY2(e.message().contains(missing), qPrintable(e.message()));
        }
    }

    // Passing an empty Params shows that both rules answer without any setting, since reading one
    // would throw. They give opposite answers in the same environment: the flatpak row appears and
    // the row hidden for sandboxes disappears.
    void sandbox_rules_read_no_value() {
        FakeEnvironment flatpak;
        flatpak.set(QStringLiteral("container"), QStringLiteral("flatpak"));
        // The override must be in place before the rules are called and stays until the end of the
        // function, so the result does not depend on where the tests themselves run.
        EnvironmentOverride guard(flatpak);
        QVERIFY(_show_for_flatpak(Params()));
        QVERIFY(!_hide_for_sandbox(Params()));
    }
};

QTEST_GUILESS_MAIN(TestSettingsVisibility)
#include "tst_settings_visibility.moc"
