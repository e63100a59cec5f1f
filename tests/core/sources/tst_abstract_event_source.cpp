// The write path of every event source: numbering, stamping, the message framing, failures,
// the refusal of commands the log cannot store, the source's state, the flags and the opening
// command.

#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/commands/user_strategies.h"

#include "tests/core/sources/source_fixture.h"

#include <QSemaphore>
#include <QTest>

#include <thread>

using namespace lw;
using namespace lw::test;

namespace {

const QString kBefore = events::BeforeMessageProcessed;
const QString kAfter = events::AfterMessageProcessed;

/// A replayed command that holds the replay until the test lets it go on.
class HoldStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<HoldStrategy> CLASS_NAME{u"HoldStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    // Number 2 follows the opening command, which has number 1 in the replay.
    HoldStrategy(QSemaphore& entered, QSemaphore& proceed, const SettingsPtr& settings)
        : AbstractStrategy(2, day_at(), ADMIN_USER, {}, settings), _entered(entered),
          _proceed(proceed) {}
    // Reports that the replay has arrived, then blocks its thread. The release must come first, or
    // the test would wait for `entered` while this waits for `proceed`.
    void execute(const EmitFn&, Tenant&) override {
        _entered.release();
        _proceed.acquire();
    }

private:
    // Only references are kept, so the test's semaphores must live until `execute` has returned.
    QSemaphore& _entered;
    QSemaphore& _proceed;
};

} // namespace

// Runs commands through a `ListSource` and compares three traces: the events sent, the lines
// appended and the source's counters and state. Qt Test calls `init` and `cleanup` around each
// test, so each starts with a loaded source and an empty log. A slot whose name ends in `_data`
// supplies the rows for the test of the same name, which then runs once per row.
class TestAbstractEventSource : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    // Held by pointer so that the override can begin in `init` and end in `cleanup`, while the
    // clock itself lasts for the whole test object.
    std::unique_ptr<ClockOverride> use_clock;
    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<Tenant> tenant;
    std::shared_ptr<ListSource> source;

    /// A started source whose tree holds the local user.
    void fresh(const QString& type = QStringLiteral("ephemeral")) {
        // The order follows the dependencies: the tenant needs the settings and the source needs
        // both. The replayed opening command creates the local user but is not persisted, so
        // `lines` is empty and the last sequence is 0 afterwards. The first persisted command
        // therefore gets number 1.
        settings = make_settings(type);
        tenant = Tenant::create(settings);
        source = make_emitter<ListSource>(settings, tenant);
        source->replay = {source->get_init_strategy()};
        source->start();
    }

