#pragma once

// A platform timer that fires only when a test tells it to, at the fake clock's time.

#include "lw/core/base/clock.h"
#include "lw/core/timer/abstract_timer.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace lw::test {

/// An `AbstractTimer` that never fires by itself: `fire()` makes the call that the platform
/// would make at the due time, with the fake clock's time as `when`. Every schedule is recorded.
class FakeTimer final : public AbstractTimer {
public:
    struct Schedule {
        double ms;
        bool once;
        std::optional<Params> params;
    };

    FakeTimer(QString name, const FakeClock& clock) : _name(std::move(name)), _clock(clock) {}

    void schedule(double ms, Callback callback, std::optional<Params> params = std::nullopt,
                  bool once = false) override {
        _callback = std::move(callback);
        _params = std::move(params);
        _once = once;
        _ms = ms;
        _due = _clock.now() + TimeSpan::from_seconds_f(ms / 1000);
        _armed = true;
        schedules.append({ms, once, _params});
    }
    void cancel() override {
        _armed = false;
        ++cancels;
    }

    const QString& name() const { return _name; }
    bool is_armed() const { return _armed; }
    bool is_once() const { return _once; }
    double ms() const { return _ms; }
    Timestamp due() const { return _due; }
    const std::optional<Params>& params() const { return _params; }
    /// The pending callback, to play a call that was already on its way when the timer changed.
    const Callback& callback() const { return _callback; }

    /// Calls back as an expiry does: a one-shot timer is disarmed first, a repeating one counts
    /// its next period from its due time. Throws when the timer is not armed.
    void fire() {
        if (!_armed)
            throw std::logic_error("FakeTimer " + _name.toStdString() + " fired while idle");
        if (_once)
            _armed = false;
        else
            _due = _due + TimeSpan::from_seconds_f(_ms / 1000);
        // The callback may schedule this timer again, replacing the stored one.
        const Callback callback = _callback;
        const std::optional<Params> params = _params;
        callback(params, _clock.now());
    }

    QList<Schedule> schedules;
    int cancels = 0;

private:
    QString _name;
    const FakeClock& _clock;
    Callback _callback;
    std::optional<Params> _params;
    bool _once = false;
    double _ms = 0;
    Timestamp _due;
    bool _armed = false;
};

} // namespace lw::test
