#include "lw/qt/adapters/prompts.h"

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QCheckBox>
#include <QMessageBox>

#include <algorithm>
#include <utility>

namespace lw {
namespace {

// The buttons carry QMessageBox's values, so a set of them converts as it is.
constexpr std::pair<PromptButton, QMessageBox::StandardButton> kSameValues[] = {
    {PromptButton::Ok, QMessageBox::Ok},           {PromptButton::Save, QMessageBox::Save},
    {PromptButton::Open, QMessageBox::Open},       {PromptButton::Yes, QMessageBox::Yes},
    {PromptButton::No, QMessageBox::No},           {PromptButton::Abort, QMessageBox::Abort},
    {PromptButton::Retry, QMessageBox::Retry},     {PromptButton::Ignore, QMessageBox::Ignore},
    {PromptButton::Close, QMessageBox::Close},     {PromptButton::Cancel, QMessageBox::Cancel},
    {PromptButton::Discard, QMessageBox::Discard}, {PromptButton::Apply, QMessageBox::Apply},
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
};

State& state() {
    static State s;
    return s;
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

PromptButton show_box(PromptIcon icon, QObject* parent, const QString& title, const QString& text,
                      PromptButtons buttons, PromptButton default_button) {
    QMessageBox box(box_icon(icon), title, text,
                    QMessageBox::StandardButtons::fromInt(buttons.toInt()),
                    qobject_cast<QWidget*>(parent));
    if (default_button != PromptButton::NoButton)
        box.setDefaultButton(QMessageBox::StandardButton(unsigned(default_button)));
    return PromptButton(unsigned(box.exec()));
}

PromptButton show_box_with_extras(PromptIcon icon, QObject* parent, const QString& title,
                                  const QString& text, PromptButtons buttons,
                                  PromptButton default_button, Prompts::Extras& extras) {
    QMessageBox box(box_icon(icon), title, text,
                    QMessageBox::StandardButtons::fromInt(buttons.toInt()),
                    qobject_cast<QWidget*>(parent));
    if (extras.markdown)
        box.setTextFormat(Qt::MarkdownText);
    if (!extras.detailed_text.isEmpty())
        box.setDetailedText(extras.detailed_text);
    QCheckBox* check_box = nullptr;
    if (!extras.check_box_text.isEmpty()) {
        check_box = new QCheckBox(extras.check_box_text, &box);
        check_box->setChecked(extras.checked);
        box.setCheckBox(check_box);
    }
    if (default_button != PromptButton::NoButton)
        box.setDefaultButton(QMessageBox::StandardButton(unsigned(default_button)));
    const auto answer = PromptButton(unsigned(box.exec()));
    if (check_box)
        extras.checked = check_box->isChecked();
    return answer;
}

} // namespace

PromptButton Prompts::message_box(PromptIcon icon, QObject* parent, const QString& title,
                                  const QString& text, PromptButtons buttons,
                                  PromptButton default_button, Extras& extras) {
    PromptButton answer;
    if (state().answers.isEmpty()) {
        answer = show_box_with_extras(icon, parent, title, text, buttons, default_button, extras);
    } else {
        answer = state().answers.takeFirst();
        if (!extras.check_box_text.isEmpty() && !state().check_states.isEmpty())
            extras.checked = state().check_states.takeFirst();
    }
    state().history.append({icon, title, text, buttons, answer});
    return answer;
}

void Prompts::set_next_check_state(bool checked) {
    state().check_states.append(checked);
}

PromptButton Prompts::message_box(PromptIcon icon, QObject* parent, const QString& title,
                                  const QString& text, PromptButtons buttons,
                                  PromptButton default_button) {
    const PromptButton answer = state().answers.isEmpty()
                                    ? show_box(icon, parent, title, text, buttons, default_button)
                                    : state().answers.takeFirst();
    state().history.append({icon, title, text, buttons, answer, default_button});
    return answer;
}

void Prompts::text(QObject* parent, const QString& title, const QString& label,
                   const QString& text) {
    if (state().answers.isEmpty())
        QInputDialog::getMultiLineText(qobject_cast<QWidget*>(parent), title, label, text);
    else
        state().answers.takeFirst();
    state().history.append({PromptIcon::NoIcon, title, text, PromptButton::Ok, PromptButton::Ok});
}

QAction* Prompts::menu(QWidget* parent, const QList<QAction*>& entries, QPoint global_pos) {
    QStringList names;
    for (const QAction* entry : entries)
        names << (entry ? entry->objectName() : QStringLiteral("-"));
    state().menus.append(names);
    state().menu_positions.append(global_pos);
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

void Prompts::set_next_answer(PromptButton answer) {
    state().answers.append(answer);
}

qsizetype Prompts::pending_answers() {
    return state().answers.size() + state().menu_choices.size();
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
}

} // namespace lw
