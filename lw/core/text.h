#pragma once

#include <QString>
#include <QStringList>

namespace lw::text {

/// The shortest decimal text that reads back as the same double, with at least one digit after
/// the point when it is written without an exponent: 1500.0, 0.5, 1e-05, 1e+16, inf, nan.
QString float_repr(double value);

/// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double round_half_even(double value);
/// Rounds to `digits` decimal places, halves to even on the exact decimal value.
double round_half_even(double value, int digits);

/// The number of Unicode code points (a surrogate pair counts once).
qsizetype code_point_length(QStringView text);
/// The first `n` code points of a text.
QString left_code_points(QStringView text, qsizetype n);

} // namespace lw::text
