// The statistics window on the real form over an in-memory source, the clock in Paris at
// Friday 15 March 2024, 14:37:12 (+01:00): which pomodoros count and where, a fixture with a
// pomodoro on every bucket boundary of every view, the header, navigation, the period buttons,
// the styling and the window's life.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/workitems/interruption.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/desktop/stats_window/stats_window.h"
#include "tests/qt/item_models/model_fixture.h"

#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QLabel>
#include <QLegend>
#include <QPixmap>
#include <QStackedBarSeries>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>

using namespace lw;

namespace {

// Expected dates are worked out in this named zone, not the machine's local one, so results do not
// depend on where the tests run. The zone has two offsets, +01:00 in winter and +02:00 in summer,
// and the longer views span both.
const QTimeZone PARIS("Europe/Paris");
const Timestamp NOW = Timestamp::from_utc(2024, 3, 15, 13, 37, 12);
// The smallest step the tests use: a boundary minus US is the last moment that still belongs to
// the bucket before it.
const TimeSpan US = TimeSpan::from_microseconds(1);

// The theme entries the window's styling is checked against. The three values differ, so a check
// on a colour also tells which entry was used.
const QHash<QString, QString> THEME{{"TABLE_TEXT_COLOR", "#ced0d6"},
                                    {"SELECTION_BG_COLOR", "#2e436e"},
                                    {"FOCUS_TEXT_COLOR", "#ffffff"}};

// Reads date and time as wall-clock time in Paris, so the UTC offset follows the date: midnight on
// 15 March 2024 is 23:00 UTC the day before, while midnight on 25 September 2023 is 22:00 UTC the
// day before. The default time gives the start of a day, which the bucket boundaries rely on.
Timestamp local(QDate date, QTime time = QTime(0, 0)) {
    return Timestamp::from_qdatetime(QDateTime(date, time, PARIS));
}

// One test's world: the model fixture with its clock fixed, one backlog and one work item that
// receives pomodoros by default. A test creates it before its window, so at the end of the scope
// the window goes first.
class Data : public test::ModelFixture {
public:
    Data() {
        // Time and zone are set before open() and before any command runs, so nothing here is
        // created under another clock.
        clock.set(NOW);
        clock.set_time_zone(PARIS);
        open();
        source->execute<CreateBacklogStrategy>({QStringLiteral("b"), QStringLiteral("Backlog")});
        // The backlog "b" has to exist by now, since the work item names it as its parent.
        source->execute<CreateWorkitemStrategy>(
            {QStringLiteral("w"), QStringLiteral("b"), QStringLiteral("Work")});
        _item = source->find_workitem(QStringLiteral("w"));
    }

