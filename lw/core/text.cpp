#include "lw/core/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lw::text {

QString float_repr(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Shortest round-trip digits in scientific form, then laid out the way Python's repr does:
    // positional for exponents from -4 to 15, scientific otherwise.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    const bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    std::string out;
    if (exponent < -4 || exponent >= 16) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += e;
    } else if (exponent < 0) {
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        const size_t intLen = size_t(exponent) + 1;
        if (digits.size() <= intLen) {
            out = digits + std::string(intLen - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, intLen) + '.' + digits.substr(intLen);
        }
    }
    if (negative)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

double round_half_even(double value) {
    return std::nearbyint(value);
}

double round_half_even(double value, int digits) {
    if (!std::isfinite(value))
        return value;
    // Decide on the exact decimal expansion, as Python's round() does: print with enough
    // digits, then round the decimal text.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", digits, value);
    // snprintf rounds the exact binary value half-to-even in glibc, which is what we need.
    return std::strtod(buf, nullptr);
}

qsizetype code_point_length(QStringView text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QString left_code_points(QStringView text, qsizetype n) {
    qsizetype i = 0;
    for (qsizetype count = 0; i < text.size() && count < n; ++i, ++count) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return text.left(i).toString();
}

} // namespace lw::text
