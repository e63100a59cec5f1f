// The in-memory event source: its start, its record of commands, clone, disconnect and the
// operations it does not support.

#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/commands/user_strategies.h"

#include "tests/core/sources/source_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

// Drives an in-memory event source through its life and checks three things against each other:
// the events a listener hears, the text record returned by get_content(), and the tree under the
// tenant. Each test starts from a new source over a new tenant, neither of them started. A start
// runs an opening command that creates the local user, and later commands are numbered on from it.
// The record and the tree are separate state: a disconnect clears the first and leaves the second.
class TestEphemeralEventSource : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    // Held by pointer so that init() and cleanup() can limit the override to one test, while the
    // clock itself lives as long as the test object.
    std::unique_ptr<ClockOverride> use_clock;
    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<Tenant> tenant;
    std::shared_ptr<EphemeralEventSource> source;

private Q_SLOTS:
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        settings = make_settings();
        tenant = Tenant::create(settings);
        // The source works on the same tenant object that the fixture keeps, so tests can inspect
        // the tree directly instead of asking the source.
        source = make_emitter<EphemeralEventSource>(
            settings, std::make_shared<NoCryptograph>(*settings), tenant);
    }
    void cleanup() {
        // Released in the reverse order of init(), with the clock override last, so the source and
        // the tree are torn down while the fake clock is still in force.
        source.reset();
        tenant.reset();
        settings.reset();
        use_clock.reset();
    }

    void start_with_events_delivers_the_opening_command() {
        SourceRecorder rec(*source);
        // Passing false leaves events on, so the four events of the opening command appear between
        // the two source events.
        source->start(false);
        QCOMPARE(rec.events(), (QStringList{"SourceMessagesRequested", "BeforeMessageProcessed",
                                            "BeforeUserCreate", "AfterUserCreate",
                                            "AfterMessageProcessed", "SourceMessagesProcessed"}));
        const auto framing = rec.framing();
        // The framing name lacks the "Strategy" suffix, which the text record does contain.
        QCOMPARE(framing[0].name, "CreateUser");
        QVERIFY(!framing[0].automatic && !framing[0].persist);
        // Only the closing event is shown to carry the source; the opening one has nothing but its
        // own name, as the last check here states.
        QCOMPARE(AbstractEventSource::source_of(rec.recorder.calls.last().params.at(u"source")),
                 std::static_pointer_cast<AbstractEventSource>(source));
        QCOMPARE(rec.recorder.calls.first().params.keys(), QStringList{"event"});
    }

    void a_muted_start_delivers_only_the_source_events() {
        SourceRecorder rec(*source);
        // Without an argument the start mutes, which hides the command's events but not its
        // effect: the local user is in the tree afterwards.
        source->start();
        QCOMPARE(rec.events(), (QStringList{"SourceMessagesRequested", "SourceMessagesProcessed"}));
        QVERIFY(tenant->contains(LOCAL_USER_IDENTITY));
        QCOMPARE(tenant->get_user(LOCAL_USER_IDENTITY)->get_name(), "Local User");
        QVERIFY(!source->_is_muted());
    }

    void an_owner_s_mute_data() {
        QTest::addColumn<bool>("mute_events");
        QTest::addColumn<bool>("muted_after");
        QTest::addColumn<QStringList>("heard");
        // A mute set by the owner does not outlast start(true). It still hides
        // SourceMessagesRequested, but is lifted just before SourceMessagesProcessed, so that one
        // event is heard.
        QTest::newRow("start(true) unmutes before the end")
            << true << false << QStringList{"SourceMessagesProcessed"};
        // start(false) does not touch the mute, so the whole start stays silent and the owner has
        // to unmute.
        QTest::newRow("start(false) stays muted") << false << true << QStringList{};
    }
    void an_owner_s_mute() {
        QFETCH(bool, mute_events);
        QFETCH(bool, muted_after);
        QFETCH(QStringList, heard);
        SourceRecorder rec(*source);
        source->mute();
        source->start(mute_events);
        QCOMPARE(source->_is_muted(), muted_after);
        QCOMPARE(rec.events(), heard);
    }

    void numbering_starts_at_1_after_the_start() {
        source->start();
        QCOMPARE(source->get_content().size(), 1);
        QVERIFY(source->get_content()[0].contains("CreateUserStrategy"));
        // The opening command has number 0, so the record's size runs one ahead of the last
        // number: 1 entry and 0 here, 2 entries and 1 after the next command.
        QCOMPARE(source->get_last_sequence(), 0);
        StrategyPtr executed;
        // Keeps the executed command, so that its number and text can be compared with what the
        // source recorded.
        source->on(events::AfterMessageProcessed,
                   Handler("seen", [&](const Params& p) { executed = framed_strategy(p); }));
        source->execute<CreateBacklogStrategy>({"b1", "Work"});
        QCOMPARE(executed->get_sequence(), 1);
        QCOMPARE(source->get_content().size(), 2);
        QCOMPARE(source->get_content()[1], executed->to_text());
        QCOMPARE(source->get_last_sequence(), 1);
    }

    void commands_with_any_number_are_taken_without_a_start() {
        // This source reports Ready without a start, which is why the command below is accepted at
        // once.
        QCOMPARE(source->get_state(), SourceState::Ready);
        // Number 57 follows nothing, yet it is taken. The last sequence comes from the command
        // itself and not from a count: one entry, last number 57.
        auto s = std::make_shared<CreateUserStrategy>(
            57, day_at(), ADMIN_USER, QStringList{"bob@example.com", "Bob"}, settings);
        source->execute_prepared_strategy(s, false, true);
        QCOMPARE(source->get_content().size(), 1);
        QCOMPARE(source->get_last_sequence(), 57);
        QVERIFY(tenant->contains("bob@example.com"));
    }

    void the_state_follows_the_start() {
        QStringList states;
        // The state is read inside the handlers, because by the time start() returns the Loading
        // state has passed.
        source->on(events::SourceMessagesRequested, Handler("loading", [&](const Params&) {
                       states << source_state_text(source->get_state());
                   }));
        source->on(events::SourceMessagesProcessed, Handler("loaded", [&](const Params&) {
                       states << source_state_text(source->get_state());
                   }));
        source->start();
        QCOMPARE(states, (QStringList{"Loading", "Ready"}));
    }

    void a_second_start_fails_and_the_source_with_it() {
        source->start();
        SourceRecorder rec(*source);
        try {
            // The second start issues the same CreateUser again, and the user from the first start
            // makes it fail.
            source->start(false);
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), "User \"user@local.host\" already exists");
        }
        QVERIFY(!rec.events().contains("SourceMessagesProcessed"));
        // The failed command stays in the record: one entry from each start, although only the
        // first changed the tree.
        QCOMPARE(source->get_content().size(), 2);
        QCOMPARE(source->get_state(), SourceState::Failed);
        QCOMPARE(source->get_failure(),
                 "The data could not be loaded: User \"user@local.host\" already exists");
    }

    void a_clone_is_empty_and_unstarted() {
        source->start();
        source->execute<CreateBacklogStrategy>({"b1", "Work"});
        auto root = Tenant::create(settings);
        // Commands handed to clone() are not taken over by this source: the clone has an empty
        // record, last number 0, and none of these backlogs.
        const QList<StrategyPtr> existing{
            std::make_shared<CreateBacklogStrategy>(1, day_at(), LOCAL_USER_IDENTITY,
                                                    QStringList{"b2", "x"}, settings),
            std::make_shared<CreateBacklogStrategy>(2, day_at(), LOCAL_USER_IDENTITY,
                                                    QStringList{"b3", "y"}, settings)};
        const auto clone =
            std::dynamic_pointer_cast<EphemeralEventSource>(source->clone(root, existing));
        QVERIFY(clone);
        QCOMPARE(clone->get_data(), root);
        QVERIFY(clone->get_content().isEmpty());
        QCOMPARE(clone->get_last_sequence(), 0);
        QCOMPARE(root->size(), 1); // the System user alone
        QCOMPARE(clone->get_settings(), source->get_settings());
        QCOMPARE(clone->get_cryptograph(), source->get_cryptograph());
        // The clone's own start writes into the root it was given, which grows from the System
        // user alone to two users.
        clone->start();
        QCOMPARE(clone->get_content().size(), 1);
        QCOMPARE(root->size(), 2);
    }

    void disconnect_empties_the_record_and_keeps_the_tree() {
        source->start();
        source->execute<CreateBacklogStrategy>({"b1", "Work"});
        source->disconnect();
        QVERIFY(source->get_content().isEmpty());
        QCOMPARE(source->get_data(), tenant);
        QVERIFY(tenant->get_current_user()->contains("b1"));
        // A disconnected source still takes commands. The record begins again with this one, so
        // its size is 1 and not 3.
        source->execute<CreateBacklogStrategy>({"b2", "Home"});
        QCOMPARE(source->get_content().size(), 1);
    }

    void the_unsupported_operations() {
        QCOMPARE(source->get_name(), "Ephemeral");
        QVERIFY(!source->can_connect());
        try {
            source->send_ping();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), "EphemeralEventSource does not support send_ping()");
        }
        // Repair is no error here, unlike send_ping(): it returns an empty report and no backup.
        const auto [report, backup] = source->repair();
        QVERIFY(report.isEmpty());
        QVERIFY(!backup);
    }

    void dump_writes_each_entry() {
        source->start();
        // Capturing begins after the start, so the single line counted below can only come from
        // dump(), one for the one recorded entry.
        LogCapture logs;
        source->dump();
        QCOMPARE(logs.lines().size(), 1);
        QVERIFY(logs.lines()[0].contains("lw.core.ephemeral_event_source"));
        QCOMPARE(logs.messages(), source->get_content());
    }
};

QTEST_GUILESS_MAIN(TestEphemeralEventSource)
#include "tst_ephemeral_event_source.moc"
