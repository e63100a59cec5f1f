#pragma once

// Event sources under test: a source whose log is a list of data-file lines (and which can be
// told to fail its appends), a recorder of the message framing, and settings, clock and
// command helpers shared by the event-source tests.

#include "lw/core/base/clock.h"
#include "lw/core/commands/abstract_strategy.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/strategy_registry.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/domain/user.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/sources/simple_serializer.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitems/timer_data.h"

#include "tests/support/test_support.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace lw::test {

/// 2024-03-01 plus `seconds` after 09:00:00 UTC.
inline Timestamp day_at(double seconds = 0) {
    return Timestamp::from_utc(2024, 3, 1, 9) + TimeSpan::from_seconds_f(seconds);
}

/// In-memory settings of the "ephemeral" type (the local user acts), handlers called at once.
inline std::shared_ptr<MockSettings>
make_settings(const QString& type = QStringLiteral("ephemeral")) {
    return make_emitter<MockSettings>(std::nullopt, std::nullopt, type);
}

/// A source whose log is a list of data-file lines written by its serializer. `start` replays
/// the commands it is given, as a log-backed source does (muted when asked, with the seal at
/// the end). While `append_failure` is set, an append writes half a line and then calls it,
/// which throws.
class ListSource : public AbstractEventSource {
public:
    static constexpr ClassName<ListSource> CLASS_NAME{u"ListSource"};

    /// Without a cryptograph, lines are written plain.
    ListSource(SettingsPtr settings, std::shared_ptr<Tenant> root,
               CryptographPtr cryptograph = nullptr)
        : ListSource(settings, std::move(root),
                     cryptograph ? cryptograph : std::make_shared<NoCryptograph>(*settings), 0) {}

    std::shared_ptr<Tenant> get_data() const override {
        ++data_reads;
        return _root;
    }
    QString get_name() const override { return QStringLiteral("List"); }
    void start(bool mute_events = true) override {
        _begin_loading();
        Params requested;
        _emit(events::SourceMessagesRequested, requested);
        if (mute_events)
            mute();
        StrategyPtr last;
        try {
            for (const StrategyPtr& s : replay) {
                _process_strategy(s, false, false);
                last = s;
            }
            _auto_seal_at_the_end(last);
        } catch (const Error& e) {
            _fail_loading(QStringLiteral("The data could not be loaded: ") + e.message());
            throw;
        }
        if (mute_events)
            unmute();
        _end_loading();
        Params processed = source_params();
        _emit(events::SourceMessagesProcessed, processed);
    }
    std::shared_ptr<AbstractEventSource>
    clone(const std::shared_ptr<Tenant>& new_root,
          const std::optional<QList<StrategyPtr>>& = std::nullopt) const override {
        return make_emitter<ListSource>(_settings, new_root, _cryptograph);
    }
    void disconnect() override { ++disconnects; }
    std::optional<QString> send_ping() override {
        throw Error(QStringLiteral("ListSource does not support send_ping()"));
    }
    bool can_connect() const override { return false; }
    std::pair<QStringList, std::optional<QString>> repair() override { return {}; }

    /// Replays through the write path without the state check, as a log reader does.
    void replay_one(const StrategyPtr& s) { _process_strategy(s, false, false); }
    void seal_at_the_end(const StrategyPtr& last) { _auto_seal_at_the_end(last); }

    QList<StrategyPtr> replay;
    QStringList lines;
    std::function<void()> append_failure;
    int disconnects = 0;
    mutable int data_reads = 0;

protected:
    void _append(const QList<StrategyPtr>& strategies) override {
        for (const StrategyPtr& s : strategies) {
            const QString line = _serializer->serialize(*s);
            if (append_failure) {
                lines.append(line.left(line.size() / 2));
                append_failure();
            }
            lines.append(line);
        }
    }

private:
    ListSource(const SettingsPtr& settings, std::shared_ptr<Tenant> root,
               const CryptographPtr& cryptograph, int)
        : AbstractEventSource(
              std::make_shared<SimpleSerializer>(settings, cryptograph, line_lookup(STRATEGIES())),
              settings, cryptograph),
          _root(std::move(root)) {}

    std::shared_ptr<Tenant> _root;
};

/// One message-framing event as seen by a subscriber.
struct Framed {
    QString event;
    QString name;
    bool automatic;
    bool persist;
    bool has_carry;
};

/// Records every event of a source; `framing()` keeps the message events only.
class SourceRecorder {
public:
    explicit SourceRecorder(AbstractEventSource& source) {
        source.on(QStringLiteral("*"), recorder.handler());
    }
    QStringList events() const { return recorder.events(); }
    QList<Framed> framing() const {
        QList<Framed> out;
        for (const auto& call : recorder.calls) {
            if (call.event != events::BeforeMessageProcessed &&
                call.event != events::AfterMessageProcessed)
                continue;
            const StrategyPtr s = framed_strategy(call.params);
            out.append({call.event, s->get_name(), call.params.at(u"auto").to_bool(),
                        call.params.at(u"persist").to_bool(), call.params.contains(u"carry")});
        }
        return out;
    }
    /// "Name(p1, p2)" of every persisted top-level command, from AfterMessageProcessed.
    QStringList persisted() const {
        QStringList out;
        for (const auto& call : recorder.calls) {
            if (call.event != events::AfterMessageProcessed ||
                !call.params.at(u"persist").to_bool())
                continue;
            const StrategyPtr s = framed_strategy(call.params);
            out << s->get_name() + u'(' + s->get_params().join(QStringLiteral(", ")) + u')';
        }
        return out;
    }
    void clear() { recorder.calls.clear(); }

    Recorder recorder;
};

/// A command that announces a change and then fails: a half-done change in memory.
class BreakAfterEventStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<BreakAfterEventStrategy> CLASS_NAME{u"BreakAfterEventStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;
    void execute(const EmitFn& emit_event, Tenant&) override {
        Params p{{QStringLiteral("backlog_uid"), QStringLiteral("b1")}};
        emit_event(events::BeforeBacklogCreate, p, _carry);
        throw Error(QStringLiteral("Disk exploded"));
    }
};

/// A command that fails its checks, before any event.
class RefuseStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<RefuseStrategy> CLASS_NAME{u"RefuseStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;
    void execute(const EmitFn&, Tenant&) override {
        throw ValueError(QStringLiteral("Precondition does not hold"));
    }
};

/// A command whose only sub-command fails its checks: framing events, no change.
class FailingSubCommandStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<FailingSubCommandStrategy> CLASS_NAME{u"FailingSubCommandStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;
    void execute(const EmitFn& emit_event, Tenant& data) override {
        execute_another<RefuseStrategy>(emit_event, data, {});
    }
};

/// A command that does nothing and requires sealing.
class SealedNothingStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<SealedNothingStrategy> CLASS_NAME{u"SealedNothingStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;
    bool requires_sealing() const override { return true; }
    void execute(const EmitFn&, Tenant&) override {}
};

/// A command that does nothing.
class PlainNothingStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<PlainNothingStrategy> CLASS_NAME{u"PlainNothingStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;
    void execute(const EmitFn&, Tenant&) override {}
};

} // namespace lw::test
