// The application object in its own process (the testing profile, a temporary home): failures
// that reach the event loop, the start of every new source and the folder given as data file,
// the fonts, the release prompt, the upgrade signal and the global actions.

#include "lw/core/base/errors.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/simple_serializer.h"
#include "lw/desktop/application/application.h"
#include "lw/desktop/application/release_check.h"
#include "lw/desktop/application/settings_commands.h"
#include "lw/desktop/settings/settings_dialog.h"
#include "lw/qt/actions/action_ids.h"
#include "lw/qt/actions/actions.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/keyring.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_invoker.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/adapters/url_opener.h"
#include "tests/desktop/application/testing_application.h"
#include "tests/support/prompt_guard.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QGradient>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lw;

namespace {

/// Runs the event loop until the settings have stored what was written.
void settle() {
    // Handling one event may queue another, so a single pass need not reach the end of such a
    // chain. The number of passes is fixed and none of them waits, so results that come later,
    // from a timer or another thread, need the QTRY_ macros instead.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A receiver that throws from its own event() for QEvent::User only. Other events go to QObject,
// so it can also serve as the context object of the timer route.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw ValueError(QStringLiteral("from an event handler"));
        return QObject::event(e);
    }
};

} // namespace

// All tests share the one application that main() built, and Qt Test runs them in the order of
// declaration. Settings and the current source therefore carry over from one test to the next,
// which is why many tests end by going back to the ephemeral source or the former data file. Keep
// this in mind when moving a test or adding one.
class TstApplication : public QObject {
    Q_OBJECT
public:
    explicit TstApplication(Application& app) : _app(app) {}

private:
    Application& _app;
    test::Recorder _owner;

    // Writes one setting and lets the event loop handle the consequences before returning. Tests
    // that need two changes within one turn, or an answer queued between the write and its effect,
    // call the settings directly instead.
    void set(const QString& key, const QString& value) {
        _app.get_settings()->set({{key, value}});
        settle();
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The sizes of the prompt
    // history and of the list of opened addresses compared below rely on counting from zero.
    void init() {
        Prompts::clear();
        UrlOpener::clear();
        UrlOpener::record_only();
    }

    void testing_profile() {
        QCOMPARE(_app.get_qt_settings()->app_name(), QStringLiteral("larkwell-desktop-testing"));
        QVERIFY(_app.is_testing_mode());
        QVERIFY(!_app.is_e2e_mode());
        QVERIFY(!_app.is_hide_on_start());
        QCOMPARE(_app.get_settings()->get("Pomodoro.default_work_duration"), QStringLiteral("5"));
    }

    // --- Failures reaching the event loop ---

    void failures_in_callbacks_reach_the_handler_data() {
        QTest::addColumn<int>("route");
        QTest::newRow("event handler") << 0;
        QTest::newRow("timer") << 1;
        QTest::newRow("posted call") << 2;
    }
    void failures_in_callbacks_reach_the_handler() {
        QFETCH(int, route);
        test::LogCapture log(LogLevel::Error);
        // The answer is queued before anything is thrown, because the box takes its answer at the
        // moment it appears.
        Prompts::set_next_answer(PromptButton::Open);
        Thrower thrower;
        if (route == 0)
            QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        else if (route == 1)
            QTimer::singleShot(0, &thrower,
                               [] { throw ValueError(QStringLiteral("from an event handler")); });
        else
            post_to_main_thread([] { throw ValueError(QStringLiteral("from an event handler")); });
        // All three routes have only queued something so far. The throw happens while this macro
        // runs the event loop, so it has to be caught there and not by the test function.
        QTRY_COMPARE(Prompts::history().size(), 1);
        const Prompts::Record box = Prompts::history().first();
        QCOMPARE(box.title, QStringLiteral("Unexpected error"));
        QCOMPARE(box.icon, PromptIcon::Critical);
        QCOMPARE(box.buttons, PromptButton::Ok | PromptButton::Open);
        QCOMPARE(box.text, QStringLiteral("ValueError: from an event handler\nWe will appreciate "
                                          "it if you click Open to report it on GitHub."));
        // The answer Open leads to exactly one address, whose title carries the name of the
        // exception type. The recorded address is inspected here instead of a browser window.
        QCOMPARE(UrlOpener::opened().size(), 1);
        QVERIFY(UrlOpener::opened().first().toString().contains(u"title=Unhandled+ValueError"));
        QCOMPARE(log.messages().size(), 1);
        QVERIFY(log.messages().first().startsWith(
            u"Global exception handler. Full log: ValueError: from an event handler"));
    }

    void ok_opens_nothing() {
        Prompts::set_next_answer(PromptButton::Ok);
        // The handler is called directly, without the event loop, so the box is already in the
        // history on the next line and no waiting is needed.
        report_exception(std::make_exception_ptr(Error(QStringLiteral("x"))));
        QCOMPARE(Prompts::history().size(), 1);
        QVERIFY(UrlOpener::opened().isEmpty());
    }

    /// A locked or missing keyring that reaches the handler is told as the keyring's condition,
    /// with what to do, and offers no bug report.
    void a_keyring_condition_is_no_unexpected_error_data() {
        // The reason goes through the data table as an int and is cast back to the enumeration
        // where it is thrown.
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("advice");
        QTest::newRow("locked") << int(KeyringUnusableError::Reason::Locked) << "Keyring locked"
                                << "Unlock the keyring";
        QTest::newRow("missing") << int(KeyringUnusableError::Reason::Unavailable)
                                 << "Keyring unavailable"
                                 << "Start the keyring";
    }
    void a_keyring_condition_is_no_unexpected_error() {
        QFETCH(int, reason);
        QFETCH(QString, title);
        QFETCH(QString, advice);
        Prompts::set_next_answer(PromptButton::Ok);
        // The posted call runs later, inside QTRY_COMPARE, so it captures the reason by value.
        post_to_main_thread([reason] {
            throw KeyringUnusableError(KeyringUnusableError::Reason(reason),
                                       QStringLiteral("no reply"));
        });
        QTRY_COMPARE(Prompts::history().size(), 1);
        const Prompts::Record box = Prompts::history().first();
        QCOMPARE(box.title, title);
        QCOMPARE(box.icon, PromptIcon::Warning);
        QCOMPARE(box.buttons, PromptButton::Ok);
        QVERIFY2(box.text.contains(advice), qPrintable(box.text));
        QVERIFY(box.text.contains(u"restart Larkwell"));
        QVERIFY(box.text.endsWith(u"The keyring said: no reply"));
        QVERIFY(UrlOpener::opened().isEmpty());
    }

    // Before the first source is there, the export action says so and opens nothing.
    void export_without_data_says_so() {
        // This holds only while no earlier test has created a source, so the test has to stay
        // ahead of those in the next section.
        QVERIFY(!_app.get_source_holder()->get_source());
        Prompts::set_next_answer(PromptButton::Ok);
        _app.show_export_wizard();
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().icon, PromptIcon::Information);
        QCOMPARE(Prompts::history().first().title, QStringLiteral("Export"));
        QCOMPARE(Prompts::history().first().text,
                 QStringLiteral("The data is not loaded yet. Please try again in a moment."));
        // Only visible windows count; a top-level widget that exists but is hidden does not fail
        // the test.
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY(!window->isVisible());
    }

