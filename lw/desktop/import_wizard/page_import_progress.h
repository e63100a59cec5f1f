#pragma once

#include "lw/core/base/json.h"
#include "lw/core/import_export/import_pace.h"
#include "lw/desktop/import_wizard/import_settings.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWizardPage>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QNetworkReply;
class QProgressBar;
class QTextEdit;
class QTimer;

namespace lw {

class AbstractEventSource;
class EventSourceHolder;

/// The import wizard's last page: entered through "Start", it runs the chosen import against
/// the holder's current source and shows a status line, a progress bar and a log; "Finish" is
/// enabled once the import has ended.
///
/// The data-file and CSV imports start once the page is shown and run on the GUI thread in
/// batches of commands (`ImportPace`): between two batches the page shows its progress and the
/// event loop runs, while the program takes no input but Cancel (`ImportInputGuard`). Cancel,
/// Escape or the window's close button then stop the import between two commands; the page
/// says how many changes are in the data and that the rest was not imported, and Finish closes
/// the wizard. The GitHub import
/// asks the REST API for one page of issues at a time and imports each reply as it arrives; it
/// is done, and the page complete, after the last page. The page's destructor aborts a request
/// still under way. A server that misbehaves cannot keep it going: paging stops, keeping what
/// was imported, at a next page that was already requested or is at another address, after
/// `max_pages` pages, and at a "link" header that cannot be read; the import fails at a reply
/// larger than `MAX_REPLY_BYTES` (aborted while it arrives), nested deeper than `MAX_NESTING`
/// levels (refused before it is parsed), silent for `silence_limit` or unfinished after
/// `reply_limit` (abandoned). Once `stop` has been called, no further page is requested and
/// the reply under way is abandoned after `stopped_limit`.
///
/// The token is sent without the blanks and line breaks around it; one that still holds a
/// control character or a character outside ISO-8859-1 is refused before anything is sent. An
/// error reply's log line adds GitHub's own message and, for a rate limit, when it resets;
/// a reply that is not JSON is named as such. Each page lands whole or not at all, and when
/// the import stops after a page, the log says how many issues it added and updated.
///
/// The current source is asked of the holder at each use and never kept. The data-file and CSV
/// imports always end the page: a file they cannot read or apply is told in the log, and a
/// failure that no file explains also goes to the global exception handler.
class PageImportProgress : public QWizardPage {
    Q_OBJECT
public:
    /// A request header: name and value, sent in the order of the list.
    using Headers = QList<std::pair<QString, QString>>;
    /// Handles one parsed reply body, or none when the request or its handling failed.
    using ReplyCallback = std::function<void(const std::optional<json::Json>& data)>;
    /// Works out the next request from a finished reply: its address and headers, or none.
    using SendAnother =
        std::function<std::optional<std::pair<QUrl, Headers>>(const QNetworkReply& reply)>;

