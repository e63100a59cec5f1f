// The action ids are data: the shortcuts setting stores each action under its id, so the text of
// every constant is pinned here, and no id is spelled as a literal anywhere else in the code.

#include "lw/qt/actions/action_ids.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace lw::action_ids;

// Guards the ids from three sides: the text of each constant, their uniqueness, and the absence of
// literal copies in the source tree. A new constant needs a row in the data table and an entry in
// the list of the uniqueness test, whose expected count goes up with it.
class TestActionIds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row is named after its constant, so a failure report says which one changed. The
    // expected texts are written out by hand: taken from the constants, they would follow a change
    // instead of catching it.
    void each_constant_keeps_its_text_data() {
        QTest::addColumn<QString>("constant");
        QTest::addColumn<QString>("text");
        // The plain literal in the second column is stored as a QString by Qt Test's own operator,
        // so it fits the declared column type.
        QTest::newRow("application::QUIT") << application::QUIT << "application.quit";
        QTest::newRow("application::SETTINGS") << application::SETTINGS << "application.settings";
        QTest::newRow("application::ABOUT") << application::ABOUT << "application.about";
        QTest::newRow("application::TOOLBAR") << application::TOOLBAR << "application.toolbar";
        QTest::newRow("application::MANAGE_CATEGORIES")
            << application::MANAGE_CATEGORIES << "application.manageCategories";
        QTest::newRow("application::EXPORT") << application::EXPORT << "application.export";
        QTest::newRow("application::IMPORT") << application::IMPORT << "application.import";
        QTest::newRow("application::STATS") << application::STATS << "application.stats";
        QTest::newRow("application::WORK_SUMMARY")
            << application::WORK_SUMMARY << "application.workSummary";
        QTest::newRow("application::CONTACT_GITHUB")
            << application::CONTACT_GITHUB << "application.contactGithub";
        QTest::newRow("application::CONTACT_DISCORD")
            << application::CONTACT_DISCORD << "application.contactDiscord";
        QTest::newRow("application::CONTACT_REDDIT")
            << application::CONTACT_REDDIT << "application.contactReddit";
        QTest::newRow("application::CONTACT_LINKEDIN")
            << application::CONTACT_LINKEDIN << "application.contactLinkedIn";
        QTest::newRow("application::CONTACT_TELEGRAM")
            << application::CONTACT_TELEGRAM << "application.contactTelegram";
        QTest::newRow("application::CONTACT_EMAIL")
            << application::CONTACT_EMAIL << "application.contactEmail";
        // The part before the dot repeats the namespace of the constant, here window, so equal
        // names in different namespaces still give different ids.
        QTest::newRow("window::FOCUS_MODE") << window::FOCUS_MODE << "window.focusMode";
        QTest::newRow("window::SHOW_MAIN_WINDOW")
            << window::SHOW_MAIN_WINDOW << "window.showMainWindow";
        QTest::newRow("window::SHOW_SEARCH") << window::SHOW_SEARCH << "window.showSearch";
        QTest::newRow("window::PIN_WINDOW") << window::PIN_WINDOW << "window.pinWindow";
        QTest::newRow("window::SHOW_BACKLOGS") << window::SHOW_BACKLOGS << "window.showBacklogs";
        QTest::newRow("window::SHOW_USERS") << window::SHOW_USERS << "window.showUsers";
        QTest::newRow("focus::VOID_POMODORO") << focus::VOID_POMODORO << "focus.voidPomodoro";
        QTest::newRow("focus::INTERRUPTION") << focus::INTERRUPTION << "focus.interruption";
        QTest::newRow("focus::FINISH_TRACKING") << focus::FINISH_TRACKING << "focus.finishTracking";
        QTest::newRow("focus::NEXT_POMODORO") << focus::NEXT_POMODORO << "focus.nextPomodoro";
        // COMPLETE_ITEM exists in workitems_table too. The two ids, "focus.completeItem" and
        // "workitems_table.completeItem", differ in their prefix alone.
        QTest::newRow("focus::COMPLETE_ITEM") << focus::COMPLETE_ITEM << "focus.completeItem";
        QTest::newRow("focus::MUTE_AUDIO") << focus::MUTE_AUDIO << "focus.muteAudio";
        QTest::newRow("backlogs_table::NEW_BACKLOG")
            << backlogs_table::NEW_BACKLOG << "backlogs_table.newBacklog";
        QTest::newRow("backlogs_table::NEW_BACKLOG_FROM_INCOMPLETE")
            << backlogs_table::NEW_BACKLOG_FROM_INCOMPLETE
            << "backlogs_table.newBacklogFromIncomplete";
        QTest::newRow("backlogs_table::RENAME_BACKLOG")
            << backlogs_table::RENAME_BACKLOG << "backlogs_table.renameBacklog";
        QTest::newRow("backlogs_table::DELETE_BACKLOG")
            << backlogs_table::DELETE_BACKLOG << "backlogs_table.deleteBacklog";
        QTest::newRow("backlogs_table::DUMP_BACKLOG")
            << backlogs_table::DUMP_BACKLOG << "backlogs_table.dumpBacklog";
        QTest::newRow("workitems_table::NEW_ITEM")
            << workitems_table::NEW_ITEM << "workitems_table.newItem";
        QTest::newRow("workitems_table::RENAME_ITEM")
            << workitems_table::RENAME_ITEM << "workitems_table.renameItem";
        QTest::newRow("workitems_table::DELETE_ITEM")
            << workitems_table::DELETE_ITEM << "workitems_table.deleteItem";
        QTest::newRow("workitems_table::START_ITEM")
            << workitems_table::START_ITEM << "workitems_table.startItem";
        QTest::newRow("workitems_table::COMPLETE_ITEM")
            << workitems_table::COMPLETE_ITEM << "workitems_table.completeItem";
        QTest::newRow("workitems_table::RESTORE_ITEM")
            << workitems_table::RESTORE_ITEM << "workitems_table.restoreItem";
        QTest::newRow("workitems_table::ADD_POMODORO")
            << workitems_table::ADD_POMODORO << "workitems_table.addPomodoro";
        QTest::newRow("workitems_table::REMOVE_POMODORO")
            << workitems_table::REMOVE_POMODORO << "workitems_table.removePomodoro";
        QTest::newRow("workitems_table::HIDE_COMPLETED")
            << workitems_table::HIDE_COMPLETED << "workitems_table.hideCompleted";
        QTest::newRow("categories_table::NEW_CATEGORY")
            << categories_table::NEW_CATEGORY << "categories_table.newCategory";
        QTest::newRow("categories_table::RENAME_CATEGORY")
            << categories_table::RENAME_CATEGORY << "categories_table.renameCategory";
        QTest::newRow("categories_table::DELETE_CATEGORY")
            << categories_table::DELETE_CATEGORY << "categories_table.deleteCategory";
        QTest::newRow("categories_table::DUMP_CATEGORY")
            << categories_table::DUMP_CATEGORY << "categories_table.dumpCategory";
        QTest::newRow("categories_table::OPEN_SUB_CATEGORY")
            << categories_table::OPEN_SUB_CATEGORY << "categories_table.openSubCategory";
        QTest::newRow("categories_table::OPEN_PARENT_CATEGORY")
            << categories_table::OPEN_PARENT_CATEGORY << "categories_table.openParentCategory";
    }
    // Runs once per row of the table above. A failing row does not stop the others, so one run
    // shows all the changed ids.
    void each_constant_keeps_its_text() {
        QFETCH(QString, constant);
        QFETCH(QString, text);
        QCOMPARE(constant, text);
    }

    // Two actions under one id would share one stored shortcut.
    void no_two_constants_share_an_id() {
        // Filled one id at a time, so that a duplicate is noticed at its second appearance and can
        // be named in the failure.
        QSet<QString> ids;
        // Has to be kept by hand in step with the table above: 15 application ids, 6 window, 6
        // focus, 5 backlogs_table, 9 workitems_table and 6 categories_table ids, 47 together.
        const QStringList all{
            application::QUIT,
            application::SETTINGS,
            application::ABOUT,
            application::TOOLBAR,
            application::MANAGE_CATEGORIES,
            application::EXPORT,
            application::IMPORT,
            application::STATS,
            application::WORK_SUMMARY,
            application::CONTACT_GITHUB,
            application::CONTACT_DISCORD,
            application::CONTACT_REDDIT,
            application::CONTACT_LINKEDIN,
            application::CONTACT_TELEGRAM,
            application::CONTACT_EMAIL,
            window::FOCUS_MODE,
            window::SHOW_MAIN_WINDOW,
            window::SHOW_SEARCH,
            window::PIN_WINDOW,
            window::SHOW_BACKLOGS,
            window::SHOW_USERS,
            focus::VOID_POMODORO,
            focus::INTERRUPTION,
            focus::FINISH_TRACKING,
            focus::NEXT_POMODORO,
            focus::COMPLETE_ITEM,
            focus::MUTE_AUDIO,
            backlogs_table::NEW_BACKLOG,
            backlogs_table::NEW_BACKLOG_FROM_INCOMPLETE,
            backlogs_table::RENAME_BACKLOG,
            backlogs_table::DELETE_BACKLOG,
            backlogs_table::DUMP_BACKLOG,
            workitems_table::NEW_ITEM,
            workitems_table::RENAME_ITEM,
            workitems_table::DELETE_ITEM,
            workitems_table::START_ITEM,
            workitems_table::COMPLETE_ITEM,
            workitems_table::RESTORE_ITEM,
            workitems_table::ADD_POMODORO,
            workitems_table::REMOVE_POMODORO,
            workitems_table::HIDE_COMPLETED,
            categories_table::NEW_CATEGORY,
            categories_table::RENAME_CATEGORY,
            categories_table::DELETE_CATEGORY,
            categories_table::DUMP_CATEGORY,
            categories_table::OPEN_SUB_CATEGORY,
            categories_table::OPEN_PARENT_CATEGORY,
        };
        for (const QString& id : all) {
            // Checked before inserting, because a set takes a duplicate silently.
            QVERIFY2(!ids.contains(id), qPrintable(id));
            ids.insert(id);
        }
        // Duplicates have already failed in the loop, so this pins the length of the list: an
        // entry dropped by mistake gives 46, and an added one calls for 48.
        QCOMPARE(ids.size(), 47);
    }

    // A literal id outside the constants would drift from them unseen: the code names each
    // action by its constant.
    void no_id_is_spelled_as_a_literal_in_the_code() {
        // The build passes in the source directory, so the test reads the tree it was built from
        // and needs that tree to be present when it runs.
        const QString root = QStringLiteral(LW_SOURCE_DIR);
        // The header defines the ids and this test spells them out for comparison; both would be
        // reported otherwise. The paths are relative to the root and must match exactly, so moving
        // one of these files means changing its entry.
        const QStringList allowed{QStringLiteral("lw/qt/actions/action_ids.h"),
                                  QStringLiteral("tests/qt/actions/tst_action_ids.cpp")};
        // Matches a complete string literal: a quote, one of the six prefixes, a dot, letters and
        // the closing quote. "focus.muteAudio" is found, while "backlogs_table" alone, used as a
        // widget name, has no dot and is not. A new namespace of ids has to be added to the
        // prefixes, or its literals go unnoticed.
        static const QRegularExpression literal(QStringLiteral(
            R"re("(?:application|window|focus|backlogs_table|workitems_table|categories_table)\.[A-Za-z]+")re"));
        // Collects the findings instead of failing at the first, so one run lists the places to
        // change.
        QStringList found;
        int files = 0;
        for (const char* folder : {"lw", "desktop", "tests", "bench"}) {
            // Walks the folder with its subfolders, and looks at headers and sources alone. A
            // folder that does not exist gives no files and no error.
            QDirIterator it(root + u'/' + QLatin1String(folder),
                            {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                // Cuts off the root and the slash after it: with the root "/src", the path
                // "/src/lw/a.h" is cut at 5 and becomes "lw/a.h", the form used in the allowed
                // list.
                const QString relative = path.mid(root.size() + 1);
                if (allowed.contains(relative))
                    continue;
                QFile file(path);
                // A file that cannot be read ends the test with its path, since skipping it could
                // hide a literal.
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
                // Counts the files that were really opened, without the two allowed ones, for the
                // check after the loops.
                ++files;
                // Split into lines so that a finding can be given with its line number.
                const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    // Gives the first match of a line, so a line with two literals is listed once,
                    // under the first of them.
                    const auto match = literal.match(lines.at(i));
                    if (match.hasMatch())
                        found << QStringLiteral("%1:%2: %3")
                                     .arg(relative)
                                     .arg(i + 1)
                                     .arg(match.captured());
                }
            }
        }
        // A wrong root would find no files and so no literals, and the check below would pass
        // without having looked at anything.
        QVERIFY(files > 100);
        // The failure message is the whole list, one finding per line, as path, line number
        // counted from 1, and the literal with its quotes.
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

// The tests compare strings and read files, so a main without a GUI is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestActionIds)
#include "tst_action_ids.moc"
