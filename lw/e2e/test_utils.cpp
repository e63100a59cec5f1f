#include "lw/e2e/test_utils.h"

#include <QRandomGenerator>

#include <bit>
#include <cmath>
#include <limits>

namespace lw::test_utils {

namespace {

using u128 = detail::Uint128;

// 2^93 - 2^31 + 1
constexpr u128 FRACTION_DIVISOR = (u128(1) << 93) - (u128(1) << 31) + 1;
constexpr int FRACTION_BITS = 93;

quint64 random_bits(int count) {
    const quint64 word = QRandomGenerator::system()->generate64();
    return count >= 64 ? word : word & ((quint64(1) << count) - 1);
}

void check_bounds(qint64 a, qint64 b) {
    if (b < a)
        throw ValueError(QStringLiteral("Empty range for a random integer: %1 is greater than %2")
                             .arg(a)
                             .arg(b));
}

} // namespace

namespace detail {

quint64 uniform_below(quint64 bound) {
    if (bound == 0)
        throw ValueError(QStringLiteral("The bound of a random integer must be positive"));
    const int bits = std::bit_width(bound);
    for (;;) {
        const quint64 value = random_bits(bits);
        if (value < bound)
            return value;
    }
}

double fraction_of_93_bits(u128 bits) {
    if (bits == 0)
        return 0.0;
    // Long division, one bit at a time: 64 significant bits of the quotient and whether
    // anything is left, enough to round to 53 bits exactly (a double division would round the
    // 93-bit operands first).
    u128 remainder = bits % FRACTION_DIVISOR;
    quint64 quotient = quint64(bits / FRACTION_DIVISOR); // 0 or 1
    int exponent = 0;                                    // of the quotient's leading bit
    while (quotient == 0) {
        remainder <<= 1;
        --exponent;
        if (remainder >= FRACTION_DIVISOR) {
            remainder -= FRACTION_DIVISOR;
            quotient = 1;
        }
    }
    for (int i = 0; i < 63; ++i) {
        remainder <<= 1;
        quotient <<= 1;
        if (remainder >= FRACTION_DIVISOR) {
            remainder -= FRACTION_DIVISOR;
            quotient |= 1;
        }
    }
    const bool sticky = remainder != 0;
    quint64 mantissa = quotient >> 11;
    const quint64 rest = quotient & 0x7ff;
    constexpr quint64 half = 0x400;
    if (rest > half || (rest == half && (sticky || (mantissa & 1))))
        ++mantissa;
    return std::ldexp(double(mantissa), exponent - 52);
}

} // namespace detail

qint64 randint(qint64 a, qint64 b) {
    check_bounds(a, b);
    const quint64 span = quint64(b) - quint64(a); // one less than the count, never overflows
    const quint64 offset = span == std::numeric_limits<quint64>::max()
                               ? random_bits(64)
                               : detail::uniform_below(span + 1);
    return qint64(quint64(a) + offset);
}

double random() {
    const u128 high = random_bits(FRACTION_BITS - 64);
    const u128 low = random_bits(64);
    return detail::fraction_of_93_bits((high << 64) | low);
}

qint64 rand_normal(qint64 a, qint64 b) {
    check_bounds(a, b);
    __extension__ __int128 sum = 0;
    for (int i = 0; i < 5; ++i)
        sum += randint(a, b);
    // the mean rounded to the nearest integer, in integers (a double would round large bounds);
    // a mean is a multiple of 0.2, so it is never halfway
    __extension__ __int128 mean = sum / 5;
    __extension__ __int128 rest = sum % 5;
    if (rest < 0) {
        rest += 5;
        --mean;
    }
    return qint64(rest >= 3 ? mean + 1 : mean);
}

} // namespace lw::test_utils
