#include "lw/qt/adapters/prompts.h"

namespace lw {
namespace {

struct State {
    QList<QMessageBox::StandardButton> answers;
    QList<Prompts::Record> history;
};

State& state() {
    static State s;
    return s;
}

} // namespace

QMessageBox::StandardButton Prompts::message_box(QMessageBox::Icon icon, QWidget* parent,
                                                 const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button) {
    QMessageBox::StandardButton answer;
    if (!state().answers.isEmpty()) {
        answer = state().answers.takeFirst();
    } else {
        QMessageBox box(icon, title, text, buttons, parent);
        if (default_button != QMessageBox::NoButton)
            box.setDefaultButton(default_button);
        answer = QMessageBox::StandardButton(box.exec());
    }
    state().history.append({icon, title, text, buttons, answer});
    return answer;
}

void Prompts::set_next_answer(QMessageBox::StandardButton answer) {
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
