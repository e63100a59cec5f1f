#pragma once

// A tenant, settings and a recording event emitter for command tests: commands run against a
// fresh tree, every event they emit is kept with its payload, and the tree can be inspected.

#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/commands/abstract_strategy.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/workitems/workitem.h"
#include "tests/support/test_support.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace lw::test {

/// 2024-03-05 09:00 UTC plus `minutes`: command times that no clock reading could produce.
inline Timestamp at_minute(int minutes = 0) {
    return Timestamp::from_utc(2024, 3, 5, 9, 0) + TimeSpan::from_seconds(qint64(minutes) * 60);
}

/// The local user of the tests, beside `ADMIN_USER`.
inline const QString ALICE = QStringLiteral("alice@example.com");
inline const QString BOB = QStringLiteral("bob@example.com");

class CommandBench {
public:
    CommandBench()
        : settings(make_emitter<MockSettings>()), tenant(Tenant::create(settings)),
          emitter(make_emitter<AbstractEventEmitter>(events::source_events(), invoke_direct)) {
        emitter->on(QStringLiteral("*"), recorder.handler());
    }

    /// Builds a command of class T and executes it; the events it emits are recorded.
    template <class T>
    std::shared_ptr<T> run(const QStringList& params, const QString& user = ALICE,
                           const Timestamp& when = at_minute(), const Value& carry = Value()) {
        auto command = std::make_shared<T>(++_seq, when, user, params, settings, carry);
        command->execute(emit_through(*emitter), *tenant);
        return command;
    }
    /// The same, with the events of the run not recorded (building the tree for a test).
    template <class T>
    std::shared_ptr<T> given(const QStringList& params, const QString& user = ALICE,
                             const Timestamp& when = at_minute()) {
        const qsizetype before = recorder.calls.size();
        auto command = run<T>(params, user, when);
        recorder.calls.resize(before);
        return command;
    }

    QStringList events() const { return recorder.events(); }
    const Params& payload(qsizetype index) const { return recorder.calls.at(index).params; }
    /// Each event with its subject: "TagCreated alpha", "BeforeMessageProcessed DeleteWorkitem".
    QStringList trace() const {
        QStringList out;
        for (const auto& call : recorder.calls)
            out.append((call.event + u' ' + subject_of(call.params)).trimmed());
        return out;
    }
    void forget_events() { recorder.calls.clear(); }

    std::shared_ptr<User> user(const QString& identity = ALICE) const {
        return (*tenant)[identity];
    }
    std::shared_ptr<Backlog> backlog(const QString& uid, const QString& identity = ALICE) const {
        return (*user(identity))[uid];
    }
    std::shared_ptr<Workitem> workitem(const QString& uid, const QString& backlog_uid,
                                       const QString& identity = ALICE) const {
        return (*backlog(backlog_uid, identity))[uid];
    }
    std::shared_ptr<Category> category(const QString& uid, const QString& identity = ALICE) const {
        auto found = user(identity)->find_category_by_id(uid);
        if (!found)
            throw std::runtime_error("no such category in the fixture");
        return found;
    }
    /// The user's tag words, in the container's order.
    QStringList tag_words(const QString& identity = ALICE) const {
        return user(identity)->get_tags()->keys();
    }
    /// The uids of a tag's work items, sorted.
    QStringList tagged(const QString& word, const QString& identity = ALICE) const {
        return uids_of((*user(identity)->get_tags())[word]->get_workitems().values());
    }

    template <class T> static QStringList uids_of(const QList<std::shared_ptr<T>>& items) {
        QStringList out;
        for (const auto& item : items)
            out.append(item->get_uid());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<Tenant> tenant;
    std::shared_ptr<AbstractEventEmitter> emitter;
    Recorder recorder;

private:
    static QString subject_of(const Params& params) {
        if (params.contains(u"strategy"))
            return framed_strategy(params)->get_name();
        for (const char* key : {"workitem", "backlog", "category", "user", "tag", "pomodoro"}) {
            const Value value = params.value(QString::fromLatin1(key));
            if (value.kind() == Value::Kind::Item)
                return value.to_item()->get_uid();
        }
        for (const char* key : {"workitem_uid", "category_uid", "backlog_uid", "user_identity"})
            if (params.contains(QString::fromLatin1(key)))
                return params.at(QString::fromLatin1(key)).to_string();
        return {};
    }

    qint64 _seq = 0;
};

} // namespace lw::test