    /// The most pages of issues one import reads.
    static constexpr int MAX_PAGES = 1000;
    /// The largest reply body read, in bytes (a page of 100 issues takes well under 1 MiB).
    static constexpr qint64 MAX_REPLY_BYTES = 32 * 1024 * 1024;
    /// The deepest nesting of arrays and objects read in a reply (a page of issues needs few).
    static constexpr int MAX_NESTING = 64;
    /// How long a reply may go without a byte arriving before it is abandoned.
    static constexpr std::chrono::milliseconds SILENCE_LIMIT{30'000};
    /// How long a reply may take in all before it is abandoned.
    static constexpr std::chrono::milliseconds REPLY_LIMIT{180'000};
    /// How much longer the reply under way may take once `stop` has been called.
    static constexpr std::chrono::milliseconds STOPPED_LIMIT{10'000};

    /// `github_api` is the base address of GitHub's REST API (tests point it at a local server).
    PageImportProgress(std::shared_ptr<EventSourceHolder> source_holder,
                       GetImportSettings get_settings, QUrl github_api);
    ~PageImportProgress() override;

    bool isComplete() const override { return _import_complete; }
    /// Builds the status line, the bar and the log, then starts the import.
    void initializePage() override;

    /// Runs the import of the chosen type.
    void start();
    /// Marks the import as ended: a full bar, "Done. You can now close this window.", then
    /// `callback`, then `completeChanged`.
    void finish(const std::function<void()>& callback = {});
    /// Ends an import that imported nothing: `reason` in the log, and a status line that says
    /// nothing was imported; Finish is enabled. A refused import never says "Done".
    void refuse(const QString& reason);
    /// After a data-file import, failed or not: repairs the current source, keeping every line
    /// its log held before the import, and shows the repair's report; then a source with a stored
    /// log is closed and a new one requested, which reloads the repaired data, while one without
    /// (the in-memory source, which would come back empty) is kept and its subscribers told to read
    /// it again.
    void finish_for_file();

    /// Whether a data-file or CSV import is about to start or running.
    bool is_importing() const { return _importing; }
    /// Stops the data-file or CSV import that runs at its next pause between two commands.
    void cancel_import();

    /// Whether a GitHub request is under way.
    bool is_requesting() const { return !_pending.isNull(); }
    /// Called once when no request is under way any more (at once when none is).
    void when_idle(std::function<void()> callback);
    /// Requests no further page: the reply under way is still handled if it finishes within
    /// `stopped_limit`, and when it names a next page, the log and the program's log say that
    /// the import stopped there.
    void stop();
    /// Adds `text` to the end of the log as plain text: one paragraph per line, whatever it
    /// holds (nothing in it is read as markup).
    void append_to_log(const QString& text);
    /// The holder's current source, which the import changes; a SourceLoadingError when there
    /// is none yet.
    std::shared_ptr<AbstractEventSource> current_source() const;

    /// The most pages of issues the GitHub import reads, taken when it starts (`MAX_PAGES`;
    /// tests lower it).
    int max_pages = MAX_PAGES;
    /// The limits of a reply, taken when its request is sent (tests lower them).
    std::chrono::milliseconds silence_limit = SILENCE_LIMIT;
    std::chrono::milliseconds reply_limit = REPLY_LIMIT;
    /// Taken when `stop` is called.
    std::chrono::milliseconds stopped_limit = STOPPED_LIMIT;
    /// The longest run of a data-file or CSV import's work between two breaths (tests shorten
    /// it to pause after every command).
    std::chrono::milliseconds batch_interval = ImportPace::INTERVAL;

    QLabel* label = nullptr;
    QTextEdit* log = nullptr;
    QProgressBar* progress = nullptr;

private:
    /// The data-file and CSV imports, started once the page is shown.
    void _start_import();
    /// Between two batches of an import: the progress, the event loop, and Cancel.
    void _breathe(const ImportPace& pace);
    /// Ends an import that was cancelled, `synced` changes of it in the data.
    void _cancelled(qint64 synced, const QString& rest);
    void _import_from_file();
    void _import_from_csv();
    void _import_from_github();
    void _send_request(const QUrl& url, const Headers& headers, const ReplyCallback& callback,
                       const SendAnother& send_another);
    void _success(QNetworkReply* reply, const ReplyCallback& callback,
                  const SendAnother& send_another);
    /// Ends a GitHub import that cannot go on: `message` in the log and, as a warning, in the
    /// program's log, and the error status line.
    void _github_failed(const QString& message);
    /// Ends an import that did not run to its end: `reason` in the log, `status` as the status
    /// line, and Finish enabled.
    void _end_early(const QString& reason, const QString& status);
    /// Ends an import that failed in a way no file explains: the failure goes to the global
    /// exception handler, and the page ends as stopped, the failure in its log, followed by
    /// `kept` (what of the import is in the data).
    void _end_failed(const std::exception_ptr& failure, const QString& kept = {});
    /// Tells that the clean-up after a data-file import failed: after a complete import, that
    /// the import is complete and why only the clean-up failed; the bug report only for a
    /// failure that is no condition of the file.
    void _clean_up_failed(const std::exception_ptr& failure);
    /// Ends a GitHub import whose paging stopped before the server's last page, keeping what
    /// was imported: `message` in the log and, as a warning, in the program's log; a complete
    /// page whose status line gives `why`, the pages read and the issues added and updated.
    void _github_stopped(const QString& message, const QString& why, int pages, qint64 added,
                         qint64 updated);
    /// Tells the views of a source that was kept after a data-file import to read it again.
    void _update_views();

    bool _import_complete = false;
    /// A data-file or CSV import is about to start or running; Cancel asked it to stop.
    bool _importing = false;
    bool _cancel_requested = false;
    /// `stop` was called: no further page is requested.
    bool _stopped = false;
    /// A data-file import changed a source that is kept, muted: its views must read it again.
    bool _views_outdated = false;
    /// Where the source's log ended before the data-file import: the clean-up keeps what
    /// stands before it.
    qint64 _log_end_before_import = 0;
    std::shared_ptr<EventSourceHolder> _source_holder;
    GetImportSettings _get_settings;
    QUrl _github_api;
    QPointer<QNetworkReply> _pending;
    /// Why the pending reply was abandoned (aborted), when it was.
    QString _pending_abandoned;
    /// Abandons the pending reply when it has not finished in time.
    QPointer<QTimer> _pending_deadline;
    std::function<void()> _idle_callback;
};

} // namespace lw
