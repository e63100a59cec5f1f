#include "lw/qt/adapters/prompts.h"

#include <QApplication>
#include <QtTest>

using namespace lw;

class TestPrompts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Prompts::clear(); }

    void queued_answers_are_taken_in_order_and_recorded() {
        Prompts::set_next_answer(QMessageBox::Ignore);
        Prompts::set_next_answer(QMessageBox::Abort);
        QCOMPARE(Prompts::warning(nullptr, QStringLiteral("No keyring"), QStringLiteral("text"),
                                  QMessageBox::Ignore | QMessageBox::Abort),
                 QMessageBox::Ignore);
        QCOMPARE(Prompts::question(nullptr, QStringLiteral("Q"), QStringLiteral("sure?")),
                 QMessageBox::Abort);
        QCOMPARE(Prompts::pending_answers(), 0);

        const auto history = Prompts::history();
        QCOMPARE(history.size(), 2);
        QCOMPARE(history[0].icon, QMessageBox::Warning);
        QCOMPARE(history[0].title, QStringLiteral("No keyring"));
        QCOMPARE(history[0].buttons, QMessageBox::Ignore | QMessageBox::Abort);
        QCOMPARE(history[1].answer, QMessageBox::Abort);
    }
};

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
