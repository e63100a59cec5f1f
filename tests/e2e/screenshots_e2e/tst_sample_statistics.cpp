// The screenshot tour's year of sample pomodoros: its shape on the calendar, what a day holds,
// and that it reaches the tree without a command, an event or a line in the log.

#include "lw/e2e/screenshots_e2e/sample_statistics.h"

#include "lw/core/domain/backlog.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitems/workitem.h"

#include "tests/core/sources/source_fixture.h"

#include <QMap>
#include <QTest>

#include <random>

using namespace lw;
using namespace lw::test;

namespace {

// The tests pass this zone to the generator and group the resulting dates with it. On kNow's date
// Berlin is one hour ahead of UTC, so 10:00 UTC is 11:00 there, on the same calendar day.
const QTimeZone kZone("Europe/Berlin");
/// A Thursday, 10:00 UTC: the year before it runs from 2025-12-17 (a Wednesday) to 2026-12-16.
const Timestamp kNow = Timestamp::from_utc(2026, 12, 17, 10);
// Day 0 of the sample year. No 29 February falls in between, so day 364 is 2026-12-16 and day 365
// would be kToday, which must stay empty.
const QDate kFirstDay(2025, 12, 17);
const QDate kToday(2026, 12, 17);

/// The pomodoros of one work item, by local calendar date, in their order.
QMap<QDate, QList<std::shared_ptr<Pomodoro>>> by_date(const Workitem& workitem) {
    // QMap keeps its keys sorted, so firstKey() and lastKey() are the earliest and latest day.
    // Appending keeps the order of values(), which lets the tests match list index i with the name
    // "Pomodoro i+1".
    QMap<QDate, QList<std::shared_ptr<Pomodoro>>> out;
    for (const auto& p : workitem.values())
        out[p->get_create_date().to_local(kZone).date()].append(p);
    return out;
}

int minutes_of_day(const Pomodoro& p) {
    const QTime t = p.get_create_date().to_local(kZone).time();
    return t.hour() * 60 + t.minute();
}

} // namespace

class TestSampleStatistics : public QObject {
    Q_OBJECT

    FakeClock clock{kNow, kZone};
    std::unique_ptr<ClockOverride> use_clock;
    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<ListSource> source;

