/*
 * Runs the export and shows its course. Reaching the page starts export_, whose callbacks set the
 * bar's maximum, move the bar and end in finish or _failed. An IoError can also be thrown straight
 * from the call, so there are two ways back to the settings page: queued while the wizard is still
 * arriving here, direct when the failure comes later. The flag set by finish is what lets the
 * wizard enable its last button.
 */
#include "lw/desktop/export_wizard/page_export_progress.h"

#include "lw/core/base/errors.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/import_export/data_export.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/desktop/export_wizard/export_wizard.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/url_opener.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace lw {
namespace {

// Qt's bar counts in int, the export in qint64: 3,000,000,000 becomes 2,147,483,647 and a negative
// count becomes 0, where a plain cast could turn a large count negative.
int bar_value(qint64 count) {
    return int(std::clamp<qint64>(count, 0, INT_MAX));
}

} // namespace

PageExportProgress::PageExportProgress(std::shared_ptr<AbstractEventSource> source)
    : label(new QLabel(QStringLiteral(
          "Data export is in progress. Please do not close this window until it completes."))),
      layout_v(new QVBoxLayout()), progress(new QProgressBar()), _source(std::move(source)) {
    label->setWordWrap(true);
    layout_v->addWidget(label);
    progress->setValue(0);
    layout_v->addWidget(progress);
    setLayout(layout_v);
    setFinalPage(true);
}

void PageExportProgress::initializePage() {
    run_guarded([this] { start(); });
}

void PageExportProgress::start() {
    const auto* wizard = qobject_cast<ExportWizard*>(this->wizard());
    if (!wizard)
        return;
    // Kept in a member because finish needs the name after this method has returned.
    _filename = wizard->option_filename.value_or(QString());
    progress->setRange(0, 100); // afresh after a failed try
    progress->setValue(0);
    // The calls come later, from queued handlers that outlive a closed wizard.
    const QPointer<PageExportProgress> page(this);
    try {
        export_(
            *_source, *_filename, Tenant::create(_source->get_settings()), wizard->option_encrypted,
            wizard->option_compressed,
            [page](qint64 total) {
                if (page)
                    page->progress->setMaximum(bar_value(total)); // 0: a busy bar
            },
            [page](qint64 value, qint64) {
                if (page)
                    page->progress->setValue(bar_value(value));
            },
            [page](qint64) {
                if (page)
                    page->finish();
            },
            [page](const std::exception_ptr& error) {
                // With the page gone there is no window to put the box over, but the failure is
                // still told.
                if (page)
                    page->_failed(error);
                else
                    report_export_failure(nullptr, error);
            });
    } catch (const IoError&) {
        // The wizard is still on its way to this page: it goes back once it has arrived.
        report_export_failure(this->wizard(), std::current_exception());
        QMetaObject::invokeMethod(this->wizard(), &QWizard::back, Qt::QueuedConnection);
    }
}

void PageExportProgress::_failed(const std::exception_ptr& error) {
    report_export_failure(wizard(), error);
    try {
        // Thrown again only to sort it: an IoError can be cured by another file, so the wizard
        // steps back, and pressing Start again calls initializePage anew. Other failures were
        // already reported above.
        std::rethrow_exception(error);
    } catch (const IoError&) {
        if (wizard())
            wizard()->back();
    } catch (...) {
    }
}

void PageExportProgress::finish() {
    // A maximum of 0 is Qt's busy bar, which cannot look full, so it becomes 1 and the bar shows 1
    // of 1.
    if (progress->maximum() == 0)
        progress->setMaximum(1);
    progress->setValue(progress->maximum());
    // Must be set before completeChanged is sent, as the wizard answers that signal by calling
    // isComplete().
    _export_complete = true;
    label->setText(QStringLiteral("Done. You can now close this window."));
    auto* row = new QHBoxLayout();
    auto* open = new QPushButton(QStringLiteral("Open exported file"));
    row->addWidget(open);
    row->addStretch();
    layout_v->addLayout(row);
    // A relative name was written relative to the working folder, as the absolute path says.
    const QString path = QFileInfo(_filename.value_or(QString())).absoluteFilePath();
    connect(open, &QPushButton::clicked, this,
            [path] { UrlOpener::open(QUrl::fromLocalFile(path)); });
    Q_EMIT completeChanged();
}

} // namespace lw
