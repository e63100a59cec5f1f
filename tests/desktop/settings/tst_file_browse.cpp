/*
 * Checks the two static browse helpers of the settings dialog, with the answer of the file dialog
 * queued beforehand through Prompts::set_next_path. A queued path stands for acceptance and
 * std::nullopt for a cancel, and the path that the helper proposed is read back as the text of the
 * newest record in the history. The guard set once in initTestCase covers prompts without a queued
 * answer, and the history is emptied after each test.
 */
#include "lw/desktop/settings/settings_dialog.h"
#include "lw/qt/adapters/prompts.h"
#include "tests/support/prompt_guard.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace lw;

class TestFileBrowse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::fail_unanswered_prompts(); }
    void cleanup() { Prompts::clear(); }

    void do_browse_simple_calls_back_once_on_acceptance_and_never_on_cancel() {
        QStringList calls;
        Prompts::set_next_path(QStringLiteral("/data/chosen.txt"));
        SettingsDialog::do_browse_simple(QStringLiteral("/data/start.txt"),
                                         [&](const QString& path) { calls << path; });
        QCOMPARE(calls, QStringList{QStringLiteral("/data/chosen.txt")});
        QCOMPARE(Prompts::history().last().text, QStringLiteral("/data/start.txt"));

        Prompts::set_next_path(std::nullopt);
        SettingsDialog::do_browse_simple(QString(), [&](const QString& path) { calls << path; });
        // Still the one call from the acceptance above: the cancel added none.
        QCOMPARE(calls.size(), 1);
    }

    void do_browse_puts_the_choice_into_the_edit_and_leaves_it_on_cancel() {
        QLineEdit edit(QStringLiteral("/old.txt"));
        QSignalSpy changed(&edit, &QLineEdit::textChanged);
        Prompts::set_next_path(std::nullopt);
        SettingsDialog::do_browse(&edit);
        QCOMPARE(edit.text(), QStringLiteral("/old.txt"));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(Prompts::history().last().text, QStringLiteral("/old.txt"));

        Prompts::set_next_path(QStringLiteral("/new.txt"));
        SettingsDialog::do_browse(&edit);
        QCOMPARE(edit.text(), QStringLiteral("/new.txt"));
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_MAIN(TestFileBrowse)
#include "tst_file_browse.moc"
