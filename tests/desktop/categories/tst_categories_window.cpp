/*
 * Drives the categories window from its static entry point, against a bench that is rebuilt for
 * each test row. A typical test gives the bench a source, opens the window, changes the selection
 * or the data, and drains the bench's queue before it reads the description label. The expected
 * text comes mostly from the category's own get_info(), so the window is checked for showing the
 * right category and not for how the text is composed. The remaining tests follow the life of the
 * window: raised by a second trigger, closed by Escape, deleted later and then made anew.
 */
#include "lw/desktop/categories/categories_window.h"

#include "lw/core/commands/category_strategies.h"
#include "lw/core/domain/category.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/adapters/url_opener.h"
#include "lw/qt/category_views/category_tableview.h"
#include "lw/qt/category_views/category_widget.h"

#include "tests/qt/backlog_views/views_fixture.h"
#include "tests/support/hostile_names.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using namespace lw;
using namespace lw::test;
namespace ids = lw::action_ids::categories_table;

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot named without that ending. init() and cleanup() surround every row, so no row sees
// another's bench.
class TestCategoriesWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<PaneBench> f;
    std::unique_ptr<QWidget> main_window;

    // Both the first opening and a repeated trigger go through here. The returned pointer is not
    // owned by the test: the window deletes itself after closing, so tests that close it hold a
    // QPointer instead.
    CategoriesWindow* open() {
        return CategoriesWindow::show_or_raise(main_window.get(), f->holder, *f->application,
                                               *f->actions);
    }
    std::shared_ptr<Category> category(const QString& uid) const {
        return f->user()->find_category_by_id(uid);
    }

