#include "lw/qt/adapters/prompts.h"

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
};
static_assert(std::ranges::all_of(kSameValues, [](const auto& same) {
    return unsigned(same.first) == unsigned(same.second);
}));

struct State {
    QList<PromptButton> answers;
    QList<Prompts::Record> history;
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

} // namespace

PromptButton Prompts::message_box(PromptIcon icon, QObject* parent, const QString& title,
                                  const QString& text, PromptButtons buttons,
                                  PromptButton default_button) {
    const PromptButton answer = state().answers.isEmpty()
                                    ? show_box(icon, parent, title, text, buttons, default_button)
                                    : state().answers.takeFirst();
    state().history.append({icon, title, text, buttons, answer});
    return answer;
}

void Prompts::set_next_answer(PromptButton answer) {
    state().answers.append(answer);
}

qsizetype Prompts::pending_answers() {
    return state().answers.size();
}

QList<Prompts::Record> Prompts::history() {
    return state().history;
}

void Prompts::clear() {
    state().answers.clear();
    state().history.clear();
}

} // namespace lw