private Q_SLOTS:
    void init() {
        // The clock is shared by all tests, and some move its time or its zone, so both are put
        // back before the source is built.
        clock.set(day_at(0));
        clock.set_time_zone(QTimeZone::utc());
        use_clock = std::make_unique<ClockOverride>(clock);
        fresh();
    }
    void cleanup() {
        // Releases in the reverse order of `init`; the clock override goes last, when the objects
        // built under it have been let go.
        source.reset();
        tenant.reset();
        settings.reset();
        use_clock.reset();
    }

    void execute_numbers_stamps_attributes_and_appends() {
        SourceRecorder rec(*source);
        // A quarter of a second after 09:00:00 must show up in the line as .250000, which proves
        // that the stamp keeps its fraction.
        clock.set(day_at(0.25));
        source->execute<CreateBacklogStrategy>({"b1", "Work"});

        QCOMPARE(source->lines, QStringList{"1, 2024-03-01 09:00:00.250000+00:00, user@local.host: "
                                            "CreateBacklog(\"b1\", \"Work\")"});
        QCOMPARE(source->get_last_sequence(), 1);
        QCOMPARE(source->get_estimated_count(), 3); // the replayed opening and its seal, then this
        // The events of the command itself lie between the two message events.
        QCOMPARE(rec.events(),
                 (QStringList{kBefore, "BeforeBacklogCreate", "AfterBacklogCreate", kAfter}));
        const auto framing = rec.framing();
        // This loop cannot pass by being empty, since the event list above has shown both message
        // events.
        for (const Framed& f : framing) {
            QCOMPARE(f.name, "CreateBacklog");
            QVERIFY(!f.automatic);
            QVERIFY(f.persist);
            QVERIFY(!f.has_carry);
        }
        QVERIFY(tenant->get_current_user()->contains("b1"));
    }

    void both_message_events_share_one_payload() {
        Recorder rec;
        source->on(kBefore, rec.handler());
        source->on(kAfter, rec.handler());
        source->execute<CreateBacklogStrategy>({"b1", "Work"});
        QCOMPARE(rec.calls.size(), 2);
        // The full list of keys, in order. A new entry in the framing payload has to be added
        // here.
        QCOMPARE(rec.calls[0].params.keys(), (QStringList{"strategy", "auto", "persist", "event"}));
        // Compares shared pointers, so both events must carry the very same command object and not
        // just equal ones.
        QCOMPARE(framed_strategy(rec.calls[0].params), framed_strategy(rec.calls[1].params));
    }

    void unpersisted_commands_share_the_next_number() {
        QList<StrategyPtr> seen;
        source->on(kAfter, Handler("seen", [&](const Params& p) { seen << framed_strategy(p); }));
        const qint64 count = source->get_estimated_count();
        // An unpersisted command is given the next free number but does not use it up. Both of
        // these and the persisted one after them get 1, and only the last one moves the sequence.
        source->execute<PlainNothingStrategy>({}, false);
        source->execute<PlainNothingStrategy>({}, false);
        source->execute<CreateBacklogStrategy>({"b1", "Work"});
        QCOMPARE(seen.size(), 3);
        for (const StrategyPtr& s : seen)
            QCOMPARE(s->get_sequence(), 1);
        QCOMPARE(source->lines.size(), 1);
        QCOMPARE(source->get_last_sequence(), 1);
        // The estimated count grows with each command run, written or not: three commands, but one
        // line.
        QCOMPARE(source->get_estimated_count(), count + 3);
        source->execute<CreateBacklogStrategy>({"b2", "Home"});
        QVERIFY(source->lines.last().startsWith("2, "));
    }

    void an_explicit_time_is_used_unchanged() {
        // Far from the fake clock's 2024 and with all six decimals filled, so both a fresh stamp
        // and a rounded one would be noticed.
        const Timestamp when = Timestamp::from_utc(2023, 12, 31, 23, 59, 59, 999999);
        source->execute<CreateBacklogStrategy>({"b1", "Work"}, true, when);
        QVERIFY(source->lines.last().startsWith("1, 2023-12-31 23:59:59.999999+00:00, "));
        QCOMPARE(tenant->get_current_user()->get("b1")->get_create_date(), when);
    }

    void a_prepared_command_keeps_its_number() {
        // Seven persisted commands bring the sequence to 7 and leave seven lines.
        for (int i = 0; i < 7; ++i)
            source->execute<PlainNothingStrategy>({});
        QCOMPARE(source->get_last_sequence(), 7);
        auto s = std::make_shared<CreateBacklogStrategy>(40, day_at(), LOCAL_USER_IDENTITY,
                                                         QStringList{"b1", "Work"}, settings);
        // The last argument asks for persistence. The number 40 is taken as it is, although 8
        // would be next, and the sequence continues from there.
        source->execute_prepared_strategy(s, false, true);
        QCOMPARE(source->get_last_sequence(), 40);
        QVERIFY(source->lines.last().startsWith("40, "));

        // Unless told, a prepared command is not persisted.
        auto t = std::make_shared<CreateBacklogStrategy>(41, day_at(), LOCAL_USER_IDENTITY,
                                                         QStringList{"b2", "Home"}, settings);
        source->execute_prepared_strategy(t);
        // Number 41 was run but not written, so the sequence stays at 40 and the log at 7 + 1 = 8
        // lines.
        QCOMPARE(source->get_last_sequence(), 40);
        QCOMPARE(source->lines.size(), 8);
    }

    void a_muted_source_still_runs_appends_and_numbers() {
        SourceRecorder rec(*source);
        // Muting silences the events only; the change in memory, the line and the number are still
        // made.
        source->mute();
        source->execute<CreateBacklogStrategy>({"b1", "Work"});
        QVERIFY(rec.events().isEmpty());
        QCOMPARE(source->lines.size(), 1);
        QCOMPARE(source->get_last_sequence(), 1);
        QVERIFY(tenant->get_current_user()->contains("b1"));
    }

    void auto_and_carry_only_travel_in_the_events() {
        SourceRecorder rec(*source);
        // The arguments after the parameters are persist, time (none, so the clock is used), auto
        // and carry.
        source->execute<CreateBacklogStrategy>({"b1", "Work"}, true, std::nullopt, true,
                                               Value("ui"));
        const auto framing = rec.framing();
        QCOMPARE(framing.size(), 2);
        // The flag `auto` is seen in the message events, while the carry is seen only in the
        // command's own events.
        QVERIFY(framing[0].automatic && framing[1].automatic);
        QVERIFY(!framing[0].has_carry && !framing[1].has_carry);
        // Index 0 is the opening message event, so index 1 is the first event of the command
        // itself.
        QCOMPARE(rec.recorder.calls[1].event, "BeforeBacklogCreate");
        QCOMPARE(rec.recorder.calls[1].params.at(u"carry"), Value("ui"));
        QCOMPARE(source->lines.size(), 1);
    }

    void a_failing_command_is_framed_and_changes_no_counter() {
        SourceRecorder rec(*source);
        const qint64 count = source->get_estimated_count();
        try {
            source->execute<RefuseStrategy>({});
            // Reached only when the command did not throw; the macro then ends the test as failed.
            QFAIL("no error");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), "Precondition does not hold");
        }
        // The closing message event is sent although the command threw, so a subscriber always
        // sees the pair closed.
        QCOMPARE(rec.events(), (QStringList{kBefore, kAfter}));
        QCOMPARE(source->get_last_sequence(), 0);
        QCOMPARE(source->get_estimated_count(), count);
        QVERIFY(source->lines.isEmpty());
        QCOMPARE(source->get_state(), SourceState::Ready);
        source->execute<CreateBacklogStrategy>({"b1", "Work"});
        // The refused command did not use up number 1.
        QVERIFY(source->lines.last().startsWith("1, "));
    }

    void a_constructor_error_comes_before_any_event() {
        SourceRecorder rec(*source);
        // Without parameters the command cannot even be built, so there is nothing to frame yet.
        QVERIFY_THROWS_EXCEPTION(ValueError, source->execute<CreateBacklogStrategy>({}));
        QVERIFY(rec.events().isEmpty());
    }

    // --- A change that reaches memory but not the log ---

    void a_failure_after_a_change_leaves_the_source_failed() {
        SourceRecorder rec(*source);
        const QString expected =
            "The change was not saved: Disk exploded. No further changes are accepted until the "
            "data is loaded again.";
        LogCapture logs(LogLevel::Error);
        try {
            // The command sends one event of its own before it throws. For a persisted command the
            // source takes this to mean that memory may have changed, and it answers with
            // `UnsavedChangeError`, the original message inside.
            source->execute<BreakAfterEventStrategy>({});
            QFAIL("no error");
        } catch (const UnsavedChangeError& e) {
            QCOMPARE(e.message(), expected);
        }
        QCOMPARE(rec.events(), (QStringList{kBefore, "BeforeBacklogCreate", kAfter}));
        QCOMPARE(logs.messages(), QStringList{expected});
        QCOMPARE(source->get_state(), SourceState::Failed);
        QCOMPARE(source->get_failure(), expected);
        QVERIFY(source->lines.isEmpty());

        // Drops the events of the failure, so that the empty list checked below speaks only for
        // the refused commands.
        rec.clear();
        // Tries both ways into the source, since each has to check the state: first `execute`,
        // then a command prepared by the caller.
        for (int i = 0; i < 2; ++i) {
            try {
                if (i == 0)
                    source->execute<CreateBacklogStrategy>({"b1", "Work"});
                else
                    source->execute_prepared_strategy(std::make_shared<CreateBacklogStrategy>(
                        1, day_at(), LOCAL_USER_IDENTITY, QStringList{"b1", "Work"}, settings));
                QFAIL("no error");
            } catch (const SourceFailedError& e) {
                QCOMPARE(e.message(), expected);
            }
        }
        // A refused command is not framed, unlike one that fails while it runs.
        QVERIFY(rec.events().isEmpty());
        QVERIFY(!tenant->get_current_user()->contains("b1"));
    }

    // A line that the file system refuses (a full disk) is a state of the machine that the user
    // can end: the error says so, with the cause and what to do, and so does every refusal
    // after it. Any other failed append is a fault, told as such.
    void a_failed_append_leaves_the_source_failed_data() {
        QTest::addColumn<bool>("file_system");
        // `told` is the error of the command whose line failed; `failure` is what the source keeps
        // and gives to later commands. They differ only when the file system is the cause.
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("failure");
        const QString advice =
            " No further changes are accepted until Larkwell is restarted: free some space on "
            "the disk that holds the data file (or make the file writable again), then restart "
            "Larkwell.";
        QTest::newRow("the file system refuses the line")
            << true
            << "No space left on device. Everything before this change is in the data file." +
                   advice
            << "An earlier change could not be saved: No space left on device. Everything "
               "before it is in the data file." +
                   advice;
        const QString fault = "The change was not saved: Serializer broke. No further changes "
                              "are accepted until the data is loaded again.";
        QTest::newRow("the line cannot be made") << false << fault << fault;
    }
    void a_failed_append_leaves_the_source_failed() {
        QFETCH(bool, file_system);
        QFETCH(QString, told);
        QFETCH(QString, failure);
        // The kind of exception chooses the case: `IoError` stands for the file system, a plain
        // `Error` for a fault. The flag is captured by value because the callback is stored in the
        // source.
        source->append_failure = [file_system] {
            if (file_system)
                throw IoError(QStringLiteral("No space left on device"));
            throw Error(QStringLiteral("Serializer broke"));
        };
        const qint64 count = source->get_estimated_count();
        SourceRecorder rec(*source);
        LogCapture logs(LogLevel::Error);
        try {
            source->execute<CreateBacklogStrategy>({"b1", "Work"});
            QFAIL("no error");
        } catch (const UnsavedChangeError& e) {
            QCOMPARE(e.message(), told);
            // The catch takes the base class, so the cast tells whether the more specific error
            // was thrown, as it must be for the file system only.
            QCOMPARE(dynamic_cast<const UnwrittenChangeError*>(&e) != nullptr, file_system);
        }
        QCOMPARE(rec.events().last(), kAfter);
        QCOMPARE(logs.messages(), QStringList{told});
        // The command ran before its append failed. It is therefore counted, but its number 1 is
        // not taken.
        QCOMPARE(source->get_last_sequence(), 0);
        QCOMPARE(source->get_estimated_count(), count + 1);
        QCOMPARE(source->get_state(), SourceState::Failed);
        QCOMPARE(source->get_failure(), failure);
        QCOMPARE(source->failed_writing(), file_system);
        // Appends would work again from here on, so the next error can only come from the failed
        // state and not from a second bad append.
        source->append_failure = nullptr;
        try {
            source->execute<CreateBacklogStrategy>({"b2", "Home"});
            QFAIL("a failed source took a command");
        } catch (const SourceFailedError& e) {
            QCOMPARE(e.message(), failure);
            QCOMPARE(dynamic_cast<const LogUnwritableError*>(&e) != nullptr, file_system);
        }
        QCOMPARE(source->lines.size(), 1); // only the torn half line
    }

    void failures_that_changed_nothing_keep_the_source_data() {
        QTest::addColumn<bool>("persist");
        QTest::addColumn<bool>("sub_command");
        // This command sends its own event and then fails, but nothing was to be written, so
        // memory and log do not drift apart.
        QTest::newRow("unpersisted command after its first event") << false << false;
        // Here a persisted command fails with message framing only. Without an event of its own it
        // counts as having changed nothing.
        QTest::newRow("persisted command whose sub-command fails its checks") << true << true;
    }
    void failures_that_changed_nothing_keep_the_source() {
        QFETCH(bool, persist);
        QFETCH(bool, sub_command);
        if (sub_command)
            QVERIFY_THROWS_EXCEPTION(ValueError,
                                     source->execute<FailingSubCommandStrategy>({}, persist));
        else
            QVERIFY_THROWS_EXCEPTION(Error, source->execute<BreakAfterEventStrategy>({}, persist));
        // Neither failure may lock the source, and the next command must still get number 1.
        QCOMPARE(source->get_state(), SourceState::Ready);
        source->execute<CreateBacklogStrategy>({"b1", "Work"});
        QVERIFY(source->lines.last().startsWith("1, "));
    }

    // --- Commands whose line the log could not store or read back ---

    void unstorable_parameters_are_refused_before_sealing_data() {
        QTest::addColumn<QString>("param");
        QTest::newRow("line feed") << "a\nb";
        QTest::newRow("carriage return") << "a\rb";
        QTest::newRow("both, at the end") << "ab\r\n";
    }
    void unstorable_parameters_are_refused_before_sealing() {
        QFETCH(QString, param);
        // A timer due long ago: any sealing would ring it.
        source->execute<CreateBacklogStrategy>({"b1", "Work"}, true, day_at(0));
        source->execute<CreateWorkitemStrategy>({"w1", "b1", "Write"}, true, day_at(0));
        source->execute(strategy_factory<AddPomodoroStrategy>(), {"w1", "1"}, true, day_at(0));
        source->execute<StartTimerStrategy>({"w1", "1500", "300"}, true, day_at(0));
        SourceRecorder rec(*source);
        const qint64 last = source->get_last_sequence();
        try {
            // Stamped one hour after the timer began. The 1500 seconds from 09:00 end at 09:25, so
            // sealing up to 10:00 would find the timer due.
            source->execute<StopTimerStrategy>({param}, true, day_at(3600));
            QFAIL("no error");
        } catch (const UnstorableCommandError& e) {
            // The message counts parameters from 1.
            QCOMPARE(e.message(), "Cannot save the command StopTimer: parameter 1 contains a line "
                                  "break, which would split its line in the data file");
        }
        QVERIFY(rec.events().isEmpty());
        // The timer is still at work, which shows that the refusal came before sealing.
        QCOMPARE(tenant->get_current_user()->get_timer()->get_state(), "work");
        QCOMPARE(source->get_last_sequence(), last);
        QCOMPARE(source->get_state(), SourceState::Ready);

        // Unpersisted commands are never written, so they are not refused.
        source->execute<PlainNothingStrategy>({param}, false);
    }

    // A line stamped outside the years 1 to 9999 could not be read back.
    void times_the_log_cannot_hold_are_refused_data() {
        QTest::addColumn<qint64>("when");
        // One microsecond beyond each end of the writable range, so a limit that is off by the
        // smallest step is caught.
        QTest::newRow("year 0") << (Timestamp::earliest_writable().microseconds() - 1);
        QTest::newRow("year 10000") << (Timestamp::latest_writable().microseconds() + 1);
    }
    void times_the_log_cannot_hold_are_refused() {
        QFETCH(qint64, when);
        SourceRecorder rec(*source);
        const qsizetype lines = source->lines.size();
        try {
            source->execute<PlainNothingStrategy>({}, true, Timestamp::from_microseconds(when));
            QFAIL("no error");
        } catch (const UnstorableCommandError& e) {
            QCOMPARE(e.message(), "Cannot store the command PlainNothing: its time lies outside "
                                  "the years 1 to 9999, which a data-file line cannot hold");
        }
        // The time is checked before framing, so neither an event nor a line appears.
        QVERIFY(rec.events().isEmpty());
        QCOMPARE(source->lines.size(), lines);
        QCOMPARE(source->get_state(), SourceState::Ready);
    }

    void identities_must_read_back_data() {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "bob@example.com" << true;
        QTest::newRow("dots, hyphens, subdomains") << "b.o-b@mail.example.co" << true;
        QTest::newRow("unicode letters") << "josé@exämple.org" << true;
        QTest::newRow("no at sign") << "bob" << false;
        // The final label has a length limit: "local" with five letters is refused, while the
        // "host" of the built-in local user has four and is accepted elsewhere.
        QTest::newRow("last label of five") << "bob@example.local" << false;
        QTest::newRow("blank inside") << "bo b@example.com" << false;
        QTest::newRow("comma inside") << "bo,b@example.com" << false;
        // Guards the end of the match: in a regular expression `$` also matches just before a
        // final line feed, so a pattern relying on it would let this identity through.
        QTest::newRow("line feed at the end") << "bob@example.com\n" << false;
        QTest::newRow("empty") << "" << false;
    }
    void identities_must_read_back() {
        QFETCH(QString, identity);
        QFETCH(bool, accepted);
        // The source was built before this change, so it must look up the acting user when a
        // command runs and not keep the one from its construction.
        settings->set({{S::SOURCE_TYPE, QStringLiteral("websocket")},
                       {S::WEBSOCKETEVENTSOURCE_USERNAME, identity}});
        SourceRecorder rec(*source);
        if (!accepted) {
            try {
                // Sealing first would fail to find the user: the refusal comes before it.
                source->execute<SealedNothingStrategy>({});
                QFAIL("no error");
            } catch (const UnstorableCommandError& e) {
                QCOMPARE(e.message(), QStringLiteral("Cannot save the command SealedNothing: the "
                                                     "user identity \"%1\" is not an e-mail-style "
                                                     "identity, so the data file could not read it "
                                                     "back")
                                          .arg(identity));
            }
            QVERIFY(rec.events().isEmpty());
            return;
        }
        // The command does nothing, which matters because this identity has no user in the tree.
        source->execute<PlainNothingStrategy>({});
        // Reads the line back with the source's own cryptograph, the full round trip that the
        // refusals above protect.
        const auto record = LineCodec(source->get_cryptograph()).read(source->lines.last());
        QVERIFY(record);
        QCOMPARE(record->user_identity, identity);
    }

    // --- State ---

    void a_source_refuses_commands_until_it_has_loaded() {
        // Built but not started, beside the loaded source from `init`.
        auto s = make_emitter<ListSource>(settings, Tenant::create(settings));
        QCOMPARE(s->get_state(), SourceState::NotStarted);
        const QString loading = "The data is still loading. Please try again in a moment.";
        try {
            s->execute<PlainNothingStrategy>({});
            QFAIL("no error");
        } catch (const SourceLoadingError& e) {
            QCOMPARE(e.message(), loading);
        }

        // While the replay runs, commands from elsewhere are refused; the replay's are not.
        s->replay = {s->get_init_strategy()};
        QStringList during;
        // `start` sends this event after it has entered the loading state and before it mutes, so
        // the handler runs in the middle of loading even though the replay is silent.
        s->on(events::SourceMessagesRequested, Handler("try", [&](const Params&) {
                  QCOMPARE(s->get_state(), SourceState::Loading);
                  try {
                      s->execute<PlainNothingStrategy>({});
                  } catch (const SourceLoadingError& e) {
                      during << e.message();
                  }
              }));
        s->start();
        QCOMPARE(during, QStringList{loading});
        QCOMPARE(s->get_state(), SourceState::Ready);
        // The local user exists, so the replay's own command got through while the one from the
        // handler was refused.
        QVERIFY(s->find_user(LOCAL_USER_IDENTITY));
        s->execute<PlainNothingStrategy>({});
        // Only this last command was written; the two refused ones left no line.
        QCOMPARE(s->lines.size(), 1);
    }

    void a_replay_on_another_thread_holds_off_commands() {
        auto s = make_emitter<ListSource>(settings, Tenant::create(settings));
        QSemaphore entered, proceed;
        s->replay = {s->get_init_strategy(),
                     std::make_shared<HoldStrategy>(entered, proceed, settings)};
        // `start` calls this again on the worker, so beginning twice must be harmless. Entering
        // the state here means it is already loading when the thread is created.
        s->_begin_loading(); // as a wrapper does before it hands `start` to its pool
        std::thread worker([&] { s->start(); });
        // Returns once the replay is inside the holding command, so the two checks below cannot
        // run too early or too late.
        entered.acquire();
        QCOMPARE(s->get_state(), SourceState::Loading);
        QVERIFY_THROWS_EXCEPTION(SourceLoadingError, s->execute<PlainNothingStrategy>({}));
        // Must come before the join, or the worker would stay blocked and the join would never
        // return.
        proceed.release();
        worker.join();
        QCOMPARE(s->get_state(), SourceState::Ready);
        s->execute<PlainNothingStrategy>({});
        QCOMPARE(s->lines.size(), 1);
    }

    void a_failed_replay_refuses_commands() {
        auto s = make_emitter<ListSource>(settings, Tenant::create(settings));
        s->replay = {
            std::make_shared<RefuseStrategy>(1, day_at(), ADMIN_USER, QStringList(), settings)};
        // The original error type reaches the caller of `start`, while the source stores its
        // message behind a prefix for the commands that follow.
        QVERIFY_THROWS_EXCEPTION(ValueError, s->start());
        QCOMPARE(s->get_state(), SourceState::Failed);
        try {
            s->execute<PlainNothingStrategy>({});
            QFAIL("no error");
        } catch (const SourceFailedError& e) {
            QCOMPARE(e.message(), "The data could not be loaded: Precondition does not hold");
        }
    }

    void the_loaded_event_carries_the_source_itself() {
        auto s = make_emitter<ListSource>(settings, Tenant::create(settings));
        Recorder rec;
        s->on(events::SourceMessagesProcessed, rec.handler());
        // Nothing is set to replay, so the sealing step gets a null last command and loading must
        // still finish.
        s->start(false);
        QCOMPARE(rec.calls.size(), 1);
        // The value in the event leads back to the same object; the cast only makes the pointer
        // types match.
        QCOMPARE(AbstractEventSource::source_of(rec.calls[0].params.at(u"source")),
                 std::static_pointer_cast<AbstractEventSource>(s));
        // A value that holds something else gives null and does not throw.
        QCOMPARE(AbstractEventSource::source_of(Value("not a source")), nullptr);
    }

    // --- Construction, configuration, the opening command ---

    void flags_are_read_once_at_construction_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("True") << "True" << true;
        // Only the exact spelling "True" counts as true; other text, the empty string included, is
        // false.
        QTest::newRow("lower-case true") << "true" << false;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("empty") << "" << false;
    }
    void flags_are_read_once_at_construction() {
        QFETCH(QString, stored);
        QFETCH(bool, expected);
        auto fresh_settings = make_settings();
        auto defaults = make_emitter<ListSource>(fresh_settings, Tenant::create(fresh_settings));
        // With nothing stored, both flags default to true.
        QVERIFY(defaults->ignores_invalid_sequences());
        QVERIFY(defaults->ignores_errors());

        fresh_settings->set({{S::SOURCE_IGNORE_INVALID_SEQUENCE, stored}});
        auto s = make_emitter<ListSource>(fresh_settings, Tenant::create(fresh_settings));
        QCOMPARE(s->ignores_invalid_sequences(), expected);
        // Only the sequence flag has been stored so far, so the other one still shows its default.
        // This proves that the two are read separately.
        QVERIFY(s->ignores_errors());
        fresh_settings->set({{S::SOURCE_IGNORE_ERRORS, stored}});
        auto t = make_emitter<ListSource>(fresh_settings, Tenant::create(fresh_settings));
        QCOMPARE(t->ignores_errors(), expected);

        // Both settings now say "True", but `t` was built earlier. In the rows that expect false,
        // it must go on answering false.
        fresh_settings->set({{S::SOURCE_IGNORE_INVALID_SEQUENCE, QStringLiteral("True")},
                             {S::SOURCE_IGNORE_ERRORS, QStringLiteral("True")}});
        QCOMPARE(t->ignores_invalid_sequences(), expected);
        QCOMPARE(t->ignores_errors(), expected);
    }

    void configuration_goes_to_the_settings() {
        source->set_config_parameters({{S::FILEEVENTSOURCE_FILENAME, QStringLiteral("x.txt")}});
        QCOMPARE(settings->get(S::FILEEVENTSOURCE_FILENAME), "x.txt");
        // Read once from the settings and once through the source, to show that both use the same
        // store.
        QCOMPARE(source->get_config_parameter(S::FILEEVENTSOURCE_FILENAME), "x.txt");
        QCOMPARE(source->get_settings(), std::static_pointer_cast<AbstractSettings>(settings));
    }

    void the_sequence_error_names_the_received_number_first() {
        try {
            // The arguments are the previous number and then the received one; the message turns
            // them round.
            AbstractEventSource::_sequence_error(5, 7);
            QFAIL("no error");
        } catch (const SequenceError& e) {
            QCOMPARE(e.message(), "Strategies must go in sequence. Received 7 after 5. To attempt "
                                  "a repair go to Settings > Connection > Repair.");
        }
    }

    void connect_is_not_supported() {
        try {
            source->connect();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), "Connect is not supported on this type of event source");
        }
    }

    void the_opening_command_depends_on_the_local_zone_data() {
        QTest::addColumn<int>("offset_seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTC") << 0 << "2000-01-03 00:00:00+00:00";
        // The opening command is stamped with local midnight of 2000-01-03. One hour east of UTC
        // this is 23:00 on the day before; five hours west, in the next row, it is 05:00 on the
        // same day.
        QTest::newRow("UTC+01:00") << 3600 << "2000-01-02 23:00:00+00:00";
        QTest::newRow("UTC-05:00") << -5 * 3600 << "2000-01-03 05:00:00+00:00";
    }
    void the_opening_command_depends_on_the_local_zone() {
        QFETCH(int, offset_seconds);
        QFETCH(QString, expected);
        // The zone is changed after the source has started, so the command must take it from the
        // clock at the time of the call.
        clock.set_time_zone(offset_seconds == 0 ? QTimeZone::utc() : QTimeZone(offset_seconds));
        const qint64 last = source->get_last_sequence();
        const StrategyPtr s = source->get_init_strategy();
        QVERIFY(std::dynamic_pointer_cast<CreateUserStrategy>(s));
        QCOMPARE(s->get_sequence(), 1);
        QCOMPARE(s->get_when().to_text(), expected);
        QCOMPARE(s->get_user_identity(), ADMIN_USER);
        QCOMPARE(s->get_params(), (QStringList{LOCAL_USER_IDENTITY, "Local User"}));
        QVERIFY(s->get_carry().is_none());
        // Asking for the opening command only builds it: it has number 1 by itself and does not
        // move the sequence.
        QCOMPARE(source->get_last_sequence(), last);
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestAbstractEventSource)
#include "tst_abstract_event_source.moc"
