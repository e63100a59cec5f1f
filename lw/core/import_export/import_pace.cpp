#include "lw/core/import_export/import_pace.h"

#include "lw/core/base/log.h"
#include "lw/core/sources/abstract_event_source.h"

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
    : _target(target), _breathe(std::move(breathe)), _interval(interval) {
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
    if (_batch_time.elapsed() < _interval.count())
        return;
    _sync();
    if (_breathe)
        _breathe(*this);
    _batch_time.start();
}

void ImportPace::finish() {
    _finished = true;
    const qint64 landed = _landed;
    _target.batch_appends(false);
    _synced = landed;
}

void ImportPace::_sync() {
    const qint64 landed = _landed;
    _target.sync_appends();
    _synced = landed;
}

} // namespace lw
