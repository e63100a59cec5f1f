#include "lw/desktop/work_summary_window/work_summary_window.h"

#include "lw/core/base/text.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/url_opener.h"

#include "tests/core/file_log/file_log_fixture.h"
#include "tests/core/work_summary/markdown_table.h"
#include "tests/core/work_summary/summary_fixture.h"
#include "tests/support/hostile_names.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace lw;
using lw::test::SummaryFixture;

namespace {

Timestamp utc(int month, int day, int hour, int minute = 0) {
    return Timestamp::from_utc(2024, month, day, hour, minute);
}

/// Work on Sunday 10 March at 23:30 UTC and Monday 11 March at 08:00 UTC; the clock then stands
/// at Monday 11 March, 09:00 UTC.
void sunday_and_monday(SummaryFixture& f) {
    // "Late" is added before "Early", so the tree's order is the reverse of the alphabetical one,
    // and a summary that puts both on one day shows which order it follows.
    f.backlog("b", "Work", utc(3, 1, 8));
    f.workitem("late", "b", "Late", utc(3, 1, 8));
    f.workitem("early", "b", "Early", utc(3, 1, 8));
    // The pomodoro starts at 23:00 UTC and the item is completed at 23:30, half an hour before
    // midnight. A zone two hours east sees 01:30 on Monday instead, which moves the work to
    // another day and, as 10 March is a Sunday, to another week as well.
    f.finished_pomodoro("late", utc(3, 10, 23));
    f.complete("late", utc(3, 10, 23, 30));
    f.finished_pomodoro("early", utc(3, 11, 7, 30));
    // Set last, after the work is entered: "Today", "Yesterday" and the week periods are counted
    // from this moment.
    f.clock.set(utc(3, 11, 9));
}

// The raw text of the setting, not its parsed form, so tests can tell "left untouched" from
// "rewritten with the same meaning".
QString stored(const SummaryFixture& f) {
    return f.settings->get(S::APPLICATION_WORK_SUMMARY_SETTINGS);
}

// Searches the window's dialog and everything below it by object name. Callers dereference the
// result at once, so a missing or differently typed widget throws with its name instead of handing
// back a null pointer.
template <class T> T* child(const WorkSummaryWindow& w, const char* name) {
    T* found = w.dialog()->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(name);
    return found;
}

// A file that cannot be opened yields the marker "<missing>", so a comparison can tell it from an
// empty file and the failure message says which it was.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces whatever the file held. It throws when the file cannot be opened or takes fewer bytes
// than given, so that a test does not go on with a half-prepared folder.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write");
}

/// The list items of a document.
QStringList list_items(const QTextDocument& document) {
    QStringList items;
    // Walks the blocks in document order; textList() is null for a block that belongs to no list,
    // which leaves headings and plain paragraphs out.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.textList())
            items << block.text();
    return items;
}

