#pragma once

#include <QFlags>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class QAction;
class QObject;
class QWidget;

namespace lw {

/// The icon of a prompt.
enum class PromptIcon { NoIcon, Information, Warning, Critical, Question };

/// The kind of file or folder picker that a question showed (`None`: not a picker).
enum class PromptPicker { None, OpenFile, SaveFile, Folder };

/// The buttons a prompt offers and the answer it gets (`NoButton`: dismissed without one).
enum class PromptButton : unsigned {
    NoButton = 0,
    Ok = 0x00000400,
    Save = 0x00000800,
    Open = 0x00002000,
    Yes = 0x00004000,
    No = 0x00010000,
    Abort = 0x00040000,
    Retry = 0x00080000,
    Ignore = 0x00100000,
    Close = 0x00200000,
    Cancel = 0x00400000,
    Discard = 0x00800000,
    Apply = 0x02000000,
    RestoreDefaults = 0x08000000,
};
Q_DECLARE_FLAGS(PromptButtons, PromptButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(PromptButtons)

/// Every modal question of the program goes through here, so that tests and the self-test mode
/// can answer it without a dialog ever blocking: queue answers with `set_next_answer`, and each
/// prompt takes the oldest one instead of showing its box. GUI thread only.
///
/// The interface uses no Widgets type, so code that only asks questions does not depend on Qt
/// Widgets; the box itself is a QMessageBox. `parent` is the window the box belongs to (a
/// widget; null or any other object gives a box of its own).
///
/// A box runs an event loop of its own until it is answered: whatever is posted meanwhile runs
/// inside it. Hence the rule for the boxes that the program opens by itself:
/// - A notice, a refusal or a condition that asks nothing (a source's notice, "Cannot rename",
///   a file that could not be used) is never opened inside another component's work (a commit
///   of an editor, a source's change, a model's handler): it goes through `post_notice`, which
///   shows it once the work under way has ended.
/// - Such a box, and every question that the program asks by itself, belongs to `main_window()`,
///   which outlives it, never to the active window: that may be the rest screen, the focus
///   window or an editor's, each of which may go while the box is open.
/// - A question whose answer its caller needs at once ("Data file open twice") stays a direct
///   call, with `main_window()` as its parent.
/// - No window is deleted while a box of its own runs its event loop (the rest screen waits for
///   it); a box whose window goes all the same is answered as dismissed.
class Prompts {
public:
    /// What a prompt asked, kept for tests and the self-test report.
    struct Record {
        PromptIcon icon;
        QString title;
        QString text;
        PromptButtons buttons;
        PromptButton answer;
        /// The button that Enter would press (`NoButton`: the box's own choice).
        PromptButton default_button = PromptButton::NoButton;
        /// The label above the text of a text box (`text`).
        QString label = QString();
        /// For a file or folder question: the kind of picker, and its name filter.
        PromptPicker picker = PromptPicker::None;
        QString filter = QString();
    };

    /// Shows a modal message box (or takes the next queued answer) and returns the button chosen;
    /// `PromptButton::NoButton` when the box was dismissed without one.
    static PromptButton message_box(PromptIcon icon, QObject* parent, const QString& title,
                                    const QString& text, PromptButtons buttons,
                                    PromptButton default_button = PromptButton::NoButton);

    static PromptButton warning(QObject* parent, const QString& title, const QString& text,
                                PromptButtons buttons = PromptButton::Ok,
                                PromptButton default_button = PromptButton::NoButton) {
        return message_box(PromptIcon::Warning, parent, title, text, buttons, default_button);
    }
    static PromptButton question(QObject* parent, const QString& title, const QString& text,
                                 PromptButtons buttons = PromptButton::Yes | PromptButton::No,
                                 PromptButton default_button = PromptButton::NoButton) {
        return message_box(PromptIcon::Question, parent, title, text, buttons, default_button);
    }
    static PromptButton critical(QObject* parent, const QString& title, const QString& text,
                                 PromptButtons buttons = PromptButton::Ok,
                                 PromptButton default_button = PromptButton::NoButton) {
        return message_box(PromptIcon::Critical, parent, title, text, buttons, default_button);
    }
    static PromptButton information(QObject* parent, const QString& title, const QString& text,
                                    PromptButtons buttons = PromptButton::Ok,
                                    PromptButton default_button = PromptButton::NoButton) {
        return message_box(PromptIcon::Information, parent, title, text, buttons, default_button);
    }

    /// The window that the boxes the program opens by itself belong to: the main window, set
    /// by the start-up once it is made. Null before that and after it is gone (such a box is
    /// then a window of its own).
    static void set_main_window(QWidget* window);
    static QWidget* main_window();
    /// Tells what asks nothing (a notice, a refusal, a condition of the data or of the machine)
    /// in a message box with one Ok button over `main_window()`, once the event loop is back:
    /// the call is posted to the GUI thread (from any thread) and returns at once. In tests,
    /// the box takes its queued answer when it shows: let the event loop run before reading
    /// `history`.
    static void post_notice(PromptIcon icon, const QString& title, const QString& text);

    /// Shows `text` in a modal multi-line text box for reading and copying (the compress and
    /// repair reports, the debug dumps), under `label`: the text can be selected but not
    /// changed, and Return closes the box. A queued answer closes it at once. Recorded in
    /// `history` with no icon and the Ok button as the answer.
    static void text(QObject* parent, const QString& title, const QString& label,
                     const QString& text);
    /// What a box may show besides its text: a detailed text shown on request, a check box under
    /// the text (its state comes back in `checked`), Markdown text (a box's text is plain text
    /// otherwise), and captions of its own for some of its buttons.
    struct Extras {
        QString detailed_text;
        QString check_box_text;
        bool markdown = false;
        bool checked = false;
        QList<std::pair<PromptButton, QString>> button_texts;
    };
    /// `message_box` with the extras; the check box's final state is left in `extras.checked`
    /// (a queued `set_next_check_state` answers it in tests).
    static PromptButton message_box(PromptIcon icon, QObject* parent, const QString& title,
                                    const QString& text, PromptButtons buttons,
                                    PromptButton default_button, Extras& extras);
    /// Queues the check-box state of the next box that has a check box.
    static void set_next_check_state(bool checked);

    /// Runs a context menu of `entries` (null for a separator) at `global_pos`, modally, and
    /// returns the action chosen, which the choice has triggered; null when the menu was
    /// dismissed. A queued menu choice answers instead of the menu.
    static QAction* menu(QWidget* parent, const QList<QAction*>& entries, QPoint global_pos);
    /// Queues the choice of the next menu: the object name of the entry to choose, or the empty
    /// text to dismiss it.
    static void set_next_menu_choice(const QString& object_name);
    /// The entries of every menu since the last `clear` (kept as `history` is): each entry's
    /// object name, "-" for a separator.
    static QList<QStringList> menus();
    /// Where each of those menus was to open (global coordinates), in the same order.
    static QList<QPoint> menu_positions();

    /// Asks for an existing file to open, starting at `start` (a folder or a file to preselect);
    /// `filter` is a name filter in QFileDialog's form ("Text files (*.txt)"), empty for all
    /// files. Returns the chosen path, or nothing when the user cancelled.
    static std::optional<QString> open_file(QObject* parent, const QString& caption,
                                            const QString& start, const QString& filter = {});
    /// Asks for a file name to write to, existing or not. With `confirm_overwrite`, choosing an
    /// existing file asks again before it is accepted. Returns nothing when the user cancelled.
    static std::optional<QString> save_file(QObject* parent, const QString& caption,
                                            const QString& start, const QString& filter = {},
                                            bool confirm_overwrite = true);
    /// Before a file is written to `path`: when a file (not a folder) is already there, asks
    /// whether to replace it (Yes or No, No by default). True when no file is there or the user
    /// said Yes.
    static bool may_replace(QObject* parent, const QString& title, const QString& path);
    /// Asks for an existing folder. Returns nothing when the user cancelled.
    static std::optional<QString> folder(QObject* parent, const QString& caption,
                                         const QString& start);
    /// Asks for one line of text under `label`, starting with `text`. Returns nothing when the
    /// user cancelled.
    static std::optional<QString> line(QObject* parent, const QString& title, const QString& label,
                                       const QString& text = {});
    /// Queues the answer of the next file or folder question: a path, or nothing to cancel.
    static void set_next_path(std::optional<QString> path);
    /// Queues the answer of the next line question: a text, or nothing to cancel.
    static void set_next_line(std::optional<QString> text);

    /// What becomes of a question that finds no queued answer. By default its dialog shows.
    /// With a handler installed (tests and the self-test mode), no dialog ever shows: the
    /// question is recorded, the handler gets its record (a test fails there), and the question
    /// is answered as dismissed: `NoButton`, no path or line, no menu entry. An empty function
    /// removes the handler.
    using UnansweredHandler = std::function<void(const Record&)>;
    static void set_unanswered_handler(UnansweredHandler handler);

    /// Queues the answer of the next prompt (answers are taken in the order queued).
    static void set_next_answer(PromptButton answer);
    /// For tests of what happens while a box is open. With `on`, a queued answer no longer
    /// stands in for a message box (`message_box` and its short forms, `post_notice`): the box
    /// is made and shown (offscreen in tests) as in the program and runs its own event loop,
    /// and the answer presses its button once that loop has run for `answer_after_ms`. A box
    /// whose window is deleted meanwhile is answered as dismissed (`NoButton`). Off by
    /// default; `clear` turns it off.
    static void set_boxes_run(bool on, int answer_after_ms = 200);
    /// How many answers, menu choices, paths and lines are still queued.
    static qsizetype pending_answers();
    /// Every prompt since the last `clear`; kept only where LW_PROMPT_HISTORY is 1 (tests).
    static QList<Record> history();
    /// Drops queued answers and choices and the histories.
    static void clear();
};

} // namespace lw

Q_DECLARE_METATYPE(lw::PromptButton)
