// The driving operations of the self-test runner on a small window of the program's kind of
// widgets: what a click, a double click, a key, typed text, the closing of modal dialogs and the
// button and action lookups do to it, as a user's input would.

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/desktop/application/application.h"
#include "lw/e2e/abstract_e2e_test.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "tests/desktop/application/testing_application.h"
#include "tests/e2e/driving_window.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace lw;
using namespace std::chrono_literals;

namespace {

/// A runner with no tests of its own: the driving operations under test.
class DrivingProbe final : public AbstractE2eTest {
public:
    static constexpr ClassName<DrivingProbe> CLASS_NAME{u"DrivingProbe"};
    using AbstractE2eTest::AbstractE2eTest;
    QString class_name() const override { return CLASS_NAME.text(); }
};

/// Runs `steps` as a task to its end (the event loop running meanwhile) and rethrows what it
/// let out. A coroutine cannot use Qt Test's checks, so the steps only drive; the test checks
/// afterwards.
void drive(const std::function<Task<>()>& steps) {
    // Set on success and on failure alike, so a step that throws ends the wait at once instead of
    // running into the timeout.
    bool done = false;
    std::exception_ptr failure;
    // The closure has a name because a coroutine lambda reaches its captures through the closure
    // object, which must still exist when the coroutine resumes.
    auto wrapper = [&]() -> Task<> {
        try {
            co_await steps();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    auto task = wrapper();
    // Serves the event loop until the steps end. On a timeout the macro records the failure and
    // returns from drive(), not from the test that called it.
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    // Thrown again on the caller's stack, where QVERIFY_THROWS_EXCEPTION can catch it.
    if (failure)
        std::rethrow_exception(failure);
}

/// Notes the events that reach its own handlers, and where the keyboard focus was then.
class EventRecorder : public QWidget {
public:
    // In order of arrival; the tests compare the whole list, so an extra or missing event fails
    // them.
    QStringList events;

protected:
    // Records the integer value of Qt::FocusReason, so a test can tell that a focus event was
    // delivered even when the application's focus widget did not change.
    void focusInEvent(QFocusEvent* e) override {
        events << QStringLiteral("FocusIn reason %1").arg(int(e->reason()));
    }
    void mousePressEvent(QMouseEvent* e) override { note(QStringLiteral("Press"), e); }
    void mouseReleaseEvent(QMouseEvent* e) override { note(QStringLiteral("Release"), e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { note(QStringLiteral("DoubleClick"), e); }

private:
    // button() is the button that caused the event, buttons() the mask of those held during it.
    // The position is in the widget's own coordinates, and whole numbers print without decimals,
    // as in "12,7".
    void note(const QString& what, QMouseEvent* e) {
        events << QStringLiteral("%1 button %2 held %3 at %4,%5 modifiers %6")
                      .arg(what)
                      .arg(int(e->button()))
                      .arg(int(e->buttons()))
                      .arg(e->position().x())
                      .arg(e->position().y())
                      .arg(int(e->modifiers()));
    }
};

/// A dialog with OK (the default button) and Cancel.
QDialog* open_dialog(QWidget* parent) {
    auto* dialog = new QDialog(parent);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // These two connections turn the buttons into the dialog's result, which the finished signal
    // then carries: Accepted for OK, Rejected for Cancel.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // open() returns at once, unlike exec(), so a test can have two such dialogs open and go on
    // driving them.
    dialog->open(); // window-modal
    return dialog;
}

// Stands for "no value" in a QString column, so that a row can still tell a missing text from an
// empty one.
QString none_marker() {
    return QStringLiteral("<none>");
}

std::optional<QString> optional(const QString& text) {
    if (text == none_marker())
        return std::nullopt;
    return text;
}

} // namespace

// Each row gets a fresh runner and a fresh window. A test shows the window, lets the runner act on
// it, through drive() where the operation waits or its events need the loop, and then looks at the
// widgets, the signals or the captured log.
class TestDriving : public QObject {
    Q_OBJECT

public:
    explicit TestDriving(Application& app) : _app(app) {}

private:
    // Owned by main(), where it outlives this object.
    Application& _app;
    std::unique_ptr<DrivingProbe> _probe;
    std::unique_ptr<test::DrivingWindow> _window;

    /// Shows the window, active, with the keyboard focus in the name field.
    void show_window() {
        _window->show();
        _window->activateWindow();
        // A failed check here leaves this helper alone; the calling test continues with its
        // failure already recorded.
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        // The known starting point for the tests that check that an operation left the focus
        // alone, and for those that send keys without naming a receiver.
        _window->name_edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), _window->name_edit);
    }

private Q_SLOTS:
    void init() {
        _probe = std::make_unique<DrivingProbe>(_app);
        _window = std::make_unique<test::DrivingWindow>();
    }
    // The window goes before the runner is finished, so nothing of a row's widgets is left when
    // the next row builds its own.
    void cleanup() {
        _window.reset();
        _probe->finish(); // its (all-skipped) report goes to the scratch folder
        _probe.reset();
    }

    void a_click_selects_the_row_and_leaves_the_keyboard_focus() {
        show_window();
        QPointer<QAbstractItemView> table = _window->table;
        // No column is given, and the check below expects column 0.
        drive([&]() -> Task<> { co_await _probe->mouse_click_row(table, 2); });

        QCOMPARE(_window->table->currentIndex().row(), 2);
        QCOMPARE(_window->table->currentIndex().column(), 0);
        QCOMPARE(_window->table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(_window->table->selectionModel()->selectedRows().at(0).row(), 2);
        // the focus is where it was, so a key without receiver still goes to the name field
        QCOMPARE(QApplication::focusWidget(), _window->name_edit);
    }

    void the_centre_of_a_cell() {
        show_window();
        // The points are in the viewport's coordinates. The rows are 30 pixels apart, so the
        // centre moves from y 14 to y 44 while x stays at 49.
        QCOMPARE(_probe->_get_row_position(_window->table, 0, 0), QPoint(49, 14));
        QCOMPARE(_probe->_get_row_position(_window->table, 1, 0), QPoint(49, 44));
        // a cell that does not exist: the viewport's origin
        QCOMPARE(_probe->_get_row_position(_window->table, 7, 0), QPoint(0, 0));
        // A view without a model is an error, unlike a missing cell in a view that has one.
        QTableView no_model;
        QVERIFY_THROWS_EXCEPTION(LookupError, _probe->_get_row_position(&no_model, 0, 0));
    }

    void clicks_reach_the_widgets_own_handlers_data() {
        QTest::addColumn<bool>("left_button");
        QTest::addColumn<bool>("double_click");
        QTest::addColumn<QStringList>("events");
        // A click is three events: the focus event comes first, then press and release at the same
        // point. "held 0" in the press means that the event does not list its own button as held.
        QTest::newRow("left click")
            << true << false
            << QStringList{QStringLiteral("FocusIn reason 7"),
                           QStringLiteral("Press button 1 held 0 at 12,7 modifiers 0"),
                           QStringLiteral("Release button 1 held 0 at 12,7 modifiers 0")};
        QTest::newRow("right click")
            << false << false
            << QStringList{QStringLiteral("FocusIn reason 7"),
                           QStringLiteral("Press button 2 held 0 at 12,7 modifiers 0"),
                           QStringLiteral("Release button 2 held 0 at 12,7 modifiers 0")};
        // A double click sends its one event alone, without a press, a release or a focus event. A
        // view that needs a click before it must be given one by the caller.
        QTest::newRow("double click")
            << true << true
            << QStringList{QStringLiteral("DoubleClick button 1 held 0 at 12,7 modifiers 0")};
    }
    void clicks_reach_the_widgets_own_handlers() {
        QFETCH(bool, left_button);
        QFETCH(bool, double_click);
        QFETCH(QStringList, events);
        show_window();
        // Has no parent and is never shown, so what it records was sent to it directly and not
        // found by a position on the screen.
        EventRecorder recorder;
        recorder.setObjectName(QStringLiteral("recorder"));
        test::LogCapture log;
        QPointer<QWidget> target = &recorder;
        // The lower bounds below are 100 ms for a pause, less 5 ms for timers that fire slightly
        // early: 1 x 100 - 5 = 95 and 3 x 100 - 5 = 295.
        QElapsedTimer elapsed;
        elapsed.start();

        drive([&]() -> Task<> {
            if (double_click)
                co_await _probe->mouse_doubleclick(target, QPoint(12, 7));
            else
                co_await _probe->mouse_click(target, QPoint(12, 7), left_button);
        });

        QCOMPARE(recorder.events, events);
        // one pause after a double click, three in a click
        QVERIFY(elapsed.elapsed() >= (double_click ? 95 : 295));
        // The recorder was told of a focus change in the click rows, yet the application's focus
        // widget is still the name field.
        QCOMPARE(QApplication::focusWidget(), _window->name_edit);
        const QString line = double_click ? QStringLiteral("mouse_doubleclick(recorder, (12, 7))")
                             : left_button
                                 ? QStringLiteral("mouse_click(recorder, (12, 7), True)")
                                 : QStringLiteral("mouse_click(recorder, (12, 7), False)");
        // The second argument prints the whole captured log when the line is missing.
        QVERIFY2(log.lines().contains(QStringLiteral("DEBUG lw.e2e.abstract_e2e_test: ") + line),
                 qPrintable(log.lines().join(u'\n')));
    }

    void a_widget_that_goes_during_a_click_is_an_error() {
        show_window();
        // Without a parent or other owner: the timer below deletes it.
        auto* recorder = new EventRecorder;
        QPointer<QWidget> target = recorder;
        // 20 ms falls inside the pauses of a click, which take about 300 ms in all, so the widget
        // goes while the click is still under way. The guarded pointer is then null, and the
        // runner must notice that.
        QTimer::singleShot(20, recorder, [recorder] { delete recorder; });
        QVERIFY_THROWS_EXCEPTION(
            Error, drive([&]() -> Task<> { co_await _probe->mouse_click(target, QPoint(1, 1)); }));
    }

    void a_double_click_opens_the_editor_that_typed_text_and_enter_fill() {
        show_window();
        QPointer<QAbstractItemView> table = _window->table;
        // as a real double click, after a click on the same cell: without one the view takes
        // the double click for a press
        drive([&]() -> Task<> {
            co_await _probe->mouse_doubleclick_row(table, 1, 1);
            co_await _probe->instant_pause();
        });
        // The focus has not moved, so no editor opened; the lone double click did no more than
        // make the cell current, as a press would.
        QCOMPARE(QApplication::focusWidget(), _window->name_edit);
        QCOMPARE(_window->table->currentIndex(), _window->model.index(1, 1));
        drive([&]() -> Task<> {
            co_await _probe->mouse_click_row(table, 1, 1);
            co_await _probe->mouse_doubleclick_row(table, 1, 1);
            co_await _probe->instant_pause();
        });
        // A guarded pointer, because the view deletes the editor by itself after the commit.
        QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        // The name field is a QLineEdit as well, so the type alone would not prove that the focus
        // is in the table's editor.
        QVERIFY(_window->table->isAncestorOf(editor));

        drive([&]() -> Task<> {
            // Selects the old text, so that the typed text replaces it instead of being added to
            // it.
            editor->selectAll();
            _probe->type_text(QStringLiteral("renamed"));
            _probe->keypress(Qt::Key_Enter);
            // Neither the text nor the key is awaited; this pause lets the event loop deliver what
            // is still queued before the model is checked.
            co_await _probe->instant_pause();
        });
        QCOMPARE(_window->model.item(1, 1)->text(), QStringLiteral("renamed"));
        // The view deletes the editor later from the event loop, so this waits for the pointer to
        // become null.
        QTRY_VERIFY(!editor); // closed after the commit
    }

    void keypress_reaches_a_shortcut_of_the_window() {
        show_window();
        QSignalSpy triggered(_window->shortcut_action, &QAction::triggered);
        drive([&]() -> Task<> {
            _probe->keypress(Qt::Key_K);
            co_await _probe->instant_pause();
        });
        // The plain key must not trigger the action. The spy is not cleared, so the count of 1
        // below belongs to the second key press alone.
        QCOMPARE(triggered.size(), 0);
        drive([&]() -> Task<> {
            // The second argument makes the difference between the plain K and the window's
            // shortcut.
            _probe->keypress(Qt::Key_K, true);
            co_await _probe->instant_pause();
        });
        QCOMPARE(triggered.size(), 1);
    }

    void keypress_goes_to_the_given_receiver() {
        show_window();
        _window->password_edit->setText(QStringLiteral("abc"));
        _window->name_edit->setText(QStringLiteral("xyz"));
        drive([&]() -> Task<> {
            // The focus is in the name field, so a key that ignored its receiver would shorten
            // "xyz" and leave "abc" whole.
            _probe->keypress(Qt::Key_Backspace, false, _window->password_edit);
            co_await _probe->instant_pause();
        });
        QCOMPARE(_window->password_edit->text(), QStringLiteral("ab"));
        QCOMPARE(_window->name_edit->text(), QStringLiteral("xyz"));
    }

    // The length in the log line is that of "open sesame": 4 + 1 + 6 = 11. Of the four echo modes,
    // Normal alone lets the text itself be logged.
    void typed_text_reaches_the_field_and_the_log_only_where_it_echoes_data() {
        QTest::addColumn<int>("echo_mode");
        QTest::addColumn<QString>("logged");
        QTest::newRow("normal") << int(QLineEdit::Normal) << "type_text(open sesame)";
        QTest::newRow("password") << int(QLineEdit::Password) << "type_text(<11 characters>)";
        QTest::newRow("no echo") << int(QLineEdit::NoEcho) << "type_text(<11 characters>)";
        QTest::newRow("password echo on edit")
            << int(QLineEdit::PasswordEchoOnEdit) << "type_text(<11 characters>)";
    }
    void typed_text_reaches_the_field_and_the_log_only_where_it_echoes() {
        QFETCH(int, echo_mode);
        QFETCH(QString, logged);
        show_window();
        _window->name_edit->setEchoMode(QLineEdit::EchoMode(echo_mode));
        test::LogCapture log;
        drive([&]() -> Task<> {
            _probe->type_text(QStringLiteral("open sesame"));
            co_await _probe->instant_pause();
        });
        QCOMPARE(_window->name_edit->text(), QStringLiteral("open sesame"));
        QVERIFY2(log.lines().contains(QStringLiteral("DEBUG lw.e2e.abstract_e2e_test: ") + logged),
                 qPrintable(log.lines().join(u'\n')));
        // Searches all captured lines, not just the one of type_text, so the text may not appear
        // in a key's line either.
        if (echo_mode != QLineEdit::Normal)
            QVERIFY(log.lines().filter(QStringLiteral("sesame")).isEmpty());
    }

    void close_modal_answers_every_modal_dialog_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter accepts") << true << int(QDialog::Accepted);
        QTest::newRow("Escape rejects") << false << int(QDialog::Rejected);
    }
    void close_modal_answers_every_modal_dialog() {
        QFETCH(bool, ok);
        QFETCH(int, result);
        show_window();
        // Both dialogs are children of the window and are open at the same time; the window
        // deletes them in cleanup().
        QPointer<QDialog> first = open_dialog(_window.get());
        QPointer<QDialog> second = open_dialog(_window.get());
        // Not modal, and so the one dialog that must still be visible at the end.
        QPointer<QDialog> modeless = new QDialog(_window.get());
        modeless->show();
        QTRY_VERIFY(second->isVisible());
        QSignalSpy first_done(first.data(), &QDialog::finished);
        QSignalSpy second_done(second.data(), &QDialog::finished);

        drive([&]() -> Task<> {
            // A single call has to answer both modal dialogs.
            _probe->close_modal(ok);
            co_await _probe->instant_pause();
        });

        // The size is checked first, so that reading the first emission is valid; its first
        // argument is the dialog's result code. A count of 1 also shows that no dialog was
        // answered twice.
        QCOMPARE(first_done.size(), 1);
        QCOMPARE(first_done.at(0).at(0).toInt(), result);
        QCOMPARE(second_done.size(), 1);
        QCOMPARE(second_done.at(0).at(0).toInt(), result);
        QVERIFY(modeless->isVisible());
    }

    void close_modal_without_a_modal_window_posts_nothing() {
        show_window();
        test::LogCapture log;
        drive([&]() -> Task<> {
            _probe->close_modal();
            co_await _probe->instant_pause();
        });
        // An Enter or Escape sent with no modal dialog open would go to the window itself, so not
        // even one key press may be logged.
        QCOMPARE(log.lines().filter(QStringLiteral("keypress(")), QStringList());
    }

    void click_button_by_text_and_name_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("clicked");
        const QString none = none_marker();
        // the disabled button of the same text ignores its click
        QTest::newRow("every button of a text")
            << "&Save" << none << QStringList{QStringLiteral("save"), QStringLiteral("save_copy")};
        QTest::newRow("by name") << none << "save_copy" << QStringList{QStringLiteral("save_copy")};
        // The two conditions are joined by "or": "Hidden" matches one button by its text and
        // "save" another by its name, and both are clicked.
        QTest::newRow("text or name")
            << "Hidden"
            << "save" << QStringList{QStringLiteral("save"), QStringLiteral("hidden")};
        QTest::newRow("a check box is a button too")
            << none << "music" << QStringList{QStringLiteral("music")};
        // The text is compared as it was set, with the ampersand: "&Save" matches, "Save" does
        // not.
        QTest::newRow("text without its mnemonic") << "Save" << none << QStringList();
        // Without a text and a name nothing matches, rather than everything.
        QTest::newRow("neither") << none << none << QStringList();
    }
    void click_button_by_text_and_name() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QStringList, clicked);
        show_window();
        // Collects the object names in the order of the clicks, so the rows fix that order too.
        QStringList seen;
        for (auto* button : _window->findChildren<QAbstractButton*>())
            connect(button, &QAbstractButton::clicked, this,
                    [&seen, button] { seen << button->objectName(); });

