/*
 * Checks how instants and durations turn into text and back, and how a clock maps an instant to a
 * calendar date in its zone. The table-driven tests come in pairs: Qt Test runs the slot ending in
 * `_data` first, then the slot without that ending once per row, which fetches the columns by
 * name. The date tests pass an explicit zone to a FakeClock, so their results depend on neither
 * the machine's time nor its zone.
 */
#include "lw/core/base/clock.h"
#include "lw/core/base/timestamp.h"

#include <QTest>

#include <thread>

using lw::TimeSpan;
using lw::Timestamp;

class TestTimestamp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each value streamed into a row must have exactly the type of its column, hence the casts
    // such as qint64(0): a bare 0 is an int and Qt Test would abort on it.
    void text_data() {
        QTest::addColumn<qint64>("us");
        QTest::addColumn<QString>("text");
        QTest::newRow("epoch") << qint64(0) << "1970-01-01 00:00:00+00:00";
        QTest::newRow("no fraction")
            << Timestamp::from_utc(2023, 1, 5, 9, 30).microseconds() << "2023-01-05 09:30:00+00:00";
        // A fraction that is not zero is written with all six digits, so 250000 gives .250000 and
        // 1 in the next row gives .000001, leading zeros kept.
        QTest::newRow("quarter second")
            << Timestamp::from_utc(2024, 3, 5, 9, 15, 0, 250000).microseconds()
            << "2024-03-05 09:15:00.250000+00:00";
        QTest::newRow("one microsecond")
            << Timestamp::from_utc(2024, 2, 29, 23, 59, 59, 1).microseconds()
            << "2024-02-29 23:59:59.000001+00:00";
        // Instants before 1970 must round down to the second: -1 is second -1 plus 999,999
        // microseconds. Division that truncates towards zero would give second 0 and a fraction of
        // -1.
        QTest::newRow("before epoch") << qint64(-1) << "1969-12-31 23:59:59.999999+00:00";
        QTest::newRow("first writable") << Timestamp::earliest_writable().microseconds()
                                        << "0001-01-01 00:00:00+00:00";
        QTest::newRow("last writable") << Timestamp::latest_writable().microseconds()
                                       << "9999-12-31 23:59:59.999999+00:00";
    }
    void text() {
        QFETCH(qint64, us);
        QFETCH(QString, text);
        const Timestamp t = Timestamp::from_microseconds(us);
        QCOMPARE(t.to_text(), text);
        // The written text reads back to the same instant, microseconds included.
        QCOMPARE(Timestamp::from_iso_text(text), std::optional<Timestamp>(t));
    }

    // Rejected rows leave the last column empty, since parse() compares it for valid rows alone.
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("T separator")
            << "2024-03-05T09:15:00+00:00" << true << "2024-03-05 09:15:00+00:00";
        QTest::newRow("Z") << "2024-03-05 09:15:00Z" << true << "2024-03-05 09:15:00+00:00";
        QTest::newRow("millis") << "2024-03-05 09:15:00.250+00:00" << true
                                << "2024-03-05 09:15:00.250000+00:00";
        QTest::newRow("other offset")
            << "2024-03-05 10:15:00+01:00" << true << "2024-03-05 09:15:00+00:00";
        // The offset is subtracted, which can change the date: 23:15 on the 4th at -10:00 is
        // 33:15, so 09:15 on the 5th in UTC.
        QTest::newRow("negative offset")
            << "2024-03-04 23:15:00-10:00" << true << "2024-03-05 09:15:00+00:00";
        QTest::newRow("naive") << "2024-03-05 09:15:00" << false << "";
        QTest::newRow("bad month") << "2024-13-05 09:15:00+00:00" << false << "";
        // 2023 is not a leap year, so this day does not exist, whereas text_data reads back 29
        // February 2024.
        QTest::newRow("feb 30") << "2023-02-29 09:15:00+00:00" << false << "";
        // Three digits ("millis") and six digits (the rows of text_data) are read; a count in
        // between is refused rather than padded.
        QTest::newRow("five fraction digits") << "2024-03-05 09:15:00.12345+00:00" << false << "";
        QTest::newRow("trailing text") << "2024-03-05 09:15:00+00:00x" << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("hour 24") << "2024-03-05 24:00:00+00:00" << false << "";
        // Only instants that the writer can write back: the years 1 to 9999 in UTC.
        QTest::newRow("year 0") << "0000-01-01 00:00:00+00:00" << false << "";
        QTest::newRow("year 0 after the offset") << "0000-01-01 00:00:00+05:00" << false << "";
        // Five hours earlier is 19:00 on 31 December of year 0, so the range has to be checked
        // after the offset is applied. The next row lands exactly on the first writable instant.
        QTest::newRow("year 1 before the offset, year 0 in UTC")
            << "0001-01-01 00:00:00+05:00" << false << "";
        QTest::newRow("year 1 in UTC")
            << "0001-01-01 05:00:00+05:00" << true << "0001-01-01 00:00:00+00:00";
        // 23:00 plus five hours is 04:00 on 1 January 10000. In the next row 18:59:59 plus five
        // hours is 23:59:59, still inside the range.
        QTest::newRow("year 10000 in UTC") << "9999-12-31 23:00:00-05:00" << false << "";
        QTest::newRow("year 9999 in UTC")
            << "9999-12-31 18:59:59-05:00" << true << "9999-12-31 23:59:59+00:00";
        // A date is remembered from the text read before: the next day is another one, and a
        // text that was never a date is not one.
        QTest::newRow("the date read before") << "9999-12-31 18:59:58-05:00" << true
                                              << "9999-12-31 23:59:58+00:00";
        // The order of these rows matters, because each is read after the one above on the same
        // thread. This date differs from the previous one in its last digit alone.
        QTest::newRow("the day before the date read before")
            << "9999-12-30 18:59:58-05:00" << true << "9999-12-30 23:59:58+00:00";
        QTest::newRow("the epoch's date")
            << "1970-01-01 00:00:01+00:00" << true << "1970-01-01 00:00:01+00:00";
        // Ten NUL characters would equal a remembered date that started out as zeroed memory, so
        // they must not count as a match. The QString is built by count because conversion from a
        // plain literal stops at the first NUL.
        QTest::newRow("NUL characters for a date")
            << QString(10, QChar(0)) + QStringLiteral(" 00:00:01+00:00") << false << "";
        // The date is one that was just accepted, yet minute 60 must still fail the whole text.
        QTest::newRow("a bad time on the date read before")
            << "1970-01-01 00:60:01+00:00" << false << "";
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, normalised);
        const auto t = Timestamp::from_iso_text(text);
        QCOMPARE(t.has_value(), valid);
        if (valid)
            QCOMPARE(t->to_text(), normalised);
        // The same on a thread that has read no time before.
        std::optional<Timestamp> on_new_thread;
        // join() ends the thread within this statement, so the captured references stay valid and
        // the result can be read without a race.
        std::thread([&] { on_new_thread = Timestamp::from_iso_text(text); }).join();
        QCOMPARE(on_new_thread, t);
    }

    void span_text_data() {
        QTest::addColumn<qint64>("us");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00:00";
        QTest::newRow("five minutes") << qint64(300'000'000) << "0:05:00";
        QTest::newRow("ninety minutes") << qint64(5'400'000'000) << "1:30:00";
        QTest::newRow("25 hours") << qint64(90'000'000'000) << "1 day, 1:00:00";
        QTest::newRow("two days") << qint64(2 * 86'400'000'000) << "2 days, 0:00:00";
        // Days round down and the rest stays positive: -1 s is -1 day plus 86,399 s, which is
        // 23:59:59. An exact multiple, as in the next row, leaves no rest.
        QTest::newRow("minus one second") << qint64(-1'000'000) << "-1 day, 23:59:59";
        QTest::newRow("minus two days") << qint64(-2 * 86'400'000'000) << "-2 days, 0:00:00";
        QTest::newRow("fraction") << qint64(1'500'000) << "0:00:01.500000";
    }
    void span_text() {
        QFETCH(qint64, us);
        QFETCH(QString, text);
        QCOMPARE(TimeSpan::from_microseconds(us).to_text(), text);
    }

    void span_from_seconds() {
        QCOMPARE(TimeSpan::from_seconds_f(1500.0).microseconds(), qint64(1'500'000'000));
        // 0.5 microseconds goes to the even neighbour 0, and 1.5 in the next line to 2. Rounding
        // halves up would give 1 here.
        QCOMPARE(TimeSpan::from_seconds_f(0.0000005).microseconds(), qint64(0)); // half to even
        QCOMPARE(TimeSpan::from_seconds_f(0.0000015).microseconds(), qint64(2));
        QCOMPARE(TimeSpan::from_seconds_f(-1.25).microseconds(), qint64(-1'250'000));
        QCOMPARE(TimeSpan::from_seconds(90).total_seconds(), 90.0);
    }

    void local_date_around_midnight() {
        // 23:30 UTC is already the next day in Berlin, and still the same day in New York.
        const Timestamp t = Timestamp::from_utc(2024, 3, 5, 23, 30);
        // In early March Berlin is at UTC+1, so its time is 00:30 on the 6th; New York is at
        // UTC-5, so 18:30 on the 5th.
        lw::FakeClock berlin(t, QTimeZone("Europe/Berlin"));
        lw::FakeClock new_york(t, QTimeZone("America/New_York"));
        QCOMPARE(berlin.today(), QDate(2024, 3, 6));
        QCOMPARE(new_york.today(), QDate(2024, 3, 5));
    }

    // The clock remembers the offset between two transitions of the zone; walking back and
    // forth across daylight-saving changes, midnights and a change of zone must give exactly
    // the dates that a fresh conversion gives.
    void local_date_across_offset_changes_data() {
        QTest::addColumn<QByteArray>("zone_id");
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
        QTest::newRow("New York") << QByteArray("America/New_York");
        QTest::newRow("Lord Howe, half-hour daylight time") << QByteArray("Australia/Lord_Howe");
        QTest::newRow("Kathmandu, no daylight time") << QByteArray("Asia/Kathmandu");
        QTest::newRow("UTC") << QByteArray("UTC");
    }
    void local_date_across_offset_changes() {
        QFETCH(QByteArray, zone_id);
        const QTimeZone zone(zone_id);
        // An id that the system's zone data lacks gives an invalid zone; stopping here keeps the
        // comparisons below meaningful.
        QVERIFY(zone.isValid());
        lw::FakeClock clock(Timestamp::from_utc(2024, 1, 1), zone);
        // The reference converts afresh through the zone on each call and does not touch the clock
        // under test.
        const auto expected = [&](Timestamp t) { return t.to_local(zone).date(); };
        // Forward through two years in steps of 37 minutes, then a few jumps backwards.
        Timestamp t = Timestamp::from_utc(2023, 1, 1);
        // 1,051,200 minutes / 37 gives 28,410 steps, ending on 30 December 2024. As 37 does not
        // divide a day's 1440 minutes, the samples fall at different times on successive days.
        for (int i = 0; i < 2 * 365 * 24 * 60 / 37; ++i, t = t + TimeSpan::from_seconds(37 * 60))
            QCOMPARE(clock.local_date(t), expected(t));
        // The points sit next to offset changes: Berlin's at 01:00 UTC on 31 March 2024, New
        // York's at 06:00 UTC on 5 November 2023, and Lord Howe's at 15:00 UTC on 6 April 2024.
        // All zones are tried at all of them.
        for (const Timestamp back :
             {Timestamp::from_utc(2024, 3, 31, 0, 59, 59), Timestamp::from_utc(2024, 3, 31, 1),
              Timestamp::from_utc(2023, 11, 5, 5, 59), Timestamp::from_utc(2023, 11, 5, 6),
              Timestamp::from_utc(2024, 4, 6, 15, 1),
              Timestamp::from_utc(2024, 12, 31, 23, 59, 59)})
            QCOMPARE(clock.local_date(back), expected(back));
    }
    // The first today() matters: it lets the clock settle on Berlin's offset, which would still
    // give the 6th after the change if it were kept.
    void local_date_follows_a_change_of_zone() {
        const Timestamp t = Timestamp::from_utc(2024, 3, 5, 23, 30);
        lw::FakeClock clock(t, QTimeZone("Europe/Berlin"));
        QCOMPARE(clock.today(), QDate(2024, 3, 6));
        clock.set_time_zone(QTimeZone("America/New_York"));
        QCOMPARE(clock.today(), QDate(2024, 3, 5));
    }

    void clock_override() {
        lw::FakeClock fake(Timestamp::from_utc(2024, 1, 1));
        {
            // The fake is declared outside this block, so it outlives the guard. Advancing it
            // afterwards shows through Clock::current(), so the override refers to this object and
            // not to a copy.
            lw::ClockOverride guard(fake);
            QCOMPARE(lw::Clock::current().now(), Timestamp::from_utc(2024, 1, 1));
            fake.advance(TimeSpan::from_seconds(61));
            QCOMPARE(lw::Clock::current().now().to_text(), QString("2024-01-01 00:01:01+00:00"));
        }
        // Compares addresses, because two different clocks could report equal times.
        QVERIFY(&lw::Clock::current() == &lw::Clock::system());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include below it is
// required because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTimestamp)
#include "tst_timestamp.moc"
