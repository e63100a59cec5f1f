#pragma once

#include "lw/core/base/json.h"
#include "lw/desktop/import_wizard/import_settings.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWizardPage>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QNetworkReply;
class QProgressBar;
class QTextEdit;

namespace lw {

class AbstractEventSource;
class EventSourceHolder;

/// The import wizard's last page: entered through "Start", it runs the chosen import against
/// the holder's current source and shows a status line, a progress bar and a log; "Finish" is
/// enabled once the import has ended.
///
/// The data-file and CSV imports run to their end while the page is entered. The GitHub import
/// asks the REST API for one page of issues at a time and imports each reply as it arrives;
/// the page's destructor aborts a request still under way. A server that misbehaves cannot
/// keep it going: it stops at a next page that was already requested, after `max_pages` pages,
/// at a reply larger than `MAX_REPLY_BYTES` (aborted while it arrives) or nested deeper than
/// `MAX_NESTING` levels (refused before it is parsed), and once `stop` has been called.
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
    /// After a data-file import, failed or not: repairs the current source and shows the
    /// repair's report; then a source with a stored log is closed and a new one requested,
    /// which reloads the repaired data, while one without (the in-memory source, which would
    /// come back empty) is kept and its subscribers told to read it again.
    void finish_for_file();

    /// Whether a GitHub request is under way.
    bool is_requesting() const { return !_pending.isNull(); }
    /// Called once when no request is under way any more (at once when none is).
    void when_idle(std::function<void()> callback);
    /// Requests no further page: the reply under way is still handled, and when it names a
    /// next page, the log and the program's log say that the import stopped there.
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

    QLabel* label = nullptr;
    QTextEdit* log = nullptr;
    QProgressBar* progress = nullptr;

private:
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
    /// exception handler, and the page ends as stopped, the failure in its log.
    void _end_failed(const std::exception_ptr& failure);
    /// Tells the views of a source that was kept after a data-file import to read it again.
    void _update_views();

    bool _import_complete = false;
    /// `stop` was called: no further page is requested.
    bool _stopped = false;
    /// A data-file import changed a source that is kept, muted: its views must read it again.
    bool _views_outdated = false;
    std::shared_ptr<EventSourceHolder> _source_holder;
    GetImportSettings _get_settings;
    QUrl _github_api;
    QPointer<QNetworkReply> _pending;
    /// The pending reply grew past `MAX_REPLY_BYTES` and was aborted.
    bool _pending_too_large = false;
    std::function<void()> _idle_callback;
};

} // namespace lw