        // Called without drive(): the clicks have arrived by the time the call returns.
        _probe->click_button(optional(text), optional(name));

        QCOMPARE(seen, clicked);
    }

    void check_boxes_and_radio_buttons_are_set_not_clicked() {
        show_window();
        // QAbstractButton emits clicked for a click but not for setChecked(), so a count of 0 at
        // the end shows that the state was set directly.
        int clicks = 0;
        for (auto* button : _window->findChildren<QAbstractButton*>())
            connect(button, &QAbstractButton::clicked, this, [&clicks] { ++clicks; });

        _probe->check_checkbox(true, QStringLiteral("Sounds"));
        QVERIFY(_window->sounds->isChecked());
        // Found already checked; the call for "Sounds" must not touch it.
        QVERIFY(_window->music->isChecked());
        _probe->check_checkbox(false, std::nullopt, QStringLiteral("music"));
        QVERIFY(_window->sounds->isChecked());
        QVERIFY(!_window->music->isChecked());
        _probe->check_radiobutton(true, QStringLiteral("Dark"));
        QVERIFY(_window->dark->isChecked());
        // Checking one radio button of the group unchecks the other.
        QVERIFY(!_window->light->isChecked());
        // A name that matches no button changes nothing and raises nothing.
        _probe->check_radiobutton(true, std::nullopt, QStringLiteral("no_such_button"));
        QVERIFY(_window->dark->isChecked());
        QCOMPARE(clicks, 0);
    }

    void the_active_window_is_remembered_until_it_is_gone() {
        // init() has created the window but not shown it, so this runner has not yet seen an
        // active one.
        QVERIFY_THROWS_EXCEPTION(Error, _probe->window()); // never active
        // The macro above checks the type of the error alone; this second call reads its message.
        try {
            _probe->window();
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Cannot find active window"));
        }
        show_window();
        QCOMPARE(_probe->window(), _window.get());
        _window->hide();
        QTRY_VERIFY(!QApplication::activeWindow());
        // The hidden window still exists, so the runner returns the one it remembered from the
        // call above.
        QCOMPARE(_probe->window(), _window.get());
        // without an active window the buttons are looked for nowhere
        QVERIFY_THROWS_EXCEPTION(Error, _probe->click_button(QStringLiteral("&Save")));
        // Once the window is destroyed the runner must report an error, not return a pointer to
        // it.
        _window.reset();
        QVERIFY_THROWS_EXCEPTION(Error, _probe->window());
    }

    void actions_by_id() {
        show_window();
        Actions actions(_window.get(), _app.get_settings());
        int ran = 0;
        QObject target;
        actions.bind(QStringLiteral("application"), &target);
        // Matches the handler signature for actions; both arguments are ignored, since the test
        // needs no more than the number of runs.
        const auto count = [&ran](QObject&, std::optional<bool>) { ++ran; };
        actions.add(action_ids::application::ABOUT, QStringLiteral("About"), std::nullopt, {},
                    count);
        actions.add(action_ids::application::STATS, QStringLiteral("Statistics"), std::nullopt, {},
                    count);
        actions.add(action_ids::application::EXPORT, QStringLiteral("Export"), std::nullopt, {},
                    count);
        // One action is hidden and the other disabled, so that either state alone must make
        // is_action_enabled() answer false.
        actions[action_ids::application::STATS]->setVisible(false);
        actions[action_ids::application::EXPORT]->setEnabled(false);

        _probe->execute_action(action_ids::application::ABOUT);
        // The action has run by the time execute_action() returns, so no event loop is needed.
        QCOMPARE(ran, 1);
        QVERIFY(_probe->is_action_enabled(action_ids::application::ABOUT));
        QVERIFY(!_probe->is_action_enabled(action_ids::application::STATS));  // hidden
        QVERIFY(!_probe->is_action_enabled(action_ids::application::EXPORT)); // disabled
        QVERIFY_THROWS_EXCEPTION(LookupError,
                                 _probe->execute_action(QStringLiteral("nowhere.unknownAction")));
        QVERIFY_THROWS_EXCEPTION(
            LookupError, _probe->is_action_enabled(QStringLiteral("nowhere.unknownAction")));
        // Neither the queries nor the unknown id ran a handler.
        QCOMPARE(ran, 1);
    }

    void a_screenshot_without_capture_programs_is_the_window_and_three_gallery_lines() {
        show_window();
        QTemporaryDir empty_path;
        // The variable belongs to the whole process, so it is put back right after the two shots,
        // before the first check that could leave the function.
        const QByteArray old_path = qgetenv("PATH");
        qputenv("PATH", empty_path.path().toLocal8Bit()); // no capture program can be found
        QDir::current().mkpath(QStringLiteral("test-results"));
        test::LogCapture log(LogLevel::Warning);

        // Two shots, so that the checks can tell what happens per shot from what happens once.
        _probe->take_screenshot(QStringLiteral("01-backlog"));
        _probe->take_screenshot(QStringLiteral("02-pomodoro"));
        qputenv("PATH", old_path);

        QVERIFY(QFileInfo::exists(QStringLiteral("test-results/01-backlog-window.png")));
        QVERIFY(QFileInfo::exists(QStringLiteral("test-results/02-pomodoro-window.png")));
        // Without a capture program there is no full-screen image and no image with the window's
        // border; the image of the window itself is still made.
        QVERIFY(!QFileInfo::exists(QStringLiteral("test-results/01-backlog-full.png")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("test-results/01-backlog-window-border.png")));
        // The warning comes once per screenshot, unlike the failed capture below.
        QCOMPARE(log.messages().filter(QStringLiteral("Tried to take screenshot")),
                 QStringList({QStringLiteral("Tried to take screenshot 01-backlog, but couldn't "
                                             "find how to do it"),
                              QStringLiteral("Tried to take screenshot 02-pomodoro, but couldn't "
                                             "find how to do it")}));
        // the capture was tried once, at the first screenshot
        QCOMPARE(log.messages().filter(QStringLiteral("_take_scrot failed")).size(), 1);
        // All three galleries get a line per shot, also those whose image was not made: two shots,
        // two <img tags in each page.
        for (const QString& gallery : {WINDOW_GALLERY_FILENAME, WINDOW_BORDER_GALLERY_FILENAME,
                                       FULLSCREEN_GALLERY_FILENAME}) {
            QFile file(gallery);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(gallery));
            const QString page = QString::fromUtf8(file.readAll());
            QCOMPARE(page.count(QStringLiteral("<img ")), 2);
            QVERIFY(page.contains(QStringLiteral("title=\"02-pomodoro\"")));
            // Removed so that the check after the refused name can tell that no new gallery was
            // begun.
            QVERIFY(file.remove());
        }

        // The name becomes part of a file name, so one that leads out of the folder is refused.
        // With the prefix test-results/ it would have ended up as escape-window.png in the working
        // directory, which is checked below.
        QVERIFY_THROWS_EXCEPTION(ValueError, _probe->take_screenshot(QStringLiteral("../escape")));
        QVERIFY(!QFileInfo::exists(WINDOW_GALLERY_FILENAME));
        QVERIFY(!QFileInfo::exists(QStringLiteral("escape-window.png")));
    }

    void center_window_puts_the_window_on_the_screens_centre() {
        show_window();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Larger than the screen in both directions, so that the centred position has to be
        // negative relative to the screen's corner.
        _window->resize(screen.width() + 200, screen.height() + 100);
        _probe->center_window();
        // the window's position (its frame's corner) goes where the window's own area would
        // be centred: a window larger than the screen begins above and left of it
        const QRect geometry = _window->geometry();
        // On an 800 by 600 screen at the origin the window is 1000 by 700. The screen's centre is
        // (399, 299), the centre of the window's area lies (499, 349) from its corner, and the
        // position becomes (-100, -50).
        QCOMPARE(_window->pos(), screen.center() - (geometry.center() - geometry.topLeft()));
        QVERIFY(_window->pos().x() < screen.left());
        QVERIFY(_window->pos().y() < screen.top());
    }

    void longer_pause_waits_five_instants() {
        QElapsedTimer elapsed;
        elapsed.start();
        drive([&]() -> Task<> { co_await _probe->longer_pause(); });
        // Five pauses of 100 ms, less the same 5 ms of tolerance as for the clicks.
        QVERIFY(elapsed.elapsed() >= 495);
    }
};

int main(int argc, char** argv) {
    // Comes first because the test's widgets need a running application object.
    test::TestingApplication testing(argv[0]);
    Application& app = testing.app();
    Logger::set_sink(Logger::default_sink());
    // the runner writes its report below the working directory when it goes
    QTemporaryDir scratch;
    // The tests use relative paths such as test-results/, so this keeps their files out of the
    // folder the program was started in.
    QDir::setCurrent(scratch.path());
    int code = 0;
    {
        // The inner block destroys the test object while the scratch folder and the application
        // still exist.
        TestDriving test(app);
        code = QTest::qExec(&test, argc, argv);
    }
    // qExec() returns 0 when all tests passed, so the result serves as the exit code.
    return code;
}

#include "tst_driving.moc"