    // --- Sources ---

    void every_new_source_is_started_after_the_other_subscribers() {
        set("Source.type", "local");
        // The subscriber registers before the source is created and notes the state inside its
        // handler. Reading it afterwards would not do, since the source moves on to Ready.
        // NotStarted in the list shows that the start came after this subscriber had been told.
        const auto holder = _app.get_source_holder();
        QStringList seen;
        QObject subscriber;
        holder->on(events::AfterSourceChanged,
                   Handler::method(&subscriber, "first", [&seen](const Params& p) {
                       seen << source_state_text(
                           AbstractEventSource::source_of(p.value(u"source"))->get_state());
                   }));
        _app.initialize_source();
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen, QStringList{source_state_text(SourceState::NotStarted)});
        QTRY_COMPARE(holder->get_source()->get_state(), SourceState::Ready);
        QVERIFY(QFile::exists(_app.get_settings()->get("FileEventSource.filename")));
    }

    // Two changes in one turn: the source of the first is replaced before its start comes, and
    // only the second one is started.
    void a_replaced_source_is_never_started() {
        // The folder is removed when the test ends, so the last step first moves the application
        // to a source that does not use it.
        QTemporaryDir dir;
        // The shared pointers keep the replaced source alive, so that its state can still be read
        // at the end.
        QList<SourcePtr> announced;
        QObject subscriber;
        _app.get_source_holder()->on(
            events::AfterSourceChanged,
            Handler::method(&subscriber, "announced", [&announced](const Params& p) {
                announced << AbstractEventSource::source_of(p.value(u"source"));
            }));
        // Both changes go straight to the settings, with no turn of the event loop between them.
        // With the helper set(), the loop would run after the first change and could start its
        // source.
        _app.get_settings()->set(
            {{QStringLiteral("Source.type"), QStringLiteral("local")},
             {QStringLiteral("FileEventSource.filename"), QDir(dir.path()).filePath("one.txt")}});
        _app.get_settings()->set(
            {{QStringLiteral("FileEventSource.filename"), QDir(dir.path()).filePath("two.txt")}});
        QTRY_COMPARE(announced.size(), 2);
        QTRY_COMPARE(announced.at(1)->get_state(), SourceState::Ready);
        QCOMPARE(announced.at(0)->get_state(), SourceState::NotStarted);
        // The missing file is a second proof, independent of the state: had the first source been
        // started, "one.txt" would have been created, as "two.txt" was.
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath("one.txt")));
        QVERIFY(QFile::exists(QDir(dir.path()).filePath("two.txt")));
        set("Source.type", "ephemeral");
    }

    void unsupported_type_is_reported_and_the_source_stays() {
        set("Source.type", "ephemeral");
        _app.initialize_source();
        QTRY_COMPARE(_app.get_source_holder()->get_source()->get_state(), SourceState::Ready);
        // Kept to compare the object itself later: the source must be the very same one, not a new
        // one of the same type.
        const SourcePtr before = _app.get_source_holder()->get_source();
        Prompts::set_next_answer(PromptButton::Ok);
        set("Source.type", "websocket");
        QTRY_COMPARE(Prompts::history().size(), 1);
        // Only the first line of the box is compared, the exception's type and message; the
        // invitation to report follows on later lines.
        QCOMPARE(Prompts::history().first().text.section(u'\n', 0, 0),
                 QStringLiteral("Error: Source type websocket not supported"));
        QCOMPARE(_app.get_source_holder()->get_source(), before);
        // Called directly, the same failure reaches the caller as an exception. Through a settings
        // change it ended in the handler's box.
        QVERIFY_THROWS_EXCEPTION(Error, _app.initialize_source());
        set("Source.type", "ephemeral");
    }

    void a_folder_as_data_file_is_corrected_in_the_picker_data() {
        QTest::addColumn<PromptButton>("route");    // Open: an existing file; Save: a new one
        QTest::addColumn<QString>("picked");        // "": the picker cancelled
        QTest::addColumn<PromptButton>("question"); // the answer to "Create a new data file?"
        QTest::addColumn<QStringList>("asked");     // the titles of what was asked, in order
        const QString box = "Bad data file";
        QTest::newRow("an existing file is opened")
            << PromptButton::Open << "existing.txt" << PromptButton::NoButton
            << QStringList{box, "Open a data file"};
        QTest::newRow("a new file, agreed")
            << PromptButton::Save << "new.txt" << PromptButton::Yes
            << QStringList{box, "New data file", "Create a new data file?"};
        QTest::newRow("a new file, refused, then the box cancelled")
            << PromptButton::Save << "new.txt" << PromptButton::No
            << QStringList{box, "New data file", "Create a new data file?", box};
        QTest::newRow("an existing file picked as new, agreed")
            << PromptButton::Save << "existing.txt" << PromptButton::Yes
            << QStringList{box, "New data file", "Data file exists"};
        QTest::newRow("an existing file picked as new, refused, then the box cancelled")
            << PromptButton::Save << "existing.txt" << PromptButton::No
            << QStringList{box, "New data file", "Data file exists", box};
        // "." resolves to the temporary folder itself, so the picker returns the same kind of
        // unusable path again. The "Data file" box refuses it, and the first box comes back.
        QTest::newRow("the folder again, then the box cancelled")
            << PromptButton::Save << "." << PromptButton::NoButton
            << QStringList{box, "New data file", "Data file", box};
        // "log" is no file name in the temporary folder: the test replaces it with the path of the
        // application's current log file.
        QTest::newRow("the log file, then the box cancelled")
            << PromptButton::Open << "log" << PromptButton::NoButton
            << QStringList{box, "Open a data file", "Data file", box};
        QTest::newRow("the picker cancelled, then the box")
            << PromptButton::Open << "" << PromptButton::NoButton
            << QStringList{box, "Open a data file", box};
    }
    // The "Bad data file" box opens an existing data file or starts a new one only after the
    // question; a folder or the log file is refused, and the box comes back until a file is
    // accepted or the box is cancelled.
    void a_folder_as_data_file_is_corrected_in_the_picker() {
        QFETCH(PromptButton, route);
        QFETCH(QString, picked);
        QFETCH(PromptButton, question);
        QFETCH(QStringList, asked);
        QTemporaryDir dir;
        // The file is left empty; an empty file is accepted as a data file in the rows that open
        // it.
        QFile existing(QDir(dir.path()).filePath("existing.txt"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        const QString log_file = _app.get_settings()->get("Logger.filename");
        const QString file = picked == u"log" ? log_file : QDir(dir.path()).filePath(picked);
        Prompts::set_next_answer(route);
        // A null path stands for a cancelled picker. Paths are queued apart from button answers,
        // so the order of this call among the answers does not matter, only that it comes before
        // the box.
        Prompts::set_next_path(picked.isEmpty() ? std::nullopt : std::optional<QString>(file));
        if (question != PromptButton::NoButton)
            Prompts::set_next_answer(question);
        // The expected titles decide which further answers are needed. If the list ends with the
        // "Bad data file" box, that last one has to be cancelled, and a "Data file" refusal before
        // it needs an Ok. For "the folder again" the buttons queued are Save, Ok and Cancel, plus
        // one path for the picker: four replies for four titles.
        const bool accepted = asked.last() != u"Bad data file";
        if (!accepted) {
            if (asked.contains("Data file"))
                Prompts::set_next_answer(PromptButton::Ok);
            Prompts::set_next_answer(PromptButton::Cancel);
        }
        // Both keys go in one call, so the local source is never asked to open the former data
        // file in between.
        _app.get_settings()->set({{QStringLiteral("FileEventSource.filename"), dir.path()},
                                  {QStringLiteral("Source.type"), QStringLiteral("local")}});
        QTRY_COMPARE(Prompts::history().size(), asked.size());
        QStringList titles;
        for (const Prompts::Record& record : Prompts::history())
            titles << record.title;
        QCOMPARE(titles, asked);
        const Prompts::Record box = Prompts::history().first();
        QCOMPARE(box.icon, PromptIcon::Critical);
        QCOMPARE(box.buttons, PromptButton::Open | PromptButton::Save | PromptButton::Cancel);
        QVERIFY(box.text.startsWith(QStringLiteral("The data file you chose (%1) is a directory. "
                                                   "Please select a valid file.")
                                        .arg(dir.path())));
        // The picker starts at the folder; Open shows an open-file picker, New a save picker
        // (without its own overwrite question: an existing file is asked about afterwards).
        const Prompts::Record picker = Prompts::history().at(1);
        QCOMPARE(picker.text, dir.path());
        QCOMPARE(picker.picker,
                 route == PromptButton::Open ? PromptPicker::OpenFile : PromptPicker::SaveFile);
        QCOMPARE(picker.filter, QStringLiteral("Larkwell data files (*.txt);;All files (*)"));
        if (asked.contains("Data file exists")) {
            // Index 2 is the question: the first box is at 0 and the picker at 1. No is the
            // default button, so a hasty Enter does not open the existing file.
            const Prompts::Record question = Prompts::history().at(2);
            QCOMPARE(question.icon, PromptIcon::Question);
            QCOMPARE(question.text, file + " already exists. Open it as the data file?");
            QCOMPARE(question.default_button, PromptButton::No);
        }
        if (accepted) {
            QTRY_COMPARE(_app.get_source_holder()->get_source()->get_state(), SourceState::Ready);
            QCOMPARE(_app.get_settings()->get("FileEventSource.filename"), file);
            QVERIFY(QFile::exists(file));
        } else {
            // Gives a late write the chance to show itself before the checks that nothing changed:
            // the setting still names the folder, and the refused "new.txt" was not created.
            settle();
            QCOMPARE(_app.get_settings()->get("FileEventSource.filename"), dir.path());
            QVERIFY(!QFile::exists(QDir(dir.path()).filePath("new.txt")));
        }
        // An answer left over would mean that an expected question never came, even if the titles
        // matched.
        QCOMPARE(Prompts::pending_answers(), 0);
        set("Source.type", "ephemeral");
        // Waits until the ephemeral source is running before the temporary folder is deleted.
        QTRY_COMPARE(_app.get_source_holder()->get_source()->get_state(), SourceState::Ready);
    }

    // --- Fonts ---

    void a_theme_change_rebuilds_fonts_twice_and_keeps_the_row_height() {
        const int row_height = _app.get_row_height();
        // The row height is the height of the main font plus 8 pixels; a font 17 pixels high would
        // give 25.
        QCOMPARE(row_height, QFontMetrics(_app.get_main_font()).height() + 8);
        QCOMPARE(_app.get_settings()->get("Application.table_row_height"),
                 QString::number(row_height));
        test::Recorder fonts;
        _app.on(events::AfterFontsChanged, fonts.handler());
        set("Application.font_main_size", QString::number(_app.get_main_font().pointSize() + 10));
        // One change of the font size is announced twice. The recorder registered before the
        // change, so it sees both.
        QTRY_COMPARE(fonts.calls.size(), 2);
        // The two values part here: get_row_height() keeps the height it had, while the stored
        // setting already follows the larger font.
        QCOMPARE(_app.get_row_height(), row_height);
        QVERIFY(_app.get_settings()->get("Application.table_row_height") !=
                QString::number(row_height));
        set("Application.theme", "dark");
        QVERIFY(_app.is_dark_theme());
        QCOMPARE(_app.get_icon_theme(), QStringLiteral("dark"));
        // The name of the icon theme becomes part of the resource paths in the style sheet, so a
        // theme without its own icon folder would leave these images blank.
        QVERIFY(_app.styleSheet().contains(u":/icons/dark/24x24/tool-search.svg"));
    }

    // --- Release check and upgrade ---

    void newer_release_prompts_and_can_be_ignored() {
        // Yes opens the release page, and the ticked box has the version ignored from then on.
        // Both are queued before the check reports a version.
        Prompts::set_next_answer(PromptButton::Yes);
        Prompts::set_next_check_state(true);
        const SemanticVersion newer = SemanticVersion::parse("99.0.0");
        _app.release_check().on_version(newer, QStringLiteral("notes"));
        QTRY_COMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().title, QStringLiteral("An update is available"));
        QCOMPARE(UrlOpener::opened().size(), 1);
        settle();
        // The version is appended with a comma to a list that was empty, hence the leading comma.
        QCOMPARE(_app.get_settings()->get("Application.ignored_updates"),
                 QStringLiteral(",99.0.0"));
        // The same version again, now on the ignored list, must not ask. Neither must the current
        // version, nor a check that returned nothing. The history stays at the one prompt from
        // above.
        _app.release_check().on_version(newer, QStringLiteral("notes"));
        settle();
        QCOMPARE(Prompts::history().size(), 1);
        _app.release_check().on_version(_app.current_version(), QString());
        _app.release_check().on_version(std::nullopt, std::nullopt);
        settle();
        QCOMPARE(Prompts::history().size(), 1);
    }

    void first_start_is_an_upgrade_from_0_0_1() {
        QSignalSpy upgraded(&_app, &Application::upgraded);
        // The stored version is the check that holds in either case; the signal is examined only
        // if the spy was in place in time to catch it.
        QTRY_VERIFY_WITH_TIMEOUT(_app.get_settings()->get("Application.last_version") ==
                                     _app.current_version().to_text(),
                                 5000);
        // The one-second timer may have fired before this test began.
        if (!upgraded.isEmpty())
            QCOMPARE(upgraded.first().first().toString(), QStringLiteral("0.0.1"));
    }

    // --- Settings-dialog commands ---

    void repair_and_compress_data() {
        QTest::addColumn<bool>("compress");
        QTest::addColumn<QString>("title");
        QTest::newRow("repair") << false << "Repair completed";
        QTest::newRow("compress") << true << "The file is compressed";
    }
    void repair_and_compress() {
        QFETCH(bool, compress);
        QFETCH(QString, title);
        set("Source.type", "local");
        QTRY_COMPARE(_app.get_source_holder()->get_source()->get_state(), SourceState::Ready);
        const SourcePtr loaded = _app.get_source_holder()->get_source();
        // Both commands take the same arguments here and return false in every case below, so one
        // lambda serves both rows.
        auto run = [this, compress] {
            return compress ? _app.settings_commands().compress_file_event_source({}, {})
                            : _app.settings_commands().repair_file_event_source({}, {});
        };
        // First the confirmation is declined: one entry in the history and no log. The second
        // round adds the confirmation and the log box, which makes three, with the new ones at 1
        // and 2.
        Prompts::set_next_answer(PromptButton::Cancel);
        QVERIFY(!run());
        QCOMPARE(Prompts::history().size(), 1);
        // Confirmed, then the log's box closed.
        Prompts::set_next_answer(PromptButton::Ok);
        Prompts::set_next_answer(PromptButton::Ok);
        QVERIFY(!run());
        QCOMPARE(Prompts::history().size(), 3);
        QCOMPARE(Prompts::history().at(1).title, QStringLiteral("Confirmation"));
        QCOMPARE(Prompts::history().at(2).title, title);
        // The result stands in the last line of the log, so only the text after the last line
        // break is examined.
        QVERIFY(Prompts::history().at(2).text.section(u'\n', -1).contains(u"No changes were made"));
        // As nothing was changed, the source must not have been reloaded: it is still the same
        // object.
        QCOMPARE(_app.get_source_holder()->get_source(), loaded);
    }

    // The repair's log sends the user to search for "[Repaired]" only when it made such items;
    // a file that Repair or Compress must not rewrite gets a box that says why and what to do,
    // not the bug report.
    void repair_and_compress_results_data() {
        QTest::addColumn<bool>("compress");
        QTest::addColumn<QStringList>("commands"); // after the opening one: name, parameters
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");  // the log's label, or the start of the refusal
        QTest::addColumn<int>("load_boxes"); // shown when the file is loaded
        const QString save = QStringLiteral("Please save this log for future reference.");
        // The file begins with command 1, the CreateUser line that the test writes itself. The
        // next one here is 3, and this gap is all that the repair has to mend.
        QTest::newRow("a repair that only renumbers")
            << false << QStringList{"3 CreateBacklog b1 Work"} << "Repair completed" << save << 0;
        // The work item refers to a backlog "b9" that no line creates, so the load skips the line
        // and the repair has to make the missing item.
        QTest::newRow("a repair that makes an item")
            << false << QStringList{"2 CreateWorkitem w1 b9 Task"} << "Repair completed"
            << save + " You can find all new items by searching (CTRL+F) for [Repaired] string."
            << 1; // the load tells the line it skipped
        // Its only encrypted line does not decrypt: the load says so first.
        QTest::newRow("a repair refused") << false << QStringList{"+gAAAAABnot-a-token"} << "Repair"
                                          << "Cannot repair the data: " << 1;
        // The word "garbage" has no leading number and is written to the file as it stands. The
        // renames around it are valid, so the unreadable line alone causes the refusal.
        QTest::newRow("a compression refused")
            << true
            << QStringList{"2 CreateBacklog b1 Work", "garbage", "3 RenameBacklog b1 A",
                           "4 RenameBacklog b1 B", "5 RenameBacklog b1 C"}
            << "Compress"
            << "Cannot compress the data: 1 line(s) of the data file could not be read"
            << 1; // the load tells the line it skipped
    }
    void repair_and_compress_results() {
        QFETCH(bool, compress);
        QFETCH(QStringList, commands);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QFETCH(int, load_boxes);
        const QString me = _app.get_settings()->get_username();
        const Timestamp t0 = Timestamp::from_utc(2024, 3, 1, 9);
        // Every file starts with the user the commands belong to, as sequence 1; the rows
        // therefore number their own commands from 2 upwards.
        QStringList lines{LineCodec::format_plain(
            CommandRecord{1, t0, ADMIN_USER, QStringLiteral("CreateUser"), {me, "Me"}})};
        // A line whose first word is a number becomes a proper record, any other goes into the
        // file unchanged. "2 CreateWorkitem w1 b9 Task" becomes sequence 2 at 09:00:02 with the
        // name CreateWorkitem and the parameters w1, b9 and Task. As the words are split at
        // spaces, a parameter cannot contain one.
        for (const QString& command : commands) {
            QStringList words = command.split(u' ');
            bool is_command = false;
            const qint64 seq = words.first().toLongLong(&is_command);
            if (!is_command) {
                lines << command;
                continue;
            }
            lines << LineCodec::format_plain(CommandRecord{seq, t0 + TimeSpan::from_seconds(seq),
                                                           me, words.at(1), words.mid(2)});
        }
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("data.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write((lines.join(u'\n') + u'\n').toUtf8());
        file.close();
        const QString before = _app.get_settings()->get(QStringLiteral("FileEventSource.filename"));
        _app.get_settings()->set({{QStringLiteral("Source.type"), QStringLiteral("local")},
                                  {QStringLiteral("FileEventSource.filename"), path}});
        // The boxes of the load appear as soon as the event loop runs, so their answers are queued
        // before settle().
        for (int i = 0; i < load_boxes; ++i)
            Prompts::set_next_answer(PromptButton::Ok);
        settle();
        // The path is checked before the state: the former source may still be in place and Ready,
        // which would satisfy the next line too early.
        QTRY_COMPARE(_app.get_source_holder()->get_source()->get_data_file(), path);
        QTRY_COMPARE(_app.get_source_holder()->get_source()->get_state(), SourceState::Ready);
        // Fixes the starting count; the confirmation and the result then bring it to load_boxes +
        // 2.
        QTRY_COMPARE(Prompts::history().size(), load_boxes);

        Prompts::set_next_answer(PromptButton::Ok);
        Prompts::set_next_answer(PromptButton::Ok);
        QVERIFY(!(compress ? _app.settings_commands().compress_file_event_source({}, {})
                           : _app.settings_commands().repair_file_event_source({}, {})));
        QCOMPARE(Prompts::history().size(), load_boxes + 2);
        const Prompts::Record result = Prompts::history().last();
        QCOMPARE(result.title, title);
        // The icon tells the two outcomes apart. The log box has none and carries its message in
        // the label; a refusal is a warning and carries it in the text.
        if (result.icon == PromptIcon::NoIcon) {
            QCOMPARE(result.label, shown);
        } else {
            QCOMPARE(result.icon, PromptIcon::Warning);
            QVERIFY2(result.text.startsWith(shown), qPrintable(result.text));
        }
        set("FileEventSource.filename", before);
    }

    // Compress needs the loaded data: asked before the new source has replayed its file, it
    // says so and changes nothing.
    void compress_before_the_data_is_loaded_says_so() {
        set("Source.type", "local");
        const auto holder = _app.get_source_holder();
        QTRY_COMPARE(holder->get_source()->get_state(), SourceState::Ready);
        holder->close_current_source();
        holder->request_new_source(); // started on a later turn of the event loop
        // The request has created the source but not started it. No event loop may run between
        // here and the command, or the replay could finish and the case under test would be gone.
        QCOMPARE(holder->get_source()->get_state(), SourceState::NotStarted);
        Prompts::set_next_answer(PromptButton::Ok);
        Prompts::set_next_answer(PromptButton::Ok);
        QVERIFY(!_app.settings_commands().compress_file_event_source({}, {}));
        // The confirmation still comes first; the notice about loading follows it and takes the
        // place of the log.
        QCOMPARE(Prompts::history().size(), 2);
        QCOMPARE(Prompts::history().at(1).icon, PromptIcon::Information);
        QCOMPARE(Prompts::history().at(1).title, QStringLiteral("Compress"));
        QCOMPARE(Prompts::history().at(1).text,
                 QStringLiteral("The data is still loading. Please try again in a moment."));
        // Lets the pending load finish, so that it does not run into the next test.
        QTRY_COMPARE(holder->get_source()->get_state(), SourceState::Ready);
    }

    // Compress and Repair of a data file that could not be opened at the start (here a folder,
    // after the "Bad data file" box was cancelled) say why in a box about the data file, with
    // the cause and what to do, not in the bug report.
    void compress_and_repair_of_a_data_file_that_could_not_be_opened_data() {
        QTest::addColumn<bool>("compress");
        QTest::newRow("compress") << true;
        QTest::newRow("repair") << false;
    }
    void compress_and_repair_of_a_data_file_that_could_not_be_opened() {
        QFETCH(bool, compress);
        QTemporaryDir dir;
        // Read before the folder is set, and declared before the guard that refers to it, so it is
        // still alive when the guard runs. The same holds for the temporary folder: the
        // application has left it before it is deleted.
        const QString before = _app.get_settings()->get(QStringLiteral("FileEventSource.filename"));
        // The next tests find the data file as it was, whatever this one finds.
        const auto restore = qScopeGuard([this, &before] {
            _app.get_settings()->set({{QStringLiteral("FileEventSource.filename"), before}});
            set("Source.type", "ephemeral");
            QTRY_COMPARE(_app.get_source_holder()->get_source()->get_state(), SourceState::Ready);
        });
        Prompts::set_next_answer(PromptButton::Cancel); // "Bad data file"
        _app.get_settings()->set({{QStringLiteral("FileEventSource.filename"), dir.path()},
                                  {QStringLiteral("Source.type"), QStringLiteral("local")}});
        QTRY_COMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().title, QStringLiteral("Bad data file"));
        // The cancelled box leaves a source in place, but a failed one. The commands below meet
        // this state, not the absence of a source.
        QCOMPARE(_app.get_source_holder()->get_source()->get_state(), SourceState::Failed);
        Prompts::set_next_answer(PromptButton::Ok); // "Confirmation"
        Prompts::set_next_answer(PromptButton::Ok); // the box that says why
        // The dialog's buttons hand what they raise to the global handler.
        run_guarded([this, compress] {
            compress ? _app.settings_commands().compress_file_event_source({}, {})
                     : _app.settings_commands().repair_file_event_source({}, {});
        });
        // Delivers what the guarded call may have posted, so that the box is in the history
        // without a wait.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Prompts::pending_answers(), 0);
        // In order: "Bad data file" from the load, the confirmation, and the box that gives the
        // cause.
        QCOMPARE(Prompts::history().size(), 3);
        const Prompts::Record told = Prompts::history().last();
        QCOMPARE(told.title, QStringLiteral("Cannot use the data file"));
        QCOMPARE(told.icon, PromptIcon::Warning);
        QCOMPARE(told.buttons, PromptButton::Ok);
        QVERIFY2(told.text.startsWith(QStringLiteral("The data could not be loaded: %1 is a "
                                                     "directory.")
                                          .arg(dir.path())),
                 qPrintable(told.text));
        QVERIFY(UrlOpener::opened().isEmpty());
    }

    void gradient_is_a_preset() {
        QStringList shown;
        // The command picks a gradient anew each time, so a single call would seldom reveal a bad
        // choice. Twenty calls also show that each one reports exactly one value.
        for (int i = 0; i < 20; ++i)
            QVERIFY(!_app.settings_commands().generate_gradient(
                {}, [&shown](const QString& key, const QString& value) {
                    QCOMPARE(key, QStringLiteral("Application.eyecandy_gradient"));
                    shown << value;
                }));
        settle();
        QCOMPARE(shown.size(), 20);
        // NumPresets is a key of the same enumeration, though it counts the presets and is none
        // itself. keyToValue() below would accept it, so it needs a check of its own.
        QVERIFY(!shown.contains(QStringLiteral("NumPresets")));
        const QMetaEnum presets = QMetaEnum::fromType<QGradient::Preset>();
        for (const QString& name : shown)
            QVERIFY2(presets.keyToValue(name.toLatin1().constData()) >= 0, qPrintable(name));
        // Each call stores its choice as well as showing it, so the setting ends up with the last
        // one.
        QCOMPARE(_app.get_settings()->get("Application.eyecandy_gradient"), shown.last());
    }

    void sign_out_shows_the_local_user() {
        QStringList shown;
        QVERIFY(!_app.settings_commands().sign_out(
            {},
            [&shown](const QString& key, const QString& value) { shown << key + u'=' + value; }));
        // The command tells the dialog what to display through the callback, one key and value at
        // a time. The list keeps the order of the calls, so its first and last entries are pinned
        // too.
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown.first(), QStringLiteral("WebsocketEventSource.auth_type=google"));
        QCOMPARE(shown.last(), QStringLiteral("WebsocketEventSource.logout=Sign out"));
        // The "!" belongs to the key and the "=" was added by the lambda above. contains()
        // compares whole entries, so this one matches only if the token is shown as empty.
        QVERIFY(shown.contains(QStringLiteral("WebsocketEventSource.refresh_token!=")));
    }

    void account_deletion_needs_a_connection() {
        set("Source.type", "ephemeral");
        Prompts::set_next_answer(PromptButton::Ok);
        // The callback must not be reached at all; if it is, QFAIL marks the test as failed,
        // although it leaves only the lambda.
        QVERIFY(!_app.settings_commands().delete_account({}, [](const QString&, const QString&) {
            QFAIL("nothing is shown without a connection");
        }));
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().title, QStringLiteral("No connection"));
        QCOMPARE(Prompts::history().first().text,
                 QStringLiteral("To perform this operation you must be logged in and online."));
    }

    // --- Actions ---

    void actions() {
        QWidget window;
        // The set is built in three steps: an Actions object over the settings, the definitions,
        // then the binding of the "application" group to the object that carries them out. The
        // triggers below reach the application through that binding.
        Actions actions(&window, _app.get_settings());
        Application::define_actions(actions);
        actions.bind(QStringLiteral("application"), &_app);
        // The number of actions the application defines; adding or removing one has to be followed
        // here.
        QCOMPARE(actions.size(), 15);
        // A tooltip is the action's text with the shortcut in brackets; an action without a
        // shortcut, such as About, shows the text alone.
        QCOMPARE(actions[action_ids::application::SETTINGS]->toolTip(),
                 QStringLiteral("Settings (F10)"));
        QCOMPARE(actions[action_ids::application::ABOUT]->toolTip(), QStringLiteral("About"));
        QCOMPARE(actions[action_ids::application::CONTACT_EMAIL]->toolTip(),
                 QStringLiteral("Email"));
        QVERIFY(actions[action_ids::application::STATS]->isEnabled());
        QVERIFY(actions[action_ids::application::WORK_SUMMARY]->isEnabled());
        QCOMPARE(actions[action_ids::application::WORK_SUMMARY]->toolTip(),
                 QStringLiteral("Work summary (F3)"));
        QVERIFY(actions[action_ids::application::SETTINGS]->isEnabled());
        QVERIFY(actions[action_ids::application::EXPORT]->isEnabled());
        QAction* toolbar = actions[action_ids::application::TOOLBAR];
        QVERIFY(toolbar->isCheckable() && toolbar->isChecked());
        // Switching the action writes the setting, and settle() lets the write arrive. It is
        // switched back afterwards, so later tests find the toolbar shown.
        toolbar->toggle();
        settle();
        QCOMPARE(_app.get_settings()->get("Application.show_toolbar"), QStringLiteral("False"));
        toolbar->toggle();
        settle();
        QCOMPARE(_app.get_settings()->get("Application.show_toolbar"), QStringLiteral("True"));
        actions[action_ids::application::CONTACT_EMAIL]->trigger();
        QCOMPARE(UrlOpener::opened().size(), 1);
        QCOMPARE(UrlOpener::opened().first().scheme(), QStringLiteral("mailto"));
    }

    // The statistics read the data: while the current source still loads, the action says so
    // and opens nothing; once it is loaded, every trigger opens a window of its own.
    void the_stats_action_waits_while_the_source_loads() {
        set("Source.type", "ephemeral");
        _app.initialize_source();
        const auto holder = _app.get_source_holder();
        QTRY_COMPARE(holder->get_source()->get_state(), SourceState::Ready);
        QWidget window;
        Actions actions(&window, _app.get_settings());
        Application::define_actions(actions);
        actions.bind(QStringLiteral("application"), &_app);
        QAction* stats = actions[action_ids::application::STATS];
        // Counts the windows by object name among all top-level widgets, since the action returns
        // no pointer to what it opened. Hidden ones do not count, so a closed window drops out
        // even before it is deleted.
        const auto stats_windows = [] {
            int n = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                n += w->objectName() == u"StatsWindow" && w->isVisible();
            return n;
        };

        // The holder's source is a wrapper that works in a thread. The test sets the loading state
        // on the wrapped source by hand, so the action meets it reliably and does not depend on
        // how fast a real load runs.
        const auto threaded = std::dynamic_pointer_cast<ThreadedEventSource>(holder->get_source());
        QVERIFY(threaded);
        threaded->get_wrapped()->_begin_loading();
        Prompts::set_next_answer(PromptButton::Ok);
        stats->trigger();
        // Ended before the checks, because a failing QCOMPARE leaves the function at once and
        // would leave the shared source loading for the tests that follow.
        threaded->get_wrapped()->_end_loading();
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().title, QStringLiteral("Pomodoro Health"));
        QCOMPARE(Prompts::history().first().text,
                 QStringLiteral("The data is still loading. Please try again in a moment."));
        QCOMPARE(stats_windows(), 0);

        stats->trigger();
        stats->trigger();
        // Two triggers give two windows: an open one is not reused. The history still holds only
        // the box from the first attempt.
        QCOMPARE(stats_windows(), 2);
        QCOMPARE(Prompts::history().size(), 1);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"StatsWindow")
                w->close();
        // Two passes, so that a deletion scheduled while the first one ran is carried out as well.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(stats_windows(), 0);
    }

    // The work summary reads a loaded source only: while the replay runs it says so and opens
    // nothing; afterwards it opens a window, not modal.
    void work_summary_opens_over_loaded_data_only() {
        const auto summaries = [] {
            QList<QDialog*> found;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(window);
                    dialog && dialog->objectName() == u"WorkSummaryWindow" && dialog->isVisible())
                    found << dialog;
            return found;
        };
        set("Source.type", "local");
        _app.initialize_source();
        // The new source is started on a later turn of the event loop, so it cannot be ready yet.
        // For the same reason show_work_summary() is called before anything that runs the loop.
        QVERIFY(_app.get_source_holder()->get_source()->get_state() != SourceState::Ready);
        Prompts::set_next_answer(PromptButton::Ok);
        _app.show_work_summary();
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().title, QStringLiteral("Work Summary"));
        QCOMPARE(Prompts::history().first().text,
                 QStringLiteral("The data is still loading. Please try again in a moment."));
        QVERIFY(summaries().isEmpty());

        QTRY_COMPARE(_app.get_source_holder()->get_source()->get_state(), SourceState::Ready);
        _app.show_work_summary();
        QCOMPARE(summaries().size(), 1);
        QDialog* dialog = summaries().first();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Work Summary"));
        QVERIFY(!dialog->isModal());
        // Still the one box from the first call; the second opened its window without asking
        // anything.
        QCOMPARE(Prompts::history().size(), 1);
        dialog->close();
        QTRY_VERIFY(summaries().isEmpty());
    }

    /// The Settings action opens a new dialog each time, over the application's store, with the
    /// application's button actions; a closed dialog is deleted.
    void settings_action_opens_a_dialog() {
        QWidget window;
        Actions actions(&window, _app.get_settings());
        Application::define_actions(actions);
        actions.bind(QStringLiteral("application"), &_app);
        actions[action_ids::application::SETTINGS]->trigger();
        QList<SettingsDialog*> open;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<SettingsDialog*>(widget); dialog && dialog->isVisible())
                open << dialog;
        QCOMPARE(open.size(), 1);
        // Becomes null when the dialog is deleted, which the last line of the test waits for.
        QPointer<SettingsDialog> dialog = open.first();
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!dialog->isModal());

        // "Surprise me!" stores a gradient itself and shows it; nothing is left to save.
        set("Application.eyecandy_type", "gradient");
        // The button's object name is the key of the gradient setting with "_generate" appended.
        auto* surprise = dialog->findChild<QPushButton*>("Application.eyecandy_gradient_generate");
        QVERIFY(surprise);
        surprise->click();
        // getters() maps each key to a function that reads the value the dialog shows at that
        // moment. It is read before settle() and compared with the store afterwards, so both must
        // come from the same click.
        const QString shown = dialog->getters().value("Application.eyecandy_gradient")();
        // Save stays disabled because the command has already stored the gradient; the shown value
        // does not count as an unsaved change.
        QVERIFY(!dialog->buttons()->button(QDialogButtonBox::Save)->isEnabled());
        settle();
        QCOMPARE(_app.get_settings()->get("Application.eyecandy_gradient"), shown);

        dialog->close();
        QTRY_VERIFY(dialog.isNull());
    }

    /// The style sheet colours the main windows by name; the settings dialog takes a dark
    /// theme's colours from its palette, also when the theme changes while it is open, and the
    /// platform's again under a light theme.
    void the_settings_dialog_follows_a_dark_theme() {
        set("Application.theme", "light");
        QWidget window;
        Actions actions(&window, _app.get_settings());
        Application::define_actions(actions);
        actions.bind(QStringLiteral("application"), &_app);
        actions[action_ids::application::SETTINGS]->trigger();
        QPointer<SettingsDialog> dialog;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* open = qobject_cast<SettingsDialog*>(widget); open && open->isVisible())
                dialog = open;
        QVERIFY(dialog);
        // One field is examined along with the dialog, to show that the palette reaches the
        // widgets inside it and not just the window's background.
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("Logger.filename-edit"));
        QVERIFY(field);
        // Taken while the light theme is active. It is the reference for the "mixed" theme further
        // down, under which the platform's colours have to return.
        const QPalette platform = QApplication::palette();
        QCOMPARE(dialog->palette().color(QPalette::Window), platform.color(QPalette::Window));

        set("Application.theme", "dark");
        // These colours are written out here, not read from the theme, so a deliberate change of
        // the dark palette has to be repeated in this test.
        QCOMPARE(dialog->palette().color(QPalette::Window), QColor(0x2b, 0x2d, 0x30));
        QCOMPARE(field->palette().color(QPalette::Base), QColor(0x1e, 0x1f, 0x22));
        QCOMPARE(field->palette().color(QPalette::Text), QColor(0xce, 0xd0, 0xd6));
        QCOMPARE(dialog->palette().color(QPalette::WindowText), QColor(0xce, 0xd0, 0xd6));

        set("Application.theme", "mixed");
        QCOMPARE(dialog->palette().color(QPalette::Window), platform.color(QPalette::Window));
        QCOMPARE(field->palette().color(QPalette::Base), platform.color(QPalette::Base));
        dialog->close();
        QTRY_VERIFY(dialog.isNull());

        // A dialog opened under a dark theme starts dark.
        set("Application.theme", "very-dark");
        actions[action_ids::application::SETTINGS]->trigger();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* open = qobject_cast<SettingsDialog*>(widget); open && open->isVisible())
                dialog = open;
        // The pointer was null after the first dialog was closed, so a value here proves that the
        // loop found a new one.
        QVERIFY(dialog);
        // This theme has a base colour of its own, slightly different from the one that "dark"
        // gave above, so a dialog that kept the earlier palette would fail.
        QCOMPARE(dialog->palette().color(QPalette::Base), QColor(0x1c, 0x1d, 0x23));
        dialog->close();
        QTRY_VERIFY(dialog.isNull());
        set("Application.theme", "light");
    }

    void quit_ends_the_loop_with_0() {
        // The call is only scheduled here and runs once exec() has started the loop; made
        // directly, it would come before there was a loop to end.
        QTimer::singleShot(0, &_app, [this] { _app.quit_local(); });
        QCOMPARE(_app.exec(), 0);
    }
};

// Written out instead of using QTEST_MAIN, because the tests need the program's own application
// object, and its folders and environment have to be in place before that object is built.
int main(int argc, char** argv) {
    // Only the program name is passed on; the application gets "--testing" as its one argument.
    // The real command line goes to qExec() below, so the options of Qt Test still work and do not
    // reach the application.
    test::TestingApplication testing(argv[0]);
    Application& app = testing.app();
    // The log goes to the testing profile's file; the test's own lines to standard output.
    Logger::set_sink(Logger::default_sink());
    // Set before the first test runs, so a box that no test prepared an answer for counts as a
    // failure.
    test::fail_unanswered_prompts();
    int code = 0;
    {
        // The inner block ends the life of the test object, which holds a reference to the
        // application, before the application itself is destroyed.
        TstApplication test(app);
        code = QTest::qExec(&test, argc, argv);
    }
    return code;
}

#include "tst_application.moc"
