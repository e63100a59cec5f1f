// The self-test's random draws (from the secure source: only their ranges and shapes can be
// checked) and the fixed sample data that tests build data trees from.

#include "lw/core/base/errors.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/e2e/test_utils.h"
#include "tests/support/test_data.h"

#include <QtTest>

#include <cmath>
#include <limits>

using lw::Timestamp;
namespace tu = lw::test_utils;

// Checks random helpers without a fixed seed, so the tests draw many values and look at bounds,
// counts and averages, with margins wide enough that a correct source practically never fails
// them. What doesn't depend on chance is compared with exact expectations: the conversion of 93
// bits to a fraction, the empty ranges and the sample data. The tests share no state and can run
// in any order.
class TestTestUtils : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void randint_stays_within_its_bounds_data() {
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::newRow("one value") << qint64(7) << qint64(7);
        QTest::newRow("six digits") << qint64(100000) << qint64(999999);
        QTest::newRow("negative") << qint64(-3) << qint64(-1);
        // This range holds 2^64 values, a count that fits in no 64-bit integer, so computing b - a
        // + 1 in that width would give 0.
        QTest::newRow("whole range")
            << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::max();
    }
    // Both bounds belong to the range. The row from 7 to 7 must therefore give 7 in each of the
    // 2000 draws.
    void randint_stays_within_its_bounds() {
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        for (int i = 0; i < 2000; ++i) {
            const qint64 value = tu::randint(a, b);
            QVERIFY2(value >= a && value <= b, qPrintable(QString::number(value)));
        }
    }

    void randint_reaches_both_ends_evenly() {
        // three values from two bits: a draw folded by a remainder would make 0 twice as likely
        std::array<int, 3> counts{};
        // at() throws on an index out of range, so a draw outside 0 to 2 fails the test instead of
        // writing past the array.
        for (int i = 0; i < 6000; ++i)
            ++counts.at(std::size_t(tu::randint(0, 2)));
        // An even draw gives about 2000 of each, with a standard deviation near 37, so a margin of
        // 300 is hardly ever missed. Folding two bits by a remainder would map both 0 and 3 to 0,
        // giving it about 3000.
        for (int count : counts)
            QVERIFY2(count > 1700 && count < 2300, qPrintable(QString::number(count)));
    }

    void rand_normal_stays_within_its_bounds_and_centres() {
        // With equal bounds there is only one possible result, however wide the spread would be.
        for (int i = 0; i < 200; ++i)
            QCOMPARE(tu::rand_normal(4, 4), 4);
        double sum = 0;
        // Both start at the opposite end of the range, so the draws move them to the real
        // extremes.
        qint64 lowest = 10;
        qint64 highest = 0;
        for (int i = 0; i < 2000; ++i) {
            const qint64 value = tu::rand_normal(0, 10);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
            sum += double(value);
        }
        QVERIFY(lowest >= 0 && highest <= 10);
        // The middle of 0 to 10 is 5. A bias to one side, such as from rounding down each time,
        // would move the average by about 0.5 and fall outside the margin.
        QVERIFY2(std::abs(sum / 2000 - 5) < 0.25, qPrintable(QString::number(sum / 2000)));
        // the mean of the extreme values is found without overflow
        const qint64 big = tu::rand_normal(std::numeric_limits<qint64>::max() - 1,
                                           std::numeric_limits<qint64>::max());
        // The upper bound is the largest value the type can hold, so only the lower one can be
        // broken.
        QVERIFY(big >= std::numeric_limits<qint64>::max() - 1);
    }

    // A range is empty when its end lies below its start; equal bounds are allowed. An empty list
    // is reported differently, as a failed lookup and not as a bad value.
    void an_empty_range_is_an_error() {
        QVERIFY_THROWS_EXCEPTION(lw::ValueError, tu::randint(2, 1));
        QVERIFY_THROWS_EXCEPTION(lw::ValueError, tu::rand_normal(0, -1));
        QVERIFY_THROWS_EXCEPTION(lw::LookupError, tu::one_of(QList<int>()));
    }

    void random_is_a_fraction_from_zero_to_one() {
        double lowest = 1;
        double highest = 0;
        for (int i = 0; i < 5000; ++i) {
            const double value = tu::random();
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        // The chance that 5000 even draws all miss the lowest hundredth is 0.99^5000, about
        // 10^-22; the same holds for the highest one.
        QVERIFY(lowest >= 0.0 && lowest < 0.01);
        // 1.0 itself is allowed, unlike with many random functions, because the largest quotients
        // round up to it.
        QVERIFY(highest <= 1.0 && highest > 0.99);
    }

    void the_fraction_is_the_exact_quotient_rounded_data() {
        QTest::addColumn<quint64>("high");
        QTest::addColumn<quint64>("low");
        QTest::addColumn<double>("expected");
        // bits = high * 2^64 + low; the divisor is 2^93 - 2^31 + 1
        QTest::newRow("zero") << quint64(0) << quint64(0) << 0.0;
        QTest::newRow("one") << quint64(0) << quint64(1) << std::ldexp(1.0, -93);
        // The high part is 2^29 - 1 and the low part 2^64 - 2^31 + 1, which together make 2^93 -
        // 2^31 + 1, the divisor itself.
        QTest::newRow("the divisor")
            << quint64((1u << 29) - 1) << quint64(0xFFFFFFFF80000001) << 1.0;
        // The true quotient is about 2^-93 below 1, far closer to 1 than to the next double below
        // it.
        QTest::newRow("just below the divisor")
            << quint64((1u << 29) - 1) << quint64(0xFFFFFFFF80000000) << 1.0;
        // 2^93 - 1 is larger than the divisor, so the quotient is about 1 + 2^-62. Doubles just
        // above 1 are 2^-52 apart, so it rounds to 1.
        QTest::newRow("all 93 bits, above 1")
            << quint64((1u << 29) - 1) << quint64(0xFFFFFFFFFFFFFFFF) << 1.0;
        // 2^92 + 2^39 over 2^93 is halfway between 0.5 and the next double and would round to
        // 0.5 (even); over the true divisor it lies just above halfway
        QTest::newRow("just above halfway")
            << quint64(1u << 28) << (quint64(1) << 39) << 0.5 + std::ldexp(1.0, -53);
    }
    void the_fraction_is_the_exact_quotient_rounded() {
        QFETCH(quint64, high);
        QFETCH(quint64, low);
        QFETCH(double, expected);
        // The high part is widened before the shift; shifting a 64-bit value by 64 is undefined.
        const tu::detail::Uint128 bits = (tu::detail::Uint128(high) << 64) | low;
        QCOMPARE(tu::detail::fraction_of_93_bits(bits), expected);
    }

    void one_of_and_shuffle_keep_the_elements() {
        // A list of one element is the only one whose draw is known beforehand.
        QCOMPARE(tu::one_of(QStringList({QStringLiteral("only")})), QStringLiteral("only"));
        const QList<int> seq{3, 1, 3};
        // The order of the result is random, so it is sorted before it is compared. The doubled 3
        // shows that equal elements are neither merged nor lost, and seq must come out unchanged.
        QList<int> shuffled = tu::shuffle(seq);
        QCOMPARE(seq, QList<int>({3, 1, 3}));
        std::sort(shuffled.begin(), shuffled.end());
        QCOMPARE(shuffled, QList<int>({1, 3, 3}));
        QVERIFY(tu::shuffle(QList<int>()).isEmpty());
        // every order turns up
        QSet<QString> orders;
        // Three letters have six orders. The chance that 300 even shuffles miss one of them is
        // about 6 * (5/6)^300, near 10^-23.
        for (int i = 0; i < 300; ++i) {
            QString order;
            for (QChar c : tu::shuffle(QStringLiteral("abc")))
                order += c;
            orders.insert(order);
        }
        QCOMPARE(orders.size(), 6);
    }

    // Indexes count from 0 while the uids count from 1, so index 4 gives "a00005". An index past
    // the end or below zero is a LookupError and doesn't wrap around to the other end.
    void predefined_values() {
        QCOMPARE(lw::test::predefined_uid(0), QStringLiteral("a00001"));
        QCOMPARE(lw::test::predefined_uid(4), QStringLiteral("a00005"));
        QVERIFY_THROWS_EXCEPTION(lw::LookupError, lw::test::predefined_uid(5));
        QVERIFY_THROWS_EXCEPTION(lw::LookupError, lw::test::predefined_datetime(3));
        QVERIFY_THROWS_EXCEPTION(lw::LookupError, lw::test::test_user(-1));
        QCOMPARE(lw::test::predefined_datetime(2), Timestamp::from_utc(2023, 11, 25, 18, 47, 10));
        QCOMPARE(lw::test::epyc(), Timestamp::from_utc(2025, 1, 1, 15));
    }

    // A time matches an entry from its exact instant up to, but not including, one second later:
    // 999,999 microseconds after still match, 1,000,000 don't, nor does one microsecond before.
    void check_timestamp_takes_the_whole_second_data() {
        QTest::addColumn<qint64>("offset_us");
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("expected");
        QTest::newRow("the instant") << qint64(0) << 1 << true;
        QTest::newRow("0.999 s later") << qint64(999'999) << 1 << true;
        QTest::newRow("one second later") << qint64(1'000'000) << 1 << false;
        QTest::newRow("just before") << qint64(-1) << 1 << false;
        QTest::newRow("another entry") << qint64(0) << 2 << false;
    }
    void check_timestamp_takes_the_whole_second() {
        QFETCH(qint64, offset_us);
        QFETCH(int, n);
        QFETCH(bool, expected);
        // The time is always built from entry 1, while n names the entry it is compared with; the
        // row with n = 2 shows that the entry really matters.
        const Timestamp t =
            lw::test::predefined_datetime(1) + lw::TimeSpan::from_microseconds(offset_us);
        QCOMPARE(lw::test::check_timestamp(t, n), expected);
    }

    void sample_users_and_tenant() {
        const auto user = lw::test::test_user(2);
        QCOMPARE(user->get_name(), QStringLiteral("Test User #2"));
        QCOMPARE(user->get_identity(), lw::test::TEST_USERNAMES[2]);
        QVERIFY(!user->is_system_user());
        QVERIFY(!user->get_parent());
        QCOMPARE(user->get_create_date(), Timestamp::from_utc(2021, 9, 23, 14, 45, 8));

        const auto first = lw::test::test_users();
        const auto second = lw::test::test_users();
        QCOMPARE(first.size(), std::size_t(3));
        // Each call builds new users. The pointers differ while the dumps agree, so a test that
        // changes its users can't affect another.
        QVERIFY(first[0].second != second[0].second);
        QCOMPARE(first[1].second->dump(), second[1].second->dump());

        const auto tenant = lw::test::test_data();
        // The list is compared in order: the admin user comes first, then the sample users by
        // index.
        QCOMPARE(tenant->keys(),
                 QStringList({lw::ADMIN_USER, lw::test::TEST_USERNAMES[0],
                              lw::test::TEST_USERNAMES[1], lw::test::TEST_USERNAMES[2]}));
        QVERIFY(!tenant->get_user(lw::test::TEST_USERNAMES[0])->get_parent());

        const auto settings = lw::test::test_settings(1);
        QCOMPARE(settings->get(QStringLiteral("WebsocketEventSource.username")),
                 lw::test::TEST_USERNAMES[1]);
        // The index sets only the user name of the Websocket source. The settings' own user name
        // is a separate thing and stays the local identity.
        QCOMPARE(settings->get_username(), lw::LOCAL_USER_IDENTITY);
    }
};

QTEST_GUILESS_MAIN(TestTestUtils)
#include "tst_test_utils.moc"
