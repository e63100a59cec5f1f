#pragma once

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/base/clock.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"

#include <stdexcept>

namespace lw::test {

/// 2024-03-01 at the given UTC time.
inline Timestamp at_hour(int hour, int minute = 0, int second = 0, int microsecond = 0) {
    return Timestamp::from_utc(2024, 3, 1, hour, minute, second, microsecond);
}

inline TimeSpan secs(qint64 s) {
    return TimeSpan::from_seconds(s);
}

/// A small tree on a fake clock: the tenant, a user "Alice" with the local identity, and a
/// backlog "Inbox" (uid "b1"), all made at 08:00 UTC.
struct Tree {
    FakeClock clock{at_hour(8)};
    ClockOverride clock_override{clock};
    std::shared_ptr<MockSettings> settings = make_emitter<MockSettings>();
    std::shared_ptr<Tenant> tenant = Tenant::create(settings);
    std::shared_ptr<User> user;
    std::shared_ptr<Backlog> backlog;

    Tree() {
        user = User::create(tenant, LOCAL_USER_IDENTITY, QStringLiteral("Alice"), at_hour(8), false);
        tenant->store(user->get_uid(), user);
        backlog = add_backlog(QStringLiteral("Inbox"), QStringLiteral("b1"));
    }

    std::shared_ptr<Backlog> add_backlog(const QString& name, const QString& uid) {
        auto b = std::make_shared<Backlog>(name, user, uid, at_hour(8));
        user->store(uid, b);
        return b;
    }

    std::shared_ptr<Workitem> add_workitem(const QString& name, const QString& uid,
                                           Timestamp created = at_hour(8),
                                           std::shared_ptr<Backlog> in = nullptr) {
        auto target = in ? in : backlog;
        if (target->contains(uid))
            throw std::invalid_argument("duplicate work item uid in fixture");
        auto w = std::make_shared<Workitem>(name, uid, target, created, ItemSet<Category>());
        target->store(uid, w);
        return w;
    }

    /// A work item "W" with one pomodoro of the type (1500 s work, 300 s rest).
    std::shared_ptr<Pomodoro> add_pomodoro(const QString& type, const QString& uid = "w1",
                                           double work = 1500, double rest = 300) {
        auto w = backlog->contains(uid) ? (*backlog)[uid] : add_workitem("W", uid);
        w->add_pomodoro(1, work, rest, type, at_hour(8));
        return w->values().last();
    }
};

} // namespace lw::test
