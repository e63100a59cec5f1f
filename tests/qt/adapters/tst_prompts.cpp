/*
 * Checks how Prompts answers the program's questions, from queued answers, from real dialogs or
 * through a handler for unanswered ones. The calls block until they have an answer, so each test
 * first queues answers or arms a zero timer that acts on the dialog from inside its event loop,
 * then asks, then compares the returned value with the recorded history. The queue, the history
 * and the modes belong to Prompts itself and outlive a test function. The history checks also need
 * LW_PROMPT_HISTORY=1 in the environment.
 */
#include "lw/qt/adapters/prompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace lw;

class TestPrompts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after each test function and each data row, also when a check has ended
    // the function early. Without it a leftover answer could reach the first question of the next
    // test.
    void cleanup() { Prompts::clear(); }

    void queued_answers_are_taken_in_order_and_recorded() {
        // The first answer queued goes to the first question asked: Ignore to the warning, Abort
        // to the question after it.
        Prompts::set_next_answer(PromptButton::Ignore);
        Prompts::set_next_answer(PromptButton::Abort);
        QCOMPARE(Prompts::warning(nullptr, QStringLiteral("No keyring"), QStringLiteral("text"),
                                  PromptButton::Ignore | PromptButton::Abort),
                 PromptButton::Ignore);
        QCOMPARE(Prompts::question(nullptr, QStringLiteral("Q"), QStringLiteral("sure?")),
                 PromptButton::Abort);
        QCOMPARE(Prompts::pending_answers(), 0);

        const auto history = Prompts::history();
        // The size comes first because a failed QCOMPARE leaves the function, so the indexing
        // below never runs on a shorter list.
        QCOMPARE(history.size(), 2);
        QCOMPARE(history[0].icon, PromptIcon::Warning);
        QCOMPARE(history[0].title, QStringLiteral("No keyring"));
        QCOMPARE(history[0].buttons, PromptButton::Ignore | PromptButton::Abort);
        QCOMPARE(history[1].answer, PromptButton::Abort);
    }

    // Without a queued answer the box is a real QMessageBox: its icon, texts, buttons and
    // default button are the ones asked for, and the button clicked is the answer.
    void the_box_shows_what_was_asked_and_returns_the_click() {
        // The lambda below runs while critical() is still blocking, so the locals it fills by
        // reference are alive, and they keep the box's properties after the box is gone.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title, text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button = QMessageBox::NoButton;
        // Armed before the question, since critical() returns only once the box is closed. The
        // timer fires in the box's own event loop, when the box is already the active modal
        // widget.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            icon = box->icon();
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            // defaultButton() gives the push button, and standardButton() turns it back into the
            // enum value that can be compared.
            default_button = box->standardButton(box->defaultButton());
            // The click comes last because it ends the box, and everything above has to be read
            // while the box is still up.
            box->button(QMessageBox::Abort)->click();
        });
        const PromptButton answer =
            Prompts::critical(nullptr, QStringLiteral("Title"), QStringLiteral("Text"),
                              PromptButton::Ignore | PromptButton::Abort, PromptButton::Ignore);
        // Abort was clicked while Ignore is the default, so an answer taken from the default
        // button would be noticed here.
        QCOMPARE(answer, PromptButton::Abort);
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(title, QStringLiteral("Title"));
        QCOMPARE(text, QStringLiteral("Text"));
        QCOMPARE(buttons, QMessageBox::Ignore | QMessageBox::Abort);
        QCOMPARE(default_button, QMessageBox::Ignore);
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history()[0].answer, PromptButton::Abort);
    }

    // The tests' mode that runs boxes: the queued answer presses its button in a box that is
    // shown and runs its own event loop, where posted calls run meanwhile.
    void a_box_that_runs_takes_its_answer_after_its_event_loop_ran() {
        Prompts::set_boxes_run(true, 50);
        // No is for the question and Ok for the message box further down. The check state is for
        // the box that has a check box.
        Prompts::set_next_answer(PromptButton::No);
        Prompts::set_next_answer(PromptButton::Ok);
        Prompts::set_next_check_state(true);
        QStringList seen;
        // Nothing but a running event loop can call this. If the box were answered without being
        // run, the list would still be empty at the comparison below.
        QTimer::singleShot(0, [&] {
            const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            seen << (box ? box->windowTitle() : QStringLiteral("no box"));
        });
        QCOMPARE(Prompts::question(nullptr, QStringLiteral("Asked"), QStringLiteral("Sure?"),
                                   PromptButton::Yes | PromptButton::No),
                 PromptButton::No);
        QCOMPARE(seen, QStringList{QStringLiteral("Asked")});
        // The box must be gone by the time the answer is returned, or it would go on blocking the
        // other windows.
        QVERIFY(!QApplication::activeModalWidget());
        Prompts::Extras extras;
        extras.check_box_text = QStringLiteral("Ignore this update");
        // This looks at the check box while the box is open: the queued state has to be visible
        // there, not just handed back at the end.
        QTimer::singleShot(0, [&] {
            const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            seen << (box && box->checkBox() && box->checkBox()->isChecked()
                         ? QStringLiteral("checked")
                         : QStringLiteral("not checked"));
        });
        QCOMPARE(Prompts::message_box(PromptIcon::Information, nullptr, QStringLiteral("Update"),
                                      QStringLiteral("text"), PromptButton::Ok,
                                      PromptButton::NoButton, extras),
                 PromptButton::Ok);
        QCOMPARE(seen.last(), QStringLiteral("checked"));
        // The state comes back in the same Extras object that took the check box text in, so the
        // caller has to keep that object and read it after the call.
        QVERIFY(extras.checked);
        // Boxes that run are recorded like those that are answered at once, in the order they were
        // asked.
        QCOMPARE(Prompts::history().size(), 2);
        QCOMPARE(Prompts::history()[0].answer, PromptButton::No);
    }

    // A window deleted while a box of its own runs takes the box along: the box is answered as
    // dismissed, and nothing is freed twice.
    void a_box_whose_window_goes_while_it_runs_is_dismissed_data() {
        // The column chooses between the plain warning call and message_box with a check box, so
        // that both ways of building a box meet the deleted parent.
        QTest::addColumn<bool>("extras");
        QTest::newRow("message box") << false;
        QTest::newRow("with extras") << true;
    }
    void a_box_whose_window_goes_while_it_runs_is_dismissed() {
        QFETCH(bool, extras);
        // Created with new because deleteLater() frees it during the question. A window on the
        // stack would be destroyed a second time at the end of the function.
        auto* window = new QWidget();
        window->show();
        Prompts::set_boxes_run(true, 500);
        // This answer is queued but must not be the result: the window goes first, and the call
        // then returns NoButton instead of Ok.
        Prompts::set_next_answer(PromptButton::Ok);
        // deleteLater() is called from inside the box's event loop, so that same loop carries out
        // the deletion while the question is still waiting. Called before the question, it would
        // not test a box that is already running.
        QTimer::singleShot(0, window, [window] { window->deleteLater(); });
        Prompts::Extras more;
        more.check_box_text = QStringLiteral("Do not ask again");
        const PromptButton answer =
            extras ? Prompts::message_box(PromptIcon::Warning, window, QStringLiteral("Told"),
                                          QStringLiteral("text"), PromptButton::Ok,
                                          PromptButton::NoButton, more)
                   : Prompts::warning(window, QStringLiteral("Told"), QStringLiteral("text"));
        // NoButton stands for a dismissed box and cannot be mistaken for the queued Ok.
        QCOMPARE(answer, PromptButton::NoButton);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // What the program tells by itself waits for the event loop and belongs to the main window.
    void a_notice_is_shown_later_over_the_main_window() {
        // The main window is never shown, while the other one is. A box that took its parent from
        // the visible window would therefore get the wrong one.
        QWidget main_window;
        QWidget other;
        other.show();
        Prompts::set_main_window(&main_window);
        Prompts::set_boxes_run(true, 50);
        Prompts::set_next_answer(PromptButton::Ok);
        // Starts with the wrong window on purpose: if no box is ever seen, the comparison with the
        // main window fails.
        QWidget* parent = &other;
        // The notice opens its box at a moment the test does not control, so a repeating timer
        // looks for it. The timer keeps firing inside the box's event loop and notes the parent
        // while the box is up.
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&parent] {
            if (const QWidget* box = QApplication::activeModalWidget())
                parent = box->parentWidget();
        });
        watch.start();
        Prompts::post_notice(PromptIcon::Warning, QStringLiteral("Cannot rename"),
                             QStringLiteral("The data is still loading."));
        // No event loop has run since post_notice(), so nothing may have been asked yet. A notice
        // shown at once would have left a record here.
        QVERIFY(Prompts::history().isEmpty());
        // QTRY_COMPARE runs the event loop while it waits, and that is what lets the posted notice
        // appear and take its answer.
        QTRY_COMPARE(Prompts::history().size(), 1);
        QCOMPARE(parent, &main_window);
        const Prompts::Record told = Prompts::history().first();
        QCOMPARE(told.icon, PromptIcon::Warning);
        QCOMPARE(told.title, QStringLiteral("Cannot rename"));
        QCOMPARE(told.buttons, PromptButton::Ok);
        QCOMPARE(told.answer, PromptButton::Ok);
        // The main window is a local that ends with this function, so Prompts must not keep its
        // address.
        Prompts::set_main_window(nullptr);
    }

    void queued_paths_and_lines_answer_their_own_questions_in_order() {
        // A path or line of std::nullopt stands for a cancelled dialog. It takes its place in the
        // queue like a real answer, so three paths and two lines make five pending answers.
        Prompts::set_next_path(QStringLiteral("/tmp/a.txt"));
        Prompts::set_next_line(QStringLiteral("typed"));
        Prompts::set_next_path(std::nullopt);
        Prompts::set_next_path(QStringLiteral("/tmp"));
        Prompts::set_next_line(std::nullopt);
        QCOMPARE(Prompts::pending_answers(), 5);

        QCOMPARE(Prompts::save_file(nullptr, QStringLiteral("Save"), QStringLiteral("/tmp/x")),
                 std::optional<QString>(QStringLiteral("/tmp/a.txt")));
        QCOMPARE(Prompts::line(nullptr, QStringLiteral("Confirmation"), QStringLiteral("Type")),
                 std::optional<QString>(QStringLiteral("typed")));
        // The second queued path is the cancel, so open_file gives nothing and the third path is
        // left for the folder question.
        QCOMPARE(Prompts::open_file(nullptr, QStringLiteral("Open"), QString()), std::nullopt);
        QCOMPARE(Prompts::folder(nullptr, QStringLiteral("Folder"), QString()),
                 std::optional<QString>(QStringLiteral("/tmp")));
        QCOMPARE(Prompts::line(nullptr, QStringLiteral("Again"), QStringLiteral("Type")),
                 std::nullopt);
        QCOMPARE(Prompts::pending_answers(), 0);

        const auto history = Prompts::history();
        QCOMPARE(history.size(), 5);
        QCOMPARE(history[0].title, QStringLiteral("Save"));
        // For a file question the record's text is the path the dialog was to start with, not the
        // path that was chosen.
        QCOMPARE(history[0].text, QStringLiteral("/tmp/x"));
        // Files and lines have no buttons of their own, so the record says Ok when a value came
        // back and Cancel when none did. The cancelled ones are the third and the fifth question,
        // at indexes 2 and 4.
        QCOMPARE(history[0].answer, PromptButton::Ok);
        QCOMPARE(history[2].answer, PromptButton::Cancel);
        QCOMPARE(history[4].answer, PromptButton::Cancel);
    }

    // The real dialogs, answered by a timer: what was typed or chosen comes back, a cancel gives
    // nothing.
    void the_real_dialogs_return_what_the_user_chose() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The file does not exist: a save dialog must accept a new name and return it in full.
        const QString target = dir.filePath(QStringLiteral("new.txt"));
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->selectFile(target);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        QCOMPARE(Prompts::save_file(nullptr, QStringLiteral("Save"), dir.path(), QString(), false),
                 std::optional<QString>(target));

        // A single shot fires once, so each dialog needs its own timer, armed just before the call
        // that opens it.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // The text has to be set before accept(), which closes the dialog and fixes what the
            // question returns.
            dialog->setTextValue(QStringLiteral("delete"));
            dialog->accept();
        });
        QCOMPARE(Prompts::line(nullptr, QStringLiteral("Confirmation"), QStringLiteral("Type")),
                 std::optional<QString>(QStringLiteral("delete")));

        // The same question is cancelled this time. It must give std::nullopt, so that the caller
        // can tell a cancel from typed text.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->reject();
        });
        QCOMPARE(Prompts::line(nullptr, QStringLiteral("Confirmation"), QStringLiteral("Type")),
                 std::nullopt);
    }

    // The program keeps no record of what it asked: only a run that asks for the history (the
    // tests' registration sets LW_PROMPT_HISTORY=1) keeps it. The answers come all the same.
    void what_was_asked_is_kept_only_when_asked_for() {
        // Checked first because this test changes the variable and then sets it back to 1, the
        // value the other history checks rely on.
        QCOMPARE(qgetenv("LW_PROMPT_HISTORY"), QByteArray("1"));
        QAction entry(QStringLiteral("Entry"));
        entry.setObjectName(QStringLiteral("entry"));
        // Asks one question of each kind, with an answer queued for each, and ends with an empty
        // queue. Running the same steps twice leaves the variable as the only difference between
        // the two results.
        auto ask_everything = [&entry] {
            Prompts::set_next_answer(PromptButton::Yes);
            Prompts::set_next_answer(PromptButton::Ok);
            Prompts::set_next_path(QStringLiteral("/tmp/chosen.txt"));
            Prompts::set_next_line(QStringLiteral("typed"));
            // A menu choice is given by the action's object name, "entry", and not by the text
            // "Entry" that the user sees.
            Prompts::set_next_menu_choice(QStringLiteral("entry"));
            QCOMPARE(Prompts::question(nullptr, QStringLiteral("Q"), QStringLiteral("sure?")),
                     PromptButton::Yes);
            Prompts::text(nullptr, QStringLiteral("Dump"), QString(), QStringLiteral("x"));
            QCOMPARE(Prompts::open_file(nullptr, QStringLiteral("Open"), QString()),
                     std::optional<QString>(QStringLiteral("/tmp/chosen.txt")));
            QCOMPARE(Prompts::line(nullptr, QStringLiteral("Line"), QString()),
                     std::optional<QString>(QStringLiteral("typed")));
            QCOMPARE(Prompts::menu(nullptr, {&entry}, QPoint(3, 4)), &entry);
            QCOMPARE(Prompts::pending_answers(), 0);
        };
        // The variable is taken away while the program runs, so this also shows that a change to
        // it takes effect without a restart.
        qunsetenv("LW_PROMPT_HISTORY");
        ask_everything();
        // Set back before the checks, because a failing check leaves the function and the tests
        // after it would then run without a history.
        qputenv("LW_PROMPT_HISTORY", "1");
        QVERIFY(Prompts::history().isEmpty());
        QVERIFY(Prompts::menus().isEmpty());
        QVERIFY(Prompts::menu_positions().isEmpty());

        ask_everything();
        // The question, the text box, the file and the line make four records. The menu is not
        // among them: its entries and its position are kept in lists of their own.
        QCOMPARE(Prompts::history().size(), 4);
        QCOMPARE(Prompts::menus(), QList<QStringList>{QStringList{QStringLiteral("entry")}});
        QCOMPARE(Prompts::menu_positions(), QList<QPoint>{QPoint(3, 4)});
    }

    // With a handler installed, a question nobody queued an answer for never shows a dialog:
    // the handler hears of it and the question counts as dismissed.
    void an_unanswered_question_goes_to_the_handler_and_is_dismissed() {
        // Collects the titles in the order the handler hears them, one for each of the six
        // unanswered calls below.
        QStringList unanswered;
        Prompts::set_unanswered_handler(
            [&](const Prompts::Record& record) { unanswered << record.title; });
        // With nothing queued the handler is told and the call returns at once. The value returned
        // is the one for a dismissal: NoButton for boxes, std::nullopt for files and lines,
        // nullptr for menus.
        QCOMPARE(Prompts::warning(nullptr, QStringLiteral("Box"), QStringLiteral("text")),
                 PromptButton::NoButton);
        Prompts::Extras extras;
        extras.check_box_text = QStringLiteral("Do not ask again");
        QCOMPARE(Prompts::message_box(PromptIcon::Question, nullptr, QStringLiteral("Extras"),
                                      QStringLiteral("text"), PromptButton::Yes,
                                      PromptButton::NoButton, extras),
                 PromptButton::NoButton);
        Prompts::text(nullptr, QStringLiteral("Dump"), QStringLiteral("label"),
                      QStringLiteral("x"));
        QCOMPARE(Prompts::open_file(nullptr, QStringLiteral("Open"), QString()), std::nullopt);
        QCOMPARE(Prompts::line(nullptr, QStringLiteral("Line"), QStringLiteral("label")),
                 std::nullopt);
        QAction entry(QStringLiteral("Entry"));
        entry.setObjectName(QStringLiteral("entry"));
        // A menu has no title, so its record carries the word "menu", which is the last entry
        // expected below.
        QCOMPARE(Prompts::menu(nullptr, {&entry}, QPoint()), nullptr);
        // The handler refers to the local list, so it is removed before the comparison, which
        // would leave the function on a failure.
        Prompts::set_unanswered_handler({});

        QCOMPARE(unanswered, (QStringList{QStringLiteral("Box"), QStringLiteral("Extras"),
                                          QStringLiteral("Dump"), QStringLiteral("Open"),
                                          QStringLiteral("Line"), QStringLiteral("menu")}));
        // A queued answer still answers while a handler is installed.
        Prompts::set_unanswered_handler([&](const Prompts::Record&) { QFAIL("asked"); });
        Prompts::set_next_answer(PromptButton::Yes);
        QCOMPARE(Prompts::question(nullptr, QStringLiteral("Q"), QStringLiteral("sure?")),
                 PromptButton::Yes);
        // Removed here as well, so that a later question is not reported to this handler.
        Prompts::set_unanswered_handler({});
    }

    // Each row names the entry to choose and the entry that must fire. An empty second column
    // means that none may fire, and an empty choice stands for a menu closed without choosing.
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
        // Listening to the signal shows that the action was really triggered and not just
        // returned, and the list would show a second firing too.
        for (QAction* action : {&a, &b, &c})
            connect(action, &QAction::triggered, this,
                    [&fired, action] { fired << action->objectName(); });
        Prompts::set_next_menu_choice(choice);
        QCOMPARE(Prompts::pending_answers(), 1);
        // The nullptr among the entries is a separator.
        QAction* chosen = Prompts::menu(nullptr, {&a, nullptr, &b, &c}, QPoint(5, 5));
        QCOMPARE(chosen ? chosen->objectName() : QString(), triggered);
        QCOMPARE(fired, triggered.isEmpty() ? QStringList() : QStringList{triggered});
        // The record lists the whole menu as it was passed, with "-" for the separator. The
        // disabled b and the hidden c are in it although neither can be chosen.
        QCOMPARE(Prompts::menus(), (QList<QStringList>{{"a", "-", "b", "c"}}));
        // A choice that triggers nothing is used up all the same, so it cannot answer the next
        // menu.
        QCOMPARE(Prompts::pending_answers(), 0);
    }

    // A text box (the compress and repair reports, the dumps) shows its text for reading and
    // copying: keys that would edit it change nothing, Tab goes to the button, and Return closes
    // the box (on the text or on the button), as in every other box.
    void the_text_box_keeps_its_text_and_closes_on_return_data() {
        // Only the last key of each row may close the box, and the checks count on that order.
        QTest::addColumn<QList<int>>("keys");
        QTest::newRow("Return") << QList<int>{Qt::Key_Return};
        QTest::newRow("Enter") << QList<int>{Qt::Key_Enter};
        QTest::newRow("typing, then Return")
            << QList<int>{Qt::Key_X, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Space,
                          Qt::Key_Return};
        QTest::newRow("Tab, then Return") << QList<int>{Qt::Key_Tab, Qt::Key_Return};
    }
    void the_text_box_keeps_its_text_and_closes_on_return() {
        QFETCH(QList<int>, keys);
        const QString report = QStringLiteral("The compressed file contains 38% fewer strategies\n"
                                              "Created backup file /tmp/data.txt.1\n"
                                              "Overwritten original file /tmp/data.txt");
        QStringList seen;
        // Stays at -1 if no key closes the box, which matches no row, as the expected index is at
        // least 0.
        int closed_after = -1;
        bool selectable = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto* edit = dialog->findChild<QPlainTextEdit*>();
            QVERIFY(edit);
            selectable = edit->textInteractionFlags().testFlags(Qt::TextSelectableByMouse |
                                                                 Qt::TextSelectableByKeyboard);
            edit->setFocus();
            for (int i = 0; i < keys.size(); ++i) {
                // The focus is read again before each key, because Tab moves it. In the "Tab, then
                // Return" row the text gets Tab, and Return goes to the widget that has the focus
                // after it.
                QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : edit;
                QTest::keyClick(target, Qt::Key(keys[i]));
                // The text is noted after each key, so an edit shows even if a later key undoes
                // it, as Backspace would undo the typed X.
                seen << edit->toPlainText();
                // Closing hides the dialog, but the object is still there while this lambda runs
                // inside it. Keys left over are not sent, so the index shows which key closed it.
                if (!dialog->isVisible()) {
                    closed_after = i;
                    return;
                }
            }
            dialog->reject(); // not closed by its keys: the test fails below
        });
        Prompts::text(nullptr, QStringLiteral("Compress"), QString(), report);
        // One unchanged copy is expected for each key: five in the typing row. A box that closed
        // too early would give fewer.
        QCOMPARE(seen, QStringList(keys.size(), report));
        // In the typing row the index must be 4, the Return. If Space had pressed the button, it
        // would be 3.
        QCOMPARE(closed_after, keys.size() - 1);
        QVERIFY(selectable);
        // Closing by key counts as Ok, whereas the reject() above stands for a box that the keys
        // did not close.
        QCOMPARE(Prompts::history().last().answer, PromptButton::Ok);
    }

    // A text box (the compress and repair logs, the dumps) opens wide enough for its longest
    // line and for its whole title with the program's name, and never wider than its screen.
    void the_text_box_fits_its_lines_and_title_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        QStringList log;
        for (int i = 0; i < 40; ++i)
            log << QStringLiteral("[Repaired] line %1: CreateWorkitem(\"w%1\", \"b1\", \"Draft "
                                  "the landing page\") refers to a missing backlog")
                       .arg(i);
        QTest::newRow("a log of long lines") << "The file is compressed" << log.join(u'\n') << true;
        QTest::newRow("a short text under a long title")
            << "Technical information for debug / development purposes"
            << "x" << true;
        // 2000 letters without a space cannot be wrapped at a word, so the box has to stop at the
        // screen's width and let the text scroll.
        QTest::newRow("a line wider than the screen") << "Dump" << QString(2000, u'w') << false;
    }
    void the_text_box_fits_its_lines_and_title() {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, fits);
        // The title bar can show this name after the title, so the width expected below counts it
        // in.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Larkwell"));
        // These starting values fail the checks if the timer never ran: an unset QSize has the
        // width -1, which is not above the title width of 0.
        QSize size;
        int cut = -1;
        int title_width = 0;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            size = dialog->size();
            auto* edit = dialog->findChild<QPlainTextEdit*>();
            // A scroll bar's maximum is 0 when the whole width is in view and positive when part
            // of a line lies outside it.
            cut = edit->horizontalScrollBar()->maximum();
            // Measured with the dialog's own font, and with the dash and program name added, since
            // the title alone would ask for too little room.
            title_width = dialog->fontMetrics().horizontalAdvance(title + " \u2014 Larkwell");
            dialog->reject();
        });
        Prompts::text(nullptr, title, QString(), text);
        // The available geometry leaves out the room taken by panels and docks, where the box
        // should not reach.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(size.width() <= screen.width() && size.height() <= screen.height());
        QVERIFY2(size.width() > title_width, qPrintable(QString::number(size.width())));
        // A line is cut exactly when the text can scroll sideways.
        QCOMPARE(cut == 0, fits);
    }
};

// Widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
