// The integration executor: subscriptions that follow the setting, new emitters and the
// holder's current source; the argument lists it starts for awkward names; the sandbox rules;
// secrets kept out; bad settings values; and one real start that shows no shell takes part.

#include "lw/core/base/json.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/import_export/command_template.h"
#include "lw/core/import_export/integration_executor.h"
#include "lw/core/settings/environment.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"

#include "tests/core/import_export/io_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

// Builds the JSON text that the callbacks setting holds: an object from event key to command
// template. Dumping through the JSON library escapes the quotes and backslashes that the templates
// contain. A key given twice keeps its last value, since each entry is assigned by key.
QString config(std::initializer_list<std::pair<const char*, QString>> entries) {
    json::Json object = json::Json::object();
    for (const auto& [key, value] : entries)
        object[key] = value.toStdString();
    return json::dump(object);
}

} // namespace

/// An emitter created after the executor, as the timer and the views are.
class LateEmitter : public AbstractEventEmitter {
public:
    // The class name is the part before the dot in an event key, so this emitter's events are
    // addressed as LateEmitter.TimerWorkStart and LateEmitter.TimerWorkComplete.
    static constexpr ClassName<LateEmitter> CLASS_NAME{u"LateEmitter"};

    // The order of the two events matters: a_key_is_subscribed_once_its_emitter_registers expects
    // TimerWorkStart to be subscribed first, while TimerWorkComplete is still waiting for a later
    // sync.
    LateEmitter() : AbstractEventEmitter({"TimerWorkStart", "TimerWorkComplete"}, invoke_direct) {}
    void fire(const QString& event) {
        // The single payload entry lets a template such as "echo {answer}" show that values from
        // the payload reach the command, here as the text 42.
        Params params{{"answer", 42}};
        _emit(event, params);
    }
};

