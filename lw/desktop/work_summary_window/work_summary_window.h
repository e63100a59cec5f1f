#pragma once

#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/work_summary/work_summary.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QObject>
#include <QPointer>
#include <QString>

class QCheckBox;
class QComboBox;
class QTextEdit;
class QWidget;

namespace lw {

/// The "Work Summary" dialog (the form ":/summary.ui"): the work items completed or worked on
/// each day, for the period and in the format the user picks, optionally with the time spent
/// and the backlogs; copied to the clipboard or saved to a file. It reads the source's tree
/// once, when it is built, and holds the source while its dialog is open; the four options are
/// stored in `Application.work_summary_settings` at each change. The dialog is modeless and
/// deleted when closed, and this object with it.
class WorkSummaryWindow : public QObject {
    Q_OBJECT

public:
    /// Reads the day map first (a source that still replays throws its `SourceLoadingError`
    /// and nothing is built), then loads the form under `parent` and fills it. Shows nothing.
    WorkSummaryWindow(QWidget* parent, SourcePtr source);
    ~WorkSummaryWindow() override;

    void show();
    QDialog* dialog() const { return _summary_window; }

    /// The summary of the day map for the chosen period and format name, written for `use`.
    QString _format_data(bool include_durations, bool include_backlogs,
                         SummaryUse use = SummaryUse::Text) const;
    /// The extension of a saved file in the chosen format, without its dot.
    QString _get_file_extension() const;
    /// Where a summary saved to `filename` goes: "work-summary.<extension>" in it when it is a
    /// folder, the name with the format's extension added when it has none, else the name.
    QString _save_target(const QString& filename) const;
    /// Saves the summary to `_save_target(filename)`, after asking whether an existing file
    /// there may be replaced (nothing is written when not; the data file is refused in a box),
    /// replacing the target only once the whole text is written, readable by its owner only; then
    /// offers to open it. Throws an IoError, leaving an existing target as it was, when the file
    /// cannot be written.
    void _export_to_file(const QString& filename);
    /// Serves a button of the button box: Save (AcceptRole: the picker suggests
    /// "work-summary.<extension>"; a file that cannot be written is said in a box), copy and
    /// close (ActionRole), Close (RejectRole).
    void _on_action(QDialogButtonBox::ButtonRole role);

    void _load_settings();
    void _save_settings();
    /// Shows the summary in the text area: rendered for "Formatted" and "Formatted table", as
    /// plain text otherwise; once the window is shown, in a document built apart and handed to
    /// the text area whole.
    void _display_formatted();

    const DayMap& data() const { return _data; }

private:
    SourcePtr _source;
    DayMap _data;
    QPointer<QDialog> _summary_window;
    QDialogButtonBox* _buttons = nullptr;
    QTextEdit* _results = nullptr;
    QCheckBox* _view_durations = nullptr;
    QCheckBox* _view_backlogs = nullptr;
    QComboBox* _format = nullptr;
    QComboBox* _period = nullptr;
};

} // namespace lw
