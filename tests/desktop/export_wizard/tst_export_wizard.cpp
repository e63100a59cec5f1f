// The export wizard driven page by page: the options and the "Start" button, exports plain,
// encrypted, decrypted, compressed and to a relative name, the refusals that keep the user on
// the settings page, a failing write, an export that cannot start, and the queued callbacks of
// an export whose wizard is gone. The export's handlers wait in a queue, as the program's
// invoker makes them wait for the event loop.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/desktop/export_wizard/export_wizard.h"
#include "lw/desktop/export_wizard/page_export_progress.h"
#include "lw/desktop/export_wizard/page_export_settings.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/threaded_event_source.h"
#include "lw/qt/adapters/url_opener.h"

#include "tests/core/import_export/io_fixture.h"
#include "tests/core/sources/deferred_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

// Compared exactly with the label of the progress page, so a change of wording in the program must
// be made here too.
const QString RUNNING = QStringLiteral(
    "Data export is in progress. Please do not close this window until it completes.");
const QString DONE = QStringLiteral("Done. You can now close this window.");
// Matched as the end of the message only. What stands between the file name and this advice, such
// as a reason given by the system, is left open.
const QString WHAT_TO_DO = QStringLiteral(
    "Nothing was exported. Choose another file, in a folder where you may write, and press "
    "Start again.");

} // namespace