// Each test starts from the fixture that init() builds. make_executor() stores the callbacks and
// then creates the executor; next_source() swaps the holder's source and creates backlog "b1" in
// it. That creation already emits AfterBacklogCreate, so an executor listening for this event has
// one recorded request before the test runs a command of its own. The expected request counts
// below include it.
class TestIntegrationExecutor : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    std::unique_ptr<ClockOverride> use_clock;
    FakeEnvironment env;
    // The override goes on reading env after init(): flatpak_and_snap() sets its variables there
    // later and expects the executor to see them.
    std::unique_ptr<EnvironmentOverride> use_env;
    std::shared_ptr<MockSettings> settings;
    // Stands in for the system launcher and records each request instead of starting a program.
    // Setting its fail flag makes a start fail with "No such file".
    std::shared_ptr<RecordingLauncher> launcher;
    // The holder is given a pointer to this factory, so the factory must outlive it. Declaring it
    // before the holder, and resetting the holder in cleanup(), keeps that order.
    EventSourceFactory factory;
    std::shared_ptr<EventSourceHolder> holder;

    // The setting is written before the executor exists, so the executor meets these callbacks
    // when it is constructed and not as a change. The caller must keep the returned pointer for as
    // long as it expects events to start commands.
    std::unique_ptr<IntegrationExecutor> make_executor(const QString& callbacks) {
        settings->set(Params{{S::INTEGRATION_CALLBACKS, callbacks}});
        return std::make_unique<IntegrationExecutor>(settings, holder, launcher);
    }

    /// The holder's next source, started, with one backlog "b1".
    SourcePtr next_source() {
        // The old source is closed before the new one is requested, so the holder has one current
        // source at a time. In a fresh fixture this runs before a source has been requested.
        holder->close_current_source();
        SourcePtr source = holder->request_new_source();
        source->start();
        // This command is what makes AfterBacklogCreate fire once for each new source. The uid can
        // be the same each time because every source starts with data of its own.
        source->execute<CreateBacklogStrategy>({"b1", "Inbox"});
        return source;
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so no row sees the
    // settings, requests or variables of another.
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        // Starts from an empty set of variables; otherwise SNAP or container from one row of
        // flatpak_and_snap() would still be set in the next.
        env = FakeEnvironment();
        use_env = std::make_unique<EnvironmentOverride>(env);
        settings = make_settings();
        launcher = std::make_shared<RecordingLauncher>();
        factory = EventSourceFactory();
        // The holder obtains its sources through this producer, which is why the source keys in
        // these tests begin with EphemeralEventSource.
        factory.register_producer("ephemeral",
                                  [](const SettingsPtr& s, const CryptographPtr& c,
                                     const std::shared_ptr<Tenant>& root) -> SourcePtr {
                                      return make_emitter<EphemeralEventSource>(s, c, root);
                                  });
        holder = make_emitter<EventSourceHolder>(
            settings, std::make_shared<NoCryptograph>(*settings), &factory);
    }
    // Takes the fixture down in the reverse order of init(): the holder before the settings it was
    // built with, and the overrides last, so that the clock and environment stay replaced while
    // the other objects are destroyed. The executors are locals of the tests and are already gone
    // by now.
    void cleanup() {
        holder.reset();
        settings.reset();
        use_env.reset();
        use_clock.reset();
    }

    // The executor is built directly, not through make_executor(), so the callbacks setting keeps
    // its default. The new source does emit AfterBacklogCreate, which shows that silence comes
    // from the missing subscription and not from a missing event.
    void the_default_subscribes_nothing_and_logs_nothing() {
        LogCapture log;
        IntegrationExecutor executor(settings, holder, launcher);
        QVERIFY(executor.subscribed_keys().isEmpty());
        next_source();
        QVERIFY(launcher->requests.isEmpty());
        QCOMPARE(log.messages().filter(QRegularExpression("^(Subscribed to|Unsubscribed from) ")),
                 QStringList());
    }

    void awkward_names_stay_inside_one_argument_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("quotes") << "say \"hi\" and 'bye'";
        QTest::newRow("blanks") << "  two   words  ";
        QTest::newRow("semicolon and substitution") << "x; rm -rf ~ $(reboot) `id` | tee /etc/x";
        // The name looks like placeholders itself. It must arrive unchanged, which shows that a
        // value put into a command is not rendered a second time.
        QTest::newRow("braces") << "{event} {{dir()}} }{";
        QTest::newRow("backslashes") << "a\\ b\\\" c\\";
        QTest::newRow("line break cleaned") << "first\nsecond";
    }
    // The template has two words, the second in double quotes with a placeholder inside. Whatever
    // the name holds, the result must be exactly two arguments: splitting the template must not
    // depend on the text put in. For the name "  two   words  " the second argument is "New: "
    // followed by the cleaned name, inner blanks included.
    void awkward_names_stay_inside_one_argument() {
        QFETCH(QString, name);
        auto executor = make_executor(config({{"EphemeralEventSource.AfterWorkitemCreate",
                                               "espeak \"New: {workitem.get_name()}\""}}));
        SourcePtr source = next_source();
        QCOMPARE(executor->subscribed_keys(),
                 QStringList{"EphemeralEventSource.AfterWorkitemCreate"});
        // The expected value below is passed through the same function, so the row with a line
        // break compares cleaned text with cleaned text and does not depend on what the break is
        // replaced with.
        source->execute<CreateWorkitemStrategy>({"w1", "b1", sanitize_user_input(name)});
        QCOMPARE(launcher->argument_lists(),
                 (QList<QStringList>{{"espeak", "New: " + sanitize_user_input(name)}}));
        QVERIFY(launcher->requests[0].environment_changes.isEmpty());
    }

    // Covers the placeholders that are not names. {dir()} lists the payload's entries and stays
    // one argument despite the blank and quotes in its text, single quotes group like double ones,
    // and doubled braces give literal braces, so {{literal}} becomes {literal}.
    void uid_placeholders_and_dir() {
        auto executor = make_executor(
            config({{"EphemeralEventSource.AfterBacklogCreate",
                     "notify-send {backlog.get_uid()} '{event}' {dir()} {{literal}}"}}));
        next_source();
        QCOMPARE(launcher->argument_lists(),
                 (QList<QStringList>{{"notify-send", "b1", "AfterBacklogCreate",
                                      "['backlog', 'event']", "{literal}"}}));
    }

    /// A command that fails starts nothing and leaves the emission alone; it is logged and
    /// reported at its first failure only, and a changed command is a new one.
    void template_errors_start_nothing_and_are_reported_once_per_command() {
        // The payload of a settings change has no pomodoro entry, so rendering this template fails
        // on each emission, before the launcher is asked for anything.
        auto executor = make_executor(
            config({{"MockSettings.AfterSettingsChanged", "echo {pomodoro.get_uid()}"}}));
        QList<QStringList> reports;
        executor->set_failure_reporter(
            [&reports](const QString& key, const QString& command, const QString& message) {
                reports.append({key, command, message});
            });
        LogCapture log(LogLevel::Warning);
        // Three different values give three changes and so three failures, of which just the first
        // may be reported and logged. The key must stay subscribed, as a failing command does not
        // end its subscription.
        for (const QString name : {"A", "B", "C"})
            settings->set(Params{{S::SOURCE_FULLNAME, name}});
        QVERIFY(launcher->requests.isEmpty());
        QCOMPARE(executor->subscribed_keys(), QStringList{"MockSettings.AfterSettingsChanged"});
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].mid(0, 2),
                 (QStringList{"MockSettings.AfterSettingsChanged", "echo {pomodoro.get_uid()}"}));
        QVERIFY(reports[0][2].startsWith("The placeholder {pomodoro.get_uid()} names pomodoro"));
        QCOMPARE(log.messages().size(), 1);
        QVERIFY(log.messages()[0].startsWith(
            "The integration command of MockSettings.AfterSettingsChanged failed: The "
            "placeholder {pomodoro.get_uid()}"));

        // The change of the setting is itself an event of the key: the new command fails there.
        settings->set(Params{{S::INTEGRATION_CALLBACKS,
                              config({{"MockSettings.AfterSettingsChanged", "echo \"{event}"}})}});
        // The new command fails here for the second time, so the count stays at 2: one report for
        // the old command and one for the new.
        settings->set(Params{{S::SOURCE_FULLNAME, "D"}});
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports[1][1], "echo \"{event}");
        QCOMPARE(reports[1][2], "The command has a double quote that is never closed");
        QVERIFY(launcher->requests.isEmpty());
    }

    // The command fails twice, for "b1" inside next_source() and for "b2", but one message is
    // reported. The failures do not end the subscription: once the launcher works, "b3" starts the
    // program. The failed attempts are not among the recorded argument lists, hence a single entry
    // at the end.
    void a_program_that_cannot_start_is_reported_once() {
        launcher->fail = true;
        auto executor =
            make_executor(config({{"EphemeralEventSource.AfterBacklogCreate", "nope"}}));
        QStringList messages;
        executor->set_failure_reporter(
            [&messages](const QString&, const QString&, const QString& message) {
                messages << message;
            });
        SourcePtr source = next_source();
        source->execute<CreateBacklogStrategy>({"b2", "Second"});
        QCOMPARE(messages, QStringList{"Cannot start the program \"nope\": No such file"});
        // Once it can start, it does.
        launcher->fail = false;
        source->execute<CreateBacklogStrategy>({"b3", "Third"});
        QCOMPARE(launcher->argument_lists(), QList<QStringList>{{"nope"}});
    }

    // Each of the three sources creates "Inbox" once, giving three requests. The key is listed
    // once, since the subscription moves to the current source rather than adding up.
    void keys_of_source_events_follow_the_current_source() {
        auto executor = make_executor(
            config({{"EphemeralEventSource.AfterBacklogCreate", "echo {backlog.get_name()}"}}));
        next_source();
        next_source();
        SourcePtr third = next_source();
        QCOMPARE(launcher->argument_lists(),
                 (QList<QStringList>{{"echo", "Inbox"}, {"echo", "Inbox"}, {"echo", "Inbox"}}));
        QCOMPARE(executor->subscribed_keys(),
                 QStringList{"EphemeralEventSource.AfterBacklogCreate"});
        // a clone registers the same keys, but its events start nothing
        auto clone = third->clone(Tenant::create(settings));
        clone->start(false);
        clone->execute<CreateBacklogStrategy>({"b9", "Clone"});
        // Still the three requests from the sources above, so creating "Clone" added none.
        QCOMPARE(launcher->requests.size(), 3);
        // and the current source keeps its integration
        third->execute<CreateBacklogStrategy>({"b2", "Second"});
        QCOMPARE(launcher->argument_lists().last(), (QStringList{"echo", "Second"}));
    }

    // Neither key matches a registered event: LateEmitter has no AfterBacklogCreate, and no
    // emitter has the class name Misspelt. Such keys are skipped without an error and do not
    // appear as subscribed.
    void unknown_keys_are_skipped_until_an_emitter_registers_them() {
        LogCapture log;
        auto executor = make_executor(config(
            {{"LateEmitter.AfterBacklogCreate", "echo late"}, {"Misspelt.Event", "echo never"}}));
        QVERIFY(executor->subscribed_keys().isEmpty());
        QVERIFY(log.messages().filter(QRegularExpression("^Subscribed to ")).isEmpty());
    }

    void a_key_is_subscribed_once_its_emitter_registers() {
        LogCapture log;
        auto executor = make_executor(config({{"LateEmitter.TimerWorkStart", "echo {answer}"},
                                              {"LateEmitter.TimerWorkComplete", "echo done"}}));
        QVERIFY(executor->subscribed_keys().isEmpty());
        auto late = make_emitter<LateEmitter>();
        // the hook runs while the first event registers; the second waits for the next sync
        QCOMPARE(executor->subscribed_keys(), QStringList{"LateEmitter.TimerWorkStart"});
        QCOMPARE(log.messages().filter(QRegularExpression("^Subscribed to ")),
                 QStringList{"Subscribed to LateEmitter.TimerWorkStart"});
        late->fire("TimerWorkStart");
        QCOMPARE(launcher->argument_lists(), (QList<QStringList>{{"echo", "42"}}));
        // This second emitter is a temporary and is destroyed at once, but its registration is
        // enough to trigger the sync that picks up TimerWorkComplete. The first emitter then fires
        // that event, which shows that the subscription reaches it.
        make_emitter<LateEmitter>(); // any new emitter resyncs
        QCOMPARE(executor->subscribed_keys().size(), 2);
        late->fire("TimerWorkComplete");
        QCOMPARE(launcher->argument_lists().last(), (QStringList{"echo", "done"}));
    }

    void template_changes_keep_the_subscription_and_removal_unsubscribes() {
        LogCapture log;
        auto executor = make_executor(config({{"EphemeralEventSource.AfterBacklogCreate", "one"}}));
        SourcePtr source = next_source();
        // Drops the line logged for the first subscription, so that the checks below see just what
        // the changes of the setting cause.
        log.clear();
        settings->set(Params{{S::INTEGRATION_CALLBACKS,
                              config({{"EphemeralEventSource.AfterBacklogCreate", "two"}})}});
        QCOMPARE(log.messages().filter(QRegularExpression("^(Subscribed to|Unsubscribed from) ")),
                 QStringList());
        source->execute<CreateBacklogStrategy>({"b2", "Second"});
        QCOMPARE(launcher->argument_lists().last(), QStringList{"two"});
        settings->set(Params{{S::INTEGRATION_CALLBACKS, "{}"}});
        QCOMPARE(log.messages().filter(QRegularExpression("^(Subscribed to|Unsubscribed from) ")),
                 QStringList{"Unsubscribed from EphemeralEventSource.AfterBacklogCreate"});
        source->execute<CreateBacklogStrategy>({"b3", "Third"});
        // One request for "b1" with the command "one" and one for "b2" with "two"; "b3" came after
        // the removal and started nothing.
        QCOMPARE(launcher->requests.size(), 2);
        // added again: once per emission
        settings->set(Params{{S::INTEGRATION_CALLBACKS,
                              config({{"EphemeralEventSource.AfterBacklogCreate", "three"}})}});
        source->execute<CreateBacklogStrategy>({"b4", "Fourth"});
        // Goes from 2 to 3 and not to 4: adding the key again leaves one subscription, not a
        // second beside an old one.
        QCOMPARE(launcher->requests.size(), 3);
    }

    void the_handler_runs_after_every_ordinary_handler() {
        auto executor = make_executor(config({{"EphemeralEventSource.AfterBacklogCreate", "x"}}));
        SourcePtr source = next_source();
        QStringList order;
        // This handler is registered after the executor's, so plain registration order would run
        // it second. It notes how many requests exist when it runs: "ordinary:1" means that just
        // the one for "b1" is there, and the one for "b2" follows afterwards.
        source->on("AfterBacklogCreate", Handler("late ordinary", [&](const Params&) {
                       order << "ordinary:" + QString::number(launcher->requests.size());
                   }));
        source->execute<CreateBacklogStrategy>({"b2", "Second"});
        QCOMPARE(order, QStringList{"ordinary:1"});
        QCOMPARE(launcher->requests.size(), 2);
    }

    void settings_events_reach_programs_without_secrets() {
        auto executor =
            make_executor(config({{"MockSettings.AfterSettingsChanged", "log {dir()} {event}"}}));
        // Discards what was recorded while the executor was set up, so the comparison covers the
        // one change made next.
        launcher->requests.clear();
        // Two settings change in one call and give one emission. The command receives the names of
        // the payload's entries and the event name, and neither of the new values.
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, "hunter2"}, {S::SOURCE_FULLNAME, "Ann"}});
        QCOMPARE(launcher->argument_lists(),
                 (QList<QStringList>{
                     {"log", "['event', 'new_values', 'old_values']", "AfterSettingsChanged"}}));
        // maps have no text, so a payload map cannot be rendered at all
        executor.reset();
        auto second =
            make_executor(config({{"MockSettings.AfterSettingsChanged", "log {new_values}"}}));
        QStringList messages;
        second->set_failure_reporter([&messages](const QString&, const QString&,
                                                 const QString& message) { messages << message; });
        // The first executor had to go before this point: its template can be rendered, so it
        // would record a request and the final check for no requests would fail.
        launcher->requests.clear();
        settings->set(Params{{S::SOURCE_ENCRYPTION_KEY, "hunter3"}});
        QCOMPARE(messages, QStringList{"The placeholder {new_values} gives a map, which has no "
                                       "text for a command"});
        QVERIFY(launcher->requests.isEmpty());
    }

    void the_log_line_names_the_template_not_the_arguments() {
        LogCapture log;
        auto executor = make_executor(
            config({{"EphemeralEventSource.AfterWorkitemCreate", "echo {workitem.get_name()}"}}));
        SourcePtr source = next_source();
        source->execute<CreateWorkitemStrategy>({"w1", "b1", "private words"});
        // The log line quotes the command with its placeholder unrendered, so the work item's name
        // "private words" must not appear in it.
        const QStringList lines = log.messages().filter("Received event");
        QCOMPARE(lines, QStringList{"Received event EphemeralEventSource.AfterWorkitemCreate. "
                                    "Executing: echo {workitem.get_name()}"});
    }

    void bad_setting_values_warn_and_keep_the_last_valid_configuration_data() {
        QTest::addColumn<QString>("bad");
        QTest::newRow("not json") << "{nope";
        QTest::newRow("a list") << "[\"a\"]";
        QTest::newRow("a number member") << "{\"EphemeralEventSource.AfterBacklogCreate\": 3}";
        // Empty text is not a JSON object either, so it counts as a bad value. The way to
        // configure no integrations is "{}", as the removal test above uses.
        QTest::newRow("empty text") << "";
    }
    void bad_setting_values_warn_and_keep_the_last_valid_configuration() {
        QFETCH(QString, bad);
        // at start: a warning, and no integration runs
        LogCapture log(LogLevel::Warning);
        auto executor = make_executor(bad);
        QCOMPARE(log.messages().size(), 1);
        QVERIFY(log.messages()[0].startsWith("The setting Integration.callbacks cannot be used ("));
        next_source();
        QVERIFY(launcher->requests.isEmpty());
        // a valid change applies; a bad change after it keeps it
        settings->set(Params{{S::INTEGRATION_CALLBACKS,
                              config({{"EphemeralEventSource.AfterBacklogCreate", "ok"}})}});
        SourcePtr source = next_source();
        settings->set(Params{{S::INTEGRATION_CALLBACKS, bad}});
        source->execute<CreateBacklogStrategy>({"b2", "Second"});
        next_source();
        // Three starts of "ok": "b1" of the source made after the valid change, then "b2" and the
        // next source's "b1", both after the bad value was stored. The earlier source, made while
        // no valid configuration existed, adds none.
        QCOMPARE(launcher->argument_lists(), (QList<QStringList>{{"ok"}, {"ok"}, {"ok"}}));
    }

    void flatpak_and_snap_data() {
        QTest::addColumn<QStringList>("variables"); // name=value pairs
        QTest::addColumn<QString>("flatpak_spawn");
        QTest::addColumn<QStringList>("arguments");
        // The two marked words tell apart cases that a plain value could not: the variable is left
        // as it is, or it is taken out of the program's environment.
        QTest::addColumn<QString>("library_path"); // "<unchanged>", "<removed>" or the value
        QTest::newRow("plain") << QStringList{} << "True" << QStringList{"echo", "x"}
                               << "<unchanged>";
        QTest::newRow("flatpak") << QStringList{"container=flatpak"} << "True"
                                 << QStringList{"flatpak-spawn", "--host", "echo", "x"}
                                 << "<unchanged>";
        // With the spawn setting off, the command gets no prefix even inside the container. SNAP
        // counts by being set, even to empty text, so the library path is still cleaned:
        // /snap/a/lib goes and /usr/lib stays.
        QTest::newRow("flatpak without spawn, under snap")
            << QStringList{"container=flatpak", "SNAP=", "LD_LIBRARY_PATH=/snap/a/lib:/usr/lib"}
            << "False" << QStringList{"echo", "x"} << "/usr/lib";
        QTest::newRow("snap cleans the library path")
            << QStringList{"SNAP=/snap/lw/1",
                           "LD_LIBRARY_PATH=/snap/core/lib:/usr/local/lib:$SNAP/lib"}
            << "True" << QStringList{"echo", "x"} << "/usr/local/lib";
        // An entry is dropped when it begins with /snap/ or with the literal text $SNAP. So
        // /snap/y goes, while /usr/snap/lib, the empty entry and ${SNAP}/x stay in their order.
        QTest::newRow("snap keeps empty entries and look-alikes")
            << QStringList{"SNAP=", "LD_LIBRARY_PATH=/usr/snap/lib::${SNAP}/x:/snap/y"} << "True"
            << QStringList{"echo", "x"} << "/usr/snap/lib::${SNAP}/x";
        // When no entry is left, the variable is removed rather than set to empty text.
        QTest::newRow("snap removes a path of sandbox entries only")
            << QStringList{"SNAP=", "LD_LIBRARY_PATH=/snap/a:$SNAP/b"} << "True"
            << QStringList{"echo", "x"} << "<removed>";
        QTest::newRow("snap without a library path")
            << QStringList{"SNAP="} << "True" << QStringList{"echo", "x"} << "<unchanged>";
    }
    void flatpak_and_snap() {
        QFETCH(QStringList, variables);
        QFETCH(QString, flatpak_spawn);
        QFETCH(QStringList, arguments);
        QFETCH(QString, library_path);
        // Splits at the first equals sign: "SNAP=" sets SNAP to empty text, which differs from not
        // setting it, and "container=flatpak" gives the name container and the value flatpak.
        for (const QString& v : variables)
            env.set(v.section('=', 0, 0), v.section('=', 1));
        settings->set(Params{{S::INTEGRATION_FLATPAK_SPAWN, flatpak_spawn}});
        auto executor =
            make_executor(config({{"EphemeralEventSource.AfterBacklogCreate", "echo x"}}));
        next_source();
        QCOMPARE(launcher->argument_lists(), QList<QStringList>{arguments});
        const auto& changes = launcher->requests[0].environment_changes;
        if (library_path == "<unchanged>") {
            QVERIFY(changes.isEmpty());
        } else if (library_path == "<removed>") {
            // The size has to be checked as well, because value() also returns an empty optional
            // for a name that is not in the map; without it, an unchanged path would pass as a
            // removed one.
            QCOMPARE(changes.size(), 1);
            QCOMPARE(changes.value("LD_LIBRARY_PATH"), std::optional<QString>());
        } else {
            QCOMPARE(changes.size(), 1);
            QCOMPARE(changes.value("LD_LIBRARY_PATH"), std::optional<QString>(library_path));
        }
    }

    // Starts the real touch program with a file name full of shell syntax. If a shell read the
    // command, its substitutions would create files named pwned, pwned2 or pwned3 in the current
    // directory, which is an empty temporary one for this reason.
    void a_real_start_reaches_no_shell() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QTemporaryDir cwd;
        QVERIFY(cwd.isValid());
        // Restores the previous directory even when a failed check returns early. It is declared
        // after both temporary directories and so is destroyed before them, which means that cwd
        // is no longer the current directory when it is deleted.
        struct RestoreCurrent {
            QString previous = QDir::currentPath();
            ~RestoreCurrent() { QDir::setCurrent(previous); }
        } restore;
        QDir::setCurrent(cwd.path());
        // The text has no slash, so it is one valid file name and touch can create it directly
        // inside dir.
        const QString evil = QStringLiteral("x'; touch pwned; \"$(touch pwned2)\" `touch pwned3`");
        const QString callbacks =
            config({{"EphemeralEventSource.AfterWorkitemCreate",
                     "/usr/bin/touch \"" + dir.path() + "/{workitem.get_name()}\""}});
        settings->set(Params{{S::INTEGRATION_CALLBACKS, callbacks}});
        {
            IntegrationExecutor executor(settings, holder); // the system launcher
            SourcePtr source = next_source();
            source->execute<CreateWorkitemStrategy>({"w1", "b1", evil});
            // The program runs as a separate process, so its file may appear after the command
            // returns. The wait polls for it for up to 10 seconds and ends as soon as it exists.
            QVERIFY(QTest::qWaitFor([&] { return QFile::exists(dir.filePath(evil)); }, 10000));
        }
        // Exactly one file with the exact name proves that the whole path arrived as one argument:
        // a split at a blank or a changed quote would give other names.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{evil});
        QCOMPARE(QDir(cwd.path()).entryList(QDir::Files), QStringList());
    }
};

// Runs the tests with an application object but without a GUI, which gives qWaitFor its event loop
// on machines that have no display.
QTEST_GUILESS_MAIN(TestIntegrationExecutor)
#include "tst_integration_executor.moc"
