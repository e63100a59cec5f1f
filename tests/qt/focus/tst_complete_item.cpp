// Completing a work item from the focus pane or the list: when it asks first, what it asks, and
// what it executes for each answer.

#include "lw/qt/focus/complete_item.h"

#include "lw/core/base/errors.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/qt/adapters/prompts.h"

#include "tests/core/timer/timer_fixture.h"
#include "tests/support/prompt_guard.h"

#include <QApplication>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

// Moments are given in seconds on the fixture's day. A run to 1600 lands in the break of a
// pomodoro started at 0 with 1500 seconds of work.
Timestamp at(double seconds) {
    return day_at(seconds);
}

// Compared as a whole, so a changed word fails the test. 'Write' is the name of "w1" in the plan.
const QString QUESTION =
    QStringLiteral("Are you sure you want to complete workitem 'Write'? This will void current "
                   "pomodoro.");

} // namespace

class TestCompleteItem : public QObject {
    Q_OBJECT

    std::unique_ptr<TimerBench> b;
    // Built on the source that `b` holds, so it has to go before `b` does. Declaring it after `b`
    // gives that order on destruction as well.
    std::unique_ptr<SourceRecorder> log;

    // Handler calls wait in the queue, so it is run before the recorder is read. The log is not
    // emptied here: a test clears it just before the call it examines.
    QStringList executed() {
        b->queue.run_all();
        return log->persisted();
    }

private Q_SLOTS:
    void init() {
        Prompts::clear();
        test::fail_unanswered_prompts();
        b = std::make_unique<TimerBench>();
        b->new_source();
        b->plan();
        log = std::make_unique<SourceRecorder>(*b->source);
    }
    // The bench is released first because a failing QCOMPARE returns at once. An answer still
    // pending means that a test expected a question which was not asked.
    void cleanup() {
        log.reset();
        b.reset();
        QCOMPARE(Prompts::pending_answers(), 0);
        Prompts::clear();
    }

    // The error has to come before any prompt, which the empty history shows.
    void no_item_is_an_error() {
        try {
            complete_item(nullptr, nullptr, *b->source);
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), "Trying to complete a workitem, while there's none selected");
        }
        QVERIFY(Prompts::history().isEmpty());
    }

    // Two phases times three answers make six rows, named like "in rest, Escape". The answer
    // travels as an int and is cast back to PromptButton in the test.
    void a_running_normal_pomodoro_is_voided_only_after_ok_data() {
        QTest::addColumn<bool>("resting");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("completed");
        for (bool resting : {false, true}) {
            const QString phase = resting ? "in rest, " : "in work, ";
            QTest::newRow(qPrintable(phase + "Ok")) << resting << int(PromptButton::Ok) << true;
            QTest::newRow(qPrintable(phase + "Cancel"))
                << resting << int(PromptButton::Cancel) << false;
            // Dismissing the question without pressing a button counts as a refusal, like Cancel.
            QTest::newRow(qPrintable(phase + "Escape"))
                << resting << int(PromptButton::NoButton) << false;
        }
    }
    void a_running_normal_pomodoro_is_voided_only_after_ok() {
        QFETCH(bool, resting);
        QFETCH(int, answer);
        QFETCH(bool, completed);
        b->start("w1");
        b->queue.run_all();
        if (resting)
            b->run_until(at(1600));
        // Makes sure that the row really reached its phase; otherwise a "rest" row could pass
        // while still testing work.
        QCOMPARE(b->timer_data()->is_resting(), resting);
        // Drops what the start recorded, so that the comparison below sees the completion alone.
        log->clear();
        QWidget parent;
        Prompts::set_next_answer(PromptButton(answer));
        complete_item(b->workitem("w1"), &parent, *b->source);

        const auto history = Prompts::history();
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].icon, PromptIcon::Warning);
        QCOMPARE(history[0].title, "Confirmation");
        QCOMPARE(history[0].text, QUESTION);
        QCOMPARE(history[0].buttons, PromptButton::Ok | PromptButton::Cancel);
        QCOMPARE(history[0].default_button, PromptButton::Cancel);
        // The void is part of completing: one command is expected and no separate StopTimer. After
        // a refusal the item is still "running", in rest too.
        QCOMPARE(executed(),
                 completed ? QStringList{"CompleteWorkitem(w1, finished)"} : QStringList());
        QCOMPARE(b->workitem("w1")->get_state(), completed ? "finished" : "running");
    }

    // A rest of "0" makes the break open-ended. The tracker row ignores its `rest`, and the last
    // row starts nothing, so there it is unused as well.
    void nothing_to_void_completes_without_a_question_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<bool>("start");
        QTest::newRow("a tracker") << "w2"
                                   << "300" << true;
        QTest::newRow("a long break") << "w1"
                                      << "0" << true;
        QTest::newRow("no running pomodoro") << "w1"
                                             << "300" << false;
    }
    void nothing_to_void_completes_without_a_question() {
        QFETCH(QString, uid);
        QFETCH(QString, rest);
        QFETCH(bool, start);
        if (start) {
            // A tracker is started with its uid alone, without work or rest durations.
            if (uid == "w2")
                b->source->execute<StartTimerStrategy>({uid});
            else
                b->start(uid, "1500", rest);
            b->queue.run_all();
            if (rest == "0")
                b->run_until(at(1600)); // into the open-ended break
        }
        log->clear();
        complete_item(b->workitem(uid), nullptr, *b->source);
        QVERIFY(Prompts::history().isEmpty());
        QCOMPARE(executed(), QStringList{"CompleteWorkitem(" + uid + ", finished)"});
        QCOMPARE(b->workitem(uid)->get_state(), "finished");
    }

    // The name is cut between words: eleven of the twenty remain, 11 * 5 - 1 = 54 characters, and
    // the dots make it 57.
    void a_long_name_is_shortened_in_the_question() {
        const QString name = QString("word ").repeated(20).trimmed(); // 99 characters
        b->source->execute<RenameWorkitemStrategy>({"w1", name});
        b->start("w1");
        Prompts::set_next_answer(PromptButton::Cancel);
        complete_item(b->workitem("w1"), nullptr, *b->source);
        QCOMPARE(Prompts::history()[0].text, "Are you sure you want to complete workitem '" +
                                                 QString("word ").repeated(11).trimmed() +
                                                 "...'? This will void current pomodoro.");
    }
};

// The Q_OBJECT class is defined in this .cpp, so its generated .moc has to be included below the
// class.
QTEST_MAIN(TestCompleteItem)
#include "tst_complete_item.moc"
