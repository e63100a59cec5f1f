#include "lw/desktop/import_wizard/page_import_progress.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"
#include "lw/core/events/events.h"
#include "lw/core/import_export/data_import.h"
#include "lw/core/import_export/simple_import.h"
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
    bool started = false;
    try {
        import_(
            *current_source(), settings.value(QStringLiteral("location")).toString(),
            settings.value(QStringLiteral("ignore_errors")).toBool(),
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
        std::rethrow_exception(failure);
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
    log->append(
        QStringLiteral("Importing from %1 using \"%2\" as delimiter.").arg(location, separator));

    const QString text = read_utf8_file(location);
    QList<QStringList> rows;
    try {
        rows = parse_csv(text, separator);
    } catch (const Error& error) {
        throw ValueError(QStringLiteral("Cannot read %1: %2").arg(location, error.message()));
    }
    SimpleTaskLists tasks;
    QHash<QString, qsizetype> backlog_at;
    qsizetype row_number = 0;
    for (const QStringList& row : rows) {
        ++row_number;
        if (skip_header && row_number == 1)
            continue;
        if (row.size() != 3) {
            log->append(QStringLiteral("Fatal error: Unable to read row %1 -- it must have exactly "
                                       "three columns, but we parsed %2 instead.")
                            .arg(row_number)
                            .arg(row.size()));
            finish();
            return;
        }
        const QString& state = row[2];
        if (state != u"new" && state != u"completed") {
            log->append(QStringLiteral("Fatal error: Unable to read row %1 -- task state must be "
                                       "either \"new\" or \"completed\", but was \"%2\".")
                            .arg(row_number)
                            .arg(text::excerpt(state)));
            finish();
            return;
        }
        auto found = backlog_at.constFind(row[0]);
        if (found == backlog_at.cend()) {
            found = backlog_at.insert(row[0], tasks.size());
            tasks.append({row[0], {}});
        }
        tasks[*found].second.append(SimpleTask{row[1], state});
    }
    log->append(import_simple(*current_source(), tasks));
    finish();
}

} // namespace lw
