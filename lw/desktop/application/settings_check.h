#pragma once

namespace lw {

class AbstractSettings;

/// Checks at the start the settings that the program reads as numbers or as JSON while it
/// runs: the durations and whole numbers (a replayed or running command, the timer, the sounds,
/// the window, the settings dialog's editors) and the commands of the events. A value that
/// cannot be read so would fail later, at every command that reads it, where it cannot be fixed;
/// here a ValueError names the setting and its value, and the start-up box names the settings
/// file. Each value is held to every reader's rule.
void check_stored_settings(const AbstractSettings& settings);

} // namespace lw
