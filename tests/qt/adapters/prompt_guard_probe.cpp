// A test run whose functions ask questions with and without queued answers, started by
// tst_prompt_guard with the names of the functions to run.

#include "lw/qt/adapters/prompts.h"
#include "tests/support/prompt_guard.h"

#include <QtTest>

using namespace lw;

class ProbeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test function, so the guard is in place whichever functions are
    // named to run.
    void initTestCase() { test::fail_unanswered_prompts(); }
    // Runs after each function, so nothing left in Prompts reaches the next one.
    void cleanup() { Prompts::clear(); }

    void queued_box() {
        Prompts::set_next_answer(PromptButton::Yes);
        QCOMPARE(Prompts::question(nullptr, QStringLiteral("Queued"), QStringLiteral("sure?")),
                 PromptButton::Yes);
    }
    // Queues no answer and checks nothing itself; the outcome is for the run that started the
    // probe to judge. The next two do the same for a path and for a line of text.
    void unexpected_box() {
        Prompts::warning(nullptr, QStringLiteral("Surprise"), QStringLiteral("nobody queued this"));
    }
    void unexpected_path() {
        Prompts::save_file(nullptr, QStringLiteral("Save the log"),
                           QStringLiteral("/tmp/start.txt"));
    }
    void unexpected_line() {
        Prompts::line(nullptr, QStringLiteral("Confirmation"), QStringLiteral("Type \"delete\""));
    }
    void queued_path_and_line() {
        // A path and a line have setters of their own, apart from button answers. Both are queued
        // up front, and each question must take its own kind.
        Prompts::set_next_path(QStringLiteral("/tmp/chosen.txt"));
        Prompts::set_next_line(QStringLiteral("delete"));
        QCOMPARE(Prompts::open_file(nullptr, QStringLiteral("Open"), QString()),
                 std::optional<QString>(QStringLiteral("/tmp/chosen.txt")));
        QCOMPARE(Prompts::line(nullptr, QStringLiteral("Line"), QString()),
                 std::optional<QString>(QStringLiteral("delete")));
    }
};

QTEST_MAIN(ProbeTest)
#include "prompt_guard_probe.moc"
