#pragma once

// The surroundings of the backlog and category views under test: the list-view fixture
// (queued handler calls, in-memory sources made by commands, the action registry), an
// application stand-in with a real heartbeat whose online and offline transitions the test
// causes, and a source that can connect for the connection lock.

#include "lw/core/base/clock.h"
#include "lw/core/timer/abstract_timer.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/connectivity/heartbeat.h"

#include "tests/qt/actions/view_fixture.h"
#include "tests/qt/fake_application.h"
#include "tests/support/prompt_guard.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>

#include <stdexcept>

namespace lw::test {

/// Whether an in-place name editor is open on the view's current row.
inline bool editing(const QAbstractItemView* view) {
    for (const QLineEdit* editor : view->findChildren<QLineEdit*>())
        if (editor->isVisible() && editor->text() == view->currentIndex().data().toString())
            return true;
    return false;
}

/// An in-memory source that claims to talk to a server.
class ConnectableSource final : public EphemeralEventSource {
public:
    static constexpr ClassName<ConnectableSource> CLASS_NAME{u"ConnectableSource"};

    using EphemeralEventSource::EphemeralEventSource;
    bool can_connect() const override { return true; }
};

/// A timer that never fires by itself.
class IdleTimer final : public AbstractTimer {
public:
    void schedule(double, Callback, std::optional<Params>, bool) override {}
    void cancel() override {}
};

/// The server side that the heartbeat watches: pings are numbered, pongs come on demand.
class PingLink final : public AbstractEventEmitter, public HeartbeatSource {
public:
    static constexpr ClassName<PingLink> CLASS_NAME{u"PingLink"};

    PingLink()
        : AbstractEventEmitter({events::SourceMessagesRequested, events::PongReceived},
                               invoke_direct) {}
    bool can_connect() const override { return true; }
    std::optional<QString> send_ping() override {
        pings << QStringLiteral("ping-%1").arg(pings.size() + 1);
        return pings.last();
    }
    void on(const QString& pattern, const Handler& callback, bool last = false) override {
        AbstractEventEmitter::on(pattern, callback, last);
    }
    void unsubscribe(const Handler& callback) override {
        AbstractEventEmitter::unsubscribe(callback);
    }
    QStringList pings;
};

class PingHolder final : public AbstractEventEmitter, public HeartbeatSourceHolder {
public:
    static constexpr ClassName<PingHolder> CLASS_NAME{u"PingHolder"};

    explicit PingHolder(CallbackInvoker invoker)
        : AbstractEventEmitter({events::BeforeSourceChanged, events::AfterSourceChanged}, invoker),
          _invoker(std::move(invoker)) {}
    CallbackInvoker callback_invoker() const override { return _invoker; }
    std::shared_ptr<HeartbeatSource> get_source() const override { return link; }
    std::shared_ptr<HeartbeatSource> source_of(const Value& source) const override {
        return source.is_none() ? nullptr : source.object<std::shared_ptr<PingLink>>();
    }
    void on(const QString& pattern, const Handler& callback, bool last = false) override {
        AbstractEventEmitter::on(pattern, callback, last);
    }
    void unsubscribe(const Handler& callback) override {
        AbstractEventEmitter::unsubscribe(callback);
    }
    std::shared_ptr<PingLink> link;

private:
    CallbackInvoker _invoker;
};

/// A real heartbeat on a link that the test drives: `online()` answers a ping in time,
/// `offline()` leaves one unanswered past the threshold. Its events go through `queue`.
class TestHeart {
public:
    explicit TestHeart(QueuedInvoker& queue)
        : _clock(Timestamp::from_utc(2026, 3, 2, 9)), _override(_clock),
          _holder(make_emitter<PingHolder>(queue.invoker())),
          heartbeat(make_emitter<Heartbeat>(_holder, 3000, 500, std::make_shared<IdleTimer>())),
          _queue(queue) {
        _holder->link = std::make_shared<PingLink>();
        Params params{{QStringLiteral("source"), Value::object(_holder->link)}};
        _holder->_emit(events::AfterSourceChanged, params);
        _queue.run_all();
        Params none;
        _holder->link->_emit(events::SourceMessagesRequested, none); // the first ping
        _queue.run_all();
    }
    void online() {
        Params pong{{QStringLiteral("uid"), _holder->link->pings.last()}};
        _holder->link->_emit(events::PongReceived, pong);
        _queue.run_all();
        if (!heartbeat->is_online())
            throw std::logic_error("the heartbeat did not go online");
    }
    void offline() {
        heartbeat->_send_ping(std::nullopt, std::nullopt);
        _clock.advance(TimeSpan::from_seconds_f(1));
        heartbeat->_send_ping(std::nullopt, std::nullopt);
        _queue.run_all();
        if (!heartbeat->is_offline())
            throw std::logic_error("the heartbeat did not go offline");
    }

private:
    FakeClock _clock;
    ClockOverride _override;
    std::shared_ptr<PingHolder> _holder;

public:
    std::shared_ptr<Heartbeat> heartbeat;

private:
    QueuedInvoker& _queue;
};

/// The list-view fixture with a heartbeat, an application, and sources that can be made to
/// connect (`connectable`). Prompts are cleared around each bench.
class PaneBench : public ViewFixture {
public:
    PaneBench() : heart(queue) {
        Prompts::clear();
        test::fail_unanswered_prompts();
        factory.register_producer(QStringLiteral("local"),
                                  [this](const SettingsPtr& s, const CryptographPtr& c,
                                         const std::shared_ptr<Tenant>& root) -> SourcePtr {
                                      if (connectable)
                                          return make_emitter<ConnectableSource>(s, c, root);
                                      return make_emitter<EphemeralEventSource>(s, c, root);
                                  });
        application = make_emitter<FakeApplication>(settings, holder);
        application->heartbeat = heart.heartbeat;
    }
    ~PaneBench() { Prompts::clear(); }

    QAction* action(const QString& id) const { return (*actions)[id]; }
    /// Runs the queued handler calls and the deferred deletions.
    void settle() {
        queue.run_all();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        queue.run_all();
    }
    /// Runs a command on the current source and delivers its events.
    template <class T> void run(const QStringList& params, const Value& carry = Value()) {
        holder->get_source()->execute<T>(params, true, std::nullopt, false, carry);
        queue.run_all();
    }

    /// Another user of the current source's tenant, with a backlog "other-b" holding one work
    /// item named `workitem_name`, made by commands that this user issues.
    void another_user(const QString& workitem_name) {
        const SourcePtr source = holder->get_source();
        const QString identity = QStringLiteral("bob@example.com");
        const auto tenant = source->get_data();
        tenant->store(identity, User::create(tenant, identity, QStringLiteral("Bob"),
                                             Clock::current().now(), false));
        const auto issue = [&](const StrategyFactory& factory, const QStringList& params) {
            source->execute_prepared_strategy(factory(source->get_last_sequence() + 1,
                                                      Clock::current().now(), identity, params,
                                                      settings, Value()));
        };
        issue(strategy_factory<CreateBacklogStrategy>(),
              {QStringLiteral("other-b"), QStringLiteral("Bob's")});
        issue(strategy_factory<CreateWorkitemStrategy>(),
              {QStringLiteral("other-w"), QStringLiteral("other-b"), workitem_name});
        queue.run_all();
    }

    TestHeart heart;
    bool connectable = false;
    std::shared_ptr<FakeApplication> application;
};

} // namespace lw::test
