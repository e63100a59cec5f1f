#pragma once

#include "lw/core/base/timestamp.h"

#include <QString>

namespace lw {

/// One period of work begun on a pomodoro of a work item: its start, the planned work and rest
/// durations at that moment (seconds) and, when the period was cut short or left open-ended,
/// its end. A plain value: compared by its fields, never hashed.
class Interval {
public:
    Interval(Timestamp started, double work_duration, double rest_duration,
             OptTimestamp ended = std::nullopt)
        : _started(started), _ended(ended), _work_duration(work_duration),
          _rest_duration(rest_duration) {}

    /// Sets the end, replacing any earlier one.
    void end(Timestamp when) { _ended = when; }
    Timestamp get_started() const { return _started; }
    OptTimestamp get_ended() const { return _ended; }
    bool is_ended_manually() const { return _ended.has_value(); }
    double get_work_duration() const { return _work_duration; }
    double get_rest_duration() const { return _rest_duration; }

    /// "From <start> to <end or None> [<work> / <rest>]".
    QString to_text() const;

    bool operator==(const Interval& other) const {
        return get_ended() == other.get_ended() && _started == other._started &&
               _work_duration == other._work_duration && _rest_duration == other._rest_duration;
    }

private:
    Timestamp _started;
    PackedOptTimestamp _ended;
    double _work_duration;
    double _rest_duration;
};

} // namespace lw
