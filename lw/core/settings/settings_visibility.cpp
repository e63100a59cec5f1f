/*
 * Decides, from the values currently entered, whether a settings row is shown. Nearly every rule
 * is a short test built on is or is_one_of, which compare one stored text exactly; the two sandbox
 * rules ask get_sandbox_type instead and ignore the map. Some rules build on others, so the
 * sign-in rules first require Google authentication, which first requires a websocket-based
 * source. None of them keeps state, so the answer depends on the map and the sandbox alone.
 */
#include "lw/core/settings/settings_visibility.h"

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/sandbox.h"

namespace lw {

namespace {

// Exact, case-sensitive and untrimmed; a null value equals no text. A missing key throws.
bool is(const Params& values, const QString& key, QStringView expected) {
    const Value& v = values.at(key);
    return v.kind() == Value::Kind::String && v.to_string() == expected;
}

bool is_one_of(const Params& values, const QString& key,
               std::initializer_list<QStringView> expected) {
    // The lookup comes before the loop, so a missing key throws here, while a null value or one of
    // another kind simply gives false.
    const Value& v = values.at(key);
    if (v.kind() != Value::Kind::String)
        return false;
    for (QStringView e : expected)
        if (v.to_string() == e)
            return true;
    return false;
}

} // namespace

bool _always_show(const Params&) {
    return true;
}

bool _never_show(const Params&) {
    return false;
}

bool _show_for_simple_long_breaks(const Params& values) {
    return is(values, S::POMODORO_LONG_BREAK_ALGORITHM, u"simple");
}

bool _show_for_smart_long_breaks(const Params& values) {
    return is(values, S::POMODORO_LONG_BREAK_ALGORITHM, u"smart");
}

bool _show_for_gradient_eyecandy(const Params& values) {
    return is(values, S::APPLICATION_EYECANDY_TYPE, u"gradient");
}

bool _show_for_image_eyecandy(const Params& values) {
    return is(values, S::APPLICATION_EYECANDY_TYPE, u"image");
}

bool _show_for_file_source(const Params& values) {
    return is(values, S::SOURCE_TYPE, u"local");
}

// Being a negation, this also shows the row when the source type is null or a text not named here.
bool _hide_for_ephemeral_source(const Params& values) {
    return !is(values, S::SOURCE_TYPE, u"ephemeral");
}

bool _show_for_websocket_source(const Params& values) {
    return is_one_of(values, S::SOURCE_TYPE, {u"websocket", u"hosted-main", u"hosted-alt"});
}

bool _show_when_encryption_is_enabled(const Params& values) {
    // Hosted services always encrypt end to end; the check box is read only elsewhere.
    if (is_one_of(values, S::SOURCE_TYPE, {u"hosted-main", u"hosted-alt"}))
        return true;
    // Reached only when the source type is neither hosted one, so for those two the map need not
    // hold this key. Only the exact text "True" counts; "true" or "1" hides the row.
    return is(values, S::SOURCE_ENCRYPTION_ENABLED, u"True");
}

// Lists the types instead of negating the hosted pair, so a null or unknown source type hides the
// row.
bool _show_when_encryption_is_optional(const Params& values) {
    return is_one_of(values, S::SOURCE_TYPE, {u"websocket", u"local", u"ephemeral"});
}

bool _show_for_custom_websocket_source(const Params& values) {
    return is(values, S::SOURCE_TYPE, u"websocket");
}

// The source type is tested first: with "local" chosen the row stays hidden even though the
// authentication type may still read "basic", and that key is then not looked up.
bool _show_for_basic_auth(const Params& values) {
    return _show_for_websocket_source(values) &&
           is(values, S::WEBSOCKETEVENTSOURCE_AUTH_TYPE, u"basic");
}

bool _show_for_google_auth(const Params& values) {
    return _show_for_websocket_source(values) &&
           is(values, S::WEBSOCKETEVENTSOURCE_AUTH_TYPE, u"google");
}

bool _show_if_signed_in(const Params& values) {
    // While the local identity stands in the user name, nobody has signed in yet.
    return _show_for_google_auth(values) &&
           !is(values, S::WEBSOCKETEVENTSOURCE_USERNAME, LOCAL_USER_IDENTITY);
}

// With Google authentication chosen, exactly one of this rule and _show_if_signed_in is true;
// without it both are false.
bool _show_if_signed_out(const Params& values) {
    return _show_for_google_auth(values) &&
           is(values, S::WEBSOCKETEVENTSOURCE_USERNAME, LOCAL_USER_IDENTITY);
}

bool _show_if_play_alarm_enabled(const Params& values) {
    return is(values, S::APPLICATION_PLAY_ALARM_SOUND, u"True");
}

bool _show_if_end_of_work_notifications_are_enabled(const Params& values) {
    return is(values, S::POMODORO_END_OF_WORK_NOTIFICATIONS, u"True");
}

bool _show_if_play_rest_enabled(const Params& values) {
    return is(values, S::APPLICATION_PLAY_REST_SOUND, u"True");
}

bool _show_if_velunna(const Params& values) {
    return _show_if_play_rest_enabled(values) &&
           is(values, S::APPLICATION_REST_SOUND_FILE, u"qrc:/sound/Velunna.m4a");
}

bool _show_if_play_tick_enabled(const Params& values) {
    return is(values, S::APPLICATION_PLAY_TICK_SOUND, u"True");
}

bool _show_if_play_notification_enabled(const Params& values) {
    return is(values, S::APPLICATION_PLAY_NOTIFICATION_SOUND, u"True");
}

// The sandbox type is optional; outside a sandbox it is empty and so unequal to the text, which
// gives false.
bool _show_for_flatpak(const Params&) {
    return get_sandbox_type() == QStringLiteral("Flatpak");
}

bool _hide_for_sandbox(const Params&) {
    return !get_sandbox_type().has_value();
}

} // namespace lw