    /// Two backlogs of the sample's name around one of another name.
    void fill() {
        // The tests call this after source->start(). b1 and b3 are to be filled with samples, b2
        // is to stay empty. The first pair is spelled out because the list takes its element type
        // from it.
        for (const auto& [uid, name] : {std::pair{"b1", SAMPLE_STATS_BACKLOG},
                                        {"b2", QStringLiteral("Other")},
                                        {"b3", SAMPLE_STATS_BACKLOG}})
            source->execute_prepared_strategy(
                std::make_shared<CreateBacklogStrategy>(1, kNow, LOCAL_USER_IDENTITY,
                                                        QStringList{uid, name}, settings),
                false, true);
    }
    std::shared_ptr<Backlog> backlog(const QString& uid) const { return source->find_backlog(uid); }

private Q_SLOTS:
    // The source is built but not started: the tests that need it loaded call start() themselves,
    // and the last one relies on it not being loaded. The clock override is made first and, in
    // cleanup(), dropped last, so it spans the use of settings and source here.
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        settings = make_settings();
        source = make_emitter<ListSource>(settings, Tenant::create(settings));
        source->replay = {source->get_init_strategy()};
    }
    void cleanup() {
        source.reset();
        settings.reset();
        use_clock.reset();
    }

    void average_rounds_the_hundreds_half_to_even_data() {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("weekday");
        QTest::addColumn<int>("average");
        // The Monday rows are 10 plus day / 100 rounded, with ties going to the even number: 150
        // gives 1.5, hence 2 and 12, while 250 gives 2.5, hence also 2 and 12. Weekdays count from
        // 0 for Monday to 6 for Sunday.
        QTest::newRow("day 0, Monday") << 0 << 0 << 10;
        QTest::newRow("day 50 rounds down") << 50 << 0 << 10;
        QTest::newRow("day 51") << 51 << 0 << 11;
        QTest::newRow("day 149") << 149 << 0 << 11;
        QTest::newRow("day 150 rounds up") << 150 << 0 << 12;
        QTest::newRow("day 250 rounds down") << 250 << 0 << 12;
        QTest::newRow("day 350 rounds up") << 350 << 0 << 14;
        QTest::newRow("day 364, Friday") << 364 << 4 << 10;
        QTest::newRow("day 0, Sunday") << 0 << 6 << 4;
    }
    void average_rounds_the_hundreds_half_to_even() {
        QFETCH(int, day);
        QFETCH(int, weekday);
        QFETCH(int, average);
        QCOMPARE(sample_average_pomodoros(day, weekday), average);
    }

    // A random source that always answers the same fraction makes every day predictable.
    void a_steady_random_gives_a_predictable_year_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("weekends");
        // Pomodoro i of a day is expected at first_minute + i * step, in minutes since local
        // midnight: with 510 and 10 the third one is at 530, or 08:50. later_state holds for days
        // 1 to 364; day 0 is "new" in all rows.
        QTest::addColumn<int>("first_minute");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("later_state");
        // 0.5: the count is the average itself; day 0 is "new" (0.5 is not below 0.5 + 0/900).
        QTest::newRow("one half") << 0.5 << false << 8 * 60 + 30 << 10 << "finished";
        // 0: every weekend day too; all at 07:00; below the interruption bound, but 0 of them.
        QTest::newRow("zero") << 0.0 << true << 7 * 60 << 0 << "new";
        // near 1: never below a bound, so never finished; the first at 10:00, 20 minutes apart.
        QTest::newRow("near one") << 0.999 << false << 10 * 60 << 20 << "new";
    }
    void a_steady_random_gives_a_predictable_year() {
        QFETCH(double, fraction);
        QFETCH(bool, weekends);
        QFETCH(int, first_minute);
        QFETCH(int, step);
        QFETCH(QString, later_state);
        source->start();
        fill();
        // The recorder, the line count and the sequence number are taken after fill(), so that
        // creating the backlogs does not count and a difference can only come from
        // add_sample_statistics().
        SourceRecorder recorder(*source);
        const qsizetype lines = source->lines.size();
        const qint64 seq = source->get_last_sequence();

        // Two is the number of backlogs filled, b1 and b3.
        QCOMPARE(add_sample_statistics(
                     *source, [=] { return fraction; }, kNow, kZone),
                 2);

        QVERIFY(recorder.events().isEmpty());
        QCOMPARE(source->lines.size(), lines);
        QCOMPARE(source->get_last_sequence(), seq);
        QCOMPARE(backlog("b2")->size(), 0);
        for (const QString& uid : {QStringLiteral("b1"), QStringLiteral("b3")}) {
            const auto b = backlog(uid);
            QCOMPARE(b->size(), 1);
            const auto huge = b->values().last();
            QCOMPARE(huge->get_name(), SAMPLE_STATS_WORKITEM);
            QCOMPARE(huge->get_state(), QStringLiteral("new"));
            QCOMPARE(huge->get_create_date(), kNow);
            const auto days = by_date(*huge);
            QVERIFY(!days.contains(kToday));
            for (int day = 0; day < 365; ++day) {
                const QDate date = kFirstDay.addDays(day);
                const int weekday = date.dayOfWeek() - 1;
                const bool emulated = weekday < 5 || weekends;
                QCOMPARE(days.contains(date), emulated);
                if (!emulated)
                    continue;
                const auto& list = days[date];
                const int average = sample_average_pomodoros(day, weekday);
                if (fraction == 0.5)
                    QCOMPARE(list.size(), average);
                // Integer division: an average of 9 allows a difference of 1, an average of 14 one
                // of 2.
                QVERIFY2(qAbs(list.size() - average) <= average / 10 + 1,
                         qPrintable(date.toString()));
                for (int i = 0; i < list.size(); ++i) {
                    const Pomodoro& p = *list[i];
                    QCOMPARE(p.get_name(), QStringLiteral("Pomodoro %1").arg(i + 1));
                    QCOMPARE(minutes_of_day(p), first_minute + i * step);
                    // The bound for "finished" grows with the day. At fraction 0.5, day 0 compares
                    // 0.5 with 0.5 and stays new, while day 1 compares it with about 0.501 and is
                    // finished. At 0.999 even day 364, with a bound of about 0.904, stays new.
                    QCOMPARE(p.get_state(), day == 0 ? QStringLiteral("new") : later_state);
                    QCOMPARE(p.size(), 0);
                }
            }
        }
    }

    void a_random_year_keeps_to_its_bounds() {
        source->start();
        fill();
        // The seed is fixed, but the standard leaves the algorithm of uniform_real_distribution to
        // the library, so the numbers can differ between platforms. The checks below therefore
        // test bounds, not exact values.
        std::mt19937_64 engine(48);
        std::uniform_real_distribution<double> dist(0.0, 1.0);
        add_sample_statistics(
            *source, [&] { return dist(engine); }, kNow, kZone);

        const auto huge = backlog("b1")->values().last();
        const auto days = by_date(*huge);
        QCOMPARE(days.firstKey() >= kFirstDay, true);
        QCOMPARE(days.lastKey() < kToday, true);
        int weekend_days = 0;
        int voided = 0;
        for (auto it = days.begin(); it != days.end(); ++it) {
            const int weekday = it.key().dayOfWeek() - 1;
            if (weekday >= 5)
                ++weekend_days;
            const auto& list = it.value();
            QVERIFY2(list.size() >= 4, qPrintable(it.key().toString()));
            const int first = minutes_of_day(*list.first());
            QVERIFY2(first >= 7 * 60 && first <= 10 * 60, qPrintable(it.key().toString()));
            for (int i = 0; i < list.size(); ++i) {
                const Pomodoro& p = *list[i];
                QCOMPARE(p.get_name(), QStringLiteral("Pomodoro %1").arg(i + 1));
                QVERIFY(p.is_planned());
                QCOMPARE(p.get_work_duration(), 1500.0);
                QCOMPARE(p.get_rest_duration(), 300.0);
                // A "finished" sample carries no start or completion date either; only its state
                // tells it apart.
                QVERIFY(!p.get_work_start_date() && !p.get_completion_date());
                QCOMPARE(p.get_last_modified_date(), p.get_create_date());
                QVERIFY(p.get_state() == u"new" || p.get_state() == u"finished");
                QVERIFY(p.size() <= 3);
                if (p.is_finished())
                    QCOMPARE(p.size(), 0);
                for (const auto& interruption : p.values()) {
                    // is_void() can hold although the void flag is unset. The sum counts such
                    // interruptions, and the last check needs at least one in the year.
                    QVERIFY(!interruption->get_void_flag());
                    QCOMPARE(interruption->get_create_date(), p.get_create_date());
                    voided += interruption->is_void();
                }
            }
        }
        // 52 weeks hold 261 weekdays; weekend days come one time in twenty.
        QCOMPARE(days.size() - weekend_days, 261);
        // The year has 104 weekend days, so one in twenty gives about 5; the limit of 20 leaves a
        // wide margin for chance.
        QVERIFY2(weekend_days < 20, qPrintable(QString::number(weekend_days)));
        QVERIFY(voided > 0);
    }

    void a_source_still_loading_is_refused() {
        bool asked = false;
        QVERIFY_THROWS_EXCEPTION(SourceLoadingError, add_sample_statistics(
                                                         *source,
                                                         [&] {
                                                             // The source was not started, so the call must throw
                                                             // before it draws a single number; this flag records
                                                             // whether it drew one.
                                                             asked = true;
                                                             return 0.0;
                                                         },
                                                         kNow, kZone));
        QVERIFY(!asked);
    }
};

QTEST_GUILESS_MAIN(TestSampleStatistics)
#include "tst_sample_statistics.moc"