    /// A pomodoro of `kind` whose moment is `when`: "completed" and "voided" are created an
    /// hour earlier and last changed at `when`; "new", "running" and "interrupted" (a reason
    /// that does not void) are created at `when` and changed later. Finished pomodoros have no
    /// work, rest or completion date, as imported ones may.
    void add(const QString& kind, Timestamp when, const std::shared_ptr<Workitem>& to = nullptr) {
        // A null `to` means the default item. A caller that looks up another item must therefore
        // check the result first, or a failed lookup quietly adds to the default one.
        const auto item = to ? to : _item;
        // Decides which of the two dates `when` stands for. The prefix tests also take in "voided
        // among others" and "voided then completed"; "new", "running", "interrupted" and any
        // unknown kind are placed by creation.
        const bool by_change = kind.startsWith(u"completed") || kind.startsWith(u"voided") ||
                               kind == u"tracker" || kind == u"counter";
        // Voided pomodoros get no state of their own: "voided" and "voided among others" stay
        // "new", and only the interruption added below marks them. "voided then completed" is
        // "finished" and carries that interruption too, which is the case where the two signs
        // compete.
        const QString state =
            kind.startsWith(u"completed") || kind == u"voided then completed" || kind == u"tracker"
                ? QStringLiteral("finished")
            : kind == u"running" ? QStringLiteral("work")
                                 : QStringLiteral("new");
        const QString type = kind == u"tracker"   ? QStringLiteral("tracker")
                             : kind == u"counter" ? QStringLiteral("counter")
                                                  : QStringLiteral("normal");
        const Timestamp created = by_change ? when - TimeSpan::from_seconds(3600) : when;
        ++_count;
        // Built directly and stored in the item instead of going through a command, so that state
        // and dates can be combined freely. The running number gives every pomodoro of this
        // fixture its own uid, whichever item it goes to.
        auto p = std::make_shared<Pomodoro>(_count, true, state, 1500, 300, type,
                                            QStringLiteral("p%1").arg(_count), item, created);
        item->store(p->get_uid(), p);
        // The reason text is what separates a voided pomodoro from one that was merely
        // interrupted, so it must match the text the window looks for.
        if (kind.startsWith(u"voided"))
            p->add_interruption(QStringLiteral("Pomodoro voided"), std::nullopt, false,
                                when - TimeSpan::from_seconds(60));
        if (kind == u"voided among others")
            p->add_interruption(QStringLiteral("Phone"), std::nullopt, false,
                                when - TimeSpan::from_seconds(30));
        if (kind == u"interrupted")
            p->add_interruption(QStringLiteral("Phone"), std::nullopt, false,
                                when + TimeSpan::from_seconds(60));
        // Comes last and lies after every interruption. With `when` at 10:00, a voided pomodoro is
        // created at 9:00, interrupted at 9:59 and changed at 10:00; an interrupted one is created
        // at 10:00, interrupted at 10:01 and changed at 10:10.
        p->item_updated(by_change ? when : when + TimeSpan::from_seconds(600));
    }

    // The caller owns the window, which shares the fixture's source. The window reads what the
    // source holds, so tests add their pomodoros before calling this.
    std::unique_ptr<StatsWindow> window(QWidget* parent = nullptr) {
        return std::make_unique<StatsWindow>(parent, QFont(), THEME, source);
    }

private:
    std::shared_ptr<Workitem> _item;
    int _count = 0;
};

// Turns counts into one string, such as "0 0 2", so that a failed comparison prints both whole
// lists.
QString joined(const QList<int>& values) {
    QStringList out;
    for (int v : values)
        out << QString::number(v);
    return out.join(u' ');
}

QList<int> repeated(int value, int count) {
    return QList<int>(count, value);
}

// The window offers no accessor for its labels, buttons and view, so the helpers find them by
// object name; those names are part of what the tests depend on.
QString header(const StatsWindow& w) {
    return w.dialog()->findChild<QLabel*>(QStringLiteral("statsHeaderText"))->text();
}

QString subtext(const StatsWindow& w) {
    return w.dialog()->findChild<QLabel*>(QStringLiteral("statsHeaderSubtext"))->text();
}

// Relies on the bar axis being the first horizontal one; the cast gives null for an axis of
// another type.
QBarCategoryAxis* axis_x(const StatsWindow& w) {
    return qobject_cast<QBarCategoryAxis*>(w.chart()->axes(Qt::Horizontal).first());
}

QStackedBarSeries* series(const StatsWindow& w) {
    return qobject_cast<QStackedBarSeries*>(w.chart()->series().first());
}

// Tests trigger the button's default action instead of simulating a click, so they need neither a
// visible window nor a mouse position.
QAction* button_action(const StatsWindow& w, const char* name) {
    return w.dialog()->findChild<QToolButton*>(QString::fromLatin1(name))->defaultAction();
}

// Collects every checked button instead of stopping at the first, so two checked at once show up
// as "week year" and none as an empty string.
QString checked_periods(const StatsWindow& w) {
    QStringList out;
    for (const char* name : {"day", "week", "month", "month6", "year"})
        if (button_action(w, name)->isChecked())
            out << QString::fromLatin1(name);
    return out.join(u' ');
}

} // namespace

