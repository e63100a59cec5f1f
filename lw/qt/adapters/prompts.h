#pragma once

#include <QList>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

class QAction;
class QWidget;

namespace lw {

/// Every modal question of the program goes through here, so that tests and the self-test mode
/// can answer it without a dialog ever blocking: queue answers with `set_next_answer`, and each
/// prompt takes the oldest one instead of showing its box. GUI thread only.
class Prompts {
public:
    /// What a prompt asked, kept for tests and the self-test report.
    struct Record {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton answer;
    };

    /// Shows a modal message box (or takes the next queued answer) and returns the button chosen;
    /// `QMessageBox::NoButton` when the box was dismissed without one.
    static QMessageBox::StandardButton
    message_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                QMessageBox::StandardButtons buttons,
                QMessageBox::StandardButton default_button = QMessageBox::NoButton);

    static QMessageBox::StandardButton
    warning(QWidget* parent, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
        return message_box(QMessageBox::Warning, parent, title, text, buttons, default_button);
    }
    static QMessageBox::StandardButton
    question(QWidget* parent, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
             QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
        return message_box(QMessageBox::Question, parent, title, text, buttons, default_button);
    }
    static QMessageBox::StandardButton
    critical(QWidget* parent, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Ok,
             QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
        return message_box(QMessageBox::Critical, parent, title, text, buttons, default_button);
    }
    static QMessageBox::StandardButton
    information(QWidget* parent, const QString& title, const QString& text,
                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
        return message_box(QMessageBox::Information, parent, title, text, buttons, default_button);
    }

    /// Runs a context menu of `entries` (null for a separator) at `global_pos`, modally, and
    /// returns the action chosen, which the choice has triggered; null when the menu was
    /// dismissed. Hidden entries are left out and disabled ones cannot be chosen, as in any
    /// menu. A queued menu choice answers instead of the menu.
    static QAction* menu(QWidget* parent, const QList<QAction*>& entries, QPoint global_pos);
    /// Queues the choice of the next menu: the object name of the entry to choose, or the empty
    /// text to dismiss it. A name that is not a visible, enabled entry dismisses it too.
    static void set_next_menu_choice(const QString& object_name);
    /// The entries of every menu since the last `clear`: each entry's object name, "-" for a
    /// separator, in the order given.
    static QList<QStringList> menus();

    /// Queues the answer of the next prompt (answers are taken in the order queued).
    static void set_next_answer(QMessageBox::StandardButton answer);
    /// Whether answers or menu choices are still queued.
    static qsizetype pending_answers();
    /// Every prompt since the last `clear`, shown or answered from the queue.
    static QList<Record> history();
    /// Drops queued answers and choices and the histories.
    static void clear();
};

} // namespace lw
