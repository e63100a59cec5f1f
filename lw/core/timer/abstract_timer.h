#pragma once

#include "lw/core/base/timestamp.h"
#include "lw/core/base/value.h"

#include <functional>
#include <optional>

namespace lw {

/// The core's one way of being called back after a delay, so that nothing in the core touches
/// a platform timer. An instance holds at most one pending schedule; a new `schedule` replaces
/// it, and `cancel` disarms it. Scheduling, cancelling and the calls all happen on the thread
/// that owns the instance.
class AbstractTimer {
public:
    /// Called with the params given to `schedule` (unchanged, possibly absent) and the UTC time
    /// of the call, taken just before it.
    using Callback = std::function<void(const std::optional<Params>& params, Timestamp when)>;

    virtual ~AbstractTimer() = default;

    /// Calls `callback` `ms` milliseconds from now and, unless `once`, again every `ms`
    /// milliseconds until `cancel` or the next `schedule`. A fraction of `ms` may be dropped.
    virtual void schedule(double ms, Callback callback, std::optional<Params> params = std::nullopt,
                          bool once = false) = 0;
    /// No call of the pending schedule happens after this returns; does nothing when idle.
    virtual void cancel() = 0;

protected:
    AbstractTimer() = default;
    AbstractTimer(const AbstractTimer&) = default;
    AbstractTimer& operator=(const AbstractTimer&) = default;
};

} // namespace lw
