#pragma once

#include <QString>
#include <QWizardPage>

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace lw {

class AbstractEventSource;

/// The export wizard's last page: runs the export when the wizard reaches it, follows its
/// progress and, once the file is complete, offers to open it. "Finish" is enabled only then.
///
/// The export's lines, progress and completion come later, through the source's callback
/// invoker; they reach the page only while it exists. An export that fails leaves the page as
/// it was (still in progress, "Finish" disabled): its error goes to the global handler.
class PageExportProgress : public QWizardPage {
    Q_OBJECT
public:
    explicit PageExportProgress(std::shared_ptr<AbstractEventSource> source);

    /// Starts the export; a failure goes to the global exception handler.
    void initializePage() override;
    bool isComplete() const override { return _export_complete; }

    /// Runs the export to the wizard's destination with its options.
    void start();
    /// Shows the completed export: a full bar, the message and "Open exported file".
    void finish();

    /// The destination, once the export has started.
    const std::optional<QString>& filename() const { return _filename; }

    QLabel* label;
    QVBoxLayout* layout_v;
    QProgressBar* progress;

private:
    std::shared_ptr<AbstractEventSource> _source;
    bool _export_complete = false;
    std::optional<QString> _filename;
};

} // namespace lw
