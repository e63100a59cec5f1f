#pragma once

#include <QString>
#include <QWizard>

#include <exception>
#include <memory>
#include <optional>

namespace lw {

class AbstractEventSource;
class PageExportIntro;
class PageExportProgress;
class PageExportSettings;

/// The export wizard: an introduction, the destination and the options, then a progress page
/// that runs the export (`export_`), shows its progress and offers to open the written file.
/// Each wizard runs one export. The settings page fills the options; the progress page reads
/// them when the user presses "Start".
class ExportWizard : public QWizard {
    Q_OBJECT
public:
    /// `source` is the data to export; it is kept for the life of the wizard.
    ExportWizard(std::shared_ptr<AbstractEventSource> source, QWidget* parent);

    void set_filename(const QString& filename) { option_filename = filename; }
    void set_encrypted(bool encrypted) { option_encrypted = encrypted; }
    void set_compressed(bool compressed) { option_compressed = compressed; }

    const std::shared_ptr<AbstractEventSource>& source() const { return _source; }

    PageExportIntro* page_intro = nullptr;
    PageExportSettings* page_settings = nullptr;
    PageExportProgress* page_progress = nullptr;

    /// The destination exactly as entered (not trimmed); none until the field first changes.
    std::optional<QString> option_filename;
    /// Write the minimal command list instead of the full history.
    bool option_compressed = false;
    /// Write the lines through the source's own cryptograph (encrypted when end-to-end
    /// encryption is on); false writes plain text.
    bool option_encrypted = false;

private:
    std::shared_ptr<AbstractEventSource> _source;
};

/// Shows why an export failed: a file that cannot be written (an IoError) in a box over
/// `parent` that says to choose another file; anything else goes to the global handler.
void report_export_failure(QWidget* parent, const std::exception_ptr& error);

} // namespace lw
