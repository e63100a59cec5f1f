#include "lw/qt/adapters/prompts.h"

#include <QAction>
#include <QMenu>

namespace lw {
namespace {

struct State {
    QList<QMessageBox::StandardButton> answers;
    QList<Prompts::Record> history;
    QStringList menu_choices;
    QList<QStringList> menus;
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

QAction* Prompts::menu(QWidget* parent, const QList<QAction*>& entries, QPoint global_pos) {
    QStringList names;
    for (const QAction* entry : entries)
        names << (entry ? entry->objectName() : QStringLiteral("-"));
    state().menus.append(names);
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

void Prompts::set_next_answer(QMessageBox::StandardButton answer) {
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
    state().history.clear();
    state().menu_choices.clear();
    state().menus.clear();
}

} // namespace lw
