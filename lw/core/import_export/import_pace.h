#pragma once

#include "lw/core/base/errors.h"

#include <QElapsedTimer>

#include <chrono>
#include <functional>

namespace lw {

class AbstractEventSource;

/// An import stopped between two commands because its caller asked it to (the import wizard's
/// Cancel). What it had imported stays, synced.
class ImportCancelledError : public Error {
public:
    static constexpr ClassName<ImportCancelledError> CLASS_NAME{u"ImportCancelledError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    ImportCancelledError() : Error(QStringLiteral("The import was cancelled")) {}
};

/// Paces a long import on the thread that runs its commands (the GUI thread). The target's
/// appends are batched: they are synced once per batch rather than once per command. A batch
/// ends at the first pause point (between two commands) after its share of work: its commands
/// are synced, then `breathe` runs, which may show progress, let the event loop run, and stop
/// the import by throwing `ImportCancelledError`. Only synced commands count as imported.
///
/// A batch's share of work is at most `interval`, and less when a batch and the breath after it
/// took longer than `CYCLE`: what a breath runs (the views' handlers of the batch's commands)
/// grows with the batch, so the batches shrink until the two fit in a cycle again, and grow back
/// when they fit with room to spare.
///
/// The imports call `executed` after every command that they ran (on the target or, in a
/// merge, on its scratch copy), `merging` when a merge starts adding to the target, and
/// `pause_point` between two commands, outside their handling of a single command's errors:
/// what it throws ends the import.
class ImportPace {
public:
    using Breathe = std::function<void(const ImportPace& pace)>;
    /// The longest run of work between two breaths.
    static constexpr std::chrono::milliseconds INTERVAL{50};
    /// A batch with the breath after it, short enough for the window to repaint at least ten
    /// times a second.
    static constexpr std::chrono::milliseconds CYCLE{80};

    ImportPace(AbstractEventSource& target, Breathe breathe,
               std::chrono::milliseconds interval = INTERVAL);
    /// `settle`: syncs what was not synced yet and goes back to one sync per command; a failure
    /// is only logged (call `finish` to hear of it).
    ~ImportPace();
    ImportPace(const ImportPace&) = delete;
    ImportPace& operator=(const ImportPace&) = delete;

    /// A command ran on `source`; it counts as landed when `source` is the target.
    void executed(const AbstractEventSource& source);
    /// A merge starts adding the file's data to the target.
    void merging() { _merging = true; }
    /// Between two commands: ends the batch when its time is up.
    void pause_point();
    /// Ends the pacing: syncs what is pending and goes back to one sync per command. An IoError
    /// when the sync fails (`synced` then counts the commands synced before).
    void finish();
    /// `finish` that logs a failure and returns false rather than throwing it.
    bool settle() noexcept;

    /// Pause points passed: lines, tasks or merge commands handled.
    qint64 steps() const { return _steps; }
    /// Commands that reached the target.
    qint64 landed() const { return _landed; }
    /// Commands that reached the target and were synced: what the import has imported.
    qint64 synced() const { return _synced; }
    bool is_merging() const { return _merging; }

    /// The share of work of the batch after one that worked `work` and then breathed `breath`
    /// under the limit `limit`, `interval` being the most.
    static std::chrono::nanoseconds next_work_limit(std::chrono::nanoseconds limit,
                                                    std::chrono::nanoseconds work,
                                                    std::chrono::nanoseconds breath,
                                                    std::chrono::milliseconds interval);

private:
    void _sync();

    AbstractEventSource& _target;
    Breathe _breathe;
    std::chrono::milliseconds _interval;
    std::chrono::nanoseconds _work_limit;
    QElapsedTimer _batch_time;
    qint64 _steps = 0;
    qint64 _landed = 0;
    qint64 _synced = 0;
    bool _merging = false;
    bool _finished = false;
};

} // namespace lw
