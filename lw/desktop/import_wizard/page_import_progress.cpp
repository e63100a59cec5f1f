#include "lw/desktop/import_wizard/page_import_progress.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"
#include "lw/core/events/events.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/import_export/data_import.h"
#include "lw/core/import_export/import_guard.h"
#include "lw/core/import_export/simple_import.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/desktop/import_wizard/csv_task_list.h"
#include "lw/desktop/import_wizard/import_input_guard.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/threaded_event_source.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizard>

#include <algorithm>
#include <climits>
#include <utility>

namespace lw {
namespace {

int bar_value(qint64 count) {
    return int(std::clamp<qint64>(count, 0, INT_MAX));
}

/// The column separator that a "delimiter" entry names by its marker; any other text as it is.
QString separator_of(const QString& delimiter) {
    if (delimiter.contains(u"(,)"))
        return QStringLiteral(",");
    if (delimiter.contains(u"(;)"))
        return QStringLiteral(";");
    if (delimiter.contains(u"(\\t)"))
        return QStringLiteral("\t");
    return delimiter;
}

/// Why an encrypted data file cannot be read here, and how its passphrase is given: in the
/// settings' encryption rows, which show only while secrets can be kept in the keyring.
QString encrypted_file_text(const QString& location, const AbstractSettings& settings) {
    const QString off = QStringLiteral(
        "%1 is encrypted, and end-to-end encryption is off here, so it cannot be read. ");
    if (!settings.is_keyring_enabled())
        return (off + QStringLiteral(
                          "Its passphrase is given in Settings (F10), on the Connection tab, "
                          "but the encryption rows show there only while Larkwell keeps secrets "
                          "in the system keyring. To show them, quit Larkwell, add the line "
                          "\"Application.feature_keyring=True\" under [General] in %2, make "
                          "sure a keyring (such as gnome-keyring) runs, and start Larkwell "
                          "again. Then check \"End-to-end encryption\", enter the passphrase "
                          "the file was encrypted with as \"End-to-end encryption key\", press "
                          "Apply, and import the file again."))
            .arg(location, settings.location());
    if (!settings.is_e2e_encryption_enabled())
        return (off +
                QStringLiteral("To give its passphrase, open Settings (F10) and, on the Connection "
                               "tab, check \"End-to-end encryption\": the row \"End-to-end "
                               "encryption key\" shows under it. Enter the passphrase the file was "
                               "encrypted with there, press Apply, and import the file again."))
            .arg(location);
    // Setting the file's passphrase as the key would lock the user out of their own data.
    return QStringLiteral(
               "%1 is encrypted with another passphrase than the one set here, so it cannot be "
               "read. To import it, export the data again where the file was made, with "
               "\"Export in plain text (decrypted)\" checked, and import that file here. Do not "
               "enter the file's passphrase as \"End-to-end encryption key\" in Settings "
               "instead: your own data is encrypted with the key set now, so under another key "
               "Larkwell cannot read it, and saves no change, until the current key is set back.")
        .arg(location);
}

const QString NOTHING_IMPORTED =
    QStringLiteral("Nothing was imported: the log below says why. You can now close this window.");
const QString STOPPED = QStringLiteral(
    "The import stopped before its end: the log below says why. You can now close this window.");
const QString CANCELLED = QStringLiteral("The import was cancelled: the log below says what was "
                                         "imported. You can now close this window.");

/// What the import under `pace` has in the data when it ends early, when that is not all it
/// made: the changes whose sync failed may be lost.
QString unsynced_text(const ImportPace& pace) {
    if (pace.synced() == pace.landed())
        return {};
    return QStringLiteral(" Only the first %1 of them are sure to be on the disk: syncing the "
                          "data file failed after that (Larkwell's log says why).")
        .arg(pace.synced());
}

/// "1 line", "3 lines": `count` with the noun that fits it.
QString counted(qint64 count, const QString& one, const QString& many) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

/// What an import that ended early has left in the data: its `synced` changes.
QString kept_text(qint64 synced) {
    if (synced == 0)
        return QStringLiteral("Nothing was imported.");
    return QStringLiteral("%1 %2 in your data; the rest was not imported.")
        .arg(counted(synced, QStringLiteral("change"), QStringLiteral("changes")),
             synced == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

/// Where and why a data-file import stopped, what of it is in the data, and how to get past it.
QString stopped_text(const ImportStoppedError& error, const QString& location, bool smart,
                     bool ignore_errors) {
    QString text;
    if (error.line() > 0)
        text = QStringLiteral("The import stopped at line %1 of %2: %3")
                   .arg(error.line())
                   .arg(location, lw::text::as_sentence(error.reason()));
    else
        text = QStringLiteral("The import stopped while adding the file's data to yours: %1")
                   .arg(lw::text::as_sentence(error.reason()));
    if (error.applied() == 0)
        text += QStringLiteral(" Nothing was imported.");
    else if (error.line() > 0)
        text += QStringLiteral(" What came before that line is in your data (%1).")
                    .arg(counted(error.applied(), QStringLiteral("command"),
                                 QStringLiteral("commands")));
    else
        text +=
            QStringLiteral(" What was added before is in your data (%1).")
                .arg(counted(error.applied(), QStringLiteral("change"), QStringLiteral("changes")));
    if (ignore_errors)
        return text;
    text += QStringLiteral(" \"Ignore errors and continue\" skips such %1: check it and import "
                           "the file again.")
                .arg(error.line() > 0 ? QStringLiteral("lines") : QStringLiteral("changes"));
    if (!smart && error.applied() > 0)
        text += QStringLiteral(" Choose the smart import then: a replay would apply the commands "
                               "before that line a second time.");
    return text;
}

/// What an import with errors ignored left out; empty when it left out nothing.
QString skipped_text(const ImportSkips& skips) {
    QStringList parts;
    if (skips.line_count > 0) {
        QStringList numbers;
        for (const qint64 number : skips.lines)
            numbers << QString::number(number);
        QString listed = numbers.join(QStringLiteral(", "));
        if (const qint64 more = skips.line_count - skips.lines.size(); more > 0)
            listed += QStringLiteral(" and %1 more").arg(more);
        parts << QStringLiteral("Skipped %1 of the file that could not be imported: %2.")
                     .arg(
                         counted(skips.line_count, QStringLiteral("line"), QStringLiteral("lines")),
                         listed);
    }
    if (skips.merge_commands > 0)
        parts << QStringLiteral("Skipped %1 that failed while adding the file's data to yours.")
                     .arg(counted(skips.merge_commands, QStringLiteral("change"),
                                  QStringLiteral("changes")));
    if (!parts.isEmpty())
        parts << QStringLiteral("Larkwell's log says why each was skipped.");
    return parts.join(u' ');
}

/// Whether a CSV row is blank: every field, if any, empty or white space (a spreadsheet's empty
/// row is all separators).
bool blank_row(const QStringList& row) {
    return std::all_of(row.cbegin(), row.cend(),
                       [](const QString& field) { return field.trimmed().isEmpty(); });
}

/// The data-file source under the wrappers of `source`, or null for another kind of source.
const FileEventSource* file_source_of(const AbstractEventSource* source) {
    while (const auto* threaded = dynamic_cast<const ThreadedEventSource*>(source))
        source = threaded->get_wrapped().get();
    return dynamic_cast<const FileEventSource*>(source);
}

/// What to do about a file that the import cannot read (an IoError) or cannot use (another
/// Error), said after its own message.
QString what_to_do(const Error& error, const QString& otherwise) {
    if (dynamic_cast<const IoError*>(&error))
        return QStringLiteral("Choose a file that exists and that you may read, and import "
                              "again.");
    return otherwise;
}

} // namespace

PageImportProgress::PageImportProgress(std::shared_ptr<EventSourceHolder> source_holder,
                                       GetImportSettings get_settings, QUrl github_api)
    : _source_holder(std::move(source_holder)), _get_settings(std::move(get_settings)),
      _github_api(std::move(github_api)) {}

void PageImportProgress::initializePage() {
    auto* layout_v = new QVBoxLayout();
    label = new QLabel(
        QStringLiteral(
            "Data import is in progress. Please do not close this window until it completes."),
        this);
    label->setWordWrap(true);
    layout_v->addWidget(label);
    progress = new QProgressBar(this);
    progress->setValue(0);
    layout_v->addWidget(progress);
    log = new QTextEdit(this);
    layout_v->addWidget(log);
    setLayout(layout_v);
    setFinalPage(true);
    const QString type = _get_settings().value(QStringLiteral("import_type")).toString();
    if (type == u"file" || type == u"csv") {
        // The wizard shows the page once this returns: the import starts after that, from the
        // event loop.
        _importing = true;
        QTimer::singleShot(0, this, [this] { run_guarded([this] { _start_import(); }); });
        return;
    }
    run_guarded([this] { start(); });
}

void PageImportProgress::_start_import() {
    const auto ended = qScopeGuard([this] { _importing = false; });
    QWizard* const wizard = this->wizard();
    const ImportInputGuard guard(wizard, wizard ? wizard->button(QWizard::CancelButton) : nullptr);
    // The page is painted before the first command runs.
    QCoreApplication::processEvents();
    if (QWidget* const shown = window(); shown->isVisible())
        shown->repaint();
    if (_cancel_requested) {
        _cancelled(0, {});
        return;
    }
    start();
}

void PageImportProgress::cancel_import() {
    // Once every change is in, only the clean-up runs: it ends in a moment, and the import is
    // not taken back.
    if (!_importing || _import_complete || std::exchange(_cancel_requested, true))
        return;
    if (label)
        label->setText(QStringLiteral("Cancelling: the import stops after the change under "
                                      "way..."));
}

void PageImportProgress::_breathe(const ImportPace& pace) {
    // A merge cannot tell how many changes it will make: the bar shows that it is busy.
    if (pace.is_merging() && progress->maximum() != 0)
        progress->setRange(0, 0);
    QCoreApplication::processEvents();
    if (_cancel_requested)
        throw ImportCancelledError();
}

void PageImportProgress::_cancelled(qint64 synced, const QString& rest) {
    _end_early(synced == 0
                   ? QStringLiteral("The import was cancelled: nothing was imported.")
                   : QStringLiteral("The import was cancelled: %1 %2 in your data; %3 "
                                    "was not imported.")
                         .arg(counted(synced, QStringLiteral("change"), QStringLiteral("changes")),
                              synced == 1 ? QStringLiteral("is") : QStringLiteral("are"), rest),
               CANCELLED);
}

void PageImportProgress::start() {
    const QString type = _get_settings().value(QStringLiteral("import_type")).toString();
    if (type == u"file")
        _import_from_file();
    else if (type == u"csv")
        _import_from_csv();
    else if (type == u"github")
        _import_from_github();
}

void PageImportProgress::finish(const std::function<void()>& callback) {
    if (progress->maximum() == 0)
        progress->setMaximum(1);
    progress->setValue(progress->maximum());
    _import_complete = true;
    label->setText(QStringLiteral("Done. You can now close this window."));
    if (callback)
        callback();
    Q_EMIT completeChanged();
}

void PageImportProgress::refuse(const QString& reason) {
    _end_early(reason, NOTHING_IMPORTED);
}

void PageImportProgress::_end_failed(const std::exception_ptr& failure, const QString& kept) {
    report_exception(failure);
    QString reason =
        QStringLiteral("The import stopped: ") + lw::text::as_sentence(error_text(failure));
    if (!kept.isEmpty())
        reason += u' ' + kept;
    _end_early(reason, STOPPED);
}

void PageImportProgress::_end_early(const QString& reason, const QString& status) {
    append_to_log(reason);
    _import_complete = true;
    label->setText(status);
    Q_EMIT completeChanged();
}

std::shared_ptr<AbstractEventSource> PageImportProgress::current_source() const {
    SourcePtr source = _source_holder->get_source();
    if (!source)
        throw SourceLoadingError(
            QStringLiteral("The data is not loaded yet. Please try again in a moment."));
    return source;
}

void PageImportProgress::append_to_log(const QString& text) {
    // QTextEdit::append would read a line that looks like HTML as HTML: the log shows names
    // from files and servers, so it inserts plain paragraphs instead, keeping append's
    // following of the end when the log is scrolled there.
    QScrollBar* bar = log->verticalScrollBar();
    const bool at_end = bar->value() == bar->maximum();
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    if (!log->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text); // each line feed starts a further paragraph
    if (at_end)
        bar->setValue(bar->maximum());
}

// --- The data file ---

void PageImportProgress::_import_from_file() {
    const ImportSettings settings = _get_settings();
    const QString location = settings.value(QStringLiteral("location")).toString();
    try {
        check_import(*current_source(), location);
    } catch (const UndecryptableLineError&) {
        refuse(encrypted_file_text(location, *current_source()->get_settings()));
        return;
    } catch (const IoError& error) {
        refuse(error.message() + QStringLiteral(". ") + what_to_do(error, {}));
        return;
    }
    // The clean-up after the import repairs the data file, and a repair moves lines that it
    // cannot read out of it. The user asked for an import: such lines stay, and the import waits
    // until the user has chosen to repair.
    if (const FileEventSource* file_source = file_source_of(current_source().get()))
        if (const auto refusal =
                file_source->lines_a_repair_takes_out(QStringLiteral("import the file"))) {
            refuse(*refusal);
            return;
        }
    const bool ignore_errors = settings.value(QStringLiteral("ignore_errors")).toBool();
    const bool smart = settings.value(QStringLiteral("type_smart")).toBool();
    const SourcePtr source = current_source();
    ImportPace pace(
        *source, [this](const ImportPace& p) { _breathe(p); }, batch_interval);
    _log_end_before_import = source->get_log_end();
    bool started = false;
    // The import ran muted: the views still show the tree from before it, while the data holds
    // whatever was imported until a failure. The same clean-up as after success brings them
    // together, before the failure is told. A failure before the import began changed nothing,
    // nor did a smart import that stopped while it read the file into its scratch copy; a
    // failure in the clean-up itself is not cleaned up again.
    const auto clean_up = [this, &started] {
        if (started && !_import_complete)
            run_guarded([this] {
                finish_for_file();
                _update_views();
            });
    };
    try {
        const ImportSkips skips = import_(
            *source, location, ignore_errors, smart,
            [this, &started](qint64 total) {
                started = true;
                progress->setMaximum(bar_value(total));
            },
            [this](qint64 value, qint64) { progress->setValue(bar_value(value)); },
            [this, &pace](qint64) {
                pace.finish();
                finish([this] { finish_for_file(); });
            },
            &pace);
        _update_views();
        if (const QString skipped = skipped_text(skips); !skipped.isEmpty()) {
            append_to_log(skipped);
            // Every change the file held was skipped: it ran to its end, but is not done.
            if (skips.applied == 0)
                label->setText(NOTHING_IMPORTED);
        }
    } catch (const TimerRunningError& error) {
        refuse(error.message());
    } catch (const ImportCancelledError&) {
        pace.settle();
        // A merge cancelled while it read the file has changed nothing.
        if (pace.landed() > 0)
            clean_up();
        _cancelled(pace.synced(), smart ? QStringLiteral("the rest of the file's data")
                                        : QStringLiteral("the rest of the file"));
    } catch (const ImportError& error) {
        // A file of which no command could be read: another kind of file.
        pace.settle();
        clean_up();
        refuse(error.message() +
               QStringLiteral(". Choose a file that Larkwell exported, or a copy of a data file, "
                              "and import again."));
    } catch (const ImportStoppedError& error) {
        // A line of the file, or a change of the merge, that cannot be applied: a fault of the
        // file, told in the log, not a fault of the program.
        pace.settle();
        if (!smart || error.line() == 0)
            clean_up();
        _end_early(stopped_text(error, location, smart, ignore_errors) + unsynced_text(pace),
                   error.applied() == 0 ? NOTHING_IMPORTED : STOPPED);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        pace.settle();
        clean_up();
        _end_failed(failure, pace.landed() > 0 ? kept_text(pace.synced()) : QString());
    }
}

void PageImportProgress::finish_for_file() {
    const SourcePtr source = current_source();
    std::exception_ptr failure;
    // The clean-up reads and tries the whole data file: the event loop runs meanwhile, as
    // between two batches of the import, but nothing stops it.
    QElapsedTimer since_breath;
    since_breath.start();
    const auto breath = [this, &since_breath] {
        if (since_breath.elapsed() < batch_interval.count())
            return;
        QCoreApplication::processEvents();
        since_breath.start();
    };
    try {
        const QStringList lines = source->repair_after_import(_log_end_before_import, breath).first;
        log->setPlainText(QStringLiteral("The result was cleaned up:\n") + lines.join(u'\n'));
    } catch (const Error&) {
        // What was imported is in the data file: only its tidying failed. The data file is
        // replayed all the same, as it now stands.
        failure = std::current_exception();
    }
    if (failure)
        _clean_up_failed(failure);
    if (source->has_history()) {
        _source_holder->close_current_source();
        _source_holder->request_new_source();
    } else {
        // The import may still hold the source muted here: the views are told once it ends.
        _views_outdated = true;
    }
}

void PageImportProgress::_clean_up_failed(const std::exception_ptr& failure) {
    // A data file that cannot be rewritten (a full disk, a read-only folder) or that the repair
    // refuses to rewrite is the user's condition; anything else is a fault of the program.
    bool condition = false;
    // A clean-up that stopped rather than leave out a line of the user's own: a repair would
    // leave it out, so none is advised.
    bool stopped = false;
    try {
        std::rethrow_exception(failure);
    } catch (const IoError&) {
        condition = true;
    } catch (const CleanUpStoppedError&) {
        condition = stopped = true;
    } catch (const RewriteRefusedError&) {
        condition = true;
    } catch (...) {
    }
    if (!condition)
        report_exception(failure);
    const QString cause = lw::text::as_sentence(error_text(failure));
    if (!_import_complete) {
        append_to_log(QStringLiteral("The clean-up of the data file failed too: ") + cause);
        return;
    }
    append_to_log(
        QStringLiteral("The import is complete: what it imported is in your data file. Only the "
                       "clean-up after it failed: ") +
        cause +
        QStringLiteral(" The clean-up (a repair of the data file) puts the imported lines in time "
                       "order and numbers them again; your data does not need it to load.") +
        (stopped ? QString()
                 : QStringLiteral(" Once the cause is dealt with, run Settings > Connection > "
                                  "Repair to do it.")));
    label->setText(QStringLiteral("The import is complete, but the clean-up after it failed: the "
                                  "log below says why. You can now close this window."));
}

void PageImportProgress::_update_views() {
    if (!std::exchange(_views_outdated, false))
        return;
    // The views read the tree again, as after a replay; nothing is replayed.
    AbstractEventSource* emitter = current_source().get();
    while (const auto* threaded = dynamic_cast<const ThreadedEventSource*>(emitter))
        emitter = threaded->get_wrapped().get(); // its subscribers are on the wrapped source
    Params processed = emitter->source_params();
    emitter->_emit(events::SourceMessagesProcessed, processed);
}

// --- The CSV task list ---

void PageImportProgress::_import_from_csv() {
    const ImportSettings settings = _get_settings();
    const bool skip_header = settings.value(QStringLiteral("skip_header")).toBool();
    const QString separator = separator_of(settings.value(QStringLiteral("delimiter")).toString());
    const QString location = settings.value(QStringLiteral("location")).toString();
    append_to_log(
        QStringLiteral("Importing from %1 using \"%2\" as delimiter.").arg(location, separator));

    QList<CsvRow> rows;
    try {
        const QString text = read_utf8_file(location);
        try {
            rows = parse_csv(text, separator);
        } catch (const Error& error) {
            throw ValueError(QStringLiteral("Cannot read %1: %2").arg(location, error.message()));
        }
    } catch (const Error& error) {
        refuse(error.message() + QStringLiteral(". ") +
               what_to_do(error, QStringLiteral("Save it as UTF-8 text with every quoted field "
                                                "closed, and import it again.")));
        return;
    }
    SimpleTaskLists tasks;
    QHash<QString, qsizetype> backlog_at;
    // Rows are numbered by the line they begin on, as an editor shows the file; blank rows are
    // skipped, and the header is the first row that is not blank.
    bool header_skipped = !skip_header;
    for (const auto& [row, row_number] : rows) {
        if (blank_row(row))
            continue;
        if (!std::exchange(header_skipped, true))
            continue;
        if (row.size() != 3) {
            refuse(QStringLiteral("Fatal error: Unable to read row %1 -- it must have exactly "
                                  "three columns, but we parsed %2 instead.")
                       .arg(row_number)
                       .arg(row.size()));
            return;
        }
        const QString& state = row[2];
        if (state != u"new" && state != u"completed") {
            refuse(QStringLiteral("Fatal error: Unable to read row %1 -- task state must be "
                                  "either \"new\" or \"completed\", but was \"%2\".")
                       .arg(row_number)
                       .arg(text::excerpt(state)));
            return;
        }
        auto found = backlog_at.constFind(row[0]);
        if (found == backlog_at.cend()) {
            found = backlog_at.insert(row[0], tasks.size());
            tasks.append({row[0], {}});
        }
        tasks[*found].second.append(SimpleTask{row[1], state});
    }
    if (tasks.isEmpty()) {
        refuse(QStringLiteral("Nothing to import: %1 holds no task, only blank lines or a header. "
                              "Add one row for each task (backlog, task, state) and import it "
                              "again.")
                   .arg(location));
        return;
    }
    qint64 total = 0;
    for (const auto& backlog : std::as_const(tasks))
        total += backlog.second.size();
    progress->setMaximum(bar_value(total));
    QString report;
    try {
        const SourcePtr source = current_source();
        ImportPace pace(
            *source,
            [this](const ImportPace& p) {
                progress->setValue(bar_value(p.steps()));
                _breathe(p);
            },
            batch_interval);
        try {
            report = import_simple(*source, tasks, &pace);
            pace.finish();
        } catch (const TimerRunningError& error) {
            pace.settle();
            refuse(error.message());
            return;
        } catch (const ImportCancelledError&) {
            // Only what was synced counts, also when the last sync failed.
            pace.settle();
            _cancelled(pace.synced(), QStringLiteral("the rest of the list"));
            return;
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            pace.settle();
            _end_failed(failure, kept_text(pace.synced()));
            return;
        }
    } catch (...) {
        _end_failed(std::current_exception());
        return;
    }
    append_to_log(report);
    finish();
}

} // namespace lw
