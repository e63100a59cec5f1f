#pragma once

#include <QUrl>
#include <QWizard>

#include <memory>

namespace lw {

class EventSourceHolder;
class PageImportIntro;
class PageImportProgress;
class PageImportSettings;

/// The import wizard: the kind of source (a Larkwell data file or backup, a CSV task list,
/// GitHub issues), its options, then the import with its progress and log, into the holder's
/// current source. It is not modal, remembers nothing between openings, and deletes itself
/// once closed and no request of its import is under way any more.
class ImportWizard : public QWizard {
    Q_OBJECT
public:
    /// GitHub's REST API, where the GitHub import asks for the issues.
    static QUrl default_github_api() { return QUrl(QStringLiteral("https://api.github.com/")); }

    /// `github_api` is the REST API's base address (tests give a local server's).
    ImportWizard(std::shared_ptr<EventSourceHolder> source_holder, QWidget* parent,
                 const QUrl& github_api = default_github_api());

    /// While a data-file or CSV import runs, stops it and stays open to say what it imported.
    /// Otherwise closes the wizard as `QWizard` does, stops its import from requesting further
    /// pages, then lets it go once the request under way (if any) has been handled.
    void done(int result) override;

    PageImportIntro* page_intro = nullptr;
    PageImportSettings* page_settings = nullptr;
    PageImportProgress* page_progress = nullptr;
};

} // namespace lw
