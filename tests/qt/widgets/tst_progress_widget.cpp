// The progress footer: its text (counts, percentage rounded half to even, series), when it is
// hidden, and how it follows the source's work-item and pomodoro events.

#include "lw/qt/widgets/progress_widget.h"

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"

#include "tests/core/timer/timer_fixture.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

using namespace lw;
using namespace lw::test;

// Checks the footer on a whole timer bench. Commands run on the bench's source, its queue is
// worked off, and shown() then delivers the footer's own posted recount before reading the label.
// A test that compares the label without these steps would see the state from before the event.
class TestProgressWidget : public QObject {
    Q_OBJECT

    std::unique_ptr<TimerBench> b;
    std::unique_ptr<QWidget> window;
    // A child of the window, which deletes it; the pointer is stale once cleanup() has reset the
    // window.
    ProgressWidget* footer = nullptr;

    /// What the footer shows once the recounts of the events handled so far have run.
    QString shown() const {
        // The footer posts its recounts to itself, and no event loop runs in a test. This delivers
        // just the queued calls of the footer, so a check sees their result without waiting.
        QCoreApplication::sendPostedEvents(footer, QEvent::MetaCall);
        return footer->isVisibleTo(window.get()) && footer->label()->isVisibleTo(window.get())
                   ? footer->label()->text()
                   : QStringLiteral("hidden");
    }
    std::shared_ptr<Backlog> backlog(const QString& uid) const {
        return b->source->find_backlog(uid);
    }
    std::shared_ptr<Tag> tag(const QString& name) const {
        // A tag's uid is its name without the "#". The search gives nullptr for an unknown tag, so
        // the caller checks the result or relies on having created it.
        for (const auto& t : b->source->get_data()->get_current_user()->get_tags()->values())
            if (t->get_uid() == name)
                return t;
        return nullptr;
    }
    /// Runs one whole normal pomodoro of `uid` (work and rest).
    void finish_one(const QString& uid) {
        // Taken before the start because run_until() expects a moment, not a duration. The bench's
        // clock has usually moved on from earlier runs.
        const Timestamp now = b->clock.now();
        b->start_planned(uid);
        b->run_until(now + TimeSpan::from_seconds(1801));
    }

private Q_SLOTS:
    void init() {
        b = std::make_unique<TimerBench>();
        window = std::make_unique<QWidget>();
        // Built before the first source exists, so it has to find sources and their events through
        // the holder. The plan made below is already something it reacts to.
        footer = new ProgressWidget(window.get(), b->holder);
        window->show();
        b->new_source();
        b->plan(); // "b1": "w1" with two normal pomodoros, "w2" with a tracker
    }
    void cleanup() {
        // The footer listens to the bench's holder, so it is destroyed with the window before the
        // bench goes.
        window.reset();
        b.reset();
    }

    void text_data() {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("series");
        QTest::addColumn<QString>("text");
        // With a total of 0 there is nothing to divide by, so the percentage is left out. A series
        // below 1 leaves out the "in this set" part.
        QTest::newRow("nothing") << 0 << 0 << -1 << "Done 0 of 0 pomodoros";
        QTest::newRow("none done") << 0 << 3 << 0 << "Done 0 of 3 pomodoros (0%)";
        QTest::newRow("one of one") << 1 << 1 << 0 << "Done 1 of 1 pomodoros (100%)";
        // 3 of 8 is 37.5 %, exactly between two whole numbers, and goes to the even 38. The 12.5 %
        // of 1 of 8 goes down to 12 by the same rule, where ordinary rounding would give 13.
        QTest::newRow("with a series")
            << 3 << 8 << 2 << "Done 3 of 8 pomodoros (38%), 2 in this set";
        QTest::newRow("1 of 8 rounds to even") << 1 << 8 << 0 << "Done 1 of 8 pomodoros (12%)";
        QTest::newRow("2 of 3") << 2 << 3 << 0 << "Done 2 of 3 pomodoros (67%)";
        // 0.5 % goes to the even 0, and the 99.5 % of the next row to 100. A row can therefore
        // read 0% with something done, or 100% with something left.
        QTest::newRow("1 of 200") << 1 << 200 << 0 << "Done 1 of 200 pomodoros (0%)";
        QTest::newRow("199 of 200") << 199 << 200 << 0 << "Done 199 of 200 pomodoros (100%)";
        QTest::newRow("5 of 8 rounds to even") << 5 << 8 << 0 << "Done 5 of 8 pomodoros (62%)";
        QTest::newRow("series of one")
            << 0 << 2 << 1 << "Done 0 of 2 pomodoros (0%), 1 in this set";
        // 8.33 % becomes 8, and the numbers carry no thousands separator whatever the locale.
        QTest::newRow("large, no grouping")
            << 1000 << 12000 << 0 << "Done 1000 of 12000 pomodoros (8%)";
    }
    void text() {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(int, series);
        QFETCH(QString, text);
        QCOMPARE(progress_text(done, total, series), text);
    }

