/*
 * Checks number texts, rounding and code point counting against fixed expected values. Each test
 * slot has a twin ending in `_data`, which QTest runs first to fill a table; the slot then runs
 * once per row and fetches its columns by name.
 */
#include "lw/core/text.h"

#include <QTest>

#include <limits>

using namespace lw::text;

class TestText : public QObject {
    Q_OBJECT

private slots:
    void float_repr_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // A whole number keeps ".0", so the text still reads as a floating-point value.
        QTest::newRow("whole") << 1500.0 << "1500.0";
        QTest::newRow("half") << 0.5 << "0.5";
        QTest::newRow("quarter") << 1499.25 << "1499.25";
        QTest::newRow("zero") << 0.0 << "0.0";
        // The sign shows up because texts are compared; as numbers, 0.0 and -0.0 are equal.
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("sum not exact") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("small positional") << 0.0001 << "0.0001";
        QTest::newRow("small exponent") << 0.00001 << "1e-05";
        QTest::newRow("big positional") << 1e15 << "1000000000000000.0";
        // Positional writing ends here: 1e15 is still written out, 1e16 takes an exponent.
        QTest::newRow("big exponent") << 1e16 << "1e+16";
        QTest::newRow("big with digits") << 1.5e17 << "1.5e+17";
        QTest::newRow("third") << 1.0 / 3 << "0.3333333333333333";
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "inf";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "nan";
    }
    void float_repr() {
        QFETCH(double, value);
        QFETCH(QString, text);
        // The slot's own name hides the function under test, so the call must be qualified.
        QCOMPARE(lw::text::float_repr(value), text);
    }

    void round_half_even_data() {
        QTest::addColumn<double>("value");
        // A negative count is a mark for the test slot, which then calls the overload without
        // digits.
        QTest::addColumn<int>("digits");
        QTest::addColumn<double>("expected");
        QTest::newRow("2.5") << 2.5 << -1 << 2.0;
        QTest::newRow("3.5") << 3.5 << -1 << 4.0;
        QTest::newRow("-2.5") << -2.5 << -1 << -2.0;
        QTest::newRow("2.6") << 2.6 << -1 << 3.0;
        // 0.125 and 0.375 are exact in binary, so both are true ties: 12.5 goes to 12, 37.5 to 38.
        QTest::newRow("0.125 to 2") << 0.125 << 2 << 0.12;
        QTest::newRow("0.375 to 2") << 0.375 << 2 << 0.38;
        // 2.675 is just below the half in binary, so it goes down, as Python's round does.
        QTest::newRow("2.675 to 2") << 2.675 << 2 << 2.67;
    }
    void round_half_even() {
        QFETCH(double, value);
        QFETCH(int, digits);
        QFETCH(double, expected);
        QCOMPARE(digits < 0 ? lw::text::round_half_even(value)
                            : lw::text::round_half_even(value, digits),
                 expected);
    }

    void code_points_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QString>("first2");
        QTest::newRow("ascii") << "abc" << qsizetype(3) << "ab";
        QTest::newRow("umlaut") << "äöü" << qsizetype(3) << "äö";
        // Each emoji takes two UTF-16 units, so the string holds five units but three code points.
        QTest::newRow("non-BMP") << QString::fromUtf8("😀x😀") << qsizetype(3)
                                 << QString::fromUtf8("😀x");
        QTest::newRow("empty") << "" << qsizetype(0) << "";
    }
    void code_points() {
        QFETCH(QString, text);
        QFETCH(qsizetype, length);
        QFETCH(QString, first2);
        QCOMPARE(code_point_length(text), length);
        QCOMPARE(left_code_points(text, 2), first2);
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
