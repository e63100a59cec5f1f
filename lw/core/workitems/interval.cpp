/*
 * Renders an interval as one line of text; `lw::to_text` is qualified because the member of the
 * same name would hide it.
 */
#include "lw/core/workitems/interval.h"

#include "lw/core/base/text.h"

namespace lw {

QString Interval::to_text() const {
    return QStringLiteral("From ") + _started.to_text() + QStringLiteral(" to ") +
           lw::to_text(get_ended()) + QStringLiteral(" [") + text::float_repr(_work_duration) +
           QStringLiteral(" / ") + text::float_repr(_rest_duration) + u']';
}

} // namespace lw
