/*
 * Builds the message of a failed scenario check: the `of` overloads turn compared values into
 * text, and `AssertionFailure` joins two such texts into one sentence.
 */
#include "lw/e2e/backlog_e2e/assertions.h"

#include "lw/core/domain/abstract_data_container.h"

namespace lw {

namespace {

QString failure_message(const QString& description, const QString& expected,
                        const QString& actual) {
    // The first letter is left off because its case depends on the description: "Expected 2, but
    // was 3" alone, "Count: expected 2, but was 3" after "Count". The two-argument `arg`
    // substitutes in one pass, so a "%2" inside `expected` stays literal.
    const QString comparison = QStringLiteral("xpected %1, but was %2").arg(expected, actual);
    return description.isEmpty() ? QStringLiteral("E") + comparison
                                 : description + QStringLiteral(": e") + comparison;
}

} // namespace

AssertionFailure::AssertionFailure(const QString& description, const QString& expected,
                                   const QString& actual)
    : Error(failure_message(description, expected, actual)) {}

namespace assertion_text {

QString of(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The quotes keep an empty string visible and tell the text "none" from a null item's none.
QString of(const QString& value) {
    return u'"' + value + u'"';
}

QString of(const AbstractDataItem* item) {
    if (!item)
        return QStringLiteral("none");
    // Backlogs and work items are told apart by their names in a failure, not by uids.
    if (const auto* named = dynamic_cast<const AbstractDataContainerBase*>(item))
        return item->class_name() + u' ' + of(named->get_name());
    return item->class_name() + u' ' + item->get_uid();
}

} // namespace assertion_text

} // namespace lw
