#include "lw/qt/adapters/prompts.h"

#include <QAction>
#include <QApplication>
#include <QtTest>

using namespace lw;

class TestPrompts : public QObject {
    Q_OBJECT

private slots:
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

    void a_queued_menu_choice_triggers_only_a_visible_enabled_entry_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("triggered");
        QTest::newRow("an enabled entry") << "a"
                                          << "a";
        QTest::newRow("a disabled entry") << "b"
                                          << "";
        QTest::newRow("a hidden entry") << "c"
                                        << "";
        QTest::newRow("no such entry") << "z"
                                       << "";
        QTest::newRow("dismissed") << ""
                                   << "";
    }
    void a_queued_menu_choice_triggers_only_a_visible_enabled_entry() {
        QFETCH(QString, choice);
        QFETCH(QString, triggered);
        QAction a, b, c;
        a.setObjectName("a");
        b.setObjectName("b");
        b.setEnabled(false);
        c.setObjectName("c");
        c.setVisible(false);
        QStringList fired;
        for (QAction* action : {&a, &b, &c})
            connect(action, &QAction::triggered, this,
                    [&fired, action] { fired << action->objectName(); });
        Prompts::set_next_menu_choice(choice);
        QCOMPARE(Prompts::pending_answers(), 1);
        QAction* chosen = Prompts::menu(nullptr, {&a, nullptr, &b, &c}, QPoint(5, 5));
        QCOMPARE(chosen ? chosen->objectName() : QString(), triggered);
        QCOMPARE(fired, triggered.isEmpty() ? QStringList() : QStringList{triggered});
        QCOMPARE(Prompts::menus(), (QList<QStringList>{{"a", "-", "b", "c"}}));
        QCOMPARE(Prompts::pending_answers(), 0);
    }
};

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
