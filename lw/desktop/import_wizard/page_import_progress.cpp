#include "lw/desktop/import_wizard/page_import_progress.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"
#include "lw/core/events/events.h"
#include "lw/core/import_export/data_import.h"
#include "lw/core/import_export/simple_import.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/desktop/import_wizard/csv_task_list.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/threaded_event_source.h"

#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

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
    return QStringLiteral(
               "%1 is encrypted with another passphrase than the one set here, so it cannot be "
               "read. Its passphrase is given in Settings (F10), on the Connection tab, as "
               "\"End-to-end encryption key\". Or, where the file was made, export the data "
               "again with \"Export in plain text (decrypted)\" checked, and import that file.")
        .arg(location);
}

const QString NOTHING_IMPORTED =
    QStringLiteral("Nothing was imported: the log below says why. You can now close this window.");

/// Whether a CSV row is a blank line: no field, or one field of white space only.
bool blank_row(const QStringList& row) {
    return row.isEmpty() || (row.size() == 1 && row.first().trimmed().isEmpty());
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
    run_guarded([this] { start(); });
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
    append_to_log(reason);
    _import_complete = true;
    label->setText(NOTHING_IMPORTED);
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
    bool started = false;
    try {
        import_(
            *current_source(), location, settings.value(QStringLiteral("ignore_errors")).toBool(),
            settings.value(QStringLiteral("type_smart")).toBool(),
            [this, &started](qint64 total) {
                started = true;
                progress->setMaximum(bar_value(total));
            },
            [this](qint64 value, qint64) { progress->setValue(bar_value(value)); },
            [this](qint64) { finish([this] { finish_for_file(); }); });
        _update_views();
    } catch (...) {
        // The import ran muted: the views still show the tree from before it, while the data
        // holds whatever was imported until the failure. The same clean-up brings them
        // together; then the failure is reported. A failure before the import began changed
        // nothing, and one in the clean-up itself is not cleaned up again.
        const std::exception_ptr failure = std::current_exception();
        if (started && !_import_complete)
            run_guarded([this] {
                finish_for_file();
                _update_views();
            });
        try {
            std::rethrow_exception(failure);
        } catch (const ImportError& error) {
            // A file of which no command could be read: another kind of file.
            refuse(error.message() +
                   QStringLiteral(". Choose a file that Larkwell exported, or a copy of a data "
                                  "file, and import again."));
        }
    }
}

void PageImportProgress::finish_for_file() {
    const SourcePtr source = current_source();
    const QStringList lines = source->repair().first;
    log->setPlainText(QStringLiteral("The result was cleaned up:\n") + lines.join(u'\n'));
    if (source->has_history()) {
        _source_holder->close_current_source();
        _source_holder->request_new_source();
    } else {
        // The import may still hold the source muted here: the views are told once it ends.
        _views_outdated = true;
    }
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

    QList<QStringList> rows;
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
    // Rows keep their numbers in the file, blank lines counted, though these are skipped; the
    // header is the first row that is not blank.
    qsizetype row_number = 0;
    bool header_skipped = !skip_header;
    for (const QStringList& row : rows) {
        ++row_number;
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
    append_to_log(import_simple(*current_source(), tasks));
    finish();
}

} // namespace lw