    void widget_tree() {
        QCOMPARE(footer->objectName(), QStringLiteral("progress"));
        QCOMPARE(footer->label()->objectName(), QStringLiteral("footerLabel"));
        auto* layout = qobject_cast<QHBoxLayout*>(footer->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(layout->spacing(), 0);
        QCOMPARE(layout->count(), 1);
        // A new footer is hidden until something is counted.
        auto* fresh = new ProgressWidget(window.get(), b->holder);
        QVERIFY(!fresh->isVisibleTo(window.get()));
    }

    void hidden_without_normal_pomodoros() {
        footer->update_progress(backlog("b1"));
        QCOMPARE(shown(), QStringLiteral("Done 0 of 2 pomodoros (0%)"));
        // Selecting nothing hides the footer but still rewrites the label, so no old count is left
        // behind in it.
        footer->update_progress(nullptr);
        QCOMPARE(shown(), QStringLiteral("hidden"));
        QCOMPARE(footer->label()->text(), QStringLiteral("Done 0 of 0 pomodoros"));

        b->source->execute<CreateBacklogStrategy>({"b2", "Empty"});
        b->queue.run_all();
        footer->update_progress(backlog("b2"));
        QCOMPARE(shown(), QStringLiteral("hidden"));

        b->source->execute<CreateWorkitemStrategy>({"w9", "b2", "Only tracking"});
        // Trackers have no planned end and are left out of the total. It stays at 0, and the
        // footer stays hidden although the backlog has a work item.
        b->source->execute<AddPomodoroStrategy>({"w9", "2", "tracker"});
        b->queue.run_all();
        footer->update_progress(backlog("b2"));
        QCOMPARE(shown(), QStringLiteral("hidden"));
    }

    void follows_the_timer() {
        finish_one("w1");
        // The completion of the pomodoro recounted its backlog, whatever was selected.
        QCOMPARE(shown(), QStringLiteral("Done 1 of 2 pomodoros (50%), 1 in this set"));
        // A voided pomodoro counts in the total only.
        b->start_planned("w1");
        // The total stays at 2 and the done count at 1. Voiding does not break the set of 1
        // either.
        b->source->execute<VoidPomodoroStrategy>({"w1"});
        b->queue.run_all();
        QCOMPARE(shown(), QStringLiteral("Done 1 of 2 pomodoros (50%), 1 in this set"));
    }

    void tags_count_across_backlogs() {
        b->source->execute<CreateBacklogStrategy>({"b2", "Other"});
        b->source->execute<CreateWorkitemStrategy>({"t1", "b1", "Read #books"});
        b->source->execute<AddPomodoroStrategy>({"t1", "3"});
        b->source->execute<CreateWorkitemStrategy>({"t2", "b2", "Buy #books"});
        b->source->execute<AddPomodoroStrategy>({"t2", "1"});
        b->queue.run_all();
        finish_one("t2");
        QVERIFY(tag("books"));
        footer->update_progress(tag("books"));
        // The tag takes in 3 pomodoros of "t1" in "b1" and 1 of "t2" in "b2", of which the last is
        // done: 1 of 4.
        QCOMPARE(shown(), QStringLiteral("Done 1 of 4 pomodoros (25%), 1 in this set"));
        // Any event shows its work item's backlog, while the tag stays selected.
        b->source->execute<RenameWorkitemStrategy>({"t1", "Read more #books"});
        b->queue.run_all();
        // "t1" is in "b1", so the footer turns to that backlog: 2 of "w1" and 3 of "t1", none of
        // them done. The set still counts the pomodoro finished in "b2", as it is not bound to a
        // backlog.
        QCOMPARE(shown(), QStringLiteral("Done 0 of 5 pomodoros (0%), 1 in this set"));
        // A choice made after a change, before its recount has run, is what stays shown.
        b->source->execute<RenameWorkitemStrategy>({"t1", "Read again #books"});
        b->queue.run_all();
        // The rename has posted a recount of "b1" that shown() is about to deliver. It must not
        // replace the tag picked here in the meantime.
        footer->update_progress(tag("books"));
        QCOMPARE(shown(), QStringLiteral("Done 1 of 4 pomodoros (25%), 1 in this set"));
    }

    void tag_without_work_items_is_hidden() {
        b->source->execute<CreateWorkitemStrategy>({"t1", "b1", "Read #books"});
        b->queue.run_all();
        // Held on to before the rename takes away the tag's one work item, since a search by name
        // may no longer find it afterwards.
        const auto books = tag("books");
        b->source->execute<RenameWorkitemStrategy>({"t1", "Read"});
        b->queue.run_all();
        footer->update_progress(books);
        QCOMPARE(shown(), QStringLiteral("hidden"));
    }

    void move_and_delete() {
        b->source->execute<CreateBacklogStrategy>({"b2", "Other"});
        b->source->execute<CreateWorkitemStrategy>({"w3", "b2", "There"});
        b->source->execute<AddPomodoroStrategy>({"w3", "1"});
        b->queue.run_all();
        b->source->execute<MoveWorkitemStrategy>({"w1", "b2"});
        b->queue.run_all();
        // The footer follows the work item to its new backlog: 1 pomodoro of "w3" and 2 moved with
        // "w1". Deleting "w3" then recounts "b2" without it, which leaves 2.
        QCOMPARE(shown(), QStringLiteral("Done 0 of 3 pomodoros (0%)"));
        b->source->execute<DeleteWorkitemStrategy>({"w3"});
        b->queue.run_all();
        QCOMPARE(shown(), QStringLiteral("Done 0 of 2 pomodoros (0%)"));
    }

    void gone_backlog_shows_nothing() {
        footer->update_progress(backlog("b1"));
        b->source->execute<DeleteBacklogStrategy>({"b1"});
        // The deletion also takes the work items with it. The footer must not go on showing the
        // count of a backlog that is gone.
        b->queue.run_all();
        QCOMPARE(shown(), QStringLiteral("hidden"));
    }

    void source_change_hides() {
        footer->update_progress(backlog("b1"));
        QVERIFY(shown() != QStringLiteral("hidden"));
        b->new_source();
        QCOMPARE(shown(), QStringLiteral("hidden"));
        // Nothing is selected after the change. The events of planning alone bring the footer
        // back, which shows that it listens to the new source and not to the replaced one.
        b->plan();
        QCOMPARE(shown(), QStringLiteral("Done 0 of 2 pomodoros (0%)"));
    }
};

QTEST_MAIN(TestProgressWidget)
#include "tst_progress_widget.moc"
