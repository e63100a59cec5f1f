// The import wizard driven page by page: the choice of source, the settings forms and their
// completeness, the refusal to start without data that takes commands, the data-file import
// (plain and encrypted exports, smart and replayed, into a data file and into the in-memory
// source, stopped by a line it cannot apply or skipping such lines) with its clean-up, the CSV
// import with its blank and fatal rows and reading errors, and both ended by a change that
// cannot be saved.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/events/events.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/import_export/data_export.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitems/workitem.h"
#include "lw/desktop/import_wizard/import_wizard.h"
#include "lw/desktop/import_wizard/page_import_intro.h"
#include "lw/desktop/import_wizard/page_import_progress.h"
#include "lw/desktop/import_wizard/page_import_settings.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/threaded_event_source.h"

#include "tests/core/import_export/io_fixture.h"
#include "tests/core/sources/source_fixture.h"
#include "tests/desktop/import_wizard/import_fixture.h"
#include "tests/support/hostile_names.h"
#include "tests/support/prompt_guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

using namespace lw;
using namespace lw::test;

namespace {

// The tests compare these texts with the page's label whole, so a change of wording in the
// progress page must be made here too. RUNNING is read while an import is at work, from inside the
// append hook; the other three are compared once the import has ended.
const QString RUNNING = QStringLiteral(
    "Data import is in progress. Please do not close this window until it completes.");
const QString DONE = QStringLiteral("Done. You can now close this window.");
const QString NOTHING =
    QStringLiteral("Nothing was imported: the log below says why. You can now close this window.");
// Unlike NOTHING, this text stands for an import that may have left a part behind: a replay that
// fails at its sixth line has already applied the four commands before it. Tests that expect it go
// on to look at the log for what landed.
const QString STOPPED = QStringLiteral(
    "The import stopped before its end: the log below says why. You can now close this window.");

/// The standard file operations, telling each opening of a file to append to it.
class AppendHook : public DataFileOps {
public:
    // Empty until a test sets it, so the appends made while the holder is set up pass unnoticed. A
    // test keeps its own shared pointer to the object and can therefore set the hook after the
    // holder has been opened with it.
    std::function<void()> on_append;
    std::unique_ptr<QIODevice> open_append(const QString& path) override {
        if (on_append)
            on_append();
        // The hook has run by now, before the file is opened, so what it observes is the state
        // before this append reaches the disk. The real operation still follows: the tests with
        // this hook count or reload the lines that were written.
        return DataFileOps::open_append(path);
    }
};

/// Counts the events of one type that reach `watched`.
class EventCounter : public QObject {
public:
    // The counter is held by reference, so the integer must outlive this object; the caller
    // declares it first for that reason. Qt drops an event filter when the filter object is
    // destroyed, so nothing has to be removed by hand.
    EventCounter(QObject* watched, QEvent::Type type, int& count) : _type(type), _count(count) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == _type)
            ++_count;
        // False lets the event go on to the watched widget. With true the filter would swallow it:
        // counting paint events would then keep the page from being painted, which is the very
        // thing the caller wants to see happen.
        return false;
    }

private:
    QEvent::Type _type;
    int& _count;
};

// Throws when the file cannot be opened, where empty bytes would let a check on the content fail
// for a misleading reason. QVERIFY is no choice here: on failure it expands to a plain return,
// which a function that returns a value cannot use.
QByteArray read_whole_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

} // namespace

