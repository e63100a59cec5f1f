#pragma once

// A small data tree for the tests of the work-item, pomodoro and timer commands: one tenant with
// one user, commands run straight against it, and every emitted event recorded.

#include "lw/core/commands/abstract_strategy.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/base/clock.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/workitems/timer_data.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

namespace lw::test {

/// 2024-03-01 09:00:00 UTC plus `seconds`.
inline Timestamp at_second(double seconds = 0) {
    return Timestamp::from_utc(2024, 3, 1, 9) + TimeSpan::from_seconds_f(seconds);
}

class WorkflowFixture {
public:
    struct Emitted {
        QString event;
        Params params;
        Value carry;
    };

    static inline const QString kUser = QStringLiteral("alice@example.com");
    static inline const QString kOther = QStringLiteral("bob@example.com");

    /// A tenant with the users alice (the issuer of every command) and bob, made while the
    /// fixture's own clock, in UTC, stands at `created`; the clock stays installed for the
    /// fixture's life.
    explicit WorkflowFixture(Timestamp created = at_second(-3600))
        : clock(created), use_clock(clock), settings(make_emitter<MockSettings>()),
          tenant(Tenant::create(settings)) {
        user = add_user(kUser, created);
        other = add_user(kOther, created);
        emit_event = [this](const QString& event, Params& params, const Value& carry) {
            params.set(QStringLiteral("event"), event);
            if (!carry.is_none())
                params.set(QStringLiteral("carry"), carry);
            emitted.append({event, params, carry});
        };
    }

    std::shared_ptr<User> add_user(const QString& identity, Timestamp created) {
        auto u = User::create(tenant, identity, identity, created, false);
        tenant->store(identity, u);
        return u;
    }

    /// Builds a command of class T from its parameters, without running it.
    template <class T>
    std::shared_ptr<T> make(const QStringList& params, Timestamp when = at_second(),
                            const Value& carry = Value(), const QString& issuer = kUser) {
        return std::make_shared<T>(++seq, when, issuer, params, settings, carry);
    }

    /// Builds and runs a command of class T as the event source would (without sealing).
    template <class T>
    std::shared_ptr<T> run(const QStringList& params, Timestamp when = at_second(),
                           const Value& carry = Value(), const QString& issuer = kUser) {
        auto command = make<T>(params, when, carry, issuer);
        command->execute(emit_event, *tenant);
        return command;
    }

    /// A backlog of the issuer (or of `issuer`), made by its command.
    std::shared_ptr<Backlog> backlog(const QString& uid, const QString& issuer = kUser) {
        run<CreateBacklogStrategy>({uid, uid}, at_second(-3000), Value(), issuer);
        return (*tenant->get_user(issuer))[uid];
    }

    /// A work item made by its command (tags and category uses kept), with `normal` normal
    /// pomodoros of 1500 s work and 300 s rest added straight to it.
    std::shared_ptr<Workitem> workitem(const QString& backlog_uid, const QString& uid,
                                       const QString& name, int normal = 0,
                                       const QString& issuer = kUser) {
        run<CreateWorkitemStrategy>({uid, backlog_uid, name}, at_second(-2000), Value(), issuer);
        auto w = (*(*tenant->get_user(issuer))[backlog_uid])[uid];
        if (normal > 0)
            w->add_pomodoro(normal, 1500, 300, POMODORO_TYPE_NORMAL, at_second(-2000));
        emitted.clear();
        return w;
    }

    std::shared_ptr<TimerData> timer() const { return user->get_timer(); }

    /// The names of the events emitted so far; a framing event shows the framed command's
    /// logged name: "BeforeMessageProcessed(StopTimer)".
    QStringList events() const {
        QStringList out;
        for (const auto& e : emitted) {
            if (e.event == events::BeforeMessageProcessed ||
                e.event == events::AfterMessageProcessed)
                out << e.event + u'(' + framed_strategy(e.params)->get_name() + u')';
            else
                out << e.event;
        }
        return out;
    }

    /// The payload of the only emitted event of that name; throws when there is not exactly one.
    const Params& payload(const QString& event) const {
        const Params* found = nullptr;
        for (const auto& e : emitted) {
            if (e.event != event)
                continue;
            if (found)
                throw std::runtime_error("event emitted more than once: " + event.toStdString());
            found = &e.params;
        }
        if (!found)
            throw std::runtime_error("event not emitted: " + event.toStdString());
        return *found;
    }

    FakeClock clock;
    ClockOverride use_clock;
    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<Tenant> tenant;
    std::shared_ptr<User> user;
    std::shared_ptr<User> other;
    EmitFn emit_event;
    QList<Emitted> emitted;
    qint64 seq = 0;
};

/// The text of the error that `fn` throws; throws when it throws none.
template <class Fn> QString error_of(Fn&& fn) {
    try {
        fn();
    } catch (const Error& e) {
        return e.message();
    }
    throw std::runtime_error("no error thrown");
}

} // namespace lw::test