/// What a view renders that text would not: an object (an image), a link, or emphasis, code
/// or strike-through outside the headings and the table's head; empty when there is none.
QString markup_in(const QTextDocument& document) {
    // Images and other embedded objects stand in the text as the object replacement character, so
    // one search over the plain text finds them before any format is looked at.
    if (document.toPlainText().contains(QChar::ObjectReplacementCharacter))
        return QStringLiteral("an object");
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Headings are bold by nature, so their blocks are skipped whole.
        if (block.blockFormat().headingLevel() > 0)
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // The table's column titles are let off by their exact text, and only for their
            // weight: a title that is a link, or italic, struck through or in fixed pitch, is
            // still reported.
            const bool head =
                format.fontWeight() > QFont::Normal &&
                QStringList({"Week number", "Date", "Work item", "Time spent", "Backlogs"})
                    .contains(it.fragment().text());
            if (format.isAnchor())
                return QStringLiteral("a link in ") + block.text();
            if ((format.fontWeight() > QFont::Normal && !head) || format.fontItalic() ||
                format.fontStrikeOut() || format.fontFixedPitch())
                return QStringLiteral("emphasis or code in ") + block.text();
        }
    }
    return {};
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself but
// supplies the rows for the slot of the same name, and init() and cleanup() run around each row,
// not just around each function.
class TestWorkSummaryWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Starts every test from empty prompt, URL and failure records, because these outlive a single
    // test and leftovers would upset the counts that tests make.
    void init() {
        Prompts::clear();
        // A prompt for which no answer was queued fails the test by its title. QFAIL returns only
        // from this lambda, so the test body itself goes on.
        Prompts::set_unanswered_handler(
            [](const Prompts::Record& r) { QFAIL(qPrintable("unanswered: " + r.title)); });
        UrlOpener::record_only();
        _failures.clear();
        // Exceptions that reach the application's handler are collected as text instead of being
        // shown. An Error gives its own message, any other exception its what(). Tests that expect
        // none compare the list with an empty one.
        _previous = set_exception_handler([this](const std::exception& e) {
            const auto* error = dynamic_cast<const Error*>(&e);
            _failures << (error ? error->message() : QString::fromUtf8(e.what()));
        });
    }
    // Qt Test calls this even when a check has made the test return early. The handler must be put
    // back here, because the one installed by init() captures this object.
    void cleanup() {
        set_exception_handler(_previous);
        Prompts::set_unanswered_handler({});
        Prompts::clear();
        UrlOpener::clear();
    }

    // With nothing stored, the window falls back to the first entry of each list and to unchecked
    // boxes. Opening must not write these defaults back: the setting still reads "{}" afterwards.
    void opens_with_the_defaults_and_stores_nothing() {
        SummaryFixture f;
        sunday_and_monday(f);
        WorkSummaryWindow w(nullptr, f.source);
        QCOMPARE(w.dialog()->windowTitle(), QStringLiteral("Work Summary"));
        QCOMPARE(child<QComboBox>(w, "format")->currentText(), QStringLiteral("Markdown"));
        QCOMPARE(child<QComboBox>(w, "format")->count(), 9);
        QCOMPARE(child<QComboBox>(w, "period")->currentText(), QStringLiteral("Everything"));
        QCOMPARE(child<QComboBox>(w, "period")->count(), 6);
        QVERIFY(!child<QCheckBox>(w, "view_time_spent")->isChecked());
        QVERIFY(!child<QCheckBox>(w, "view_backlogs")->isChecked());
        // The newest day comes first, under its ISO week: Monday 11 March opens week 11 and Sunday
        // 10 March closes week 10, so two neighbouring days get two week headings.
        QCOMPARE(
            child<QTextEdit>(w, "work_summary_results")->toPlainText(),
            QStringLiteral("# Work summary\n\n## 2024, Week 11\n\n### 2024-03-11\n\n - Early\n\n"
                           "## 2024, Week 10\n\n### 2024-03-10\n\n - Late\n"));
        QCOMPARE(stored(f), QStringLiteral("{}"));
        QPushButton* copy = nullptr;
        // The copy button is not one of the standard buttons, so it can be found only by its text.
        for (QAbstractButton* b : child<QDialogButtonBox>(w, "buttons")->buttons())
            if (b->text() == u"Copy summary to clipboard and close")
                copy = qobject_cast<QPushButton*>(b);
        QVERIFY(copy && copy->isDefault());
        // The role matters to the window's dispatch: Save carries AcceptRole, which other tests
        // pass to _on_action directly, so the copy button needs a role of its own.
        QCOMPARE(child<QDialogButtonBox>(w, "buttons")->buttonRole(copy),
                 QDialogButtonBox::ActionRole);
    }

    // Each row holds the stored text, what the four controls show for it, whether loading logs a
    // warning, and the resulting summary. Formats and periods are stored as list indexes: 3 is
    // "Formatted" and 6 is "CSV" among the formats, 3 is "Today" and 4 is "Yesterday" among the
    // periods.
    void stored_options_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("period");
        QTest::addColumn<bool>("durations");
        QTest::addColumn<bool>("backlogs");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Formatted is rendered")
            << R"({"format": 3, "period": 3, "durations": true})"
            << "Formatted"
            << "Today" << true << false << false
            << "Work summary\n2024, Week 11\n2024-03-11\nEarly: 0:25:00";
        // Index 42 matches no entry, so the list shows an empty text while the summary comes out
        // as plain text. This is not worth a warning, and the other members of the same object
        // still count: the backlogs are shown.
        QTest::newRow("index outside the list: no entry, plain text")
            << R"({"format": 42, "period": 0, "backlogs": true})"
            << ""
            << "Everything" << false << true << false
            << "\n*** 2024, Week 11 ***\n\n2024-03-11\n\nEarly, in backlog \"Work\"\n\n"
               "*** 2024, Week 10 ***\n\n2024-03-10\n\nLate, in backlog \"Work\"\n";
        // Members fall back one by one. The text "CSV" and the text "yes" are of the wrong type
        // and give Markdown and no durations, while the valid period 4 next to them is kept.
        QTest::newRow("member of another type takes its default")
            << R"({"format": "CSV", "period": 4, "durations": "yes"})"
            << "Markdown"
            << "Yesterday" << false << false << false
            << "# Work summary\n\n## 2024, Week 10\n\n### 2024-03-10\n\n - Late\n";
        // The closing brace is missing, so nothing of the text is used: the 6 does not select CSV,
        // and Markdown is shown.
        QTest::newRow("not JSON: defaults and a warning")
            << "{\"format\": 6"
            << "Markdown"
            << "Everything" << false << false << true
            << "# Work summary\n\n## 2024, Week 11\n\n### 2024-03-11\n\n - Early\n\n"
               "## 2024, Week 10\n\n### 2024-03-10\n\n - Late\n";
        // Valid JSON, but an array has no members to read, so it is treated like broken text.
        QTest::newRow("not an object: defaults and a warning")
            << "[6]"
            << "Markdown"
            << "Everything" << false << false << true
            << "# Work summary\n\n## 2024, Week 11\n\n### 2024-03-11\n\n - Early\n\n"
               "## 2024, Week 10\n\n### 2024-03-10\n\n - Late\n";
    }
    void stored_options() {
        QFETCH(QString, options);
        QFETCH(QString, format);
        QFETCH(QString, period);
        QFETCH(bool, durations);
        QFETCH(bool, backlogs);
        QFETCH(bool, warned);
        QFETCH(QString, shown);
        SummaryFixture f;
        sunday_and_monday(f);
        // Stored before the window is built, because it is the loading in the constructor that is
        // under test.
        f.settings->set({{S::APPLICATION_WORK_SUMMARY_SETTINGS, options}});
        // Has to exist before the window does, or it would miss a warning logged while the options
        // are loaded.
        test::LogCapture log(LogLevel::Warning);
        WorkSummaryWindow w(nullptr, f.source);
        QCOMPARE(child<QComboBox>(w, "format")->currentText(), format);
        QCOMPARE(child<QComboBox>(w, "period")->currentText(), period);
        QCOMPARE(child<QCheckBox>(w, "view_time_spent")->isChecked(), durations);
        QCOMPARE(child<QCheckBox>(w, "view_backlogs")->isChecked(), backlogs);
        QCOMPARE(log.messages().size(), warned ? 1 : 0);
        // The rendered view is checked by its beginning only, the other formats as a whole.
        if (format == u"Formatted")
            QVERIFY(child<QTextEdit>(w, "work_summary_results")->toPlainText().startsWith(shown));
        else
            QCOMPARE(child<QTextEdit>(w, "work_summary_results")->toPlainText(), shown);
        QCOMPARE(stored(f), options); // loading stores nothing
        QVERIFY(_failures.isEmpty());
        // The next change stores the written form.
        child<QCheckBox>(w, "view_backlogs")->toggle();
        // Toggling flips the value that was loaded, so the stored value must now differ from the
        // row's. This holds for the broken texts too: the first change by the user replaces them
        // with a readable object.
        QVERIFY(parse_summary_options(stored(f)).backlogs != backlogs);
        QVERIFY(stored(f).startsWith(QStringLiteral("{\"format\": ")));
    }

    // One change of a control must lead to exactly one settings event, and that event stores the
    // complete set of options, so no member depends on an earlier write.
    void one_change_shows_once_and_stores_all_four() {
        SummaryFixture f;
        sunday_and_monday(f);
        WorkSummaryWindow w(nullptr, f.source);
        QStringList writes;
        test::Recorder recorder;
        // Attached after the window is built, so only events caused by the changes below are
        // counted.
        f.settings->on(QStringLiteral("AfterSettingsChanged"), recorder.handler());
        child<QComboBox>(w, "format")->setCurrentText(QStringLiteral("CSV"));
        QCOMPARE(recorder.calls.size(), 1);
        QCOMPARE(
            stored(f),
            QStringLiteral(R"({"format": 6, "period": 0, "durations": false, "backlogs": false})"));
        // The week contains a comma, so CSV puts it in quotes; the date and the name need none.
        QCOMPARE(child<QTextEdit>(w, "work_summary_results")->toPlainText(),
                 QStringLiteral("Week number,Date,Work item\n\"2024, Week 11\",2024-03-11,Early\n"
                                "\"2024, Week 10\",2024-03-10,Late\n"));
        child<QCheckBox>(w, "view_time_spent")->setChecked(true);
        QCOMPARE(recorder.calls.size(), 2);
        QCOMPARE(
            stored(f),
            QStringLiteral(R"({"format": 6, "period": 0, "durations": true, "backlogs": false})"));
        // The duration becomes a column of its own after the work item, as the same CSV text gains
        // "0:25:00" behind "Early".
        QVERIFY(
            child<QTextEdit>(w, "work_summary_results")->toPlainText().contains(u"Early,0:25:00"));
    }

    void the_summary_shows_from_its_top_data() {
        QTest::addColumn<int>("format"); // the stored index
        QTest::addColumn<QString>("changed_to");
        QTest::newRow("Markdown, then CSV") << 0 << "CSV";
        QTest::newRow("Formatted, then Formatted table") << 3 << "Formatted table";
        QTest::newRow("Formatted table, then Formatted") << 4 << "Formatted";
    }
    // Longer than the text area: it opens at the top, the newest day first, and a change of the
    // options shows the new summary from its top too.
    void the_summary_shows_from_its_top() {
        QFETCH(int, format);
        QFETCH(QString, changed_to);
        SummaryFixture f;
        f.backlog("b", "Work", utc(1, 1, 8));
        f.workitem("w", "b", "Write", utc(1, 1, 8));
        // One pomodoro a day from 2 January to 1 March: 2024 is a leap year, so 60 days after 1
        // January is 1 March. The clock, on 11 March, is past them all, and 60 day sections are
        // far more than the text area can hold.
        for (int day = 1; day <= 60; ++day)
            f.finished_pomodoro("w", utc(1, 1, 9) + TimeSpan::from_seconds(qint64(day) * 86400));
        f.clock.set(utc(3, 11, 9));
        // Only the format is given; the members left out take their defaults, so the period is
        // "Everything" and all 60 days are listed.
        f.settings->set({{S::APPLICATION_WORK_SUMMARY_SETTINGS,
                          QStringLiteral(R"({"format": %1})").arg(format)}});
        WorkSummaryWindow w(nullptr, f.source);
        w.show();
        // The scroll range follows from the real size of the text area, so the window has to be on
        // screen before the bar is read.
        QVERIFY(QTest::qWaitForWindowExposed(w.dialog()));
        auto* results = child<QTextEdit>(w, "work_summary_results");
        QScrollBar* bar = results->verticalScrollBar();
        // Without something to scroll, the next check would pass for any window: a bar with a
        // range of nothing always stands at 0.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(results->textCursor().position(), 0);

        // Leaves the view at its end, so that the new summary can be at the top only if the window
        // puts it there.
        bar->setValue(bar->maximum());
        child<QComboBox>(w, "format")->setCurrentText(changed_to);
        // Lets pending layout and scroll events run first, since a late one could still move the
        // bar after the change.
        QCoreApplication::processEvents();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(results->textCursor().position(), 0);
    }

    // The periods are reckoned from the local date, and the work filed under local dates.
    void periods_in_two_time_zones_data() {
        QTest::addColumn<int>("offset_hours");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("summary");
        const QString both_days = "\n*** 2024, Week 11 ***\n\n2024-03-11\n\nEarly\n\n"
                                  "*** 2024, Week 10 ***\n\n2024-03-10\n\nLate\n";
        // Both on Monday: the names in the order of the tree, where "Late" comes first.
        const QString one_day = "\n*** 2024, Week 11 ***\n\n2024-03-11\n\nLate\nEarly\n";
        QTest::newRow("UTC, everything") << 0 << "Everything" << both_days;
        QTest::newRow("UTC, today") << 0 << "Today"
                                    << "\n*** 2024, Week 11 ***\n\n2024-03-11\n\nEarly\n";
        QTest::newRow("UTC, yesterday") << 0 << "Yesterday"
                                        << "\n*** 2024, Week 10 ***\n\n2024-03-10\n\nLate\n";
        // The clock is in week 11, so the previous week runs from 4 to 10 March and holds "Late"
        // alone.
        QTest::newRow("UTC, previous week") << 0 << "Previous week"
                                            << "\n*** 2024, Week 10 ***\n\n2024-03-10\n\nLate\n";
        // Today is itself a Monday, and a working day counts as the last working day while it is
        // still running.
        QTest::newRow("UTC, last working day (Monday)")
            << 0 << "Last working day (Mon - Fri)"
            << "\n*** 2024, Week 11 ***\n\n2024-03-11\n\nEarly\n";
        QTest::newRow("east, everything: both on Monday") << 2 << "Everything" << one_day;
        QTest::newRow("east, today") << 2 << "Today" << one_day;
        // Nothing happened on the local Sunday, and the plain text is then empty altogether,
        // without a heading.
        QTest::newRow("east, yesterday: nothing") << 2 << "Yesterday"
                                                  << "";
        QTest::newRow("east, this week") << 2 << "This week" << one_day;
    }
    void periods_in_two_time_zones() {
        QFETCH(int, offset_hours);
        QFETCH(QString, period);
        QFETCH(QString, summary);
        // The zone is given as seconds east of UTC, so 2 hours become 7200.
        SummaryFixture f(QTimeZone(offset_hours * 3600));
        sunday_and_monday(f);
        WorkSummaryWindow w(nullptr, f.source);
        child<QComboBox>(w, "format")->setCurrentText(QStringLiteral("Plaintext"));
        child<QComboBox>(w, "period")->setCurrentText(period);
        // The two flags are the durations and the backlogs. They are passed as the unchecked boxes
        // stand, so the computed text and the displayed one must be the same.
        QCOMPARE(w._format_data(false, false), summary);
        QCOMPARE(child<QTextEdit>(w, "work_summary_results")->toPlainText(), summary);
    }

    void copy_puts_the_summary_on_the_clipboard_and_closes() {
        SummaryFixture f;
        sunday_and_monday(f);
        // Made with new, because the window deletes itself once it is closed; a window on the
        // stack would be destroyed twice. The guarded pointers turn null when their objects go,
        // which is how the test sees it.
        QPointer<WorkSummaryWindow> w = new WorkSummaryWindow(nullptr, f.source);
        QPointer<QDialog> dialog = w->dialog();
        w->show();
        child<QComboBox>(*w, "format")->setCurrentText(QStringLiteral("Formatted"));
        // Replaces what the text area shows, to prove that the copy is made from the summary and
        // not from the widget's contents.
        child<QTextEdit>(*w, "work_summary_results")->setPlainText(QStringLiteral("typed"));
        // Taken before the click, as the window may be gone afterwards. For the "Formatted" view
        // the text is the Markdown behind it, not the rendered words.
        const QString markdown = w->_format_data(false, false);
        QVERIFY(markdown.startsWith(u"# Work summary"));
        for (QAbstractButton* b : child<QDialogButtonBox>(*w, "buttons")->buttons())
            if (b->text() == u"Copy summary to clipboard and close")
                b->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), markdown);
        // The dialog is dereferenced right after the click, so closing may hide it at once but
        // must leave its deletion to the event loop.
        QVERIFY(!dialog->isVisible());
        // Closed, the dialog goes, and the window with the source it held.
        QTRY_VERIFY(!dialog && !w);
        // Only the fixture's own reference is left; a higher count would mean that something of
        // the window still keeps the source alive.
        QCOMPARE(f.source.use_count(), 1);
    }

    void close_button_and_escape_close() {
        SummaryFixture f;
        // One round for the Close button and one for the key, each with a window of its own
        // because the first does not survive.
        for (const bool escape : {false, true}) {
            QPointer<WorkSummaryWindow> w = new WorkSummaryWindow(nullptr, f.source);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w->dialog()));
            if (escape)
                QTest::keyClick(w->dialog(), Qt::Key_Escape);
            else
                child<QDialogButtonBox>(*w, "buttons")->button(QDialogButtonBox::Close)->click();
            QTRY_VERIFY(!w);
        }
    }

    // Escape with a drop-down list open closes the list alone; the next Escape the window.
    void escape_closes_an_open_list_first_data() {
        QTest::addColumn<QString>("list");
        QTest::newRow("format") << "format";
        QTest::newRow("period") << "period";
    }
    void escape_closes_an_open_list_first() {
        QFETCH(QString, list);
        SummaryFixture f;
        QPointer<WorkSummaryWindow> w = new WorkSummaryWindow(nullptr, f.source);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->dialog()));
        auto* combo = child<QComboBox>(*w, list.toLatin1().constData());
        combo->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget* popup = QApplication::activePopupWidget();
        // The key goes to the widget inside the popup that has the focus, where a real key press
        // would arrive, and to the popup itself if none has it.
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // The pointer is checked before use: had the first Escape closed the window too, it could
        // already be null here.
        QVERIFY(w && w->dialog()->isVisible());
        QTest::keyClick(w->dialog(), Qt::Key_Escape);
        QTRY_VERIFY(!w);
    }

    // The rendered views show every name as typed, the work item's and the backlog's, in its
    // list item or its cell; copy and save take the summary's text.
    void rendered_views_show_names_as_typed_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        for (const test::HostileName& hostile : test::hostile_names())
            QTest::newRow(hostile.tag) << hostile.name << hostile.name;
        QTest::newRow("backslashes") << "\\\\server\\share"
                                     << "\\\\server\\share";
        QTest::newRow("bar") << "Plan | trip"
                             << "Plan | trip";
        QTest::newRow("backslash before a bar") << "a\\|b"
                                                << "a\\|b";
        QTest::newRow("addresses") << "see www.example.com, https://example.com or a@example.com"
                                   << "see www.example.com, https://example.com or a@example.com";
        QTest::newRow("a heading's mark") << "# a"
                                          << "# a";
        QTest::newRow("a list's number") << "1. b"
                                         << "1. b";
        // Four blanks would make a code block, fewer would be dropped: they show as no-break
        // spaces.
        const QString nbsp4(4, QChar::Nbsp);
        QTest::newRow("leading blanks") << "    Plan trip" << nbsp4 + "Plan trip";
        // A tab becomes a single no-break space, whereas each of the four blanks above becomes one
        // of its own.
        QTest::newRow("a leading tab") << "\tPlan trip" << QString(QChar::Nbsp) + "Plan trip";
    }
    void rendered_views_show_names_as_typed() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        SummaryFixture f;
        // The same name serves the backlog and the work item, so both places where a name is
        // written are tested by one row.
        f.backlog("b", name, utc(3, 1, 8));
        f.workitem("w", "b", name, utc(3, 1, 8));
        f.finished_pomodoro("w", utc(3, 11, 7, 30));
        f.clock.set(utc(3, 11, 9));
        f.settings->set(
            {{S::APPLICATION_WORK_SUMMARY_SETTINGS,
              QStringLiteral(R"({"format": 3, "durations": true, "backlogs": true})")}});
        WorkSummaryWindow w(nullptr, f.source);
        w.show();
        auto* results = child<QTextEdit>(w, "work_summary_results");

        // Exactly one item is expected, with the name unchanged inside it. A name read as Markdown
        // could split the item, end it early or drop out of the list.
        QCOMPARE(list_items(*results->document()),
                 QStringList{shown + ": 0:25:00, in backlog \"" + shown + "\""});
        QCOMPARE(markup_in(*results->document()), QString());
        // The text meant for copying keeps the name as typed, with ordinary blanks; the no-break
        // spaces belong to the rendered view alone.
        QVERIFY(w._format_data(true, true).contains(" - " + name + ": 0:25:00"));

        child<QComboBox>(w, "format")->setCurrentText(QStringLiteral("Formatted table"));
        QCOMPARE(test::table_cells(*results->document()),
                 (QList<QStringList>{{"Week number", "Date", "Work item", "Time spent", "Backlogs"},
                                     {"2024, Week 11", "2024-03-11", shown, "0:25:00", shown}}));
        QCOMPARE(markup_in(*results->document()), QString());
        // In the table's text the name does go through the escape for cells, since a bare bar
        // would start another column. The backlog is the last column of the only data row, so its
        // cell ends the text.
        QVERIFY(w._format_data(true, true)
                    .endsWith(" | " + text::markdown_escape(name, text::MarkdownEscape::TableCell) +
                              " |\n"));
    }

    // The table view is Qt's reading of the whole Markdown table, cell by cell and format by
    // format, though the window lets Qt read only its head and first row.
    void the_table_view_is_the_markdown_table_as_qt_reads_it() {
        SummaryFixture f;
        f.backlog("b", "  R&D | <b>core</b>", utc(3, 1, 8));
        QList<test::HostileName> names = test::hostile_names();
        // Put in second place, so that a name with leading blanks is among the first entries
        // whatever the shared list holds.
        names.insert(1, {"leading blanks", QStringLiteral("    Plan trip")});
        for (int i = 0; i < names.size(); ++i) {
            const QString uid = QStringLiteral("w%1").arg(i);
            f.workitem(uid, "b", names[i].name, utc(3, 1, 8));
            // The items are spread in turn over 4, 5 and 6 March, all in week 10, so a day has
            // several rows and the table's order differs from the order of entry. The hour is 8
            // plus the index, which leaves room for 16 names before midnight.
            f.finished_pomodoro(uid, utc(3, 4 + i % 3, 8 + i));
        }
        f.clock.set(utc(3, 11, 9));
        f.settings->set(
            {{S::APPLICATION_WORK_SUMMARY_SETTINGS,
              QStringLiteral(R"({"format": 4, "durations": true, "backlogs": true})")}});
        // The table is built once straight from the stored format on opening, and once by
        // switching away to CSV and back; both ways have to give the same document.
        for (const bool switched : {false, true}) {
            WorkSummaryWindow w(nullptr, f.source);
            w.show();
            if (switched) {
                child<QComboBox>(w, "format")->setCurrentText(QStringLiteral("CSV"));
                child<QComboBox>(w, "format")->setCurrentText(QStringLiteral("Formatted table"));
            }
            QTextDocument read;
            // The reference is Qt's own reading of the full text. It needs the Rendered form, as
            // the text for copying keeps leading blanks that Qt would treat as layout.
            read.setMarkdown(w._format_data(true, true, SummaryUse::Rendered));
            const QTextDocument& shown = *child<QTextEdit>(w, "work_summary_results")->document();
            QCOMPARE(test::table_cells(shown), test::table_cells(read));
            // One row for each name and one for the head, so no name may split a row or swallow
            // the next.
            QCOMPARE(test::table_cells(shown).size(), names.size() + 1);
            QCOMPARE(markup_in(shown), QString());
            QCOMPARE(shown.toPlainText(), read.toPlainText());
            // The loop ends with the shorter document, which is enough because the equal plain
            // texts above already show that the blocks match.
            for (QTextBlock a = shown.begin(), b = read.begin(); a.isValid() && b.isValid();
                 a = a.next(), b = b.next()) {
                QCOMPARE(a.charFormat().fontWeight(), b.charFormat().fontWeight());
                QCOMPARE(a.blockFormat().alignment(), b.blockFormat().alignment());
                for (auto i = a.begin(), j = b.begin(); !i.atEnd() && !j.atEnd(); ++i, ++j)
                    QCOMPARE(i.fragment().charFormat(), j.fragment().charFormat());
            }
        }
    }

    // Each view gets a document of its own, in the text area's font; the ones shown before go.
    void views_replace_their_documents() {
        SummaryFixture f;
        sunday_and_monday(f);
        WorkSummaryWindow w(nullptr, f.source);
        w.show();
        auto* results = child<QTextEdit>(w, "work_summary_results");
        QFont font(QStringLiteral("Noto Sans Mono"), 13);
        results->setFont(font);
        // From the last to the first: each a change, from the Markdown that the window opens with.
        const QStringList formats = summary_format_names();
        // The window opens with Markdown, the first format. Starting from the last one makes every
        // step a real change; started from the front, the first step would select what is already
        // shown and replace nothing.
        for (auto format = formats.rbegin(); format != formats.rend(); ++format) {
            child<QComboBox>(w, "format")->setCurrentText(*format);
            // Checked without running the event loop in between, so the former document has to be
            // deleted during the switch itself and not merely scheduled for it.
            QCOMPARE(results->findChildren<QTextDocument*>(Qt::FindDirectChildrenOnly).size(), 1);
            // A new document starts with the application's font, so the one set on the text area
            // has to be handed over at each switch.
            QCOMPARE(results->document()->defaultFont(), results->font());
            // Filling the document must not count as an edit, or an undo would take the summary
            // away.
            QVERIFY(!results->document()->isUndoAvailable());
        }
        // Still an editor: typing goes into the shown summary.
        QTest::keyClicks(results, QStringLiteral("typed"));
        QVERIFY(results->toPlainText().contains(u"typed"));
    }

    void a_source_that_still_loads_opens_nothing() {
        auto settings =
            make_emitter<MockSettings>(std::nullopt, std::nullopt, QStringLiteral("ephemeral"));
        SourcePtr loading = make_emitter<EphemeralEventSource>(
            settings, std::make_shared<NoCryptograph>(*settings), Tenant::create(settings));
        loading->_begin_loading(); // as a replay on the worker thread marks it
        QWidget parent;
        QVERIFY_THROWS_EXCEPTION(SourceLoadingError, WorkSummaryWindow(&parent, loading));
        // When a constructor throws, the destructor does not run, so a dialog already created
        // under the parent would stay there. The check therefore also asks that the refusal comes
        // before anything is built or is cleaned up after.
        QVERIFY(parent.findChildren<QDialog*>().isEmpty());
    }

    // Saving: to a new file, over an existing one (asked first), into a folder; the picker
    // suggests the name, a name without an extension gets the format's, the file is its
    // owner's only; the Success box, and "Yes" opens the file by its URL.
    void save_data() {
        QTest::addColumn<QString>("picked");    // relative to the scratch folder; "" is the folder
        QTest::addColumn<QString>("target");    // the file written
        QTest::addColumn<QByteArray>("before"); // what the target held ("" : nothing)
        QTest::addColumn<bool>("open");
        QTest::newRow("new file, the extension added") << "summary"
                                                       << "summary.csv" << QByteArray() << false;
        QTest::newRow("new file with an extension of its own")
            << "summary.txt"
            << "summary.txt" << QByteArray() << false;
        // The accents and the blank have to be percent-encoded in the URL, and so does the number
        // sign, which would otherwise begin a fragment and cut the file name to "résumé ".
        QTest::newRow("over an existing file, opened")
            << QString::fromUtf8("r\u00e9sum\u00e9 #1.txt")
            << QString::fromUtf8("r\u00e9sum\u00e9 #1.txt")
            << QByteArray("old content that is longer than the summary itself, by far, really")
            << true;
        // Picking a folder puts the suggested name, with the format's extension, inside it.
        QTest::newRow("into a folder") << ""
                                       << "work-summary.csv" << QByteArray() << true;
        QTest::newRow("into a folder that holds the file")
            << ""
            << "work-summary.csv" << QByteArray("old") << false;
    }
    void save() {
        QFETCH(QString, picked);
        QFETCH(QString, target);
        QFETCH(QByteArray, before);
        QFETCH(bool, open);
        // With this mask a plainly created file would be readable by everyone, so the permission
        // check below can pass only if the save restricts the file itself. The mask belongs to the
        // whole process and is put back by the guard even when a check returns early.
        const mode_t previous_mask = ::umask(022);
        const auto restore = qScopeGuard([previous_mask] { ::umask(previous_mask); });
        QTemporaryDir dir;
        const QString target_path = dir.filePath(target);
        if (!before.isEmpty()) {
            write_file(target_path, before);
            // The old file can be read by its group; the replacement must not take that over.
            QFile::setPermissions(target_path,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        }
        SummaryFixture f;
        sunday_and_monday(f);
        WorkSummaryWindow w(nullptr, f.source);
        w.show();
        child<QComboBox>(w, "format")->setCurrentText(QStringLiteral("CSV"));
        child<QCheckBox>(w, "view_backlogs")->setChecked(true);

        Prompts::set_next_path(picked.isEmpty() ? dir.path() : dir.filePath(picked));
        // Answers are used up in the order in which the boxes appear, so the one for the
        // replacement has to be queued before the one for the Success box.
        if (!before.isEmpty())
            Prompts::set_next_answer(PromptButton::Yes); // replace it
        Prompts::set_next_answer(open ? PromptButton::Yes : PromptButton::Close);
        child<QDialogButtonBox>(w, "buttons")->button(QDialogButtonBox::Save)->click();

        QCOMPARE(_failures, QStringList());
        // The first record is the file picker, whose text is the name it suggests: the CSV
        // extension shows that it follows the chosen format.
        QCOMPARE(Prompts::history().first().text, QStringLiteral("work-summary.csv"));
        QCOMPARE(read_file(target_path), w._format_data(false, true).toUtf8());
        // Hidden files are listed too, so a temporary file left beside the target would be
        // noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{target});
        // Qt reports the rights of the owner and those of the current user separately; for a file
        // of one's own both are set.
        QCOMPARE(QFile::permissions(target_path),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        // The picker and the Success box make two; an existing target adds the question in
        // between.
        QCOMPARE(Prompts::history().size(), before.isEmpty() ? 2 : 3);
        if (!before.isEmpty()) {
            const Prompts::Record asked = Prompts::history().at(1);
            QCOMPARE(asked.icon, PromptIcon::Question);
            QCOMPARE(asked.text,
                     target_path + QStringLiteral(" already exists.\nDo you want to replace it?"));
            QCOMPARE(asked.buttons, PromptButton::Yes | PromptButton::No);
        }
        const Prompts::Record success = Prompts::history().last();
        QCOMPARE(success.title, QStringLiteral("Success"));
        QCOMPARE(success.text, QStringLiteral("Summary is saved to ") + target_path +
                                   QStringLiteral(".\nWould you like to open the resulting file?"));
        QCOMPARE(success.buttons, PromptButton::Yes | PromptButton::Close);
        QCOMPARE(UrlOpener::opened().size(), open ? 1 : 0);
        if (open)
            QCOMPARE(UrlOpener::opened().first().toString(QUrl::FullyEncoded),
                     file_url_text(target_path));
        QVERIFY(w.dialog()->isVisible()); // saving leaves the window open
    }

    // "No" to the replacement, or the question dismissed, keeps the old file and writes nothing.
    void declined_replacement_keeps_the_file_data() {
        QTest::addColumn<PromptButton>("answer");
        QTest::newRow("no") << PromptButton::No;
        QTest::newRow("dismissed") << PromptButton::NoButton;
    }
    void declined_replacement_keeps_the_file() {
        QFETCH(PromptButton, answer);
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("kept.md"));
        write_file(existing, "old");
        SummaryFixture f;
        sunday_and_monday(f);
        WorkSummaryWindow w(nullptr, f.source);
        Prompts::set_next_path(existing);
        Prompts::set_next_answer(answer);
        // Calls the handler with the role of the Save button, so the window need not be shown.
        w._on_action(QDialogButtonBox::AcceptRole);
        QCOMPARE(Prompts::history().size(), 2); // the picker and the question, no "Success"
        QCOMPARE(read_file(existing), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.md"});
        QVERIFY(_failures.isEmpty());
    }

    void cancelled_save_does_nothing() {
        SummaryFixture f;
        WorkSummaryWindow w(nullptr, f.source);
        // An empty optional stands for a picker that was cancelled. The only record is then the
        // picker itself: no question, no Success box, no error.
        Prompts::set_next_path(std::nullopt);
        w._on_action(QDialogButtonBox::AcceptRole);
        QCOMPARE(Prompts::history().size(), 1);
        QVERIFY(_failures.isEmpty());
    }

    void failed_save_reports_and_keeps_the_old_file_data() {
        QTest::addColumn<bool>("file_too_large");
        QTest::newRow("missing folder") << false;
        QTest::newRow("write fails midway") << true;
    }
    // One row fails because the target's folder does not exist, the other in the middle of
    // writing. Either way the user gets one warning, and the file that was there before keeps its
    // bytes.
    void failed_save_reports_and_keeps_the_old_file() {
        QFETCH(bool, file_too_large);
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("kept.md"));
        write_file(existing, "old");
        SummaryFixture f;
        sunday_and_monday(f);
        WorkSummaryWindow w(nullptr, f.source);
        w.show();
        const QString target =
            file_too_large ? existing : dir.filePath(QStringLiteral("no/such/folder.md"));
        Prompts::set_next_path(target);
        if (file_too_large)
            Prompts::set_next_answer(PromptButton::Yes); // replace it
        // Answers the warning box that reports the failure.
        Prompts::set_next_answer(PromptButton::Ok);
        {
            // Files may grow to 8 bytes: the summary is longer, so its write fails.
            rlimit previous{};
            getrlimit(RLIMIT_FSIZE, &previous);
            // By default the signal sent when a file passes the size limit ends the process.
            // Ignored, it lets the write fail with an error that the save can report.
            const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
            if (file_too_large) {
                rlimit small = previous;
                // Only the soft limit is lowered. The hard one stays, as a process without
                // privileges could not raise it again afterwards.
                small.rlim_cur = 8;
                QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            }
            child<QDialogButtonBox>(w, "buttons")->button(QDialogButtonBox::Save)->click();
            // The limit holds for the whole process, so it is lifted right after the click, before
            // the checks below can write any output to a file.
            setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, previous_handler);
        }
        // Said in a box, with what to do, and not as an unexpected error.
        QCOMPARE(_failures, QStringList());
        // The picker and the warning in both rows; the existing file adds the replace question
        // before them.
        QCOMPARE(Prompts::history().size(), file_too_large ? 3 : 2); // no "Success"
        const Prompts::Record said = Prompts::history().last();
        QCOMPARE(said.icon, PromptIcon::Warning);
        QCOMPARE(said.title, QStringLiteral("Work Summary"));
        QVERIFY2(said.text.startsWith(QStringLiteral("The work summary could not be saved to ") +
                                      target + QStringLiteral(": ")),
                 qPrintable(said.text));
        QVERIFY2(said.text.endsWith(QStringLiteral("Choose another file, in a folder where you may "
                                                   "write, and save again.")),
                 qPrintable(said.text));
        // The system's cause, which only the write after the one cut short names.
        if (file_too_large)
            QVERIFY2(said.text.contains(target + QStringLiteral(": File too large.")),
                     qPrintable(said.text));
        QVERIFY(UrlOpener::opened().isEmpty());
        // The old bytes are still there although writing had begun, so the summary must not go
        // into the existing file directly; and the listing shows that the part already written was
        // removed.
        QCOMPARE(read_file(existing), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.md"});
        QVERIFY(w.dialog()->isVisible());
    }

    // The data file and the log are refused by whatever path names them, as they are when the
    // Save runs (the name with the format's extension added, the settings of that moment),
    // before the replace question: their bytes stay as they were and the source goes on.
    void the_data_file_is_not_replaced_data() {
        QTest::addColumn<QString>("picked"); // relative to the data file's folder
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("target"); // the file refused; empty: the one picked
        QTest::addColumn<QString>("what");
        QTest::newRow("its own path") << "larkwell-data.txt"
                                      << "CSV"
                                      << ""
                                      << "data file";
        // Here and in the next two rows the path is spelled differently but leads to the same
        // file, so comparing the path texts would let the data file be overwritten.
        QTest::newRow("a link to it") << "link.txt"
                                      << "CSV"
                                      << ""
                                      << "data file";
        QTest::newRow("through ..") << "folder/../larkwell-data.txt"
                                    << "CSV"
                                    << ""
                                    << "data file";
        QTest::newRow("through a linked folder") << "up/larkwell-data.txt"
                                                 << "CSV"
                                                 << ""
                                                 << "data file";
        // The picked name matches nothing in the folder. Only after ".txt" is added for plain text
        // does it become the data file, so the check has to come after the extension is settled.
        QTest::newRow("its name without the extension, as plain text") << "larkwell-data"
                                                                       << "Plaintext"
                                                                       << "larkwell-data.txt"
                                                                       << "data file";
        QTest::newRow("the data file that the settings name since the window opened")
            << "later-data.txt"
            << "CSV"
            << ""
            << "data file";
        QTest::newRow("the log file") << "larkwell.log"
                                      << "CSV"
                                      << ""
                                      << "log file";
        QTest::newRow("the log's rotated copy") << "larkwell.log.1"
                                                << "CSV"
                                                << ""
                                                << "log file";
    }
    void the_data_file_is_not_replaced() {
        QFETCH(QString, picked);
        QFETCH(QString, format);
        QFETCH(QString, target);
        QFETCH(QString, what);
        test::FileLogFixture f;
        f.write_lines({test::opening(), test::backlog_line(2, "b", "Work")});
        QVERIFY(QFile::link(f.path, f.dir.filePath("link.txt")));
        QVERIFY(QDir(f.dir.path()).mkdir("folder"));
        // The link leads back to the folder that holds it, so "up/larkwell-data.txt" is the data
        // file once more. The ".." row likewise needs its subfolder to exist for the path to
        // resolve.
        QVERIFY(QFile::link(f.dir.path(), f.dir.filePath("up")));
        // Each file holds its own name as its contents, which makes a changed or swapped file easy
        // to tell at the end.
        for (const char* name : {"later-data.txt", "larkwell.log", "larkwell.log.1"})
            write_file(f.dir.filePath(name), name);
        // Read before the source starts, so the later comparison covers the start as well as the
        // refused save.
        const QByteArray before = f.read();
        auto source = f.started();
        WorkSummaryWindow w(nullptr, source);
        w.show();
        child<QComboBox>(w, "format")->setCurrentText(format);
        // Settings changed while the window is open.
        f.settings->set({{S::LOGGER_FILENAME, f.dir.filePath("larkwell.log")}});
        if (picked == u"later-data.txt")
            f.settings->set({{S::FILEEVENTSOURCE_FILENAME, f.dir.filePath(picked)}});
        Prompts::set_next_path(f.dir.filePath(picked));
        Prompts::set_next_answer(PromptButton::Ok);
        child<QDialogButtonBox>(w, "buttons")->button(QDialogButtonBox::Save)->click();

        QCOMPARE(Prompts::history().size(), 2); // the picker and the refusal, no replace question
        const Prompts::Record said = Prompts::history().last();
        QCOMPARE(said.icon, PromptIcon::Warning);
        QCOMPARE(said.title, QStringLiteral("Work Summary"));
        // The message names the path as picked, with links and ".." left as they are, except that
        // an added extension is included.
        QCOMPARE(said.text, QStringLiteral("Cannot save the work summary to %1: it is the %2. "
                                           "Choose another file.")
                                .arg(f.dir.filePath(target.isEmpty() ? picked : target), what));
        QCOMPARE(f.read(), before);
        for (const char* name : {"later-data.txt", "larkwell.log", "larkwell.log.1"})
            QCOMPARE(read_file(f.dir.filePath(name)), QByteArray(name));
        // A save that renames a new file into place would turn the link into an ordinary file
        // while leaving the data file's bytes alone, so the link is checked separately.
        QVERIFY(QFileInfo(f.dir.filePath("link.txt")).isSymLink());
        // The running source still answers with its backlog, so the refusal did not disturb it.
        QCOMPARE(test::backlog_names(*source), QStringLiteral("Work"));
        QVERIFY(_failures.isEmpty());
        QVERIFY(UrlOpener::opened().isEmpty());
    }

    // A picture of the window over a sample, for a look by eye: LW_SUMMARY_PNG names the file.
    void renders() {
        SummaryFixture f;
        sunday_and_monday(f);
        f.settings->set(
            {{S::APPLICATION_WORK_SUMMARY_SETTINGS,
              QStringLiteral(R"({"format": 4, "durations": true, "backlogs": true})")}});
        WorkSummaryWindow w(nullptr, f.source);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(w.dialog()));
        const QPixmap picture = w.dialog()->grab();
        QVERIFY(!picture.isNull());
        // Without the variable the test only makes sure that the window can be drawn; no file is
        // written.
        const QString path = qEnvironmentVariable("LW_SUMMARY_PNG");
        if (!path.isEmpty())
            QVERIFY(picture.save(path));
    }

private:
    // Messages of the exceptions that reached the handler since init(); most tests that save
    // expect it to stay empty.
    QStringList _failures;
    // The handler that was active before the test, kept so that cleanup() can put it back.
    ExceptionHandler _previous;
};

// Provides main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWorkSummaryWindow)
#include "tst_work_summary_window.moc"