// A test usually runs in one order: open_holder makes the target data, write_export or write_file
// makes the input, open_settings builds a wizard and moves it to its form, and start presses the
// commit button and waits. Qt calls init and cleanup around each data row, so a row begins with a
// new folder, no wizard and empty recordings. The helpers share the members below, so calling them
// out of order, such as open_settings before open_holder, gives the wizard a null holder.
class TstImportWizard : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    // Puts the fake clock, which stands at day 0, in place for the length of one test. The
    // commands that the tests execute themselves carry explicit times from day 1 to day 5, so
    // their order in time does not depend on when the test runs.
    std::unique_ptr<ClockOverride> use_clock;
    // Holds the data file, the exports and the CSV files of one test. It is made anew in init, so
    // the fixed names such as "data.txt" and "export.txt" cannot meet files left by another row.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<HolderFixture> fixture;
    // Normally the same object as the fixture's holder. The refusal test replaces it with a bare
    // one that has no source, which is why the helpers go through this member and not through the
    // fixture.
    std::shared_ptr<EventSourceHolder> holder;
    // A QPointer, because a wizard can go away by itself: the cancel test clicks Finish and waits
    // for the window to be destroyed. The pointer is null from then on, and the delete in cleanup
    // does nothing.
    QPointer<ImportWizard> wizard;
    CaughtErrors reported;
    // A reference into the recorder above, so it must be declared after it. Clearing this list in
    // init clears the recorder's own messages; a copy would stay empty and make the checks for no
    // unexpected error worthless.
    QStringList& errors = reported.messages;
    // Collects the events of the holder and of its first source in the order they arrive. Tests
    // clear it just before the import, so that the comparison covers the import and its clean-up
    // but not the preparation.
    Recorder events;

    QString path(const QString& name) const { return dir->filePath(name); }

    /// The holder over a data file ("local") or the in-memory source ("memory"), the latter
    /// wrapped as the application wraps it, its replay over; end-to-end encryption on when
    /// `encrypted`. The first source is requested and started.
    void open_holder(const QString& kind, bool encrypted = false,
                     std::shared_ptr<DataFileOps> ops = nullptr) {
        // The fixture is built first because it creates the holder that the next lines subscribe
        // to. It takes over the file operations by move; a test that wants to steer them later has
        // to keep its own shared pointer.
        fixture = std::make_unique<HolderFixture>(path("data.txt"), kind == u"memory", encrypted,
                                                  std::move(ops));
        holder = fixture->holder;
        holder->on(events::AfterSourceChanged, events.handler());
        // This subscription belongs to the first source. When a clean-up replaces the source, its
        // successor is not listened to, so an import into a data file is expected to record
        // AfterSourceChanged alone, and an in-memory import, which keeps its source,
        // SourceMessagesProcessed.
        holder->get_source()->on("SourceMessages*", events.handler());
    }

    /// An export of a backlog "Inbox" with "Write" and "Read", the latter finished, written
    /// through the target's own kind of cryptograph.
    QString write_export(bool encrypted) {
        // The export comes from a separate holder on its own file, so writing it leaves the
        // target's data alone. The source is declared after the fixture and is therefore released
        // before it when the function returns.
        const HolderFixture other(path("other.txt"), false, encrypted);
        const SourcePtr source = other.holder->get_source();
        source->execute<CreateBacklogStrategy>({"b1", "Inbox"}, true, day_at(1));
        source->execute<CreateWorkitemStrategy>({"w1", "b1", "Write"}, true, day_at(2));
        source->execute<CreateWorkitemStrategy>({"w2", "b1", "Read"}, true, day_at(3));
        // The fourth and last command, which other tests build on: the failing replay reports "4
        // commands" before the bad line, and the tests of lines that cannot be applied copy this
        // line and change its work item. Adding a command after it changes both.
        source->execute<CompleteWorkitemStrategy>({"w2", "finished"}, true, day_at(4));
        export_(*source, path("export.txt"), Tenant::create(other.settings), true, false, {}, {},
                {});
        return path("export.txt");
    }

    /// The wizard on the holder, moved to the settings page of `type`.
    void open_settings(const QString& type) {
        // The wizard has no parent and the member is simply overwritten, so a test that opens a
        // second one must delete the first before it gets here. Otherwise the old window would
        // stay open with nothing left to delete it.
        wizard = new ImportWizard(holder, nullptr);
        wizard->show();
        // The choice "file" needs no branch, since a new wizard opens with it selected. A type
        // unknown here would also end up on the data-file form, so tests of the choices that are
        // not implemented check their radio button themselves.
        PageImportIntro* intro = wizard->page_intro;
        if (type == u"csv")
            intro->from_csv->setChecked(true);
        else if (type == u"github")
            intro->from_github->setChecked(true);
        wizard->next();
        // Throws and does not use QVERIFY, because a failed QVERIFY returns from the helper alone:
        // the test would carry on and use the form's fields on the wrong page, where they may not
        // exist.
        if (wizard->currentPage() != wizard->page_settings)
            throw std::logic_error("the wizard did not reach its settings page");
    }
    bool enabled(QWizard::WizardButton which) const { return wizard->button(which)->isEnabled(); }
    // The page belongs to the wizard, so a pointer taken from here is good only while that wizard
    // lives. Tests that delete the wizard and import again have to ask for it anew.
    PageImportProgress* progress_page() const { return wizard->page_progress; }
    QString page_log() const { return progress_page()->log->toPlainText(); }

    /// Presses "Start" and, unless `wait` is false, waits until the import has ended.
    void start(bool wait = true) {
        // From the settings page this is the commit button's step, which begins the import. The
        // import may still be at work when the call returns, so a caller that passes false for
        // waiting has to run the event loop itself.
        wizard->next();
        if (!wait)
            return;
        // A bound of one minute turns an import that hangs into a failure with a message. Without
        // it the loop below would spin until something outside the test stopped the program.
        QDeadlineTimer deadline(60'000);
        // The import needs a live event loop to make progress and to hear Cancel, so the wait runs
        // that loop in steps of one millisecond. Sleeping the thread would hold up the very work
        // being waited for.
        while (progress_page()->is_importing() && !deadline.hasExpired())
            QTest::qWait(1);
        if (progress_page()->is_importing())
            throw std::logic_error("the import did not end");
    }
    /// Imports `file` with the data-file form's choices.
    void import_file(const QString& file, bool smart, bool ignore_errors = false,
                     bool wait = true) {
        // Builds a fresh wizard for each call. The smart import is the form's default, so just the
        // replay has to be chosen; the box for ignoring errors is set both ways, which keeps the
        // helper independent of its default.
        open_settings("file");
        PageImportSettings* page = wizard->page_settings;
        page->import_location->setText(file);
        if (!smart)
            page->import_type_replay->setChecked(true);
        page->import_ignore_errors->setChecked(ignore_errors);
        start(wait);
    }
    /// Imports the CSV text `bytes` (no file when null) with the CSV form's choices.
    void import_csv(const QByteArray& bytes, bool skip_header = false, int delimiter = 0,
                    bool wait = true) {
        // Null and empty differ here: QByteArray() leaves the folder as it is, while
        // QByteArray("") would write an empty file. Null serves the row with no file at all and
        // the full-disk test, which must write its list before the size limit is in force.
        if (!bytes.isNull())
            write_file(path("tasks.csv"), bytes);
        open_settings("csv");
        PageImportSettings* page = wizard->page_settings;
        page->import_location->setText(path("tasks.csv"));
        page->import_skip_header->setChecked(skip_header);
        // The index is the position in the form's list: 0 for the comma, 1 for the semicolon, 2
        // for the tab. The test of good lists maps the same indexes back to characters to check
        // the first line of the log.
        page->import_delimiter->setCurrentIndex(delimiter);
        start(wait);
    }

private Q_SLOTS:
    // A prompt that no test has prepared an answer for counts as a failure from here on, and does
    // not open a box that would wait for a user. The one test that needs the real file dialog
    // lifts this and puts it back.
    void initTestCase() { fail_unanswered_prompts(); }
    void init() {
        // The clock is replaced before anything else is made, so that a holder opened later in the
        // test is created under the fake time already.
        use_clock = std::make_unique<ClockOverride>(clock);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        errors.clear();
        events.calls.clear();
        // Drops answers and history left by the previous row. The refusal test counts exactly one
        // prompt, and the full-disk test expects no answer to be left over, so remains from
        // another row would break both.
        Prompts::clear();
    }
    void cleanup() {
        // Runs after a failed test too, so each step accepts a member that was never set. The
        // wizard goes first because it works on the holder, then the holder and its fixture, so
        // that they are gone before the folder with their data file is removed. The clock is
        // restored last, when nothing made under it is left.
        delete wizard;
        holder.reset();
        fixture.reset();
        dir.reset();
        use_clock.reset();
    }

    // --- The wizard and its choice of source ---

    void the_wizard_opens_on_the_data_file_choice() {
        // The wizard lives on the stack and is never shown: its texts, its size limits and its
        // choices can be read without a window. The member stays null, so cleanup has nothing to
        // delete for this test.
        open_holder("memory");
        ImportWizard opened(holder, nullptr);
        QCOMPARE(opened.windowTitle(), QStringLiteral("Import"));
        QCOMPARE(opened.minimumSize(), QSize(500, 350));
        QCOMPARE(opened.metaObject()->className(), "lw::ImportWizard");
        PageImportIntro* intro = opened.page_intro;
        QCOMPARE(intro->get_selected_import_type(), QStringLiteral("file"));
        const QList<QRadioButton*> buttons = intro->findChildren<QRadioButton*>();
        QStringList enabled_texts;
        QStringList disabled_texts;
        // Sorts the texts into two lists, keeping the order in which the buttons were found. Both
        // comparisons below are made in that order, so moving a choice on the page, and not only
        // renaming or enabling it, fails the test.
        for (QRadioButton* button : buttons)
            (button->isEnabled() ? enabled_texts : disabled_texts) << button->text();
        QCOMPARE(enabled_texts, (QStringList{"Import from Larkwell data file or backup",
                                             "Import from CSV", "Import from GitHub"}));
        QCOMPARE(disabled_texts,
                 (QStringList{"Import from GitLab", "Import from JIRA", "Import from Trello",
                              "Import from Microsoft To Do", "Import from Google Tasks",
                              "Import from Todoist", "Import from TickTick"}));
        intro->from_csv->setChecked(true);
        QCOMPARE(intro->get_selected_import_type(), QStringLiteral("csv"));
        intro->from_github->setChecked(true);
        QCOMPARE(intro->get_selected_import_type(), QStringLiteral("github"));
        intro->from_jira->setChecked(true); // only the program can check a disabled choice
        // The choices that are not implemented share the one type "other", which the settings page
        // answers with its "Not implemented" form. Were this not so, a newly added choice could
        // pass for one of the three real imports.
        QCOMPARE(intro->get_selected_import_type(), QStringLiteral("other"));
    }

    // Each entry builds the form of the type chosen then; Back removes it, leaving no key.
    void the_form_follows_the_choice_data() {
        // The expected keys are compared as a list, and the defaults as one string built while
        // walking the same settings, so both must be written in the order in which the settings
        // give their keys, which for these rows is alphabetical.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("defaults");
        QTest::newRow("data file")
            << "file"
            << QStringList{"ignore_errors", "import_type", "location", "type_replay", "type_smart"}
            << "ignore_errors=false type_replay=false type_smart=true";
        // The delimiter's value is the text shown in the combo box and not its index. The default
        // row expects the comma's text, so changing that label changes a setting's value as well.
        QTest::newRow("CSV") << "csv"
                             << QStringList{"delimiter", "import_type", "location", "skip_header"}
                             << "delimiter=Columns are separated by comma (,) skip_header=false";
        // The token is listed though it is empty: the form hands over its key whether or not
        // something was typed. The repository field is left out of the defaults string, as the
        // location is for the other two forms.
        QTest::newRow("GitHub") << "github"
                                << QStringList{"import_type", "repo",       "tag_assignee",
                                               "tag_creator", "tag_labels", "tag_milestone",
                                               "tag_state",   "token"}
                                << "tag_assignee=false tag_creator=false tag_labels=true "
                                   "tag_milestone=true tag_state=false token=";
    }
    // Visits another form, types into it, goes back and chooses again. This proves that neither
    // values nor keys of the first form survive into the second, and that widgets waiting to be
    // deleted are really gone in the end: one line edit for a file or CSV form, two for GitHub.
    void the_form_follows_the_choice() {
        QFETCH(QString, type);
        QFETCH(QStringList, keys);
        QFETCH(QString, defaults);
        open_holder("memory");
        // The detour has to differ from the type under test: "csv" goes by way of "file", and both
        // "file" and "github" go by way of "csv". Those two detours have a location field, so the
        // next line can type into it.
        open_settings("csv" == type ? "file" : "csv"); // another form first
        wizard->page_settings->import_location->setText("typed before");
        wizard->back();
        QCOMPARE(wizard->page_settings->get_settings().keys(), QStringList{"import_type"});
        // The detour left its own choice checked on the intro page, so the wanted one is set
        // explicitly, even for "file", which a new wizard would have had selected.
        if (type == u"file")
            wizard->page_intro->from_file->setChecked(true);
        else if (type == u"csv")
            wizard->page_intro->from_csv->setChecked(true);
        else
            wizard->page_intro->from_github->setChecked(true);
        wizard->next();
        const ImportSettings values = wizard->page_settings->get_settings();
        QCOMPARE(values.keys(), keys);
        QCOMPARE(values.value("import_type").toString(), type);
        QStringList shown;
        // The skipped keys are the type, compared just above, and the two text fields the user
        // fills in. Booleans are written out as true or false and the rest by their own text, so
        // one string shows a wrong value beside its key.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (it.key() != u"import_type" && it.key() != u"location" && it.key() != u"repo")
                shown << it.key() + u'=' +
                             (it.value().typeId() == QMetaType::Bool
                                  ? QString::fromLatin1(it.value().toBool() ? "true" : "false")
                                  : it.value().toString());
        QCOMPARE(shown.join(u' '), defaults);
        // The location pointer is null on a form without that field, as on GitHub's, so the check
        // applies to the file and CSV forms. It would find "typed before" if the old field had
        // been reused.
        if (auto* location = wizard->page_settings->import_location)
            QCOMPARE(location->text(), QString()); // a fresh form
        // Reading the settings a second time must give the same values, so asking the form for
        // them changes nothing in it.
        QCOMPARE(wizard->page_settings->get_settings(), values);
        if (type == u"github")
            QCOMPARE(wizard->page_settings->import_token->echoMode(), QLineEdit::Password);
        // The old form's widgets go with the next turn of the event loop.
        QTRY_COMPARE(wizard->page_settings->findChildren<QLineEdit*>().size(),
                     type == u"github" ? 2 : 1);
    }

    void start_needs_a_location_or_a_repository_data() {
        // Pins what counts as filled in: a field of blanks does not, while " a.txt " does. Start
        // asks just for text at this point and not for a file that exists; a missing file is
        // reported by the import itself.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("startable");
        QTest::newRow("file, nothing") << "file"
                                       << "" << false;
        QTest::newRow("file, blanks") << "file"
                                      << "   " << false;
        QTest::newRow("file, a name between blanks") << "file"
                                                     << " a.txt " << true;
        QTest::newRow("CSV, a name") << "csv"
                                     << "a.csv" << true;
        QTest::newRow("GitHub, blanks") << "github"
                                        << "  " << false;
        QTest::newRow("GitHub, a repository, no token") << "github"
                                                        << "o/n" << true;
        QTest::newRow("not implemented") << "other"
                                         << "" << false;
    }
    void start_needs_a_location_or_a_repository() {
        QFETCH(QString, type);
        QFETCH(QString, typed);
        QFETCH(bool, startable);
        open_holder("memory");
        // This type cannot go through open_settings, which has no branch for it and would leave
        // the data-file choice selected. The same steps are therefore written out with one of the
        // unfinished choices.
        if (type == u"other") {
            wizard = new ImportWizard(holder, nullptr);
            wizard->show();
            wizard->page_intro->from_todoist->setChecked(true);
            wizard->next();
            QVERIFY(wizard->page_settings->findChild<QLabel*>());
            QCOMPARE(wizard->page_settings->findChild<QLabel*>()->text(),
                     QStringLiteral("Not implemented, sorry"));
        } else {
            open_settings(type);
            QLineEdit* field = type == u"github" ? wizard->page_settings->import_repo
                                                 : wizard->page_settings->import_location;
            field->setText(typed);
            const ImportSettings values = wizard->page_settings->get_settings();
            // The value comes back exactly as typed, blanks included: " a.txt " is not trimmed by
            // the form. Blanks are disregarded when the form decides whether it is complete, and
            // that decision is checked separately below.
            QCOMPARE(values.value(type == u"github" ? "repo" : "location").toString(), typed);
        }
        QCOMPARE(wizard->button(QWizard::CommitButton)->text(), QStringLiteral("Start"));
        // The settings page is the commit page, so its "Start" button stands for the page's
        // completeness. In the "other" row it stays disabled, since that form offers nothing to
        // fill in.
        QCOMPARE(enabled(QWizard::CommitButton), startable);
    }

    // Every page and form paints; with LW_IMPORT_WIZARD_SHOTS set to a folder, each picture is
    // saved there to be looked at.
    void every_page_renders() {
        open_holder("memory");
        const QString folder = qEnvironmentVariable("LW_IMPORT_WIZARD_SHOTS");
        // A QVERIFY that fails inside the lambda returns from the lambda alone: the failure is
        // recorded, and the test goes on to the next picture. A bad folder name therefore shows up
        // at the saving step and not as a silent lack of files.
        const auto shot = [&folder](QWidget* window, const QString& name) {
            const QPixmap picture = window->grab();
            QVERIFY(!picture.isNull());
            if (!folder.isEmpty())
                QVERIFY(picture.save(folder + u'/' + name + QStringLiteral(".png")));
        };
        wizard = new ImportWizard(holder, nullptr);
        // The smallest size the wizard allows is where a form is most likely to be cut off, so the
        // pictures of the intro and the forms are taken there.
        wizard->resize(wizard->minimumSize());
        wizard->show();
        shot(wizard, "1-intro");
        for (const QString type : {"file", "csv", "github", "other"}) {
            if (type == u"other")
                wizard->page_intro->from_trello->setChecked(true);
            else
                (type == u"file"  ? wizard->page_intro->from_file
                 : type == u"csv" ? wizard->page_intro->from_csv
                                  : wizard->page_intro->from_github)
                    ->setChecked(true);
            wizard->next();
            // Lets the layout and show events that the page change has queued run before the
            // picture is taken, so that it shows the form as a user would see it.
            QApplication::processEvents();
            shot(wizard, "2-settings-" + type);
            wizard->back();
        }
        // The import helper below makes a wizard of its own and overwrites the member, so the one
        // used for the forms has to be deleted first.
        delete wizard;
        import_csv("Inbox,Write,new\nInbox,Read,completed\n");
        shot(wizard, "3-progress-csv");
    }

    // Inside a packaging sandbox only the picker sets the location; Browse starts from it.
    void inside_a_sandbox_the_picker_sets_the_location() {
        // Set before the wizard exists, because the form decides while it is built whether its
        // location field takes typing. Setting it later would leave an editable field.
        qputenv("container", "flatpak");
        // A failed QVERIFY returns from the test at once, so the variable is cleared by a guard
        // and not by a last line. Left set, it would disable the location field in the tests that
        // follow.
        const auto unset = qScopeGuard([] { qunsetenv("container"); });
        open_holder("memory");
        open_settings("csv");
        PageImportSettings* page = wizard->page_settings;
        QVERIFY(!page->import_location->isEnabled());
        QVERIFY(!enabled(QWizard::CommitButton));
        auto* browse = page->findChild<QPushButton*>();
        QVERIFY(browse && browse->isEnabled());
        // A cancelled picker must leave the field empty, so Start stays disabled. The same button
        // then answers with a path, which shows that a cancelled attempt does not spoil the next.
        Prompts::set_next_path(std::nullopt); // cancelled
        browse->click();
        QVERIFY(!enabled(QWizard::CommitButton));
        // This file is never created. Start becomes available on the text alone, by the same rule
        // as for a typed name, and it does so although the field itself is disabled for the user.
        Prompts::set_next_path(path("picked.csv"));
        browse->click();
        QCOMPARE(page->import_location->text(), path("picked.csv"));
        QVERIFY(enabled(QWizard::CommitButton));
    }

    // Browse opens a file to read, filtered by the form's kind of file with all files as the
    // other choice, on the path in the field; what the user opens fills the field.
    void browse_opens_a_file_of_the_forms_kind_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("filters");
        // The first filter of a row is also the one expected to be selected when the dialog opens.
        // The order is thus part of what is checked: the form's own kind first, all files second.
        QTest::newRow("data file") << "file"
                                   << "Open a data file or backup"
                                   << QStringList{"Larkwell data files and backups (*.txt "
                                                  "*-backup-*)",
                                                  "All files (*)"};
        QTest::newRow("CSV") << "csv"
                             << "Open a CSV file"
                             << QStringList{"CSV files (*.csv)", "All files (*)"};
    }
    void browse_opens_a_file_of_the_forms_kind() {
        QFETCH(QString, type);
        QFETCH(QString, caption);
        QFETCH(QStringList, filters);
        // The real picker answers here, so that what it was asked for shows.
        Prompts::set_unanswered_handler({});
        // Puts the failing handler back on every way out of the test, including a failed check.
        // Without it, later tests with a forgotten answer would open real boxes and wait.
        const auto guard = qScopeGuard([] { fail_unanswered_prompts(); });
        // Both files must exist: the dialog is expected to be in its mode for existing files, so
        // it would neither preselect nor accept a name that is not there. The first is what the
        // field already holds, the second is what the user picks.
        write_file(path("tasks.csv"), "Inbox,Write,new\n");
        write_file(path("picked.txt"), "");
        open_holder("memory");
        open_settings(type);
        PageImportSettings* page = wizard->page_settings;
        page->import_location->setText(path("tasks.csv"));
        auto* browse = page->findChild<QPushButton*>();
        QVERIFY(browse);

        // The defaults for the two modes are the opposite of what is expected, saving instead of
        // opening and any file instead of an existing one. A dialog that was not read can
        // therefore not pass the comparisons by chance.
        struct Asked {
            bool shown = false;
            QFileDialog::AcceptMode accept_mode = QFileDialog::AcceptSave;
            QFileDialog::FileMode file_mode = QFileDialog::AnyFile;
            QString title;
            QStringList filters;
            QString selected_filter;
            QStringList selected_files;
            QWidget* parent = nullptr;
        } asked;
        const QString picked = path("picked.txt");
        // The dialog is read, then always closed, so that a failure never leaves it waiting.
        QTimer::singleShot(0, [&asked, &picked] {
            // The click below blocks in the dialog's own event loop, and this timer fires inside
            // that loop. Nothing is asserted here, because a failed check would return before the
            // dialog is closed; what was read is compared after the click has returned.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            asked = {true,
                     dialog->acceptMode(),
                     dialog->fileMode(),
                     dialog->windowTitle(),
                     dialog->nameFilters(),
                     dialog->selectedNameFilter(),
                     dialog->selectedFiles(),
                     dialog->parentWidget()};
            // The last filter is the one for all files. The picked name ends in .txt, which the
            // CSV form's first filter would hide, so the filter is changed before the file is
            // selected.
            dialog->selectNameFilter(dialog->nameFilters().constLast());
            dialog->selectFile(picked);
            // QFileDialog declares its accept as protected while QDialog's is public, hence the
            // cast. The call is virtual, so it is still the file dialog's own version that runs
            // and hands over the selected file.
            static_cast<QDialog*>(dialog)->accept();
        });
        // A second way out after ten seconds, for when the first timer found no file dialog or its
        // acceptance was turned down. Without it the click would wait for a user.
        QTimer::singleShot(10000, [] {
            if (QWidget* stuck = QApplication::activeModalWidget())
                stuck->close();
        });
        browse->click();
        // Comes first because the checks after it mean nothing if the dialog was never seen: they
        // would compare the defaults of the structure.
        QVERIFY(asked.shown);
        QCOMPARE(asked.accept_mode, QFileDialog::AcceptOpen);
        QCOMPARE(asked.file_mode, QFileDialog::ExistingFile);
        QCOMPARE(asked.title, caption);
        QCOMPARE(asked.filters, filters);
        QCOMPARE(asked.selected_filter, filters.first());
        // The dialog starts on the file in the field and not merely in its folder, so a user who
        // presses Browse by mistake can confirm without losing the choice.
        QCOMPARE(asked.selected_files, QStringList{path("tasks.csv")});
        QCOMPARE(asked.parent, wizard.data());
        QCOMPARE(page->import_location->text(), picked);
    }

    // Each line of the progress page's log is a plain paragraph: a name that holds markup
    // shows as typed, and nothing in it becomes an object such as an image.
    void log_lines_are_plain_paragraphs_data() {
        // The hostile names come from a shared list, so a name added there is tried here as well.
        // The last row is this test's own and covers one text that spans two lines, with markup in
        // both.
        QTest::addColumn<QString>("text");
        for (const HostileName& hostile : hostile_names())
            QTest::newRow(hostile.tag) << hostile.name;
        QTest::newRow("two lines") << "<i>first</i>\n<b>second</b>";
    }
    void log_lines_are_plain_paragraphs() {
        QFETCH(QString, text);
        // The page is used without a wizard or a holder. The settings callback answers with the
        // type "other", so none of the real imports is called for, and the log can be tried by
        // itself.
        PageImportProgress page(
            nullptr,
            [] {
                return ImportSettings{{"import_type", "other"}};
            },
            QUrl());
        // A wizard would call this when it moves to the page. Here nobody does, so the test has
        // to, before the page is used.
        page.initializePage();
        page.append_to_log(QStringLiteral("Before"));
        page.append_to_log(text);
        // A line break in the text is expected to begin a new paragraph. For the row with two
        // lines that makes three blocks with "Before", and the second block must read
        // "<i>first</i>" with its tags visible.
        const QStringList lines = text.split(u'\n');
        const QTextDocument* document = page.log->document();
        QCOMPARE(document->blockCount(), 1 + lines.size());
        QCOMPARE(document->firstBlock().text(), QStringLiteral("Before"));
        for (qsizetype i = 0; i < lines.size(); ++i)
            QCOMPARE(document->findBlockByNumber(int(i + 1)).text(), lines[i]);
        QCOMPARE(page.log->toPlainText(), QStringLiteral("Before\n") + text);
        // Qt's text documents store this character in the place of an embedded object such as an
        // image. If markup had been interpreted, the tag would be gone from the text and this
        // character would stand in its stead.
        QVERIFY(!page.log->toPlainText().contains(QChar::ObjectReplacementCharacter));
    }

    // "Start" asks for data that takes commands: without it, a warning and the settings page.
    void start_is_refused_without_data_that_takes_commands_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("no source yet")
            << "none"
            << "The data is not loaded yet. Please try again in a moment.";
        QTest::newRow("still loading")
            << "loading"
            << "The data is still loading. Please try again in a moment.";
    }
    void start_is_refused_without_data_that_takes_commands() {
        QFETCH(QString, state);
        QFETCH(QString, message);
        open_holder("local");
        // The first state is a new holder on the same settings and factory that was never asked
        // for a source. The second asks the existing holder for a new source and leaves it
        // unstarted, so there is a source but its data is not loaded.
        if (state == u"none")
            holder = make_emitter<EventSourceHolder>(fixture->settings, fixture->cryptograph,
                                                     &fixture->factory);
        else
            holder->request_new_source(); // not started
        write_file(path("tasks.csv"), "Inbox,Write,new\n");
        open_settings("csv");
        wizard->page_settings->import_location->setText(path("tasks.csv"));
        Prompts::set_next_answer(PromptButton::Ok);
        // Called directly and not through start, since no import is expected to begin. The form is
        // complete, so what keeps the wizard on its page is the state of the data and not a
        // disabled button.
        wizard->next();
        QCOMPARE(wizard->currentPage(), wizard->page_settings);
        // Exactly one box, and the answer prepared above is the one it takes. The refusal is an
        // ordinary warning, so the list of unexpected errors must stay empty too.
        QCOMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().icon, PromptIcon::Warning);
        QCOMPARE(Prompts::history().first().title, QStringLiteral("Import"));
        QCOMPARE(Prompts::history().first().text, message);
        QVERIFY(errors.isEmpty());
    }

    // --- The data file ---

    void imports_a_data_file_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("smart");
        QTest::newRow("plain, smart, into a data file") << "local" << false << true;
        QTest::newRow("plain, replayed, into a data file") << "local" << false << false;
        QTest::newRow("encrypted, smart, into a data file") << "local" << true << true;
        QTest::newRow("encrypted, replayed, into a data file") << "local" << true << false;
        QTest::newRow("plain, smart, in memory") << "memory" << false << true;
        QTest::newRow("plain, replayed, in memory") << "memory" << false << false;
        QTest::newRow("encrypted, smart, in memory") << "memory" << true << true;
    }
    void imports_a_data_file() {
        QFETCH(QString, kind);
        QFETCH(bool, encrypted);
        QFETCH(bool, smart);
        open_holder(kind, encrypted);
        const QString file = write_export(encrypted);
        // Holding this pointer keeps the old source alive for the whole test. A new source can
        // therefore not be created at the same address, and comparing the pointers later really
        // tells a kept source from a replaced one.
        const SourcePtr before = holder->get_source();
        // Preparing the holder and the export may have raised events of its own, so the record is
        // emptied as the last step before the import.
        events.calls.clear();
        import_file(file, smart);

        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        PageImportProgress* page = progress_page();
        QCOMPARE(wizard->currentPage(), page);
        QVERIFY(page->isComplete());
        QVERIFY(enabled(QWizard::FinishButton));
        // Once the import has begun there is no way back to the settings: the form sits on a
        // commit page, so the same input cannot be sent a second time by going back and pressing
        // Start again.
        QVERIFY(!enabled(QWizard::BackButton));
        QCOMPARE(page->label->text(), DONE);
        QCOMPARE(page->progress->value(), page->progress->maximum());
        // Value and maximum would also agree at zero of zero, which is a bar that has counted
        // nothing. The comparison above has meaning only together with this one.
        QVERIFY(page->progress->maximum() > 0);
        const QStringList expected{"Inbox: Write", "Inbox: Read [finished]"};
        if (kind == u"local") {
            // The data file was repaired and is read again by a new source.
            QVERIFY2(page_log().startsWith("The result was cleaned up:\n"), qPrintable(page_log()));
            QVERIFY(page_log().split(u'\n').size() > 1);
            // One change of source and nothing else: the clean-up is expected to swap the source
            // once, with no messages replayed on the old one. The new source has not been started
            // yet, so the test starts it before reading the items.
            QCOMPARE(events.events(), QStringList{events::AfterSourceChanged});
            const SourcePtr after = holder->get_source();
            QVERIFY(after != before);
            after->start();
            QCOMPARE(items_of(*after), expected);
        } else {
            // The in-memory source would come back empty: it stays, and its subscribers read it
            // again, without a second start.
            QCOMPARE(page_log(), QStringLiteral("The result was cleaned up:\n"));
            QCOMPARE(holder->get_source(), before);
            QCOMPARE(events.events(), QStringList{events::SourceMessagesProcessed});
            QCOMPARE(items_of(*before), expected);
        }
    }

    // The smart import adds only what the data lacks: the same file twice adds nothing.
    void a_smart_import_adds_only_what_is_missing() {
        open_holder("memory");
        const QString file = write_export(false);
        import_file(file, true);
        // The holder and its data stay; only the window is replaced. The second import thus meets
        // the backlog, both items and the finished state that the first one brought in.
        delete wizard;
        import_file(file, true);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(items_of(*holder->get_source()),
                 (QStringList{"Inbox: Write", "Inbox: Read [finished]"}));
    }

    // A line that fails ends a replay: what came before it is in the data, and the views are
    // brought to it by the same clean-up as after success; then the log says where it stopped,
    // why, and how to get past it, and the page ends without an unexpected error.
    void a_failing_import_is_cleaned_up_and_reported_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("into a data file") << "local";
        QTest::newRow("in memory") << "memory";
    }
    void a_failing_import_is_cleaned_up_and_reported() {
        QFETCH(QString, kind);
        open_holder(kind);
        const QString file = write_export(false);
        // Taken before the bad line is appended. The export holds one line for the user and four
        // commands, five in all, so the bad line is expected as number 6. Computing it keeps the
        // test right if the export grows.
        const qsizetype line = read_lines(file).size() + 1;
        append_line(file, "bad line");
        const SourcePtr before = holder->get_source();
        events.calls.clear();
        import_file(file, false);

        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        PageImportProgress* page = progress_page();
        QVERIFY(page->isComplete());
        QCOMPARE(page->label->text(), STOPPED);
        QVERIFY(enabled(QWizard::FinishButton));
        QVERIFY(page_log().startsWith("The result was cleaned up:\n"));
        // The reason is the log's last line, after the clean-up's own output, so a user who looks
        // at the end of the log finds it. The count of four commands leaves out the line for the
        // user.
        QCOMPARE(page_log().split(u'\n').last(),
                 QStringLiteral("The import stopped at line %1 of %2: Bad syntax: bad line. What "
                                "came before that line is in your data (4 commands). \"Ignore "
                                "errors and continue\" skips such lines: check it and import the "
                                "file again. Choose the smart import then: a replay would apply "
                                "the commands before that line a second time.")
                     .arg(line)
                     .arg(file));
        const QStringList expected{"Inbox: Write", "Inbox: Read [finished]"};
        if (kind == u"local") {
            QCOMPARE(events.events(), QStringList{events::AfterSourceChanged});
            // The replacement source is handed over unstarted, as after a successful import.
            // Starting it replays the repaired file and shows that the part imported before the
            // bad line was written and can be read.
            holder->get_source()->start();
            QCOMPARE(items_of(*holder->get_source()), expected);
        } else {
            QCOMPARE(holder->get_source(), before);
            QCOMPARE(events.events(), QStringList{events::SourceMessagesProcessed});
            QCOMPARE(items_of(*before), expected);
        }
    }

    // A smart import reads the whole file before it adds anything: a line it cannot apply
    // stops it with nothing imported and nothing cleaned up. With errors ignored, either import
    // skips such lines and the log counts them, the first few by number; when it skipped every
    // change of the file, the page says that nothing was imported, not "Done".
    void a_line_that_cannot_be_applied_data() {
        QTest::addColumn<bool>("smart");
        QTest::addColumn<bool>("ignore_errors");
        // The texts hold marks such as <line> where the number depends on the length of the export
        // or on the folder. The test fills them in, so a row states just how many bad lines there
        // are and what is said about them.
        QTest::addColumn<int>("bad_lines");
        QTest::addColumn<bool>("only_bad"); // the file holds its user and the bad lines only
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QStringList>("items");
        const QStringList all{"Inbox: Write", "Inbox: Read [finished]"};
        QTest::newRow("smart")
            << true << false << 1 << false << NOTHING
            << "The import stopped at line <line> of <file>: Workitem \"w9\" not found. Nothing "
               "was "
               "imported. \"Ignore errors and continue\" skips such lines: check it and import "
               "the file again."
            << QStringList();
        QTest::newRow("smart, errors ignored")
            << true << true << 1 << false << DONE
            << "Skipped 1 line of the file that could not be imported: <line>. Larkwell's log says "
               "why each was skipped."
            << all;
        QTest::newRow("replayed, errors ignored, many lines")
            << false << true << 7 << false << DONE
            << "Skipped 7 lines of the file that could not be imported: <five lines> and 2 more. "
               "Larkwell's log says why each was skipped."
            << all;
        // Shared by both kinds of import, since skipping must be reported alike. The file is then
        // cut to its first line, so the two bad lines are numbers 2 and 3.
        const QString every_line_skipped = QStringLiteral(
            "Skipped 2 lines of the file that could not be imported: <line>, <line+1>. "
            "Larkwell's log says why each was skipped.");
        QTest::newRow("replayed, errors ignored, every line skipped")
            << false << true << 2 << true << NOTHING << every_line_skipped << QStringList();
        QTest::newRow("smart, errors ignored, every line skipped")
            << true << true << 2 << true << NOTHING << every_line_skipped << QStringList();
    }
    void a_line_that_cannot_be_applied() {
        QFETCH(bool, smart);
        QFETCH(bool, ignore_errors);
        QFETCH(int, bad_lines);
        QFETCH(bool, only_bad);
        QFETCH(QString, status);
        QFETCH(QString, told);
        QFETCH(QStringList, items);
        open_holder("memory");
        const QString file = write_export(false);
        // A command for a work item whose own line was lost, as a damaged history holds it.
        QString lost = read_lines(file).last();
        // The copied line completes "w2". With the id changed to one that no line creates, it
        // still reads as a command but has nothing to act on, so it fails when applied and not
        // when parsed, unlike the "bad line" of the test before.
        lost.replace(QStringLiteral("\"w2\""), QStringLiteral("\"w9\""));
        if (only_bad)
            write_file(file, (read_lines(file).first() + u'\n').toUtf8());
        // Counted after the file may have been cut down: 6 for the full export, 2 when the user's
        // line alone is left. The expected numbers in the log follow from this one.
        const qsizetype first = read_lines(file).size() + 1;
        for (int i = 0; i < bad_lines; ++i)
            append_line(file, lost);
        events.calls.clear();
        import_file(file, smart, ignore_errors);

        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(progress_page()->isComplete());
        QCOMPARE(progress_page()->label->text(), status);
        QStringList five;
        for (qsizetype line = first; line < first + 5; ++line)
            five << QString::number(line);
        // Works on a copy, because replace changes the string it is called on. Marks that a row
        // does not use are simply not found, so the same chain serves all the rows.
        const QString expected = QString(told)
                                     .replace("<line+1>", QString::number(first + 1))
                                     .replace("<line>", QString::number(first))
                                     .replace("<file>", file)
                                     .replace("<five lines>", five.join(", "));
        QCOMPARE(page_log().split(u'\n').last(), expected);
        // Applies to the smart import that stopped with an error. The rows that ignored errors and
        // skipped everything also end with NOTHING, but no claim is made here about whether a
        // clean-up ran for them.
        if (status == NOTHING && !ignore_errors) {
            QVERIFY(events.calls.isEmpty()); // no clean-up, no reload
            QCOMPARE(page_log(), expected);
        }
        QCOMPARE(items_of(*holder->get_source()), items);
    }

    // A file that is not there, or encrypted under a passphrase that is not set here, is
    // refused before anything is imported: no clean-up, the reason and what to do in the log,
    // and the page says that nothing was imported.
    void an_unreadable_data_file_changes_nothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("ignore_errors");
        QTest::addColumn<QString>("reason");
        // The same text is expected with errors ignored and without. An encrypted file is refused
        // as a whole, so the advice is about the passphrase and never about skipping lines.
        const QString off = QStringLiteral(
            "%1 is encrypted, and end-to-end encryption is off here, so it cannot be read. To give "
            "its passphrase, open Settings (F10) and, on the Connection tab, check \"End-to-end "
            "encryption\": the row \"End-to-end encryption key\" shows under it. Enter the "
            "passphrase the file was encrypted with there, press Apply, and import the file "
            "again.");
        const QString another = QStringLiteral(
            "%1 is encrypted with another passphrase than the one set here, so it cannot be read. "
            "To import it, export the data again where the file was made, with \"Export in plain "
            "text (decrypted)\" checked, and import that file here. Do not enter the file's "
            "passphrase as \"End-to-end encryption key\" in Settings instead: your own data is "
            "encrypted with the key set now, so under another key Larkwell cannot read it, and "
            "saves no change, until the current key is set back.");
        QTest::newRow("no file") << "plain"
                                 << "missing.txt" << false
                                 << "Cannot read %1: there is no such file. Choose a file that "
                                    "exists and that you may read, and import again.";
        QTest::newRow("encrypted, encryption off") << "off"
                                                   << "export.txt" << false << off;
        QTest::newRow("encrypted, encryption off, errors ignored") << "off"
                                                                   << "export.txt" << true << off;
        QTest::newRow("encrypted with another passphrase") << "another"
                                                           << "export.txt" << false << another;
    }
    void an_unreadable_data_file_changes_nothing() {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(bool, ignore_errors);
        QFETCH(QString, reason);
        // The target is encrypted in the row "another" alone. In the row "off" the holder stays
        // plain while the file is encrypted, and in "plain" there is no export, since that row
        // names a file that does not exist.
        open_holder("local", kind == u"another");
        if (kind != u"plain")
            write_export(true);
        // Changed after the export has been written and the holder opened. The file stays under
        // the passphrase of that moment while the settings now name another, which is the mismatch
        // this row needs.
        if (kind == u"another")
            fixture->settings->set(
                Params{{S::SOURCE_ENCRYPTION_KEY, QStringLiteral("another passphrase")},
                       {S::SOURCE_ENCRYPTION_KEY_CACHE, QString()}});
        const SourcePtr before = holder->get_source();
        // The data file's lines are kept to compare afterwards. The label and the log alone would
        // not reveal an import that wrote something before it was refused.
        const QStringList data_before = read_lines(path("data.txt"));
        events.calls.clear();
        import_file(path(file), true, ignore_errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(progress_page()->isComplete());
        QCOMPARE(progress_page()->label->text(), NOTHING);
        QCOMPARE(page_log(), reason.arg(path(file)));
        QCOMPARE(holder->get_source(), before);
        // No event at all, so neither a clean-up nor a reload took place, and the source is still
        // the same object. Views that listen to it have nothing to do after such a refusal.
        QVERIFY(events.calls.isEmpty());
        QCOMPARE(read_lines(path("data.txt")), data_before);
    }

    // The clean-up after an import repairs the data file, and a repair moves the lines that it
    // cannot read out of it. The user asked for an import: with such lines in the data file it
    // is refused before anything is imported, and says to repair first.
    void lines_the_clean_up_would_move_out_refuse_the_import_data() {
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("told");
        QTest::newRow("an encrypted line that does not decrypt while others do")
            << true
            << "1 encrypted line(s) could not be decrypted (damaged, or written under another "
               "passphrase: line 3)";
        QTest::newRow("lines that cannot be read") << false
                                                   << "2 line(s) could not be read "
                                                      "(lines 3, 4)";
    }
    void lines_the_clean_up_would_move_out_refuse_the_import() {
        QFETCH(bool, encrypted);
        QFETCH(QString, told);
        open_holder("local", encrypted);
        holder->get_source()->execute<CreateBacklogStrategy>({"b0", "Mine"}, true, day_at(1));
        if (encrypted) {
            QString damaged = read_lines(path("data.txt")).last();
            // Changes one character in the middle of a copy and leaves the good original in place.
            // An A becomes a B and anything else an A, so the result differs from the original
            // whatever stood there.
            damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == u'A' ? u'B' : u'A';
            append_line(path("data.txt"), damaged);
        } else {
            append_line(path("data.txt"), "garbage");
            append_line(path("data.txt"), "more garbage");
        }
        const QString file = write_export(encrypted);
        // Taken after the damage was added, since the bad lines are part of what must survive. A
        // refusal that quietly removed them would fail the comparison at the end.
        const QStringList data_before = read_lines(path("data.txt"));
        events.calls.clear();
        import_file(file, true);

        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(progress_page()->isComplete());
        QCOMPARE(progress_page()->label->text(), NOTHING);
        QCOMPARE(page_log(),
                 QStringLiteral("Cannot import the file: in your data file %1 %2, and the clean-up "
                                "that follows an import would move them out of it. Repair the "
                                "data file first (Settings > Connection > Repair): it sets them "
                                "aside in a backup file and names them. Then import the file "
                                "again.")
                     .arg(QDir::toNativeSeparators(path("data.txt")), told));
        QVERIFY(events.calls.isEmpty());
        QCOMPARE(read_lines(path("data.txt")), data_before);
        // A repair sets aside a backup, so a second file whose name begins with "data.txt" would
        // betray that one had been started. The export and the other holder's file have different
        // names and do not match the pattern.
        QCOMPARE(QDir(dir->path()).entryList({"data.txt*"}, QDir::Files), QStringList{"data.txt"});
    }

    // The clean-up after a complete import cannot rewrite the data file (a read-only folder, a
    // full disk): the page says that the import is complete and why only the clean-up failed,
    // with no bug report; the data file, replayed again, holds what was imported.
    void a_clean_up_that_cannot_rewrite_the_data_file() {
        struct UnrenamableOps : DataFileOps {
            // Off at first, so that opening the holder and writing the first backlog work as
            // usual. The test turns it on right before the import; appending is not affected, so
            // the import itself succeeds and just the replacement of the file fails.
            bool fail = false;
            bool rename_over(const QString& from, const QString& to, QString& error) override {
                if (!fail)
                    return DataFileOps::rename_over(from, to, error);
                // This text has to appear word for word in the log, where the user learns the
                // cause of the failure. Returning false without setting it would leave the message
                // with no reason.
                error = QStringLiteral("Read-only file system");
                return false;
            }
        };
        const auto ops = std::make_shared<UnrenamableOps>();
        open_holder("local", false, ops);
        // Later than the file's lines: the clean-up puts those before it, and so rewrites.
        holder->get_source()->execute<CreateBacklogStrategy>({"b0", "Mine"}, true, day_at(5));
        const QString file = write_export(false);
        ops->fail = true;
        events.calls.clear();
        import_file(file, true);

        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        PageImportProgress* page = progress_page();
        QVERIFY(page->isComplete());
        QCOMPARE(page->label->text(),
                 QStringLiteral("The import is complete, but the clean-up after it failed: the "
                                "log below says why. You can now close this window."));
        QCOMPARE(page_log(),
                 QStringLiteral("The import is complete: what it imported is in your data file. "
                                "Only the clean-up after it failed: Could not replace the data "
                                "file %1: Read-only file system. It is unchanged. The clean-up (a "
                                "repair of the data file) puts the imported lines in time order "
                                "and numbers them again; your data does not need it to load. Once "
                                "the cause is dealt with, run Settings > Connection > Repair to "
                                "do it.")
                     .arg(QDir::toNativeSeparators(path("data.txt"))));
        // The source is replaced even though the file could not be rewritten, so the views still
        // come to what was imported. Starting the new source then proves that the lines load in
        // the order in which they were appended.
        QCOMPARE(events.events(), QStringList{events::AfterSourceChanged});
        holder->get_source()->start();
        // The backlog "Mine" has no work item, so it does not show in this list. It is there to
        // force the rewrite by its later time, and it adds nothing to compare.
        QCOMPARE(items_of(*holder->get_source()),
                 (QStringList{"Inbox: Write", "Inbox: Read [finished]"}));
    }

    // A file of another kind, of which no line reads as a command: refused as such at once,
    // whether errors are ignored or not (ignoring them would not help), before anything is
    // changed.
    void a_file_of_another_kind_is_refused_data() {
        // Both kinds of import are crossed with both settings for errors, because the file must be
        // refused in the same way four times. A replay that ignored errors could otherwise skip
        // both lines and report them as skipped.
        QTest::addColumn<bool>("smart");
        QTest::addColumn<bool>("ignore_errors");
        QTest::newRow("replay") << false << false;
        QTest::newRow("replay, errors ignored") << false << true;
        QTest::newRow("smart") << true << false;
        QTest::newRow("smart, errors ignored") << true << true;
    }
    void a_file_of_another_kind_is_refused() {
        QFETCH(bool, smart);
        QFETCH(bool, ignore_errors);
        open_holder("memory");
        const SourcePtr before = holder->get_source();
        write_file(path("notes.txt"), "just some notes\nand more\n");
        import_file(path("notes.txt"), smart, ignore_errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(progress_page()->isComplete());
        QCOMPARE(progress_page()->label->text(), NOTHING);
        QVERIFY2(page_log().contains(path("notes.txt") + " is not a Larkwell data file: none of "
                                                         "its lines reads as a command (line 1: "),
                 qPrintable(page_log()));
        QVERIFY2(page_log().endsWith("Choose a file that Larkwell exported, or a copy of a data "
                                     "file, and import again."),
                 qPrintable(page_log()));
        QVERIFY2(!page_log().contains(u"Ignore errors"), qPrintable(page_log()));
        QCOMPARE(items_of(*holder->get_source()), QStringList());
        QCOMPARE(holder->get_source(), before);
    }

    // A file without a line is not treated as one of another kind: the import ends without an
    // error. The bar is expected at 1 of 1, because a maximum of zero would make a Qt progress bar
    // show endless activity.
    void an_empty_data_file_fills_the_bar() {
        open_holder("memory");
        write_file(path("empty.txt"), "");
        import_file(path("empty.txt"), false);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(progress_page()->progress->maximum(), 1);
        QCOMPARE(progress_page()->progress->value(), 1);
        QVERIFY(progress_page()->isComplete());
    }

    // --- The CSV task list ---

    void imports_a_csv_task_list_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<bool>("skip_header");
        QTest::addColumn<int>("delimiter");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("without a header")
            << QByteArray("Inbox,Write,new\nInbox,Read,completed\n") << false << 0
            << QStringList{"Inbox: Write", "Inbox: Read [finished]"};
        QTest::newRow("a header, skipped unchecked")
            << QByteArray("Backlog,Task\nInbox,Write,new\n") << true << 0
            << QStringList{"Inbox: Write"};
        // The last row goes back to the first backlog and must join it, not open a second "Inbox".
        // The items are therefore listed by backlog and not by row, with "Later" at the end. The
        // row also mixes in CRLF line ends, a doubled quote inside quotes and a last line without
        // an end.
        QTest::newRow("a backlog in rows apart, quoted fields")
            << QByteArray("Inbox,\"Write, then read\",new\r\nLater,Call,new\r\n"
                          "Inbox,\"Say \"\"hi\"\"\",new")
            << false << 0
            << QStringList{"Inbox: Write, then read", "Inbox: Say \"hi\"", "Later: Call"};
        // The mark has to be removed before the fields are split. If it stayed, the quote would
        // not be the first character of its field, and the comma in "In, box" would cut the name
        // in two.
        QTest::newRow("a byte-order mark before a quoted field")
            << QByteArray("\xEF\xBB\xBF\"In, box\",Write,new\n") << false << 0
            << QStringList{"In, box: Write"};
        QTest::newRow("semicolons")
            << QByteArray("Inbox;Write;new\n") << false << 1 << QStringList{"Inbox: Write"};
        QTest::newRow("tabs") << QByteArray("Inbox\tWrite\tnew\n") << false << 2
                              << QStringList{"Inbox: Write"};
        // Blank lines are skipped wherever they are; the header is the first row of text.
        QTest::newRow("blank lines between rows and at the end")
            << QByteArray("Inbox,Write,new\n\n  \nInbox,Read,completed\n\n\r\n") << false << 0
            << QStringList{"Inbox: Write", "Inbox: Read [finished]"};
        // Skipping the header must not be satisfied by the blank line. If it were, "Backlog,Task"
        // would be read as a task and stop the import, since it has two columns and not three.
        QTest::newRow("a blank line before the header")
            << QByteArray("\nBacklog,Task\nInbox,Write,new") << true << 0
            << QStringList{"Inbox: Write"};
        // A spreadsheet's empty row is all separators: blank too, wherever it is.
        QTest::newRow("rows of tabs before the header and at the end")
            << QByteArray("\t\t\nBacklog\tTask\tState\nInbox\tWrite\tnew\n\t\t\r\n \t\t\n") << true
            << 2 << QStringList{"Inbox: Write"};
        // A row of separators has the right number of columns, so it could pass for a task with an
        // empty name and an empty state. It is taken as blank instead, with or without spaces
        // between the commas.
        QTest::newRow("rows of commas") << QByteArray("Inbox,Write,new\n,,\n, ,\n") << false << 0
                                        << QStringList{"Inbox: Write"};
    }
    void imports_a_csv_task_list() {
        QFETCH(QByteArray, csv);
        QFETCH(bool, skip_header);
        QFETCH(int, delimiter);
        QFETCH(QStringList, items);
        open_holder("memory");
        const SourcePtr before = holder->get_source();
        import_csv(csv, skip_header, delimiter);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(progress_page()->isComplete());
        QCOMPARE(progress_page()->label->text(), DONE);
        // A CSV import adds its commands to the running source and is not followed by a repair.
        // This is where it differs from the data-file import, whose log begins with the clean-up.
        QCOMPARE(holder->get_source(), before); // nothing repaired, nothing replaced
        const QString separator = QStringList{",", ";", "\t"}[delimiter];
        QVERIFY2(page_log().startsWith("Importing from " + path("tasks.csv") + " using \"" +
                                       separator + "\" as delimiter.\n"),
                 qPrintable(page_log()));
        QCOMPARE(items_of(*before), items);
        // The backlog's name is the part of the first expected item before the colon: "Inbox:
        // Write" gives "Inbox". The closing quote is left out of the search, so what follows the
        // name in the log line stays free.
        if (!items.isEmpty())
            QVERIFY2(page_log().contains("Created backlog \"" + items.first().section(':', 0, 0)),
                     qPrintable(page_log()));
    }

    // Names from a CSV file lose their control characters and bidirectional marks: no NUL
    // reaches the data file, and no override turns the rest of a row around.
    void csv_names_lose_control_characters() {
        open_holder("local");
        // The NUL is joined as a single character because a literal handed to QByteArray ends at
        // its first NUL. With the unwanted characters taken out, the two names must close up to
        // "Inbox" and "Write it", with no blank put in their place.
        import_csv(QByteArray("In") + '\0' + "box\xE2\x80\xAE,Wr\x01it\x1B" + '\0' +
                   "e\xE2\x81\xA6 it\xE2\x81\xA9,new\n");
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(progress_page()->label->text(), DONE);
        QCOMPARE(items_of(*holder->get_source()), QStringList{"Inbox: Write it"});
        // The stored bytes are read as well, since names in memory could look right while the file
        // still held what was to be removed. The check for "Inbox" first makes sure that the names
        // are present as plain text.
        QFile data(path("data.txt"));
        QVERIFY(data.open(QIODevice::ReadOnly));
        const QByteArray bytes = data.readAll();
        QVERIFY(bytes.contains("Inbox"));
        QVERIFY(!bytes.contains('\0'));
        QVERIFY(!bytes.contains("\xE2\x80\xAE"));
    }

    // A bad row anywhere stops the import before anything is written; the page still ends.
    void a_bad_row_imports_nothing_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<bool>("skip_header");
        QTest::addColumn<int>("delimiter");
        QTest::addColumn<QString>("fatal");
        const QString columns = QStringLiteral("Fatal error: Unable to read row %1 -- it must "
                                               "have exactly three columns, but we parsed %2 "
                                               "instead.");
        const QString state = QStringLiteral("Fatal error: Unable to read row %1 -- task state "
                                             "must be either \"new\" or \"completed\", but was "
                                             "\"%2\".");
        // The two blank lines are skipped as data but still counted, so the short row is number 4.
        // A user can go straight to that line in an editor.
        QTest::newRow("row numbers count blank lines")
            << QByteArray("Inbox,Write,new\n\n\nInbox,Read\n") << false << 0
            << columns.arg(4).arg(2);
        QTest::newRow("row numbers are lines after a quoted line break")
            << QByteArray("Inbox,\"a\nb\",new\nInbox,x,bad\n") << false << 0
            << state.arg(3).arg("bad");
        QTest::newRow("semicolons read as commas")
            << QByteArray("Inbox;Write;new\n") << false << 0 << columns.arg(1).arg(1);
        // The skipped header counts as row 1 and the good task as row 2, so the row with four
        // fields is number 3. The good task must not be imported either, which is why the whole
        // list is read before the first command.
        QTest::newRow("four fields after good rows")
            << QByteArray("h,e,ad\nInbox,Write,new\nInbox,Read,new,x\n") << true << 0
            << columns.arg(3).arg(4);
        QTest::newRow("a header taken as a task")
            << QByteArray("Backlog,Task,State\nInbox,Write,new\n") << false << 0
            << state.arg(1).arg("State");
        QTest::newRow("a state in capitals")
            << QByteArray("Inbox,Write,New\n") << false << 0 << state.arg(1).arg("New");
        // The state is compared exactly as it stands between the commas: neither its case nor a
        // leading blank is forgiven. The message repeats the blank inside the quotes, so the user
        // can see it.
        QTest::newRow("a state with a blank")
            << QByteArray("Inbox,Write, new\n") << false << 0 << state.arg(1).arg(" new");
        const QString no_task = QStringLiteral(
            "Nothing to import: %1 holds no task, only blank lines or a header. Add one row for "
            "each task (backlog, task, state) and import it again.");
        QTest::newRow("only a header") << QByteArray("a,b,c\n\n") << true << 0 << no_task;
        QTest::newRow("only blank lines") << QByteArray("\n\n") << false << 0 << no_task;
    }
    void a_bad_row_imports_nothing() {
        QFETCH(QByteArray, csv);
        QFETCH(bool, skip_header);
        QFETCH(int, delimiter);
        QFETCH(QString, fatal);
        open_holder("memory");
        import_csv(csv, skip_header, delimiter);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        // The rows of the first two kinds have their numbers filled in already, while the text for
        // a list without tasks still holds a place for the path, which is not known until the test
        // runs. The percent sign tells the two apart.
        QCOMPARE(page_log().split(u'\n').last(),
                 fatal.contains(u'%') ? fatal.arg(path("tasks.csv")) : fatal);
        QVERIFY(progress_page()->isComplete());
        QCOMPARE(progress_page()->label->text(), NOTHING);
        QCOMPARE(items_of(*holder->get_source()), QStringList());
    }

    // A change that cannot be saved (the disk is full) stops an import as nothing in the file
    // explains: the global handler tells it in its "Change not saved" box, no bug report, and
    // the page still ends.
    void a_change_that_cannot_be_saved_ends_the_page_data() {
        QTest::addColumn<QString>("type");
        QTest::newRow("task list") << "csv";
        QTest::newRow("data file") << "file";
    }
    void a_change_that_cannot_be_saved_ends_the_page() {
        QFETCH(QString, type);
        open_holder("local");
        const QString file = write_export(false);
        write_file(path("tasks.csv"), "Inbox,Write,new\n");
        {
            // The limit is the file's present size, so the next append cannot be written. The
            // block ends the limit before the checks run, and the two input files were written
            // before it began, since they would be subject to it as well.
            const FileSizeLimit full(QFileInfo(path("data.txt")).size());
            // Queued before the import because the box opens while it runs. That no answer is
            // pending afterwards proves that the box was really shown, and shown once.
            Prompts::set_next_answer(PromptButton::Ok); // "Change not saved"
            if (type == u"csv")
                import_csv(QByteArray());
            else
                import_file(file, false);
        }
        // Delivers what the import has left in the event queue, such as a report on its way to the
        // handler, before the prompts and the errors are examined.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Prompts::pending_answers(), 0);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(progress_page()->isComplete());
        QVERIFY(enabled(QWizard::FinishButton));
        QCOMPARE(progress_page()->label->text(), STOPPED);
        QVERIFY2(page_log().split(u'\n').last().startsWith("The import stopped: "),
                 qPrintable(page_log()));
    }

    // A file that cannot be read as a task list: the reason and what to do in the log, not an
    // unexpected error; the page says that nothing was imported.
    void an_unreadable_task_list_is_reported_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("error");
        const QString correct = QStringLiteral(
            ". Save it as UTF-8 text with every quoted field closed, and import it again.");
        QTest::newRow("invalid UTF-8") << QByteArray("Inbox,Wr\xFF\xFEite,new\n")
                                       << "Cannot read %1: it is not UTF-8 text" + correct;
        // The quote opened in row 2 swallows the rest of the file, the good third row included.
        // The message names the row where the field begins, because the end of the file would not
        // help to find it.
        QTest::newRow("a quote that is never closed")
            << QByteArray("Inbox,Write,new\nInbox,\"Read,new\nLater,Call,new\n")
            << "Cannot read %1: the quoted field that begins in row 2 is not closed" + correct;
        QTest::newRow("no file") << QByteArray()
                                 << "Cannot read %1: No such file or directory. Choose a file "
                                    "that exists and that you may read, and import again.";
    }
    void an_unreadable_task_list_is_reported() {
        QFETCH(QByteArray, csv);
        QFETCH(QString, error);
        open_holder("memory");
        import_csv(csv);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(progress_page()->isComplete());
        QCOMPARE(progress_page()->label->text(), NOTHING);
        // The whole log is compared: the line that names the file and the delimiter, then the
        // reason. The first of them comes even for a file that cannot be opened, and nothing may
        // follow the reason.
        QCOMPARE(page_log(), "Importing from " + path("tasks.csv") +
                                 " using \",\" as delimiter.\n" + error.arg(path("tasks.csv")));
        QCOMPARE(items_of(*holder->get_source()), QStringList());
    }

    // --- An import that runs while the window lives ---

    /// An export of `count` backlogs with a work item each: 2 * `count` + 1 lines.
    QString write_long_export(int count) {
        // As in the short export, the data comes from a holder of its own. With a count of 60 it
        // gives 60 backlogs and 60 items, so 121 lines, long enough for a cancel to arrive in the
        // middle.
        const HolderFixture other(path("other.txt"), false, false);
        const SourcePtr source = other.holder->get_source();
        for (int i = 0; i < count; ++i) {
            source->execute<CreateBacklogStrategy>(
                {QStringLiteral("b%1").arg(i), QStringLiteral("Backlog %1").arg(i)}, true,
                day_at(1));
            source->execute<CreateWorkitemStrategy>(
                {QStringLiteral("w%1").arg(i), QStringLiteral("b%1").arg(i), "Task"}, true,
                day_at(2));
        }
        export_(*source, path("export.txt"), Tenant::create(other.settings), true, false, {}, {},
                {});
        return path("export.txt");
    }
    /// Moves the wizard to the settings page of `kind` ("csv" or "file") with a long input
    /// chosen (`smart` for a file).
    void prepare_long_import(const QString& kind, bool smart) {
        // Stops short of pressing Start, so that a test can first set the batch interval, attach
        // counters to the progress page or arm the append hook. The CSV list puts 60 tasks into
        // one backlog, each of them completed.
        if (kind == u"csv") {
            QByteArray csv;
            for (int i = 0; i < 60; ++i)
                csv += "Inbox,Task " + QByteArray::number(i) + ",completed\n";
            write_file(path("tasks.csv"), csv);
            open_settings("csv");
            wizard->page_settings->import_location->setText(path("tasks.csv"));
        } else {
            const QString file = write_long_export(60);
            open_settings("file");
            wizard->page_settings->import_location->setText(file);
            if (!smart)
                wizard->page_settings->import_type_replay->setChecked(true);
        }
    }

    void the_page_shows_before_the_first_command_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("smart");
        QTest::newRow("a CSV list") << "csv" << false;
        QTest::newRow("a data file, replayed") << "file" << false;
        QTest::newRow("a data file, smart") << "file" << true;
    }
    void the_page_shows_before_the_first_command() {
        QFETCH(QString, kind);
        QFETCH(bool, smart);
        auto ops = std::make_shared<AppendHook>();
        // The hook sits on the opening of the data file, so the target has to be a data file: an
        // in-memory holder has no such file to append to.
        open_holder("local", false, ops);
        prepare_long_import(kind, smart);
        int painted = 0;
        // Attached after the wizard exists, because the page belongs to it, and before Start, so
        // that no paint of the shown page is missed.
        EventCounter paints(progress_page(), QEvent::Paint, painted);
        // Empty means that no append has happened yet. The first append fills it and later ones
        // leave it alone, so it keeps the state of the page at the moment the first change was
        // about to be written.
        std::optional<bool> shown;
        ops->on_append = [&] {
            if (!shown)
                shown = wizard->currentPage() == progress_page() && progress_page()->isVisible() &&
                        painted > 0 && progress_page()->label->text() == RUNNING;
        };
        start();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(progress_page()->label->text(), DONE);
        // Checked before the value, because an import that appended nothing would leave it empty.
        // The test would then have seen nothing of what it is about.
        QVERIFY(shown.has_value());
        QVERIFY(*shown);
    }

    // Cancel stops the import between two commands: the page counts the changes that landed,
    // which are whole lines of the data file, and Finish closes the wizard. Meanwhile no other
    // window takes input.
    void cancel_stops_between_commands_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("smart");
        QTest::addColumn<QString>("rest");
        QTest::newRow("a CSV list") << "csv" << false << "the rest of the list";
        QTest::newRow("a data file, replayed") << "file" << false << "the rest of the file";
        QTest::newRow("a data file, smart") << "file" << true << "the rest of the file's data";
    }
    void cancel_stops_between_commands() {
        QFETCH(QString, kind);
        QFETCH(bool, smart);
        QFETCH(QString, rest);
        auto ops = std::make_shared<AppendHook>();
        open_holder("local", false, ops);
        // Read before the import, as the data file is not empty at the start. The number of
        // changes reported at the end is compared with the growth from here.
        const qsizetype lines_before = read_lines(path("data.txt")).size();
        prepare_long_import(kind, smart);
        // With no time between its turns of the event loop, the import gives queued clicks a
        // chance to arrive early. A longer interval could let a good part of the input through
        // before Cancel is heard.
        progress_page()->batch_interval = std::chrono::milliseconds(0);
        QWidget other;
        auto* button = new QPushButton("Other", &other);
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        other.show();
        int appends = 0;
        ops->on_append = [&] {
            // Acts at the tenth append and at no other, so the clicks are queued once, after some
            // changes have landed and long before the end. The clicks are not made from here
            // directly, since this code runs in the middle of a write.
            if (++appends != 10)
                return;
            // Both clicks are queued: they arrive while the import lets the event loop run.
            QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
            QTimer::singleShot(0, wizard, [this] {
                QTest::mouseClick(wizard->button(QWizard::CancelButton), Qt::LeftButton);
            });
        };
        start();

        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        PageImportProgress* page = progress_page();
        QCOMPARE(page->label->text(),
                 QStringLiteral("The import was cancelled: the log below says what was "
                                "imported. You can now close this window."));
        // The click on the other window was queued ahead of the one on Cancel, so it had its turn
        // first. A count of zero shows that the window was blocked, not that the click came too
        // late.
        QCOMPARE(clicks, 0);
        // The first group is the number of changes and the second names what was left out, which
        // differs for a list, a replay and a smart import. The count cannot be fixed in advance,
        // since it depends on when the click is delivered.
        const QRegularExpression told(QStringLiteral(
            "The import was cancelled: (\\d+) changes are in your data; (.*) was not imported\\."));
        const QRegularExpressionMatch match = told.match(page_log().split(u'\n').last());
        QVERIFY2(match.hasMatch(), qPrintable(page_log()));
        QCOMPARE(match.captured(2), rest);
        const qsizetype landed = match.captured(1).toLongLong();
        QVERIFY2(landed > 0 && landed < 60, qPrintable(page_log()));
        // One change is one line of the data file, so the reported number must equal the growth
        // exactly. A data-file import that was cancelled is held to this as well, so nothing may
        // add or remove lines after the cancel.
        QCOMPARE(read_lines(path("data.txt")).size() - lines_before, landed);
        // A file that ends in a line break has no half-written last line, which could otherwise
        // join with the next append. The reload below then reads the same file with both
        // tolerances for errors turned off.
        QVERIFY(read_whole_file(path("data.txt")).endsWith('\n'));
        // The data file loads strictly, the lines that landed with it.
        fixture->settings->set(
            Params{{S::SOURCE_IGNORE_ERRORS, QStringLiteral("False")},
                   {S::SOURCE_IGNORE_INVALID_SEQUENCE, QStringLiteral("False")}});
        // The old source is closed before a new one is requested, so the items below come from
        // reading the file again and not from what the import left in memory.
        holder->close_current_source();
        const SourcePtr reloaded = holder->request_new_source();
        reloaded->start();
        QVERIFY(!items_of(*reloaded).isEmpty());
        QVERIFY(enabled(QWizard::FinishButton));
        // Finish is expected to destroy the window, not just hide it, and that takes a further
        // turn of the event loop. The pointer turns null when it happens, which is what the last
        // check waits for.
        QPointer<ImportWizard> closing = wizard;
        wizard->button(QWizard::FinishButton)->click();
        QTRY_VERIFY(closing.isNull());
    }

    // The clean-up after a data-file import lets the event loop run while it reads and tries the
    // data file; Cancel then takes nothing back: every change is in, and the page ends done.
    void cancel_during_the_clean_up_is_too_late() {
        open_holder("local", false);
        prepare_long_import("file", true);
        progress_page()->batch_interval = std::chrono::milliseconds(0);
        PageImportProgress* page = progress_page();
        int turns_in_clean_up = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            // Being complete and still importing at once is the mark of the clean-up: the page
            // already counts as complete while the work has not ended. Before that phase and after
            // it, the timer does nothing.
            if (!page->isComplete() || !page->is_importing())
                return;
            // Cancel is clicked on the first turn seen in the clean-up, and later turns are merely
            // counted. The counter goes up before the click, so a turn that runs inside the click
            // cannot press the button again.
            if (turns_in_clean_up++ == 0)
                QTest::mouseClick(wizard->button(QWizard::CancelButton), Qt::LeftButton);
        });
        // A timer of zero fires on each pass of the event loop, so it gets a turn whenever the
        // clean-up lets the loop run. If the clean-up blocked throughout, the counter would stay
        // at zero.
        watch.start(0);
        start();

        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        // More than one turn means that the event loop went on running within the clean-up after
        // the click. With a single turn the click might have come at its very end and proved
        // little.
        QVERIFY(turns_in_clean_up > 1);
        QCOMPARE(page->label->text(), QStringLiteral("Done. You can now close this window."));
        QVERIFY2(page_log().startsWith("The result was cleaned up:\n"), qPrintable(page_log()));
        // Outside an import Cancel closes a wizard. Here the click must have been ignored
        // altogether, neither stopping the work nor hiding the window with its log.
        QVERIFY(wizard->isVisible());
    }
};

// Makes a main function with a QApplication, which the widgets need. The generated file included
// after it holds the meta-object code for the class, which is declared in this source file and not
// in a header, so it can only be compiled here.
QTEST_MAIN(TstImportWizard)
#include "tst_import_wizard.moc"
