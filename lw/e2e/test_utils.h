#pragma once

// Random draws for the self-test mode: the trial files of the screen capture and the sample
// statistics of the screenshot scenario. Every draw comes fresh from the operating system's
// cryptographically secure source, which cannot be seeded: no run can be replayed, and none
// should depend on the values it drew.

#include "lw/core/base/errors.h"

#include <QList>
#include <QString>

#include <QtGlobal>

#include <type_traits>

namespace lw::test_utils {

/// A uniform integer from `a` to `b`, both included; a ValueError when `b` is less than `a`.
qint64 randint(qint64 a, qint64 b);

/// A fraction from 0.0 to 1.0, both included: 93 random bits divided by 2^93 - 2^31 + 1,
/// rounded to the nearest double.
double random();

/// An integer from `a` to `b`, both included, clustered about the middle: the rounded mean of
/// five `randint(a, b)`. A ValueError when `b` is less than `a`.
qint64 rand_normal(qint64 a, qint64 b);

namespace detail {
__extension__ typedef unsigned __int128 Uint128;
/// A uniform integer below `bound` (at least 1), without bias: as many bits as the bound has,
/// drawn again while the value is not below it.
quint64 uniform_below(quint64 bound);
/// The quotient behind `random()`: `bits` (below 2^93) divided by 2^93 - 2^31 + 1, rounded to
/// the nearest double (ties to even).
double fraction_of_93_bits(Uint128 bits);
} // namespace detail

/// One element of `seq`, each equally likely; a LookupError for an empty sequence.
template <class Seq> auto one_of(const Seq& seq) {
    if (seq.empty())
        throw LookupError(QStringLiteral("Cannot choose from an empty sequence"));
    return seq[qsizetype(detail::uniform_below(quint64(seq.size())))];
}

/// A new list of the elements of `seq` in random order, every order equally likely; `seq` is
/// not changed.
template <class Seq> auto shuffle(const Seq& seq) {
    using T = std::decay_t<decltype(seq[0])>;
    QList<T> working(seq.begin(), seq.end());
    QList<T> result;
    result.reserve(working.size());
    while (!working.empty()) {
        // equal elements are interchangeable, so taking the drawn position is the same as
        // taking the first element equal to the drawn one
        const auto at = qsizetype(detail::uniform_below(quint64(working.size())));
        result.append(working.takeAt(at));
    }
    return result;
}

} // namespace lw::test_utils
