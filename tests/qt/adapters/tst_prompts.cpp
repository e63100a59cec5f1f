#include "lw/qt/adapters/prompts.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace lw;

class TestPrompts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Prompts::clear(); }

    void queued_answers_are_taken_in_order_and_recorded() {
        Prompts::set_next_answer(PromptButton::Ignore);
        Prompts::set_next_answer(PromptButton::Abort);
        QCOMPARE(Prompts::warning(nullptr, QStringLiteral("No keyring"), QStringLiteral("text"),
                                  PromptButton::Ignore | PromptButton::Abort),
                 PromptButton::Ignore);
        QCOMPARE(Prompts::question(nullptr, QStringLiteral("Q"), QStringLiteral("sure?")),
                 PromptButton::Abort);
        QCOMPARE(Prompts::pending_answers(), 0);

        const auto history = Prompts::history();
        QCOMPARE(history.size(), 2);
        QCOMPARE(history[0].icon, PromptIcon::Warning);
        QCOMPARE(history[0].title, QStringLiteral("No keyring"));
        QCOMPARE(history[0].buttons, PromptButton::Ignore | PromptButton::Abort);
        QCOMPARE(history[1].answer, PromptButton::Abort);
    }

    // Without a queued answer the box is a real QMessageBox: its icon, texts, buttons and
    // default button are the ones asked for, and the button clicked is the answer.
    void the_box_shows_what_was_asked_and_returns_the_click() {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title, text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button = QMessageBox::NoButton;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            icon = box->icon();
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            default_button = box->standardButton(box->defaultButton());
            box->button(QMessageBox::Abort)->click();
        });
        const PromptButton answer =
            Prompts::critical(nullptr, QStringLiteral("Title"), QStringLiteral("Text"),
                              PromptButton::Ignore | PromptButton::Abort, PromptButton::Ignore);
        QCOMPARE(answer, PromptButton::Abort);
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(title, QStringLiteral("Title"));
        QCOMPARE(text, QStringLiteral("Text"));
        QCOMPARE(buttons, QMessageBox::Ignore | QMessageBox::Abort);
        QCOMPARE(default_button, QMessageBox::Ignore);
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history()[0].answer, PromptButton::Abort);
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
