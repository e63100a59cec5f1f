#pragma once

#include "lw/core/base/value.h"

namespace lw {

/// A visibility rule of a settings row: given the values currently entered (settings key to
/// value text; a null value is none), whether the settings editor shows the row. A rule that
/// reads a key the map lacks fails with a LookupError naming the key. Rules are plain functions,
/// so a row's rule can be compared by identity (`row.visibility == _never_show`).
using Visibility = bool (*)(const Params& values);

bool _always_show(const Params& values);
bool _never_show(const Params& values);
bool _show_for_simple_long_breaks(const Params& values);
bool _show_for_smart_long_breaks(const Params& values);
bool _show_for_gradient_eyecandy(const Params& values);
bool _show_for_image_eyecandy(const Params& values);
bool _show_for_file_source(const Params& values);
bool _hide_for_ephemeral_source(const Params& values);
bool _show_for_websocket_source(const Params& values);
bool _show_when_encryption_is_enabled(const Params& values);
bool _show_when_encryption_is_optional(const Params& values);
bool _show_for_custom_websocket_source(const Params& values);
bool _show_for_basic_auth(const Params& values);
bool _show_for_google_auth(const Params& values);
bool _show_if_signed_in(const Params& values);
bool _show_if_signed_out(const Params& values);
bool _show_if_play_alarm_enabled(const Params& values);
bool _show_if_end_of_work_notifications_are_enabled(const Params& values);
bool _show_if_play_rest_enabled(const Params& values);
bool _show_if_velunna(const Params& values);
bool _show_if_play_tick_enabled(const Params& values);
bool _show_if_play_notification_enabled(const Params& values);
/// Reads no value: true inside a Flatpak sandbox (asks `get_sandbox_type` on every call).
bool _show_for_flatpak(const Params& values);
/// Reads no value: true outside any Linux packaging sandbox.
bool _hide_for_sandbox(const Params& values);

} // namespace lw
