#pragma once

#include <QString>
#include <QWizardPage>

#include <exception>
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
/// invoker; they reach the page only while it exists. An export whose file cannot be written
/// says so in a box and takes the wizard back to the settings page, where another file can be
/// chosen and the export started again; any other failure leaves the page as it was (still in
/// progress, "Finish" disabled) and goes to the global handler.
class PageExportProgress : public QWizardPage {
    Q_OBJECT
public:
    explicit PageExportProgress(std::shared_ptr<AbstractEventSource> source);

    /// Starts the export; see the class for its failures.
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
    /// An export that failed: said, and back to the settings page when the file was at fault.
    void _failed(const std::exception_ptr& error);

    std::shared_ptr<AbstractEventSource> _source;
    bool _export_complete = false;
    std::optional<QString> _filename;
};

} // namespace lw
