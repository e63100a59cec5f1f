// The checks of the backlog self-test: each row is one check on one value, and either passes or
// throws an AssertionFailure whose message carries the description and both values. Numbers of
// different types compare by value (a signed row index against an unsigned count), texts by
// their characters.

#include "lw/core/domain/backlog.h"
#include "lw/core/workitems/workitem.h"
#include "lw/e2e/backlog_e2e/assertions.h"

#include <QTest>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

using lw::assert_that;

using Check = std::function<void()>;
// Qt Test keeps the cells of a data table as meta-type values, so the function type is declared to
// Qt before addColumn<Check>() and QFETCH name it.
Q_DECLARE_METATYPE(Check)

class TstAssertions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before the function of the same name without "_data", which then runs once
    // per row. The assertions are wrapped in lambdas instead of being called here: a failing one
    // would otherwise throw while the table is still being built.
    void a_check_passes_or_fails_with_its_message_data() {
        QTest::addColumn<Check>("check");
        QTest::addColumn<QString>("failure"); // empty: the check passes

        // Rows that use these locals capture them by value ([=]), because the lambdas run after
        // this function has returned; a reference would dangle by then.
        const QString enabled =
            QStringLiteral("Action workitems_table.startItem should be enabled");
        const auto item =
            std::make_shared<lw::Workitem>(QStringLiteral("Workitem 13"), QStringLiteral("w13"),
                                           nullptr, lw::Timestamp(), lw::Workitem::CategorySet());
        const auto backlog = std::make_shared<lw::Backlog>(QStringLiteral("Trip to Italy"), nullptr,
                                                           QStringLiteral("b1"), lw::Timestamp());
        const std::shared_ptr<lw::Workitem> no_item;

        QTest::newRow("true is true") << Check([] { assert_that(true).is_true(); }) << QString();
        // With a description the message is the description, a colon and a lower-case "expected";
        // without one, as in "true is not false", it starts with a capital "Expected".
        QTest::newRow("false is not true, described")
            << Check([=] { assert_that(false, enabled).is_true(); })
            << enabled + QStringLiteral(": expected true, but was false");
        QTest::newRow("false is false")
            << Check([] { assert_that(false).is_false(); }) << QString();
        QTest::newRow("true is not false") << Check([] { assert_that(true).is_false(); })
                                           << QStringLiteral("Expected false, but was true");

        QTest::newRow("equal numbers") << Check([] { assert_that(3).is_equal_to(3); }) << QString();
        QTest::newRow("a count against a size")
            << Check([] { assert_that(std::size_t(7)).is_equal_to(7); }) << QString();
        // In a bare == C++ would convert -1 to unsigned int, which gives 4294967295 where that
        // type has 32 bits, and call the two equal. The check has to fail and print -1 as it was
        // given.
        QTest::newRow("minus one is no huge unsigned")
            << Check([] { assert_that(-1).is_equal_to(4294967295u); })
            << QStringLiteral("Expected 4294967295, but was -1");
        QTest::newRow("different numbers") << Check([] { assert_that(6).is_equal_to(3); })
                                           << QStringLiteral("Expected 3, but was 6");

        QTest::newRow("equal texts")
            << Check([] { assert_that(QStringLiteral("Larkwell")).is_equal_to("Larkwell"); })
            << QString();
        QTest::newRow("a literal against a text")
            << Check([] { assert_that("Rename 32").is_equal_to(QStringLiteral("Rename 32")); })
            << QString();
        QTest::newRow("texts differing in case") << Check([] {
            assert_that(QStringLiteral("larkwell"), QStringLiteral("Window title"))
                .is_equal_to("Larkwell");
        }) << QStringLiteral("Window title: expected \"Larkwell\", but was \"larkwell\"");

        QTest::newRow("a row index above -1")
            << Check([] { assert_that(0).is_greater_than(-1); }) << QString();
        QTest::newRow("no row found")
            << Check([] {
                   assert_that(-1, QStringLiteral("Backlog rename via Ctrl+R")).is_greater_than(-1);
               })
            << QStringLiteral(
                   "Backlog rename via Ctrl+R: expected a value greater than -1, but was -1");
        // The same conversion in the other direction: in a bare comparison -1 becomes the largest
        // std::size_t, and 0 > -1 would be false. By value 0 is above -1, so the row expects no
        // message.
        QTest::newRow("an unsigned zero above -1")
            << Check([] { assert_that(std::size_t(0)).is_greater_than(-1); }) << QString();

        QTest::newRow("no work item is none")
            << Check([=] { assert_that(no_item).is_none(); }) << QString();
        QTest::newRow("a work item is not none")
            << Check([=] {
                   assert_that(item,
                               QStringLiteral("Selecting another backlog should deselect workitem"))
                       .is_none();
               })
            << QStringLiteral("Selecting another backlog should deselect workitem: expected none, "
                              "but was Workitem \"Workitem 13\"");
        QTest::newRow("a backlog is not none")
            << Check([=] { assert_that(backlog).is_none(); })
            << QStringLiteral("Expected none, but was Backlog \"Trip to Italy\"");
        QTest::newRow("an empty optional is none")
            << Check([] { assert_that(std::optional<int>()).is_none(); }) << QString();
        // The message shows the value held, 5, not the optional around it.
        QTest::newRow("a set optional is not none")
            << Check([] { assert_that(std::optional<int>(5)).is_none(); })
            << QStringLiteral("Expected none, but was 5");
    }

    void a_check_passes_or_fails_with_its_message() {
        QFETCH(Check, check);
        QFETCH(QString, failure);
        QString message;
        try {
            check();
        } catch (const lw::AssertionFailure& e) {
            message = e.message();
        }
        // Compared after the try block so that both outcomes are tested: a check that passes
        // leaves the message empty, and a row that expected a failure then fails here. Exceptions
        // of other types are not caught above and do not get this far.
        QCOMPARE(message, failure);
    }
};

QTEST_GUILESS_MAIN(TstAssertions)
#include "tst_assertions.moc"
