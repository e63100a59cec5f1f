#include "lw/core/commands/command_numbers.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"

#include <cmath>

namespace lw::command_numbers {

namespace {

/// The common case of a data file: a plain run of at most 15 decimal digits, read exactly
/// without the general number parser. False for anything else (signs, spaces, fractions...).
bool plain_digits(const QString& text, qint64& value) {
    const qsizetype n = text.size();
    if (n == 0 || n > 15)
        return false;
    qint64 v = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return false;
        v = v * 10 + (u - u'0');
    }
    value = v;
    return true;
}

} // namespace

qint64 parse_int(const QString& text) {
    if (qint64 value; plain_digits(text, value))
        return value;
    const QString trimmed = text.trimmed();
    qsizetype digits_from = 0;
    if (trimmed.startsWith(u'+') || trimmed.startsWith(u'-'))
        digits_from = 1;
    bool only_digits = trimmed.size() > digits_from;
    for (qsizetype i = digits_from; i < trimmed.size() && only_digits; ++i)
        only_digits = trimmed[i] >= u'0' && trimmed[i] <= u'9';
    bool ok = false;
    const qint64 value = only_digits ? trimmed.toLongLong(&ok, 10) : 0;
    if (!ok)
        throw ValueError(QStringLiteral("Not a whole number: \"%1\"").arg(text::excerpt(text)));
    return value;
}

double parse_seconds(const QString& text) {
    if (qint64 whole; plain_digits(text, whole) && double(whole) <= kMaxSeconds)
        return double(whole); // exact, as it is below 2^53
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok && !text.trimmed().isEmpty()) {
        // Other programs spell infinity and nan in ways that toDouble may not read; those are
        // refused for not being finite, like the spellings that it reads.
        QString word = text.trimmed().toLower();
        if (word.startsWith(u'+') || word.startsWith(u'-'))
            word.remove(0, 1);
        if (word == u"inf" || word == u"infinity" || word == u"nan")
            throw ValueError(QStringLiteral("Not a finite number of seconds: \"%1\"").arg(text));
    }
    if (!ok)
        throw ValueError(QStringLiteral("Not a number of seconds: \"%1\"").arg(text));
    if (!std::isfinite(value))
        throw ValueError(QStringLiteral("Not a finite number of seconds: \"%1\"").arg(text));
    if (std::abs(value) > kMaxSeconds)
        throw ValueError(QStringLiteral("Number of seconds out of range: \"%1\"").arg(text));
    return value;
}

QString seconds_text(double seconds) {
    return text::float_repr(seconds);
}

const QString& required_param(const QStringList& params, qsizetype index, QStringView command) {
    if (index < 0 || index >= params.size())
        throw ValueError(QStringLiteral("%1 is missing parameter %2").arg(command).arg(index + 1));
    return params[index];
}

} // namespace lw::command_numbers
