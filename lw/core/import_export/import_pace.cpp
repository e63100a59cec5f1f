/*
 * Switches the target to batched appends for the length of an import and cuts the work into
 * batches by elapsed time. Commands raise the landed count, and each pause point checks the clock:
 * past the limit it syncs the batch, lets the callback breathe and works out the next limit from
 * the time both took. Finishing, directly or through the destructor, switches batching off again,
 * so the target has to outlive the pace.
 */
#include "lw/core/import_export/import_pace.h"

#include "lw/core/base/log.h"
#include "lw/core/sources/abstract_event_source.h"

#include <algorithm>
#include <utility>

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.core.import_export"));
    return log;
}

} // namespace

ImportPace::ImportPace(AbstractEventSource& target, Breathe breathe,
                       std::chrono::milliseconds interval)
    : _target(target), _breathe(std::move(breathe)), _interval(interval), _work_limit(interval) {
    _target.batch_appends(true);
    _batch_time.start();
}

ImportPace::~ImportPace() {
    settle();
}

bool ImportPace::settle() noexcept {
    if (_finished)
        return true;
    try {
        finish();
        return true;
    } catch (...) {
        // Logging can throw too, and an exception that left this `noexcept` function would end the
        // program.
        try {
            logger().warning(QStringLiteral("The import's last changes could not be synced: ") +
                             error_text(std::current_exception()));
        } catch (...) {
        }
        return false;
    }
}

void ImportPace::executed(const AbstractEventSource& source) {
    if (&source == &_target)
        ++_landed;
}

void ImportPace::pause_point() {
    ++_steps;
    const std::chrono::nanoseconds work(_batch_time.nsecsElapsed());
    if (work < _work_limit)
        return;
    QElapsedTimer breath;
    breath.start();
    // Synced before the breath, because the callback may throw to cancel and the batch then
    // already counts as imported.
    _sync();
    if (_breathe)
        _breathe(*this);
    _work_limit = next_work_limit(_work_limit, work,
                                  std::chrono::nanoseconds(breath.nsecsElapsed()), _interval);
    // The clock restarts after the breath, so that its time is not taken for work of the next
    // batch.
    _batch_time.start();
}

std::chrono::nanoseconds ImportPace::next_work_limit(std::chrono::nanoseconds limit,
                                                     std::chrono::nanoseconds work,
                                                     std::chrono::nanoseconds breath,
                                                     std::chrono::milliseconds interval) {
    using std::chrono::nanoseconds;
    // Below this a batch would be spent on its sync and its breath rather than on commands.
    constexpr nanoseconds least = std::chrono::milliseconds(2);
    const nanoseconds cycle = work + breath;
    // The clamp below needs a lower bound that is not above its upper one, so an interval of 2 ms
    // or less is returned as it is.
    if (interval <= least || cycle.count() <= 0)
        return interval;
    if (cycle > CYCLE) {
        // The breath grows with the work before it: the same share of less work fits.
        const double fits = double(nanoseconds(CYCLE).count()) / double(cycle.count());
        // Work of 50 ms with a breath of 110 ms makes a cycle of 160 ms, twice the 80 allowed, so
        // the next batch gets 25 ms.
        return std::clamp(nanoseconds(qint64(double(work.count()) * fits)), least,
                          nanoseconds(interval));
    }
    // With a limit and work of 20 ms and a breath of 10 ms, the doubled cycle is 60 ms and the
    // limit grows to 25 ms. Cycles from 40 to 80 ms keep the limit.
    if (cycle * 2 < CYCLE) // room to spare: the batches grow back, a quarter at a time
        return std::min<nanoseconds>(interval, std::max(limit, work) + limit / 4);
    return limit;
}

void ImportPace::finish() {
    // Set before the call that can throw, so that the destructor does not try a failed sync again.
    _finished = true;
    const qint64 landed = _landed;
    _target.batch_appends(false);
    _synced = landed;
}

void ImportPace::_sync() {
    // Copied before the sync: a throw leaves `_synced` at its old count.
    const qint64 landed = _landed;
    _target.sync_appends();
    _synced = landed;
}

} // namespace lw
