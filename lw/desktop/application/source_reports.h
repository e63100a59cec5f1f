#pragma once

#include "lw/core/base/value.h"
#include "lw/core/sources/abstract_event_source.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <memory>

namespace lw {

class EventSourceHolder;
class QtSettings;

/// Tells the user what the current event source reports, and what of the machine stands in the
/// way of the data: a notice of the source (a data file replaced under it, another program's
/// line that could not be taken up) and the reload it asks for; data that cannot be used; lines
/// that a replay skipped; another process of this computer on the data file; a data file that
/// is a folder; a locked or missing keyring. The application owns one, beside the source holder,
/// and hands it every source that starts. GUI thread only.
class SourceReports : public QObject {
    Q_OBJECT
public:
    SourceReports(std::shared_ptr<QtSettings> settings, std::shared_ptr<EventSourceHolder> holder,
                  QObject* parent = nullptr);

    /// Listens to a source that is about to start: what its loaded data says once its replay
    /// has ended (`report_unusable_data`, `report_shared_data_file`) and its notices.
    void watch(const SourcePtr& source);

    /// Says once, in a box, why the current source's loaded data cannot be used (its
    /// `get_unusable_reason`); when it can, the lines its replay skipped (`report_skipped_lines`).
    void report_unusable_data(const SourcePtr& source);
    /// Says once, in a box, that another Larkwell process of this computer has the current
    /// source's data file open while this one does not follow changes, and offers to turn
    /// "Watch changes" on (which makes a new source that follows them; the other process
    /// follows the file only once restarted). A No stands for the run: the same data file is
    /// not asked about again. A lock of the data file that was not used because it is not a
    /// regular file is told once, in a box of its own.
    void report_shared_data_file(const SourcePtr& source);
    /// Says in a box how many lines of the data file the current source's replay skipped, their
    /// first numbers and that Repair sets the file right (`skipped_lines_notice`); the same
    /// lines of the same file are told once, not again at a reload.
    void report_skipped_lines(const SourcePtr& source);
    /// A notice of the current source (SourceNotice): its box, and a new source that loads the
    /// data file again when it asks for one.
    void on_source_notice(const SourcePtr& source, const Params& params);
    /// What `on_source_notice` does once the source's work has ended.
    void show_source_notice(const SourcePtr& source, const Params& params);

    /// The data file named by the settings is a folder: the "Bad data file" box offers to open
    /// an existing data file (an open-file picker filtered to data files) or to start a new one
    /// ("Create a new data file?"), and comes back after a cancelled picker or a refused file
    /// until the user accepts a file or cancels the box. The accepted file is stored as the
    /// data-file setting.
    void bad_file_for_file_source();

    /// Tells a locked or missing keyring in its own box, without the bug report: it is the
    /// machine's condition, not a fault of the program. False for any other failure.
    static bool tell_keyring_condition(const std::exception& error);

private:
    std::shared_ptr<QtSettings> _settings;
    std::shared_ptr<EventSourceHolder> _holder;
    /// The last notice of skipped lines that was told.
    QString _told_skipped_lines;
    /// The data files for which the user declined to turn "Watch changes" on, this run.
    QSet<QString> _shared_file_declined;
    /// The problems of data-file locks told this run.
    QSet<QString> _told_lock_problems;
};

} // namespace lw
