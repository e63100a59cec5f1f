#include "lw/qt/adapters/prompts.h"

#include "lw/qt/adapters/qt_invoker.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace lw {
namespace {

// The buttons carry QMessageBox's values, so a set of them converts as it is.
constexpr std::pair<PromptButton, QMessageBox::StandardButton> kSameValues[] = {
    {PromptButton::Ok, QMessageBox::Ok},
    {PromptButton::Save, QMessageBox::Save},
    {PromptButton::Open, QMessageBox::Open},
    {PromptButton::Yes, QMessageBox::Yes},
    {PromptButton::No, QMessageBox::No},
    {PromptButton::Abort, QMessageBox::Abort},
    {PromptButton::Retry, QMessageBox::Retry},
    {PromptButton::Ignore, QMessageBox::Ignore},
    {PromptButton::Close, QMessageBox::Close},
    {PromptButton::Cancel, QMessageBox::Cancel},
    {PromptButton::Discard, QMessageBox::Discard},
    {PromptButton::Apply, QMessageBox::Apply},
    {PromptButton::RestoreDefaults, QMessageBox::RestoreDefaults},
};
static_assert(std::ranges::all_of(kSameValues, [](const auto& same) {
    return unsigned(same.first) == unsigned(same.second);
}));

struct State {
    QList<PromptButton> answers;
    QList<bool> check_states;
    QList<Prompts::Record> history;
    QStringList menu_choices;
    QList<QStringList> menus;
    QList<QPoint> menu_positions;
    QList<std::optional<QString>> paths;
    QList<std::optional<QString>> lines;
    Prompts::UnansweredHandler unanswered;
    QPointer<QWidget> main_window;
    /// Tests' mode: queued answers press the buttons of boxes that run (`set_boxes_run`).
    bool run_boxes = false;
    int answer_after_ms = 200;
};

State& state() {
    static State s;
    return s;
}

// What was asked is kept only where something reads it back (the tests, which set
// LW_PROMPT_HISTORY=1 through their registration, and the self-test mode): in the program, a
// session of menus and dump texts would otherwise stay in memory for the life of the process.
bool keeps_history() {
    return qEnvironmentVariableIntValue("LW_PROMPT_HISTORY") == 1;
}

void record(const Prompts::Record& asked) {
    if (keeps_history())
        state().history.append(asked);
}

QMessageBox::Icon box_icon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Critical:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::NoIcon:
        break;
    }
    return QMessageBox::NoIcon;
}

// Runs a box made on the heap until it is answered, and deletes it. A window of its own may be
// deleted inside the box's event loop, and the box with it: the box is then answered as
// dismissed. `scripted` (the tests' mode that runs boxes) presses its button once the loop has
// run a while; `read` takes what else the box holds before it goes.
PromptButton run_box(QMessageBox* made, std::optional<PromptButton> scripted,
                     const std::function<void(QMessageBox&)>& read = {}) {
    const QPointer<QMessageBox> box(made);
    if (scripted)
        QTimer::singleShot(state().answer_after_ms, made, [box, answer = *scripted] {
            if (QAbstractButton* button =
                    box->button(QMessageBox::StandardButton(unsigned(answer))))
                button->click();
            else
                box->done(int(unsigned(answer)));
        });
    const int result = made->exec();
    if (!box)
        return PromptButton::NoButton;
    if (read)
        read(*box);
    delete box.data();
    return PromptButton(unsigned(result));
}

// A box's text quotes names, paths, lines of files and server replies: it is shown as plain
// text, never guessed to be HTML (which would show markup and load the images it names).
PromptButton show_box(PromptIcon icon, QObject* parent, const QString& title, const QString& text,
                      PromptButtons buttons, PromptButton default_button,
                      std::optional<PromptButton> scripted = std::nullopt) {
    auto* box = new QMessageBox(box_icon(icon), title, text,
                                QMessageBox::StandardButtons::fromInt(buttons.toInt()),
                                qobject_cast<QWidget*>(parent));
    box->setTextFormat(Qt::PlainText);
    if (default_button != PromptButton::NoButton)
        box->setDefaultButton(QMessageBox::StandardButton(unsigned(default_button)));
    return run_box(box, scripted);
}