private Q_SLOTS:
    // The actions are defined before any window opens, so the ids looked up later through
    // f->action() exist. record_only() keeps the link tests from starting a real browser.
    void init() {
        f = std::make_unique<PaneBench>();
        CategoryTableView::define_actions(*f->actions);
        main_window = std::make_unique<QWidget>();
        UrlOpener::record_only();
    }
    void cleanup() {
        // The dialog is a child of main_window, so it goes first, while the holder, application
        // and actions that it was given by reference still exist.
        main_window.reset();
        f.reset();
        UrlOpener::clear();
    }

    void the_form_holds_the_pane_beside_the_description() {
        f->new_source();
        CategoriesWindow* window = open();
        QDialog* dialog = window->dialog();
        QCOMPARE(dialog->objectName(), QStringLiteral("CategoriesWindow"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Groups"));
        QCOMPARE(dialog->size(), QSize(700, 500));
        QCOMPARE(dialog->parentWidget(), main_window.get());
        QVERIFY(dialog->isVisible());
        auto* splitter = dialog->findChild<QSplitter*>();
        QCOMPARE(splitter->widget(0), window->pane());
        QCOMPARE(splitter->widget(1), window->scroll_area());
        // With no horizontal scroll bar and a resizable content widget, the label has to fit the
        // width of the viewport. Word wrap, checked below, is what keeps long lines readable.
        QCOMPARE(window->scroll_area()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(window->scroll_area()->widgetResizable());
        QLabel* info = window->info_label();
        QCOMPARE(info->objectName(), QStringLiteral("categories_info"));
        QCOMPARE(info->textFormat(), Qt::MarkdownText);
        QVERIFY(info->wordWrap());
        QVERIFY(!info->openExternalLinks()); // links go through the URL opener
        QVERIFY(info->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    }

    void shows_the_description_of_the_current_category() {
        f->new_source();
        f->run<CreateCategoryStrategy>(
            {QStringLiteral("x"), QStringLiteral("#workitem_groups"), QStringLiteral("R&D <b>")});
        CategoriesWindow* window = open();
        // Nothing has been selected yet: on opening, the first child of the root group is already
        // the current one.
        const auto first = category(QStringLiteral("#workitem_groups"))->first();
        QCOMPARE(window->info_label()->text(), first->get_info());
        CategoryTableView* list = window->pane()->get_table();
        list->select(category(QStringLiteral("x")));
        // Drain the queue before reading the label, so that whatever the selection posted has run.
        f->queue.run_all();
        // The heading arrives escaped once, by the category.
        QCOMPARE(window->info_label()->text(), category(QStringLiteral("x"))->get_info());
        // The name is upper-cased first and escaped afterwards: "R&D <b>" becomes "R&D <B>", then
        // "&", "<" and ">" turn into HTML entities, and the "&" and ";" of each entity get a
        // backslash for Markdown. In the other order the entities would be upper-cased too.
        QVERIFY(
            window->info_label()->text().contains(QStringLiteral("R\\&amp\\;D \\&lt\\;B\\&gt\\;")));
        QVERIFY(window->info_label()->text().contains(QStringLiteral("*No description*")));
        list->deselect();
        list->setCurrentIndex(QModelIndex());
        Params none{{QStringLiteral("before"), Value()}, {QStringLiteral("after"), Value()}};
        // The event is sent by hand with both values empty, the case of a selection that moves to
        // nothing. The window has to accept an empty "after" and fall back to "N/A".
        list->_emit(events::AfterSelectionChanged, none);
        f->queue.run_all();
        QCOMPARE(window->info_label()->text(), QStringLiteral("N/A"));
    }

    void a_rename_shows_in_the_description() {
        f->new_source();
        // Two groups are needed: x is selected and shown, while y is renamed out of view.
        for (const char* uid : {"x", "y"})
            f->run<CreateCategoryStrategy>({QString::fromLatin1(uid),
                                            QStringLiteral("#workitem_groups"),
                                            QStringLiteral("Design ") + QLatin1String(uid)});
        CategoriesWindow* window = open();
        window->pane()->get_table()->select(category(QStringLiteral("x")));
        f->queue.run_all();
        f->run<RenameCategoryStrategy>({QStringLiteral("x"), QStringLiteral("Planning")});
        // The heading is upper-cased, so the new name "Planning" is looked for as "PLANNING".
        QVERIFY(window->info_label()->text().contains(QStringLiteral("PLANNING")));
        QCOMPARE(window->info_label()->text(), category(QStringLiteral("x"))->get_info());
        // Another group's rename leaves the pane as it is.
        f->run<RenameCategoryStrategy>({QStringLiteral("y"), QStringLiteral("Other")});
        QCOMPARE(window->info_label()->text(), category(QStringLiteral("x"))->get_info());
    }

    // The heading shows the name as typed (its short name, upper-cased) whatever markup it
    // holds: no link, no image or other object, nothing read as Markdown or HTML.
    void the_heading_shows_a_name_as_typed_data() {
        QTest::addColumn<QString>("name");
        for (const HostileName& hostile : hostile_names())
            QTest::newRow(hostile.tag) << hostile.name;
        // The typed name is \\server\share. Markdown reads a backslash before punctuation as an
        // escape, so without escaping the leading pair would be shown as a single backslash.
        QTest::newRow("backslashes") << "\\\\server\\share";
    }
    void the_heading_shows_a_name_as_typed() {
        QFETCH(QString, name);
        f->new_source();
        f->run<CreateCategoryStrategy>(
            {QStringLiteral("x"), QStringLiteral("#workitem_groups"), name});
        CategoriesWindow* window = open();
        window->pane()->get_table()->select(category(QStringLiteral("x")));
        f->queue.run_all();
        // What the label renders: the document of its text control, filled when it is drawn.
        window->info_label()->grab();
        const QTextDocument* shown = window->info_label()->findChild<QTextDocument*>();
        QVERIFY(shown);
        // The first block is the heading. Markup that was interpreted would lose characters here:
        // a name such as *a* would read "A" instead of "*A*".
        QCOMPARE(shown->begin().text(), category(QStringLiteral("x"))->get_short_name().toUpper());
        // A text document holds an image or other embedded object as this one character, so its
        // absence means that nothing was embedded.
        QVERIFY(!shown->toPlainText().contains(QChar::ObjectReplacementCharacter));
        // A link can show exactly the typed text and so pass the comparison above. Hence every
        // fragment of every block is checked for an anchor, the description below the heading
        // included.
        for (QTextBlock block = shown->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                QVERIFY(!it.fragment().charFormat().isAnchor());
    }

    void a_window_opened_while_loading_shows_na_until_a_category_is_current() {
        f->holder->close_current_source();
        // The source is requested but not started, so the window opens while there is no category
        // to show.
        const SourcePtr source = f->holder->request_new_source();
        f->queue.run_all();
        CategoriesWindow* window = open();
        QCOMPARE(window->info_label()->text(), QStringLiteral("N/A"));
        // Starting the source after the window is open makes the window pick up the first group by
        // itself, with no selection by the test.
        source->start();
        f->queue.run_all();
        QCOMPARE(window->info_label()->text(),
                 category(QStringLiteral("#workitem_groups"))->first()->get_info());
    }

    void a_second_trigger_raises_the_open_window() {
        f->new_source();
        CategoriesWindow* first = open();
        QCOMPARE(open(), first);
        // The search is recursive, so a second dialog would be counted even if it were hidden
        // behind the first.
        QCOMPARE(main_window->findChildren<QDialog*>().size(), 1);
    }

    void closing_deletes_the_window_and_unbinds_the_actions() {
        CaughtErrors errors;
        f->new_source();
        // A QPointer becomes null when its object is deleted, which lets the checks below tell a
        // hidden window from a deleted one.
        QPointer<CategoriesWindow> window = open();
        QPointer<QDialog> dialog = window->dialog();
        QPointer<CategoryTableView> list = window->pane()->get_table();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        // Between the closing and the deletion the actions are off: a trigger reaches no list
        // and reports nothing.
        for (const QString& id :
             {ids::NEW_CATEGORY, ids::RENAME_CATEGORY, ids::DELETE_CATEGORY, ids::DUMP_CATEGORY,
              ids::OPEN_SUB_CATEGORY, ids::OPEN_PARENT_CATEGORY})
            QVERIFY2(!f->action(id)->isEnabled(), qPrintable(id));
        f->action(ids::NEW_CATEGORY)->trigger();
        QVERIFY(errors.messages.isEmpty());
        // Escape only hides the dialog; the deletion happens while the bench settles. The dialog,
        // the window object and the list must all be gone after it.
        f->settle();
        QVERIFY(!dialog);
        QVERIFY(!window);
        QVERIFY(!list);
        // The static pointer must be null as well, or the next show_or_raise() would try to raise
        // a deleted window.
        QVERIFY(!CategoriesWindow::open_window());

        // Late events of the source reach nothing that is gone.
        f->run<CreateCategoryStrategy>(
            {QStringLiteral("late"), QStringLiteral("#workitem_groups"), QStringLiteral("Late")});
        f->heart.online();

        // The next trigger makes a new window, which binds the actions again.
        CategoriesWindow* again = open();
        QVERIFY(again);
        // Start with an empty list, so that the last error check covers only the trigger on the
        // new window.
        errors.messages.clear();
        f->action(action_ids::categories_table::NEW_CATEGORY)->trigger();
        f->queue.run_all();
        QVERIFY(errors.messages.isEmpty());
        // The new group under the root shows that the action reached the second window's list and
        // was not merely silent.
        QVERIFY(category(QStringLiteral("#workitem_groups"))
                    ->names()
                    .contains(QStringLiteral("Category")));
    }

    // Escape while a group's name is being edited ends the edit alone; the next one closes.
    void escape_in_a_rename_ends_the_edit_first() {
        f->new_source();
        f->run<CreateCategoryStrategy>(
            {QStringLiteral("x"), QStringLiteral("#workitem_groups"), QStringLiteral("Design")});
        QPointer<CategoriesWindow> window = open();
        QPointer<QDialog> dialog = window->dialog();
        // The editor is found through the keyboard focus below, so the window has to be on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        CategoryTableView* list = window->pane()->get_table();
        list->select(category(QStringLiteral("x")));
        f->queue.run_all();
        f->action(ids::RENAME_CATEGORY)->trigger();
        // The rename action opens a line edit in the list and gives it the focus. It is held by a
        // QPointer because the view deletes it when the edit ends.
        QPointer<QWidget> editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit*>(editor));
        QTest::keyClicks(editor, QStringLiteral("Typed"));
        QTest::keyClick(editor, Qt::Key_Escape);
        f->settle();
        QVERIFY(dialog && dialog->isVisible());
        // The editor's deletion is deferred, so this waits for it while events are processed. The
        // typed text must be dropped: the name is still "Design".
        QTRY_VERIFY(!editor);
        QCOMPARE(category(QStringLiteral("x"))->get_name(), QStringLiteral("Design"));
        // The key goes to whichever widget has the focus after the edit, as from a real keyboard,
        // and must reach the dialog from there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
    }

    void only_web_links_are_opened_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://en.wikipedia.org/wiki/Eisenhower_method" << true;
        QTest::newRow("http") << "http://example.com/" << true;
        // QUrl lower-cases the scheme when it parses, so an upper-case scheme counts as a web link
        // too.
        QTest::newRow("upper-case scheme") << "HTTPS://example.com/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("a program's scheme") << "ms-settings:privacy" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("relative") << "notes.txt" << false;
    }
    void only_web_links_are_opened() {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        f->new_source();
        LogCapture log(LogLevel::Warning);
        CategoriesWindow* window = open();
        // The handler is called directly instead of through a click on the label. A link is either
        // recorded once without a warning, or refused with exactly one warning, so a refusal
        // leaves a trace in the log.
        window->_open_link(link);
        QCOMPARE(UrlOpener::opened().size(), opened ? 1 : 0);
        QCOMPARE(log.messages().size(), opened ? 0 : 1);
        if (opened)
            QCOMPARE(UrlOpener::opened().first(), QUrl(link));
    }
};

QTEST_MAIN(TestCategoriesWindow)
#include "tst_categories_window.moc"
