/*
 * Builds the cryptograph through its base's `PassThrough` constructor.
 */
#include "lw/core/no_cryptograph.h"

namespace lw {

NoCryptograph::NoCryptograph(AbstractSettings& settings)
    : AbstractCryptograph(settings, PassThrough{}) {}

} // namespace lw
