#pragma once

namespace lw {

class AbstractSettings;

/// Checks at the start the settings that the program reads as numbers, as choices or as JSON
/// while it runs: the durations and whole numbers (a replayed or running command, the timer, the
/// sounds, the window, the settings dialog's editors), the choices, and the commands of the
/// events. A value that cannot be read so would fail later, at every command that reads it, where
/// it cannot be fixed; here a ValueError names the setting and its value, and the start-up box
/// names the settings file. Each value is held to every reader's rule, and a setting that the
/// user edits to its row of the settings table, the same row whose limits and choices the
/// settings dialog's editor offers: a number within the row's limits, a choice among its options
/// as the store left them (the data sources this program cannot use taken out). Choices that the
/// machine or the data fill are left to their readers.
void check_stored_settings(const AbstractSettings& settings);

} // namespace lw
