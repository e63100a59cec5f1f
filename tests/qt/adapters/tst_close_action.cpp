// A window's "Close" action on Escape, with a list open over the window and without one.

#include "lw/qt/adapters/close_action.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace lw;

namespace {

/// Presses Escape where the key goes while a list is open: the list's focus widget.
void press_escape_in_popup() {
    // Needs an open popup, since the pointer is used unchecked; the caller waits for one first.
    QWidget* popup = QApplication::activePopupWidget();
    // A popup in which no widget has the focus gets the key itself.
    QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
}

} // namespace

class TestCloseAction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closes_the_window() {
        QDialog window;
        QAction* close = add_close_action(&window);
        QCOMPARE(close->text(), QStringLiteral("Close"));
        QCOMPARE(close->shortcut(), QKeySequence(QStringLiteral("Esc")));
        QVERIFY(window.actions().contains(close));
        window.show();
        // Keys are sent once the window is really on screen, so that its later disappearance is
        // the work of the Escape.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    // Escape with a list open closes the list alone; the second Escape closes the window.
    void an_open_list_closes_first_data() {
        // The value picks which list the test opens; anything other than the first two names opens
        // the menu.
        QTest::addColumn<QString>("list");
        QTest::newRow("a drop-down's list") << "drop-down";
        QTest::newRow("a completer's suggestions") << "completer";
        QTest::newRow("a context menu") << "menu";
    }
    void an_open_list_closes_first() {
        QFETCH(QString, list);
        QDialog window;
        auto* layout = new QVBoxLayout(&window);
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("Day"), QStringLiteral("Week")});
        layout->addWidget(combo);
        auto* edit = new QLineEdit;
        edit->setCompleter(
            new QCompleter({QStringLiteral("apple"), QStringLiteral("apricot")}, edit));
        layout->addWidget(edit);
        // Declared after the window, so it is destroyed first and leaves the window's children
        // before the window deletes them.
        QMenu menu(&window);
        menu.addAction(QStringLiteral("Rename"));
        add_close_action(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // Activation may take a few turns of the event loop. The line edit gets the keyboard focus
        // only in an active window, and the completer case depends on that.
        QTRY_VERIFY(window.isActiveWindow());

        if (list == u"drop-down") {
            combo->showPopup();
        } else if (list == u"completer") {
            edit->setFocus();
            // Both words start with "ap", so typing it leaves two suggestions to show.
            QTest::keyClicks(edit, QStringLiteral("ap"));
        } else {
            // popup returns at once, where exec would block here until the menu closed.
            menu.popup(window.mapToGlobal(QPoint(10, 10)));
        }
        QTRY_VERIFY(QApplication::activePopupWidget());
        press_escape_in_popup();
        // The first Escape must be used up by the list: the popup goes and the window stays
        // visible.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(window.isVisible());

        // The same key, with no list in the way, now reaches the window's action.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestCloseAction)
#include "tst_close_action.moc"