// A test makes a source, opens the wizard on it with open_wizard(), presses "Start" through
// start() and then lets the export run with run_queue(). Between the last two steps the export's
// handlers wait in `queue`, which is where a test can look at the page before any progress, delete
// the wizard or limit the file size. Messages are answered in advance through Prompts and read
// back from its history, while reported exceptions gather in `errors`. init() and cleanup() build
// and take down this shared state around each test.
class TstExportWizard : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    // Built on `clock`, which is declared before it and therefore outlives it.
    std::unique_ptr<ClockOverride> use_clock;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QueuedInvoker> queue;
    std::shared_ptr<DeferredSettings> settings;
    SourcePtr source;
    // Becomes null when a test deletes the wizard itself, so the delete in cleanup() is then a
    // delete of null and does nothing.
    QPointer<ExportWizard> wizard;
    // Filled by the handler that initTestCase() installs. A test that expects a message box and
    // not an unexpected error checks that this list stayed empty.
    QStringList errors;
    // Messages that came up with no answer prepared. cleanup() requires none, so a test must call
    // Prompts::set_next_answer() before the step that asks.
    QList<Prompts::Record> unanswered;
    ExceptionHandler previous_handler;

    QString path(const QString& name) const { return dir->filePath(name); }

    /// A data file with a backlog and a work item (and `extra` more backlogs of long names),
    /// encrypted with end-to-end encryption on.
    void open_file_source(bool e2e, int extra = 0) {
        // The settings deliver their notices through the same queue as the export, so a change is
        // heard only after the queue has run.
        settings = make_emitter<DeferredSettings>(*queue);
        Params values{{S::FILEEVENTSOURCE_FILENAME, path("data.txt")}};
        if (e2e) {
            values.set(S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True"));
            values.set(QStringLiteral("Source.encryption_key!"), QStringLiteral("a passphrase"));
        }
        settings->set(values);
        // Handlers of the settings change run here, before the cryptograph and the source are
        // built from these values.
        queue->run_all();
        CryptographPtr cryptograph;
        // The cryptograph has to agree with the settings above: the Fernet one takes its key from
        // them, the other belongs to data without encryption.
        if (e2e)
            cryptograph = std::make_shared<FernetCryptograph>(*settings);
        else
            cryptograph = std::make_shared<NoCryptograph>(*settings);
        source = make_emitter<FileEventSource>(settings, cryptograph, Tenant::create(settings));
        source->start();
        queue->run_all();
        // The moments rise by one second per command: 1 for the backlog, 2 for the work item, then
        // 3, 4 and so on. With `extra` at 300 the last one is 302.
        source->execute<CreateBacklogStrategy>({"b1", "Inbox"}, true, day_at(1));
        source->execute<CreateWorkitemStrategy>({"w1", "b1", "Write"}, true, day_at(2));
        for (int i = 0; i < extra; ++i)
            source->execute<CreateBacklogStrategy>({"n" + QString::number(i), QString(100, u'x')},
                                                   true, day_at(3 + i));
        // Empties the queue, so that what waits in it after start() comes from the export and not
        // from building the data.
        queue->run_all();
    }

    /// The wizard on `source`, shown on its settings page.
    ExportWizard* open_wizard() {
        // Created without a parent, so the test owns it: either the test deletes it or cleanup()
        // does.
        wizard = new ExportWizard(source, nullptr);
        wizard->show();
        wizard->next();
        // Throws because QVERIFY leaves a function with a plain return, which does not fit one
        // that returns a pointer. A wizard stuck on its first page would make the later checks
        // misleading.
        if (wizard->currentPage() != wizard->page_settings)
            throw std::logic_error("the wizard did not reach its settings page");
        return wizard;
    }
    /// Types the destination and presses "Start".
    void start(const QString& destination) {
        // Setting the text is enough to set option_filename, since the wizard follows the field's
        // changes. next() then validates the settings page and moves on only if that succeeds, so
        // a refusal shows as an unchanged current page.
        wizard->page_settings->export_location->setText(destination);
        wizard->next();
    }
    bool enabled(QWizard::WizardButton which) const { return wizard->button(which)->isEnabled(); }
    // Names what an export left behind besides the data file and the usual destination. Hidden
    // files are listed too, so a temporary file whose name starts with a dot would be noticed.
    QStringList temporary_files() const {
        QStringList names = QDir(dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        names.removeAll(QStringLiteral("data.txt"));
        names.removeAll(QStringLiteral("export.txt"));
        return names;
    }
    /// Runs the queued handlers as the program's event loop would, each failure reported once.
    void run_queue() {
        // An exception ends run_all() early with later handlers still waiting, hence the loop. It
        // relies on the failing handler having left the queue, or it would run again without end.
        while (queue->pending() > 0) {
            try {
                queue->run_all();
            } catch (...) {
                report_exception(std::current_exception());
            }
        }
    }

private Q_SLOTS:
    void initTestCase() {
        // The former handler is kept because the new one captures this object and must not stay
        // installed after the tests. cleanupTestCase() puts it back.
        previous_handler = set_exception_handler(
            [this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
        Prompts::set_unanswered_handler(
            [this](const Prompts::Record& record) { unanswered << record; });
        // Records addresses instead of opening them, so the click on "Open exported file" starts
        // no program on the machine that runs the tests. init() asks for this again after clearing
        // the records.
        UrlOpener::record_only();
    }
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        queue = std::make_unique<QueuedInvoker>();
        errors.clear();
        unanswered.clear();
        // Starts the history at zero, so that a test may require exactly one message.
        Prompts::clear();
        UrlOpener::clear();
        UrlOpener::record_only();
    }
    void cleanup() {
        // The order matters: the wizard goes before the source it works on, and the settings go
        // before the queue they were given by reference. The folder is removed once the source
        // that keeps its file there has been released here.
        delete wizard;
        source.reset();
        settings.reset();
        queue.reset();
        dir.reset();
        use_clock.reset();
        // Stands last because a failed QVERIFY returns at once and would otherwise skip the rest
        // of the teardown.
        QVERIFY(unanswered.isEmpty());
    }
    void cleanupTestCase() {
        // The handler captures this object, so it is taken out before the object goes.
        Prompts::set_unanswered_handler({});
        UrlOpener::clear();
        set_exception_handler(previous_handler);
    }

    // The plain-text box shows what end-to-end encryption allows; the boxes set the options.
    void options_follow_the_boxes_data() {
        QTest::addColumn<bool>("e2e");
        QTest::newRow("end-to-end encryption off") << false;
        QTest::newRow("end-to-end encryption on") << true;
    }
    void options_follow_the_boxes() {
        QFETCH(bool, e2e);
        open_file_source(e2e);
        open_wizard();
        PageExportSettings* page = wizard->page_settings;
        // A checked box means plain text, the opposite of option_encrypted. Without end-to-end
        // encryption it is checked and locked, and the option is false; with it the box starts
        // unchecked and can be changed, and the option is true.
        QCOMPARE(page->export_encrypt->isChecked(), !e2e);
        QCOMPARE(page->export_encrypt->isEnabled(), e2e);
        QCOMPARE(wizard->option_encrypted, e2e);
        QVERIFY(!page->export_compress->isChecked());
        QCOMPARE(wizard->option_compressed, false);
        // No value means that nothing was entered yet, which differs from an empty text.
        QCOMPARE(wizard->option_filename, std::nullopt);
        if (e2e) {
            // Clicked twice to see the option follow in both directions, from true to false and
            // back.
            page->export_encrypt->click();
            QCOMPARE(wizard->option_encrypted, false);
            page->export_encrypt->click();
            QCOMPARE(wizard->option_encrypted, true);
        }
        page->export_compress->click();
        QCOMPARE(wizard->option_compressed, true);
        page->export_compress->click();
        QCOMPARE(wizard->option_compressed, false);
    }

    // Blanks alone do not count as a destination, but blanks around a name do not stand in the way
    // of starting.
    void start_needs_a_destination_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("startable");
        QTest::newRow("nothing") << QString() << false;
        QTest::newRow("spaces only") << "   " << false;
        QTest::newRow("a name between spaces") << "  x.txt " << true;
    }
    void start_needs_a_destination() {
        QFETCH(QString, typed);
        QFETCH(bool, startable);
        open_file_source(false);
        open_wizard();
        QCOMPARE(wizard->button(QWizard::CommitButton)->text(), QStringLiteral("Start"));
        // A line edit reports a change only when its text differs. The field starts empty, so the
        // row "nothing" would otherwise cause no change and option_filename would stay without a
        // value instead of holding an empty text.
        wizard->page_settings->export_location->setText(QStringLiteral("y"));
        wizard->page_settings->export_location->setText(typed);
        QCOMPARE(enabled(QWizard::CommitButton), startable);
        QCOMPARE(wizard->option_filename, std::optional<QString>(typed)); // as typed
    }

    // The last column is the expected result: lines are encrypted when the data is encrypted and
    // plain text was not chosen, which holds for the second row alone.
    void exports_data() {
        QTest::addColumn<bool>("e2e");
        QTest::addColumn<bool>("plain_text");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("encrypted_lines");
        QTest::newRow("plain data") << false << false << false << "export.txt" << false;
        QTest::newRow("encrypted data") << true << false << false << "export.txt" << true;
        QTest::newRow("encrypted data in plain text")
            << true << true << false << "export.txt" << false;
        QTest::newRow("compressed") << false << false << true << "export.txt" << false;
        QTest::newRow("a relative name") << false << false << false << "relative.txt" << false;
    }
    void exports() {
        QFETCH(bool, e2e);
        QFETCH(bool, plain_text);
        QFETCH(bool, compress);
        QFETCH(QString, destination);
        QFETCH(bool, encrypted_lines);
        // Under this mask a file created with the usual 0666 would get mode 0644. The later check
        // for 0600 therefore shows that the export narrows the rights itself and does not owe them
        // to the environment.
        const mode_t previous_mask = ::umask(022);
        const QString previous_folder = QDir::currentPath();
        // A failed check returns from the middle of the test. The guard still restores the mask
        // and the working folder, which belong to the whole process, and does so before cleanup()
        // removes the folder.
        const auto restore = qScopeGuard([previous_mask, previous_folder] {
            ::umask(previous_mask);
            QDir::setCurrent(previous_folder);
        });
        QDir::setCurrent(dir->path()); // where a relative name lands
        open_file_source(e2e);
        open_wizard();
        if (plain_text)
            wizard->page_settings->export_encrypt->click();
        if (compress)
            wizard->page_settings->export_compress->click();
        start(destination);

        PageExportProgress* page = wizard->page_progress;
        QCOMPARE(wizard->currentPage(), page);
        // The page keeps the name as it was given, so the relative one is still relative here.
        QCOMPARE(page->filename(), std::optional<QString>(destination));
        QCOMPARE(page->label->text(), RUNNING);
        QCOMPARE(page->progress->value(), 0);
        // The bar's total comes from the source's own estimate. It is set before the first handler
        // runs, while the value is still 0.
        QCOMPARE(page->progress->maximum(), int(source->get_estimated_count()));
        QVERIFY(!enabled(QWizard::BackButton));
        QVERIFY(!enabled(QWizard::FinishButton));
        QVERIFY(!QFile::exists(path(destination))); // the lines wait in the queue

        run_queue();
        QVERIFY(errors.isEmpty());
        QVERIFY(page->isComplete());
        QVERIFY(enabled(QWizard::FinishButton));
        QCOMPARE(page->label->text(), DONE);
        // Compared with the maximum and not with a number, so the check holds for the short
        // compressed export as well.
        QCOMPARE(page->progress->value(), page->progress->maximum());
        // For the relative name this also proves where the file went: "relative.txt" is looked for
        // in the temporary folder, which is the working folder.
        const QStringList lines = read_lines(path(destination));
        QCOMPARE(file_mode(path(destination)), 0600);
        // A compressed export is checked for its numbering instead of its length. Lines must count
        // up from 1 without a gap, so lines[0] starts with "1, " and lines[1] with "2, ".
        if (compress) {
            for (qsizetype i = 0; i < lines.size(); ++i)
                QVERIFY(lines[i].startsWith(QString::number(i + 1) + ", "));
        } else {
            QCOMPARE(lines.size(), 3); // the opening command, the backlog, the work item
        }
        // The first line is left out of this check. After it, a leading '+' marks an encrypted
        // line: with encrypted data both the backlog and the work item must carry it, and in a
        // plain export neither may.
        for (const QString& line : lines.mid(1))
            QCOMPARE(line.startsWith(u'+'), encrypted_lines);

        auto* open = page->findChild<QPushButton*>();
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("Open exported file"));
        open->click();
        // The button has to open the full path even when the user gave a relative name, so
        // "relative.txt" becomes a file address inside the temporary folder.
        QCOMPARE(UrlOpener::opened(), QList<QUrl>{QUrl::fromLocalFile(path(destination))});
    }

    // Pressing "Start" asks the core first: a refusal is said in a message and the user stays
    // on the settings page, with nothing written.
    void refusals_keep_the_user_on_the_settings_page_data() {
        // `kind` selects the setup in the test, and %1 in `message` stands for the destination.
        // Both log rows end in "log", so they share one branch and differ in the file they aim at.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("the data file") << "data file"
                                       << "Cannot export to %1: it is the data file. "
                                          "Choose another file.";
        // The settings of the moment of Start: the log set after the wizard opened.
        QTest::newRow("the log file") << "log"
                                      << "Cannot export to %1: it is the log file. "
                                         "Choose another file.";
        QTest::newRow("the log's rotated copy") << "rotated log"
                                                << "Cannot export to %1: it is the log file. "
                                                   "Choose another file.";
        QTest::newRow("data still loading")
            << "loading"
            << "The data is still loading. Please try again in a moment.";
        QTest::newRow("in-memory data in full")
            << "in memory"
            << "This data is kept in memory only and has no history to export. Check \"Compress "
               "data (delete detailed history)\" to export the data itself.";
    }
    void refusals_keep_the_user_on_the_settings_page() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QString destination = path("export.txt");
        if (kind == "data file") {
            open_file_source(false);
            destination = path("data.txt");
        } else if (kind.endsWith("log")) {
            open_file_source(false);
            // "log" aims at the configured log file itself, while "rotated log" aims at the same
            // name with ".1" added. Only the former name is put into the settings later on.
            destination = path(kind == "log" ? "larkwell.log" : "larkwell.log.1");
            // The file gets known content, so that the end of the test can tell whether the
            // refused export touched it.
            QFile kept(destination);
            QVERIFY(kept.open(QIODevice::WriteOnly));
            kept.write("kept\n");
            kept.close();
        } else {
            // The remaining two rows use a source in memory and leave `settings` null, which is
            // why only the log rows change settings further down.
            auto memory_settings = make_settings();
            auto memory = make_started_ephemeral(memory_settings);
            if (kind == "loading") {
                memory->_begin_loading(); // as while the replay runs on the pool
                source = make_emitter<ThreadedEventSource>(memory, nullptr,
                                                           ThreadedEventSource::EncryptionGate());
            } else {
                source = memory;
            }
        }
        // Taken before the wizard opens. It stays empty in the rows without a data file, and the
        // comparison at the end is then skipped.
        const QStringList data_before =
            QFile::exists(path("data.txt")) ? read_lines(path("data.txt")) : QStringList();
        open_wizard();
        if (kind.endsWith("log")) {
            settings->set({{S::LOGGER_FILENAME, path("larkwell.log")}});
            queue->run_all();
        }
        Prompts::set_next_answer(PromptButton::Ok);
        start(destination);
        QCOMPARE(wizard->currentPage(), wizard->page_settings);
        // Exactly one message, although the destination already exists in the data file and log
        // rows: the refusal comes instead of the question about replacing a file, not after it.
        QCOMPARE(Prompts::history().size(), 1);
        const Prompts::Record shown = Prompts::history().first();
        QCOMPARE(shown.icon, PromptIcon::Warning);
        QCOMPARE(shown.title, QStringLiteral("Export"));
        // arg() is used only where the text has a place marker, because QString prints a warning
        // when there is none to fill.
        QCOMPARE(shown.text, message.contains(u'%') ? message.arg(destination) : message);
        // No value here means that the progress page was never given an export to run.
        QCOMPARE(wizard->page_progress->filename(), std::nullopt);
        QVERIFY(!QFile::exists(path("export.txt")));
        if (!data_before.isEmpty())
            QCOMPARE(read_lines(path("data.txt")), data_before);
        if (kind.endsWith("log"))
            QCOMPARE(read_lines(destination), QStringList{"kept"});
        QVERIFY(errors.isEmpty());
    }

    // A full disk in the middle of the export: said once in a box with what to do, not as an
    // unexpected error; the wizard goes back to the settings page, neither the destination
    // nor a temporary file is left, and another try can run.
    void a_failing_write_takes_the_user_back() {
        open_file_source(false, 300); // more than the file's write buffer
        open_wizard();
        // Started before the size limit applies, so opening the export succeeds and the failure
        // comes later, out of the queued writing.
        start(path("export.txt"));
        Prompts::set_next_answer(PromptButton::Ok);
        {
            // The limit lasts for this block alone, which leaves room for the second try. The 300
            // names of 100 characters make 30000 characters, far beyond 1024 bytes, so the export
            // cannot fit.
            FileSizeLimit full_disk(1024);
            run_queue();
        }
        // The failure was handled by the export's own message and did not reach the general
        // exception handler.
        QCOMPARE(errors, QStringList());
        QCOMPARE(Prompts::history().size(), 1);
        const Prompts::Record said = Prompts::history().first();
        QCOMPARE(said.icon, PromptIcon::Warning);
        QCOMPARE(said.title, QStringLiteral("Export"));
        QVERIFY2(said.text.startsWith("Cannot write the export file " + path("export.txt")),
                 qPrintable(said.text));
        QVERIFY2(said.text.endsWith(WHAT_TO_DO), qPrintable(said.text));
        QCOMPARE(wizard->currentPage(), wizard->page_settings);
        QVERIFY(!QFile::exists(path("export.txt")));
        QCOMPARE(temporary_files(), QStringList());

        // The destination is still in the field from the first try, so pressing the button is
        // enough.
        wizard->next(); // Start again, with room on the disk
        QCOMPARE(wizard->currentPage(), wizard->page_progress);
        // The bar must start over and not keep what the failed try had reached.
        QCOMPARE(wizard->page_progress->progress->value(), 0);
        run_queue();
        QVERIFY(errors.isEmpty());
        QCOMPARE(wizard->page_progress->label->text(), DONE);
        // The opening command, the first backlog, the work item and the 300 extra backlogs make
        // 303 lines. A smaller number would mean that the second try lost something.
        QCOMPARE(read_lines(path("export.txt")).size(), 303);
    }

    // The same failure after the wizard has gone is still said, in a box of its own.
    void a_failing_write_without_the_wizard_is_still_said() {
        open_file_source(false, 300);
        open_wizard();
        start(path("export.txt"));
        // Goes away while the whole export still waits in the queue, so the failure below happens
        // with no wizard to show it.
        delete wizard;
        Prompts::set_next_answer(PromptButton::Ok);
        {
            FileSizeLimit full_disk(1024);
            run_queue();
        }
        QCOMPARE(errors, QStringList());
        QCOMPARE(Prompts::history().size(), 1);
        QVERIFY2(Prompts::history().first().text.endsWith(WHAT_TO_DO),
                 qPrintable(Prompts::history().first().text));
        QVERIFY(!QFile::exists(path("export.txt")));
    }

    // A file that cannot be written is said while the name can still be changed.
    void an_unwritable_destination_keeps_the_user_on_the_settings_page_data() {
        // The empty text in the second row stands for the temporary folder itself. The test
        // replaces it with that path, since a folder cannot be written as a file.
        QTest::addColumn<QString>("destination");
        QTest::newRow("a missing folder") << "no/such/folder/export.txt";
        QTest::newRow("a folder") << "";
    }
    void an_unwritable_destination_keeps_the_user_on_the_settings_page() {
        QFETCH(QString, destination);
        open_file_source(false);
        open_wizard();
        Prompts::set_next_answer(PromptButton::Ok);
        start(destination.isEmpty() ? dir->path() : path(destination));
        QCOMPARE(wizard->currentPage(), wizard->page_settings);
        QCOMPARE(errors, QStringList());
        QCOMPARE(Prompts::history().size(), 1);
        const Prompts::Record said = Prompts::history().first();
        QCOMPARE(said.icon, PromptIcon::Warning);
        QVERIFY2(said.text.startsWith("Cannot write the export file "), qPrintable(said.text));
        QVERIFY2(said.text.endsWith(WHAT_TO_DO), qPrintable(said.text));
        // The failure was found before the progress page took over the export, and this is why the
        // queue need not run in this test.
        QCOMPARE(wizard->page_progress->filename(), std::nullopt);
        QCOMPARE(temporary_files(), QStringList());
    }

    // Start over an existing file asks first, typed or picked: "No" (or no answer) keeps the
    // file and the page, "Yes" exports over it.
    void start_asks_before_replacing_a_file_data() {
        // NoButton stands for a question closed without an answer, which must count as "No".
        QTest::addColumn<bool>("picked");
        QTest::addColumn<PromptButton>("answer");
        QTest::newRow("typed, replaced") << false << PromptButton::Yes;
        QTest::newRow("typed, kept") << false << PromptButton::No;
        QTest::newRow("picked, replaced") << true << PromptButton::Yes;
        QTest::newRow("picked, question dismissed") << true << PromptButton::NoButton;
    }
    void start_asks_before_replacing_a_file() {
        QFETCH(bool, picked);
        QFETCH(PromptButton, answer);
        open_file_source(false);
        {
            // The block closes the file, so its content is on the disk before the wizard looks at
            // it.
            QFile old(path("export.txt"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old\n");
        }
        open_wizard();
        if (picked) {
            // The picker takes its answer from here at once, without a window. The path is
            // prepared before the click, and the answer to the replacement question after it.
            Prompts::set_next_path(path("export.txt"));
            wizard->page_settings->export_location_browse->click();
        } else {
            wizard->page_settings->export_location->setText(path("export.txt"));
        }
        Prompts::set_next_answer(answer);
        wizard->next();
        // The picker leaves an entry of its own in the history. Skipping it in the picked rows
        // leaves the replacement question as the single entry in both cases.
        const QList<Prompts::Record> asked = Prompts::history().mid(picked ? 1 : 0);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().icon, PromptIcon::Question);
        QCOMPARE(asked.first().title, QStringLiteral("Export"));
        QCOMPARE(asked.first().text,
                 path("export.txt") +
                     QStringLiteral(" already exists.\nDo you want to replace it?"));
        QCOMPARE(asked.first().buttons, PromptButton::Yes | PromptButton::No);
        QCOMPARE(asked.first().default_button, PromptButton::No);
        // Runs in the refused rows too: a wrongly queued export would replace the content "old"
        // here and be noticed below.
        run_queue();
        QVERIFY(errors.isEmpty());
        if (answer == PromptButton::Yes) {
            QCOMPARE(wizard->currentPage(), wizard->page_progress);
            QCOMPARE(read_lines(path("export.txt")).size(), 3);
        } else {
            QCOMPARE(wizard->currentPage(), wizard->page_settings);
            QCOMPARE(read_lines(path("export.txt")), QStringList{"old"});
        }
    }

    // Closing the wizard does not stop the export: the file is still written whole, and the
    // calls meant for the wizard are dropped.
    void an_export_outlives_its_wizard() {
        open_file_source(false);
        open_wizard();
        start(path("export.txt"));
        // Deleted before any line is written, so the export has to keep what it needs alive
        // without help from the wizard.
        delete wizard;
        run_queue();
        QVERIFY(errors.isEmpty());
        QCOMPARE(read_lines(path("export.txt")).size(), 3);
    }

    // A progress bar whose range is 0 to 0 shows a moving busy sign and can never look full.
    // finish() therefore has to set a real range, 1 of 1. The page is used alone, without a
    // wizard.
    void completion_fills_a_busy_bar() {
        open_file_source(false);
        PageExportProgress page(source);
        page.progress->setMaximum(0); // a start total of 0
        page.finish();
        QCOMPARE(page.progress->maximum(), 1);
        QCOMPARE(page.progress->value(), 1);
        QVERIFY(page.isComplete());
    }

    // Inside a packaging sandbox only the picker sets the destination.
    void inside_a_sandbox_the_picker_sets_the_destination() {
        // Set before the wizard is created, so that its pages are built under this value. The
        // guard removes it even when a check fails, or later tests would run as if in a sandbox.
        qputenv("container", "flatpak");
        const auto unset = qScopeGuard([] { qunsetenv("container"); });
        open_file_source(false);
        open_wizard();
        // Locked against typing, yet the picker can still put its path into the field, as the
        // checks below show. With nothing picked there is no destination and "Start" stays
        // disabled.
        QVERIFY(!wizard->page_settings->export_location->isEnabled());
        QVERIFY(!enabled(QWizard::CommitButton));
        Prompts::set_next_path(path("picked.txt"));
        wizard->page_settings->export_location_browse->click();
        QCOMPARE(wizard->page_settings->export_location->text(), path("picked.txt"));
        QCOMPARE(wizard->option_filename, std::optional<QString>(path("picked.txt")));
        QVERIFY(enabled(QWizard::CommitButton));
    }
};

QTEST_MAIN(TstExportWizard)
#include "tst_export_wizard.moc"
