/*
 * Hands the settings to the base with its `PassThrough` tag.
 */
#include "lw/core/sources/no_cryptograph.h"

namespace lw {

NoCryptograph::NoCryptograph(AbstractSettings& settings)
    : AbstractCryptograph(settings, PassThrough{}) {}

} // namespace lw
