#pragma once

// What the settings dialog's tests share: an action registry for the shortcuts editor, a prompt
// seam that fails on a question nobody queued an answer for, and finders for the dialog's parts.

#include "lw/desktop/settings/settings_dialog.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/prompts.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>

namespace lw::test {

/// A registry of three actions (the shortcuts editor reads `Actions::ALL`) and the prompt seam
/// set to fail on unexpected questions. One per test function.
class DialogFixture {
public:
    explicit DialogFixture(const SettingsPtr& settings) {
        Prompts::clear();
        Prompts::set_unanswered_handler([](const Prompts::Record& record) {
            QFAIL(qPrintable(QStringLiteral("Unexpected question: ") + record.title));
        });
        actions = std::make_unique<Actions>(&window, settings);
        actions->add(action_ids::application::SETTINGS, QStringLiteral("Settings"),
                     QStringLiteral("F10"), {}, [](QObject&, std::optional<bool>) {});
        actions->add(action_ids::application::QUIT, QStringLiteral("Quit"),
                     QStringLiteral("Ctrl+Q"), {}, [](QObject&, std::optional<bool>) {});
        actions->add(action_ids::application::ABOUT, QStringLiteral("About"), QString(), {},
                     [](QObject&, std::optional<bool>) {});
    }
    ~DialogFixture() {
        Prompts::set_unanswered_handler({});
        Prompts::clear();
    }

    QWidget window;
    std::unique_ptr<Actions> actions;
};

template <class T> T* part(const QWidget& dialog, const QString& name) {
    T* found = dialog.findChild<T*>(name);
    if (!found)
        qFatal("No %s in the dialog", qPrintable(name));
    return found;
}

inline QAbstractButton* box_button(const SettingsDialog& dialog,
                                   QDialogButtonBox::StandardButton which) {
    return dialog.buttons()->button(which);
}

inline bool can_save(const SettingsDialog& dialog) {
    const bool apply = box_button(dialog, QDialogButtonBox::Apply)->isEnabled();
    const bool save = box_button(dialog, QDialogButtonBox::Save)->isEnabled();
    if (apply != save)
        qFatal("Apply and Save disagree");
    return save;
}

} // namespace lw::test
