#pragma once

#include <QString>
#include <QStringList>

namespace lw::command_numbers {

/// The largest number of seconds that a command accepts as a duration. A span beyond it could
/// not be added to any date of the data file (it is tens of thousands of years), so such a
/// parameter is refused when the command is built instead of overflowing a date later.
inline constexpr double kMaxSeconds = 1e12;

/// A decimal integer as a command parameter: an optional sign and decimal digits, surrounding
/// white space allowed. Anything else, a number beyond the 64-bit range included, is a
/// ValueError that quotes the text.
qint64 parse_int(const QString& text);

/// A number of seconds as a command parameter: a decimal number with an optional fraction and
/// exponent, surrounding white space allowed. Not a number, not finite ("inf", "nan") or beyond
/// `kMaxSeconds` either way: a ValueError that quotes the text.
double parse_seconds(const QString& text);

/// The text that `parse_seconds` reads back as the very same double (a sub-command's parameter).
QString seconds_text(double seconds);

/// The parameter at `index`; a ValueError naming the command when the list is shorter, so a
/// command built from a truncated line fails before it exists.
const QString& required_param(const QStringList& params, qsizetype index, QStringView command);

} // namespace lw::command_numbers