PromptButton show_box_with_extras(PromptIcon icon, QObject* parent, const QString& title,
                                  const QString& text, PromptButtons buttons,
                                  PromptButton default_button, Prompts::Extras& extras,
                                  std::optional<PromptButton> scripted = std::nullopt) {
    auto* box = new QMessageBox(box_icon(icon), title, text,
                                QMessageBox::StandardButtons::fromInt(buttons.toInt()),
                                qobject_cast<QWidget*>(parent));
    box->setTextFormat(extras.markdown ? Qt::MarkdownText : Qt::PlainText);
    if (!extras.detailed_text.isEmpty())
        box->setDetailedText(extras.detailed_text);
    QCheckBox* check_box = nullptr;
    if (!extras.check_box_text.isEmpty()) {
        check_box = new QCheckBox(extras.check_box_text, box);
        check_box->setChecked(extras.checked);
        box->setCheckBox(check_box);
    }
    for (const auto& [which, caption] : extras.button_texts)
        if (QAbstractButton* button = box->button(QMessageBox::StandardButton(unsigned(which))))
            button->setText(caption);
    if (default_button != PromptButton::NoButton)
        box->setDefaultButton(QMessageBox::StandardButton(unsigned(default_button)));
    return run_box(box, scripted, [&extras, check_box](QMessageBox&) {
        if (check_box)
            extras.checked = check_box->isChecked();
    });
}

// With an unanswered-question handler installed, reports the question and says that it is to be
// answered as dismissed.
bool unattended(const Prompts::Record& record) {
    if (!state().unanswered)
        return false;
    const auto handler = state().unanswered;
    handler(record);
    return true;
}