// Qt Test runs the private slots in order, and a slot with a `_data` partner once per row. Each
// run builds its own Data, so no pomodoros carry over; only the application object and its widgets
// are shared.
class TestStatsWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Which pomodoros count, and as what. Each row adds one pomodoro and names the bucket
    // ("week" view: Sat Sun Mon Tue Wed Thu Fri) and the bar it must land in, or none.
    void what_counts_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Timestamp>("when");
        QTest::addColumn<QString>("finished");
        QTest::addColumn<QString>("canceled");
        QTest::addColumn<QString>("ready");
        // Wednesday is the fifth of the seven buckets, since the week view ends on Friday 15
        // March. Mid-morning keeps the creation date, the interruptions and the last change on the
        // same day.
        const Timestamp wednesday = local(QDate(2024, 3, 13), QTime(10, 0));
        const QString none = QStringLiteral("0 0 0 0 0 0 0");
        const QString wed = QStringLiteral("0 0 0 0 1 0 0");
        QTest::newRow("completed, by its last change")
            << "completed" << wednesday << wed << none << none;
        QTest::newRow("voided, by its last change") << "voided" << wednesday << none << wed << none;
        QTest::newRow("voided among other interruptions")
            << "voided among others" << wednesday << none << wed << none;
        QTest::newRow("voided then completed: completed")
            << "voided then completed" << wednesday << wed << none << none;
        QTest::newRow("new, by its creation") << "new" << wednesday << none << none << wed;
        QTest::newRow("running: not started, by its creation")
            << "running" << wednesday << none << none << wed;
        QTest::newRow("an interruption that does not void")
            << "interrupted" << wednesday << none << none << wed;
        QTest::newRow("tracker") << "tracker" << wednesday << none << none << none;
        // Unlike the tracker, which is "finished", the counter is in state "new": between them the
        // two rows show that the type excludes a pomodoro whatever its state.
        QTest::newRow("counter") << "counter" << wednesday << none << none << none;
        // Saturday 16 March is just past the window, yet has the same day name as its first
        // bucket, Saturday 9 March. Matching by day name alone would count it there.
        QTest::newRow("in the future")
            << "completed" << local(QDate(2024, 3, 16), QTime(9, 0)) << none << none << none;
    }
    void what_counts() {
        QFETCH(QString, kind);
        QFETCH(Timestamp, when);
        QFETCH(QString, finished);
        QFETCH(QString, canceled);
        QFETCH(QString, ready);
        Data data;
        data.add(kind, when);
        const auto w = data.window();
        // No period has been selected, so this also fixes the week as the view a new window opens
        // with.
        QCOMPARE(w->period(), QStringLiteral("week"));
        QCOMPARE(w->data().labels.join(u' '), QStringLiteral("Sat Sun Mon Tue Wed Thu Fri"));
        QCOMPARE(joined(w->data().finished), finished);
        QCOMPARE(joined(w->data().canceled), canceled);
        QCOMPARE(joined(w->data().ready), ready);
    }

    void every_user_counts() {
        Data data;
        data.add_user(QStringLiteral("other@example.org"), QStringLiteral("Other"));
        data.run_as<CreateBacklogStrategy>(QStringLiteral("other@example.org"),
                                           {QStringLiteral("b2"), QStringLiteral("Theirs")});
        data.run_as<CreateWorkitemStrategy>(
            QStringLiteral("other@example.org"),
            {QStringLiteral("w2"), QStringLiteral("b2"), QStringLiteral("Their work")});
        const auto theirs = data.source->find_workitem(QStringLiteral("w2"));
        // Needed for the test to mean anything: with a null item, add() would fall back to the
        // first user's work item and the count of 2 would still come out.
        QVERIFY(theirs);
        data.add(QStringLiteral("completed"), local(QDate(2024, 3, 15), QTime(9, 0)), theirs);
        data.add(QStringLiteral("completed"), local(QDate(2024, 3, 15), QTime(10, 0)));
        // One pomodoro from each user falls on Friday, the last bucket, so leaving out either user
        // gives 1.
        QCOMPARE(joined(data.window()->data().finished), QStringLiteral("0 0 0 0 0 0 2"));
    }

    // A pomodoro on every bucket boundary of each view (the clock's windows), and one a
    // microsecond before each: every bucket holds exactly two, nothing outside the window
    // counts, nothing inside is lost. The boundaries are worked out here from the calendar.
    void boundaries_data() {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QList<Timestamp>>("bounds");
        QTest::addColumn<QList<int>>("totals");
        QTest::addColumn<QString>("header");
        QList<Timestamp> hours;
        // The day view ends at the next full hour, not at the current minute: 14:00 UTC is 15:00
        // in Paris, and it is 14:37 there. The loop includes 24 because 24 buckets need 25
        // boundaries.
        for (int h = 0; h <= 24; ++h)
            hours << Timestamp::from_utc(2024, 3, 14, 14) + TimeSpan::from_seconds(3600LL * h);
        QTest::newRow("day") << "day" << hours << repeated(2, 24) << "Completed 8 out of 48 (17%)";
        QList<Timestamp> week;
        // The end date is the exclusive boundary, midnight after the last day, and the other lists
        // follow the same pattern. The window covers the whole of Friday, so a pomodoro later than
        // the current time still counts if it falls before that midnight.
        for (QDate d(2024, 3, 9); d <= QDate(2024, 3, 16); d = d.addDays(1))
            week << local(d);
        QTest::newRow("week") << "week" << week << repeated(2, 7) << "Completed 3 out of 14 (21%)";
        QList<Timestamp> month;
        for (QDate d(2024, 2, 16); d <= QDate(2024, 3, 16); d = d.addDays(1))
            month << local(d);
        // 16 ... 29 February 2024, 1 ... 15 March: one bucket per day.
        QTest::newRow("month") << "month" << month << repeated(2, 29)
                               << "Completed 10 out of 58 (17%)";
        QList<Timestamp> weeks;
        // Boundaries are Mondays at local midnight, 189 days apart from first to last, hence 27
        // buckets. The clock changes on 29 October and 31 March make one week 169 hours long and
        // another 167, so adding a fixed 168 hours would miss later boundaries.
        for (QDate d(2023, 9, 25); d <= QDate(2024, 4, 1); d = d.addDays(7))
            weeks << local(d);
        QTest::newRow("month6, over two changes of offset")
            << "month6" << weeks << repeated(2, 27) << "Completed 9 out of 54 (17%)";
        QList<Timestamp> months;
        // Steps by calendar month, so the buckets differ in length; 1 April 2024 only closes the
        // last one, March.
        for (QDate d(2023, 4, 1); d <= QDate(2024, 4, 1); d = d.addMonths(1))
            months << local(d);
        QTest::newRow("year") << "year" << months << repeated(2, 12)
                              << "Completed 4 out of 24 (17%)";
    }
    void boundaries() {
        QFETCH(QString, period);
        QFETCH(QList<Timestamp>, bounds);
        QFETCH(QList<int>, totals);
        QFETCH(QString, header);
        Data data;
        const QStringList kinds{"completed", "voided", "new"};
        // With n+1 boundaries, bucket j receives the pomodoro at boundary j and the one just
        // before boundary j+1. The one before the first boundary and the one at the last fall
        // outside. Every third boundary is a completed one: in the week view those at 0, 3 and 6
        // count, which gives 3 out of 14, or 21%.
        for (qsizetype i = 0; i < bounds.size(); ++i) {
            data.add(kinds.at(i % 3), bounds.at(i));
            data.add(QStringLiteral("new"), bounds.at(i) - US);
        }
        const auto w = data.window();
        w->select_period(period);
        QCOMPARE(w->span().start, bounds.first());
        QCOMPARE(w->span().end, bounds.last());
        QCOMPARE(joined(w->data().total), joined(totals));
        // The leading `::` is required, because the fetched column `header` hides the helper
        // function of that name.
        QCOMPARE(::header(*w), header);
        QCOMPARE(axis_x(*w)->categories(), w->span().labels);
        // The vertical axis ends at the tallest stack, here 2 in every bucket.
        QCOMPARE(qobject_cast<QValueAxis*>(w->chart()->axes(Qt::Vertical).first())->max(), 2.0);
    }

    void header_texts_data() {
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("voided");
        QTest::addColumn<int>("fresh");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << 0 << 0 << 0 << "No data";
        // Exact halves go to the nearest even whole number: 1/8 is 12.5 and gives 12, while 3/8 is
        // 37.5 and gives 38. Rounding halves upwards would give 13, 63 and 3 in three of these
        // rows.
        QTest::newRow("12.5 goes to 12") << 1 << 3 << 4 << "Completed 1 out of 8 (12%)";
        QTest::newRow("37.5 goes to 38") << 3 << 5 << 0 << "Completed 3 out of 8 (38%)";
        QTest::newRow("62.5 goes to 62") << 5 << 0 << 3 << "Completed 5 out of 8 (62%)";
        QTest::newRow("2.5 goes to 2") << 1 << 39 << 0 << "Completed 1 out of 40 (2%)";
        QTest::newRow("a third") << 1 << 0 << 2 << "Completed 1 out of 3 (33%)";
        QTest::newRow("two thirds") << 2 << 1 << 0 << "Completed 2 out of 3 (67%)";
        QTest::newRow("none completed") << 0 << 2 << 2 << "Completed 0 out of 4 (0%)";
    }
    void header_texts() {
        QFETCH(int, completed);
        QFETCH(int, voided);
        QFETCH(int, fresh);
        QFETCH(QString, expected);
        Data data;
        const Timestamp when = local(QDate(2024, 3, 12), QTime(9, 0));
        for (int i = 0; i < completed; ++i)
            data.add(QStringLiteral("completed"), when);
        for (int i = 0; i < voided; ++i)
            data.add(QStringLiteral("voided"), when);
        for (int i = 0; i < fresh; ++i)
            data.add(QStringLiteral("new"), when);
        const auto w = data.window();
        QCOMPARE(::header(*w), expected);
        // The range is the same in every row, even with no data, and shows the last minute inside
        // the period, not the exclusive midnight that ends the span.
        QCOMPARE(subtext(*w),
                 QStringLiteral("Average over 09 Mar 2024, 00:00 to 15 Mar 2024, 23:59"));
    }

    // The period's end after each press of "<<" (back) or ">>" (forward), from the clock.
    void navigation_data() {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("presses");
        QTest::addColumn<QStringList>("ends");
        // Each press moves the day view by six hours, a quarter of its length, and three presses
        // forward bring it back to 14:59, where it began. The week view moves by one day and the
        // month view by seven.
        QTest::newRow("day") << "day"
                             << "<<<>>>"
                             << QStringList{"2024-03-15 08:59:00", "2024-03-15 02:59:00",
                                            "2024-03-14 20:59:00", "2024-03-15 02:59:00",
                                            "2024-03-15 08:59:00", "2024-03-15 14:59:00"};
        QTest::newRow("week") << "week"
                              << "<<" << QStringList{"2024-03-14 23:59:59", "2024-03-13 23:59:59"};
        QTest::newRow("month") << "month"
                               << "<<<"
                               << QStringList{"2024-03-08 23:59:59", "2024-03-01 23:59:59",
                                              "2024-02-23 23:59:59"};
        // Month steps keep the day number where they can, but the step back from 29 January lands
        // on 31 December. The way forward then goes through 31 January and is cut to 29 February,
        // so it ends on 29 March and does not retrace the way back. The year view takes the same
        // dates.
        QTest::newRow("month6") << "month6"
                                << "<<<>>>"
                                << QStringList{"2024-02-29 00:00:00", "2024-01-29 00:00:00",
                                               "2023-12-31 00:00:00", "2024-01-31 00:00:00",
                                               "2024-02-29 00:00:00", "2024-03-29 00:00:00"};
        QTest::newRow("year") << "year"
                              << "<<<>>>"
                              << QStringList{"2024-02-29 23:59:59", "2024-01-29 23:59:59",
                                             "2023-12-31 23:59:59", "2024-01-31 23:59:59",
                                             "2024-02-29 23:59:59", "2024-03-29 23:59:59"};
    }
    void navigation() {
        QFETCH(QString, period);
        QFETCH(QString, presses);
        QFETCH(QStringList, ends);
        Data data;
        const auto w = data.window();
        w->select_period(period);
        QStringList seen;
        for (QChar press : presses) {
            if (press == u'<')
                button_action(*w, "prev")->trigger();
            else
                button_action(*w, "next")->trigger();
            // The text compared below carries no offset, so a right-looking time in another zone
            // would pass without this. All the listed ends fall in Paris winter time, hence 3600
            // seconds for every row.
            QCOMPARE(w->to().offsetFromUtc(), 3600);
            seen << w->to().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        QCOMPARE(seen, ends);
        QCOMPARE(w->span().labels.size(), w->data().total.size());
    }

    void the_period_buttons() {
        Data data;
        // 10 January lies outside the opening week but inside the year, so the header must change
        // from "No data" to 1 out of 1 when the period does.
        data.add(QStringLiteral("completed"), local(QDate(2024, 1, 10), QTime(9, 0)));
        // Declared before the window, so it is destroyed after it: the dialog is this widget's
        // child, and a parent deletes the children it still has.
        QWidget parent;
        const auto w = data.window(&parent);
        QCOMPARE(w->dialog()->parentWidget(), &parent);
        QCOMPARE(w->dialog()->windowTitle(), QStringLiteral("Pomodoro Health"));
        QCOMPARE(checked_periods(*w), QStringLiteral("week"));
        QCOMPARE(::header(*w), QStringLiteral("No data"));
        QAction* year = button_action(*w, "year");
        QCOMPARE(year->text(), QStringLiteral("Year"));
        QCOMPARE(year->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y")));
        year->trigger();
        QCOMPARE(checked_periods(*w), QStringLiteral("year"));
        QCOMPARE(w->period(), QStringLiteral("year"));
        QCOMPARE(::header(*w), QStringLiteral("Completed 1 out of 1 (100%)"));
        QCOMPARE(axis_x(*w)->categories().first(), QStringLiteral("Apr"));
        // A click on the checked button unchecks it; the window checks it again and goes back
        // to the current period.
        button_action(*w, "prev")->trigger();
        QCOMPARE(w->to().date(), QDate(2024, 2, 29));
        year->trigger();
        QCOMPARE(checked_periods(*w), QStringLiteral("year"));
        QCOMPARE(w->to().date(), QDate(2024, 3, 31));
        QCOMPARE(button_action(*w, "month6")->text(), QStringLiteral("6 Months"));
        QCOMPARE(button_action(*w, "month6")->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
        QCOMPARE(button_action(*w, "prev")->shortcut(), QKeySequence(QStringLiteral("Left")));
        QCOMPARE(button_action(*w, "next")->shortcut(), QKeySequence(QStringLiteral("Right")));
    }

    void styling_and_fonts() {
        Data data;
        QFont big;
        big.setPointSize(23);
        const auto w = std::make_unique<StatsWindow>(nullptr, big, THEME, data.source);
        // The look is checked after a change of period, so it has to survive one and not just be
        // right on opening.
        button_action(*w, "day")->trigger();
        QStackedBarSeries* bars = series(*w);
        QCOMPARE(bars->count(), 3);
        QCOMPARE(bars->barSets().at(0)->label(), QStringLiteral("Completed"));
        // The three bar colours are not among the theme's entries and stay the same under any
        // theme; the borders, labels and grid lines below take theirs from it.
        QCOMPARE(bars->barSets().at(0)->color(), QColor(0x1E, 0x90, 0xFF));
        QCOMPARE(bars->barSets().at(1)->label(), QStringLiteral("Voided"));
        QCOMPARE(bars->barSets().at(1)->color(), QColor(0xFF, 0x45, 0x00));
        QCOMPARE(bars->barSets().at(2)->label(), QStringLiteral("Not started"));
        QCOMPARE(bars->barSets().at(2)->color(), QColor(0xD3, 0xD3, 0xD3));
        for (QBarSet* set : bars->barSets())
            QCOMPARE(set->borderColor(), QColor(QStringLiteral("#ffffff")));
        QCOMPARE(w->chart()->legend()->labelColor(), QColor(QStringLiteral("#ced0d6")));
        QCOMPARE(axis_x(*w)->labelsColor(), QColor(QStringLiteral("#ced0d6")));
        QVERIFY(!axis_x(*w)->isGridLineVisible());
        auto* y = qobject_cast<QValueAxis*>(w->chart()->axes(Qt::Vertical).first());
        QCOMPARE(y->gridLineColor(), QColor(QStringLiteral("#2e436e")));
        // Without pomodoros there is no tallest stack, and the axis ends at zero.
        QCOMPARE(y->max(), 0.0);
        // The category labels are four fifths of the axis's own size, to the nearest point.
        QCOMPARE(axis_x(*w)->labelsFont().pointSize(),
                 qRound(QBarCategoryAxis().labelsFont().pointSizeF() * 0.8));
        QCOMPARE(
            w->dialog()->findChild<QLabel*>(QStringLiteral("statsHeaderText"))->font().pointSize(),
            23);
        // The font passed in is for the headline only; the line beneath keeps a size of its own.
        QVERIFY(w->dialog()
                    ->findChild<QLabel*>(QStringLiteral("statsHeaderSubtext"))
                    ->font()
                    .pointSize() != 23);
        QVERIFY(w->dialog()->findChild<QWidget*>(QStringLiteral("statsView")));
    }

    void a_theme_without_its_colours_is_refused() {
        Data data;
        QHash<QString, QString> theme = THEME;
        theme.remove(QStringLiteral("FOCUS_TEXT_COLOR"));
        QVERIFY_THROWS_EXCEPTION(Error, StatsWindow(nullptr, QFont(), theme, data.source));
        // A refused construction must not leave a half-built dialog behind. The list covers the
        // whole application, so this also fails if an earlier test left a window alive.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Every view drawn over a year of made-up days; LW_SHOT_DIR keeps the pictures to look at.
    void renders_every_view() {
        Data data;
        const QStringList kinds{"completed", "completed", "completed", "voided", "new"};
        int k = 0;
        // The spread is irregular but computed, so every run draws the same pictures. Day 0 gets 3
        // pomodoros, day 1 gets 1, day 2 gets 8 and day 6 none. Going back 400 days fills more
        // than the year view, and no moment is later than NOW.
        for (int day = 0; day < 400; ++day)
            for (int i = 0; i < (day * 7 + 3) % 9; ++i)
                data.add(kinds.at(k++ % kinds.size()),
                         NOW - TimeSpan::from_seconds(86400LL * day + 2917LL * (i * 5 + day % 7)));
        const auto w = data.window();
        w->dialog()->resize(1000, 700);
        w->show();
        for (const char* period : {"day", "week", "month", "month6", "year"}) {
            w->select_period(QString::fromLatin1(period));
            // Lets pending layout and paint events run before the picture is taken.
            QCoreApplication::processEvents();
            const QPixmap shot = w->dialog()->grab();
            // A pixmap's size is in device pixels, so this expects a screen scale factor of 1.
            QCOMPARE(shot.size(), QSize(1000, 700));
            // Guards against a picture of an empty chart, which would pass the size check.
            QVERIFY(w->data().total != repeated(0, int(w->data().total.size())));
            // With the variable unset or empty, nothing is written. The directory must already
            // exist, since saving a pixmap does not create it.
            const QString dir = qEnvironmentVariable("LW_SHOT_DIR");
            if (!dir.isEmpty())
                QVERIFY(shot.save(dir + QStringLiteral("/stats-%1.png").arg(period)));
        }
    }

    void closing_lets_go_of_the_window_and_its_source() {
        Data data;
        // Ownership is given up on purpose: from here the window has to delete itself when closed,
        // and the QPointer turns null once it has.
        QPointer<StatsWindow> w = data.window().release();
        QVERIFY(!w->dialog()->parentWidget());
        w->show();
        QVERIFY(w->dialog()->isVisible());
        QVERIFY(!w->dialog()->isModal());
        // Taken while the window is alive, so the count includes its share of the source.
        const long before = data.source.use_count();
        QTest::keyClick(w->dialog(), Qt::Key_Escape);
        // Deferred deletions normally wait for the event loop, which is not running here, so they
        // are delivered by hand. The second pass takes any deletion still queued after the first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w.isNull());
        // A drop of exactly one means that nothing the window set up still holds the source.
        QCOMPARE(data.source.use_count(), before - 1);
    }
};

// Supplies main() with a QApplication, which widgets and charts need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStatsWindow)
#include "tst_stats_window.moc"
