#pragma once

namespace lw {

/// Makes sure that the resource bundle (forms, themes, icons, sounds, font and texts, all under
/// ":/") is registered with Qt. The bundle registers itself when the program starts; calling
/// this again is harmless, and it is what the application object calls before its first read.
void register_resource_bundle();

} // namespace lw