std::optional<QString> chosen(const QString& path) {
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

// A file or folder question: the queued answer, or the dialog's. Recorded with the caption as the
// title, the start as the text, and Ok or Cancel as the answer.
template <typename Ask>
std::optional<QString> ask_path(PromptPicker picker, const QString& filter, const QString& caption,
                                const QString& start, Ask ask) {
    Prompts::Record asked{PromptIcon::NoIcon,
                          caption,
                          start,
                          PromptButton::Ok,
                          PromptButton::Cancel,
                          PromptButton::NoButton,
                          QString(),
                          picker,
                          filter};
    std::optional<QString> answer;
    if (!state().paths.isEmpty())
        answer = state().paths.takeFirst();
    else if (!unattended(asked))
        answer = ask();
    asked.answer = answer ? PromptButton::Ok : PromptButton::Cancel;
    record(asked);
    return answer;
}

// A text box shows up to this many lines at a time.
constexpr int TEXT_WINDOW_ROWS = 25;
// What a title bar holds besides the title: the window's icon and its buttons.
constexpr int TITLE_BAR_EXTRA = 160;

/// The size a text box opens at: wide enough for its longest line and for its whole title in
/// the title bar, tall enough for TEXT_WINDOW_ROWS lines, within most of its screen.
QSize text_window_size(const QDialog& dialog, const QPlainTextEdit& edit, const QString& text) {
    QSize size = dialog.sizeHint();
    const QRect screen = dialog.screen()->availableGeometry();
    // The title bar shows the title, the program's name after it, the window's icon and its
    // buttons: a window only as wide as its contents cuts its title short.
    const int title_width =
        dialog.fontMetrics().horizontalAdvance(dialog.windowTitle() + QStringLiteral(" \u2014 ") +
                                               QGuiApplication::applicationDisplayName()) +
        TITLE_BAR_EXTRA;
    size.setWidth(std::max(size.width(), title_width));

    // The text's lines do not wrap: the window is as wide as the longest one, and shows up to
    // TEXT_WINDOW_ROWS of them at a time.
    const QFontMetrics metrics(edit.font());
    const QStringList lines = text.split(u'\n');
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
    const int scroll_bar = edit.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int edit_chrome =
        2 * (edit.frameWidth() + qCeil(edit.document()->documentMargin())) + scroll_bar;
    size.setWidth(
        std::max(size.width(), margins.left() + margins.right() + edit_chrome + widest + 1));
    const int rows = int(std::min<qsizetype>(lines.size(), TEXT_WINDOW_ROWS));
    const int around_edit = size.height() - edit.sizeHint().height();
    size.setHeight(
        std::max(size.height(), around_edit + edit_chrome + rows * metrics.lineSpacing()));
    return size.boundedTo(QSize(screen.width() * 9 / 10, screen.height() * 8 / 10));
}

/// A text shown for reading and copying (a report, a dump): it can be selected with the mouse
/// or the keyboard but not changed, and Return closes the box as it closes every other box.
void show_text_box(QObject* parent, const QString& title, const QString& label,
                   const QString& text) {
    QDialog dialog(qobject_cast<QWidget*>(parent));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    if (!label.isEmpty()) {
        auto* caption = new QLabel(label, &dialog);
        caption->setTextFormat(Qt::PlainText);
        layout->addWidget(caption);
    }
    auto* edit = new QPlainTextEdit(&dialog);
    edit->setReadOnly(true);
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit->setTabChangesFocus(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setPlainText(text);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    edit->setFocus();
    dialog.resize(text_window_size(dialog, *edit, text));
    dialog.exec();
}

} // namespace

std::optional<QString> Prompts::open_file(QObject* parent, const QString& caption,
                                          const QString& start, const QString& filter) {
    return ask_path(PromptPicker::OpenFile, filter, caption, start, [&] {
        return chosen(
            QFileDialog::getOpenFileName(qobject_cast<QWidget*>(parent), caption, start, filter));
    });
}

std::optional<QString> Prompts::save_file(QObject* parent, const QString& caption,
                                          const QString& start, const QString& filter,
                                          bool confirm_overwrite) {
    return ask_path(PromptPicker::SaveFile, filter, caption, start, [&] {
        const QFileDialog::Options options =
            confirm_overwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite;
        return chosen(QFileDialog::getSaveFileName(qobject_cast<QWidget*>(parent), caption, start,
                                                   filter, nullptr, options));
    });
}

bool Prompts::may_replace(QObject* parent, const QString& title, const QString& path) {
    // A folder is not replaced: writing there fails with its own message.
    const QFileInfo there(path);
    if (!there.exists() || there.isDir())
        return true;
    return question(parent, title,
                    QStringLiteral("%1 already exists.\nDo you want to replace it?")
                        .arg(QDir::toNativeSeparators(path)),
                    PromptButton::Yes | PromptButton::No, PromptButton::No) == PromptButton::Yes;
}

std::optional<QString> Prompts::folder(QObject* parent, const QString& caption,
                                       const QString& start) {
    return ask_path(PromptPicker::Folder, QString(), caption, start, [&] {
        return chosen(
            QFileDialog::getExistingDirectory(qobject_cast<QWidget*>(parent), caption, start));
    });
}

std::optional<QString> Prompts::line(QObject* parent, const QString& title, const QString& label,
                                     const QString& text) {
    std::optional<QString> answer;
    if (!state().lines.isEmpty()) {
        answer = state().lines.takeFirst();
    } else if (!unattended({PromptIcon::NoIcon, title, label,
                            PromptButton::Ok | PromptButton::Cancel, PromptButton::Cancel})) {
        bool ok = false;
        const QString typed = QInputDialog::getText(qobject_cast<QWidget*>(parent), title, label,
                                                    QLineEdit::Normal, text, &ok);
        if (ok)
            answer = typed;
    }
    record({PromptIcon::NoIcon, title, label, PromptButton::Ok | PromptButton::Cancel,
            answer ? PromptButton::Ok : PromptButton::Cancel});
    return answer;
}

void Prompts::set_next_path(std::optional<QString> path) {
    state().paths.append(std::move(path));
}

void Prompts::set_next_line(std::optional<QString> text) {
    state().lines.append(std::move(text));
}

PromptButton Prompts::message_box(PromptIcon icon, QObject* parent, const QString& title,
                                  const QString& text, PromptButtons buttons,
                                  PromptButton default_button, Extras& extras) {
    PromptButton answer = PromptButton::NoButton;
    if (state().answers.isEmpty()) {
        if (!unattended({icon, title, text, buttons, PromptButton::NoButton, default_button}))
            answer =
                show_box_with_extras(icon, parent, title, text, buttons, default_button, extras);
    } else {
        answer = state().answers.takeFirst();
        if (!extras.check_box_text.isEmpty() && !state().check_states.isEmpty())
            extras.checked = state().check_states.takeFirst();
        if (state().run_boxes)
            answer = show_box_with_extras(icon, parent, title, text, buttons, default_button,
                                          extras, answer);
    }
    record({icon, title, text, buttons, answer, default_button});
    return answer;
}

void Prompts::set_next_check_state(bool checked) {
    state().check_states.append(checked);
}

PromptButton Prompts::message_box(PromptIcon icon, QObject* parent, const QString& title,
                                  const QString& text, PromptButtons buttons,
                                  PromptButton default_button) {
    PromptButton answer = PromptButton::NoButton;
    if (!state().answers.isEmpty()) {
        answer = state().answers.takeFirst();
        if (state().run_boxes)
            answer = show_box(icon, parent, title, text, buttons, default_button, answer);
    } else if (!unattended({icon, title, text, buttons, PromptButton::NoButton, default_button}))
        answer = show_box(icon, parent, title, text, buttons, default_button);
    record({icon, title, text, buttons, answer, default_button});
    return answer;
}

void Prompts::text(QObject* parent, const QString& title, const QString& label,
                   const QString& text) {
    if (!state().answers.isEmpty()) {
        state().answers.takeFirst();
    } else if (!unattended(
                   {PromptIcon::NoIcon, title, text, PromptButton::Ok, PromptButton::NoButton})) {
        show_text_box(parent, title, label, text);
    }
    record({PromptIcon::NoIcon, title, text, PromptButton::Ok, PromptButton::Ok,
            PromptButton::NoButton, label});
}

QAction* Prompts::menu(QWidget* parent, const QList<QAction*>& entries, QPoint global_pos) {
    QStringList names;
    for (const QAction* entry : entries)
        names << (entry ? entry->objectName() : QStringLiteral("-"));
    if (keeps_history()) {
        state().menus.append(names);
        state().menu_positions.append(global_pos);
    }
    if (!state().menu_choices.isEmpty()) {
        const QString choice = state().menu_choices.takeFirst();
        for (QAction* entry : entries) {
            if (entry && !choice.isEmpty() && entry->objectName() == choice && entry->isVisible() &&
                entry->isEnabled()) {
                entry->trigger();
                return entry;
            }
        }
        return nullptr;
    }
    if (unattended({PromptIcon::NoIcon, QStringLiteral("menu"), names.join(u' '),
                    PromptButton::NoButton, PromptButton::NoButton}))
        return nullptr;
    QMenu menu(parent);
    for (QAction* entry : entries) {
        if (entry)
            menu.addAction(entry);
        else
            menu.addSeparator();
    }
    return menu.exec(global_pos);
}

void Prompts::set_next_menu_choice(const QString& object_name) {
    state().menu_choices.append(object_name);
}

QList<QStringList> Prompts::menus() {
    return state().menus;
}

QList<QPoint> Prompts::menu_positions() {
    return state().menu_positions;
}

void Prompts::set_unanswered_handler(UnansweredHandler handler) {
    state().unanswered = std::move(handler);
}

void Prompts::set_next_answer(PromptButton answer) {
    state().answers.append(answer);
}

void Prompts::set_boxes_run(bool on, int answer_after_ms) {
    state().run_boxes = on;
    state().answer_after_ms = answer_after_ms;
}

void Prompts::set_main_window(QWidget* window) {
    state().main_window = window;
}

QWidget* Prompts::main_window() {
    return state().main_window;
}

void Prompts::post_notice(PromptIcon icon, const QString& title, const QString& text) {
    // The call holds what it uses; the main window is looked up when the box shows.
    post_to_main_thread(
        [icon, title, text] { message_box(icon, main_window(), title, text, PromptButton::Ok); });
}

qsizetype Prompts::pending_answers() {
    return state().answers.size() + state().menu_choices.size() + state().paths.size() +
           state().lines.size();
}

QList<Prompts::Record> Prompts::history() {
    return state().history;
}

void Prompts::clear() {
    state().answers.clear();
    state().check_states.clear();
    state().history.clear();
    state().menu_choices.clear();
    state().menus.clear();
    state().menu_positions.clear();
    state().paths.clear();
    state().lines.clear();
    state().run_boxes = false;
}

} // namespace lw
