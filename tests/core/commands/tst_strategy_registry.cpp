/*
 * Tests the registry that maps a command's logged name, such as CreateUser, to a factory for its
 * class. Some tests fill local registries with two empty command classes to check naming,
 * replacement and failed lookups; others read the shared STRATEGIES() registry and hold its
 * contents to fixed tables. Commands are built along two paths: by create() on the registry, or
 * through line_lookup(), which hands out a factory by name that can be kept and called many times.
 * No test executes a command; they look only at the type and fields of what was built.
 */
#include "lw/core/commands/strategy_registry.h"

#include "lw/core/base/errors.h"
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/core/workitem_commands/move_workitem_strategy.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/workitem_commands/reorder_workitem_strategy.h"
#include "lw/core/workitem_commands/restore_workitem_strategy.h"
#include "lw/core/workitem_commands/timer_strategies.h"
#include "lw/core/workitem_commands/update_workitem_categories_strategy.h"

#include "tests/support/test_support.h"

#include <QTest>

#include <thread>

using namespace lw;

namespace {

// The inherited constructors let strategy_factory() build this class, and execute() is empty
// because the tests only construct it. It differs from SecondStrategy in nothing but type and
// name, so a dynamic_cast on a built command tells which factory ran.
class FirstStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<FirstStrategy> CLASS_NAME{u"FirstStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;
    void execute(const EmitFn&, Tenant&) override {}
};

class SecondStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<SecondStrategy> CLASS_NAME{u"SecondStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;
    void execute(const EmitFn&, Tenant&) override {}
};

// One fixed moment, so that a test can compare the time a command returns with the one it was
// given.
const Timestamp kWhen = Timestamp::from_utc(2024, 3, 5, 9, 0);

/// A command class with the names it must keep: they stand in every data file.
struct Named {
    const char* class_name;
    const char* logged_name;
    StrategyFactory factory;
    // False marks a class that must not be found in STRATEGIES(), though its factory still has to
    // build a command with the right names.
    bool registered = true;
};
// The names are typed out as literals beside the class rather than taken from it, so renaming a
// class breaks a comparison instead of quietly changing the expected name too.
template <class T> Named named(const char* class_name, const char* logged_name) {
    return {class_name, logged_name, strategy_factory<T>()};
}
template <class T> Named internal(const char* class_name, const char* logged_name) {
    return {class_name, logged_name, strategy_factory<T>(), false};
}

} // namespace

class TestStrategyRegistry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows show the rule: the name is the run of letters before the final Strategy suffix,
    // starting at the earliest capital in that run. In Create2BacklogStrategy the digit breaks the
    // run, so only Backlog is left; in createBacklogStrategy the lower-case letters are passed
    // over up to the same B.
    void logged_name_of_a_class_data() {
        QTest::addColumn<QString>("class_name");
        QTest::addColumn<QString>("name");
        QTest::newRow("suffix") << "CreateBacklogStrategy"
                                << "CreateBacklog";
        QTest::newRow("digit before the suffix") << "Create2BacklogStrategy"
                                                 << "Backlog";
        // Only the last suffix is cut off; stopping at the first one would give Foo.
        QTest::newRow("letters taken greedily") << "FooStrategyBarStrategy"
                                                << "FooStrategyBar";
        QTest::newRow("lower-case start") << "createBacklogStrategy"
                                          << "Backlog";
    }
    void logged_name_of_a_class() {
        QFETCH(QString, class_name);
        QFETCH(QString, name);
        QCOMPARE(logged_name_of(class_name), name);
    }

    void refuses_a_name_without_the_suffix() {
        StrategyRegistry registry;
        try {
            registry.add(QStringLiteral("CreateBacklog"), strategy_factory<FirstStrategy>());
            // Reached only if add() did not throw; QFAIL records the failure and returns from the
            // test.
            QFAIL("registered");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid strategy class name: CreateBacklog"));
        }
        // A refused name must leave no entry behind.
        QCOMPARE(registry.size(), 0);
    }

    void registers_under_the_logged_name() {
        // Must exist before add() runs, since the line looked for below is written during
        // registration.
        test::LogCapture log;
        StrategyRegistry registry;
        QCOMPARE(registry.add<FirstStrategy>(), QStringLiteral("First"));
        QVERIFY(registry.contains(u"First"));
        QVERIFY(log.lines().contains(
            QStringLiteral("DEBUG lw.core.strategy_factory: Registering strategy First -> "
                           "FirstStrategy")));
        const auto settings = make_emitter<MockSettings>();
        const StrategyPtr command =
            registry.create(QStringLiteral("First"), 4, kWhen, QStringLiteral("u@x.org"),
                            {QStringLiteral("p")}, settings);
        QVERIFY(dynamic_cast<FirstStrategy*>(command.get()));
        QCOMPARE(command->get_sequence(), 4);
        QCOMPARE(command->get_params(), QStringList{QStringLiteral("p")});
    }

    void a_second_class_under_a_name_replaces_the_first() {
        StrategyRegistry registry;
        // Both calls cut the name down to Same, so the second lands on the entry of the first and
        // the size stays 1.
        registry.add(QStringLiteral("SameStrategy"), strategy_factory<FirstStrategy>());
        registry.add(QStringLiteral("SameStrategy"), strategy_factory<SecondStrategy>());
        QCOMPARE(registry.size(), 1);
        // The user is empty and the settings are null because only the type of the built command
        // is looked at.
        const auto command =
            registry.create(QStringLiteral("Same"), 1, kWhen, QString(), {}, nullptr);
        QVERIFY(dynamic_cast<SecondStrategy*>(command.get()));
    }

    // A line builds what the registry holds under the name last, however each was added.
    void a_line_builds_the_class_last_registered_data() {
        QTest::addColumn<bool>("typed_first");
        QTest::addColumn<bool>("typed_last");
        QTest::addColumn<bool>("builds_first");
        // In each row builds_first equals typed_last, so nothing left over from the first add()
        // may decide what is built.
        QTest::newRow("added by its class") << true << true << true;
        QTest::newRow("its class, then a factory") << true << false << false;
        QTest::newRow("a factory, then its class") << false << true << true;
        QTest::newRow("a factory") << false << false << false;
    }
    void a_line_builds_the_class_last_registered() {
        QFETCH(bool, typed_first);
        QFETCH(bool, typed_last);
        QFETCH(bool, builds_first);
        StrategyRegistry registry;
        // Passing FirstStrategy as the name with a factory for SecondStrategy makes both branches
        // write the entry First, while the type of the built command still tells them apart.
        const auto add = [&registry](bool typed) {
            // Both under "First": the class itself, or a factory of the second class.
            if (typed)
                registry.add<FirstStrategy>();
            else
                registry.add(QStringLiteral("FirstStrategy"), strategy_factory<SecondStrategy>());
        };
        add(typed_first);
        add(typed_last);
        // The lookup made by line_lookup() is a temporary that is gone after this statement, so
        // the factory has to work without it. The registry itself lives to the end of the test.
        const LineStrategyFactory factory = line_lookup(registry)(QStringLiteral("First"));
        QVERIFY(factory);
        const auto settings = make_emitter<MockSettings>();
        // A line may come without a time; the command then has to report a default Timestamp, as
        // checked below.
        const auto command =
            factory(7, std::nullopt, QStringLiteral("u@x.org"), {QStringLiteral("p")}, settings);
        QCOMPARE(bool(dynamic_cast<FirstStrategy*>(command.get())), builds_first);
        QCOMPARE(bool(dynamic_cast<SecondStrategy*>(command.get())), !builds_first);
        QCOMPARE(command->get_sequence(), 7);
        QCOMPARE(command->get_when(), Timestamp());
        QCOMPARE(command->get_params(), QStringList{QStringLiteral("p")});
        QCOMPARE(command->get_settings(), SettingsPtr(settings));
        QVERIFY(command->get_carry().is_none());
    }

    // Commands built from lines reuse the memory of those dropped before them: none is
    // handed out while a command still lives in it, whichever thread dropped it.
    void commands_built_from_lines_keep_their_fields() {
        const LineStrategyFactory factory = line_lookup(STRATEGIES())(QStringLiteral("DeleteUser"));
        const auto settings = make_emitter<MockSettings>();
        auto build = [&](int i) {
            return factory(i, kWhen, QStringLiteral("u%1@x.org").arg(i),
                           {QStringLiteral("v%1@x.org").arg(i), QString()}, settings);
        };
        // These fields are all derived from i, so a command whose memory was taken over by another
        // one shows a wrong sequence, user or first param.
        auto intact = [](const StrategyPtr& c, int i) {
            return c->get_sequence() == i &&
                   c->get_user_identity() == QStringLiteral("u%1@x.org").arg(i) &&
                   c->get_params().first() == QStringLiteral("v%1@x.org").arg(i);
        };
        // Of the first 200 commands, the 28 multiples of 7 stay alive here, the 35 other multiples
        // of 5 go to the thread, and the remaining 137 are dropped at the end of their own pass,
        // so memory is freed and taken again while others are still in use.
        QList<std::pair<int, StrategyPtr>> kept;
        QList<StrategyPtr> elsewhere;
        for (int i = 1; i <= 200; ++i) {
            StrategyPtr command = build(i);
            QVERIFY(intact(command, i));
            if (i % 7 == 0)
                kept.append({i, command});
            else if (i % 5 == 0)
                elsewhere.append(command);
        }
        // Dropped on a thread that then ends: its blocks go back to the heap.
        std::thread([dropped = std::move(elsewhere)]() mutable { dropped.clear(); }).join();
        // The join above means that the thread's drops are over before these builds start. The
        // list was moved into the lambda so that clear() lets go of the commands on that thread; a
        // copy would have left elsewhere still holding them here.
        for (int i = 201; i <= 240; ++i)
            QVERIFY(intact(build(i), i));
        // Checked last, after every other build and drop: command 7 must still read sequence 7
        // although 233 more were built after it.
        for (const auto& [i, command] : std::as_const(kept))
            QVERIFY2(intact(command, i), qPrintable(QString::number(i)));
    }

    void unknown_name() {
        StrategyRegistry registry;
        // The two lookups differ on a missing name: find() gives an empty result, at() throws an
        // error that carries the name.
        QVERIFY(!registry.find(u"Nothing"));
        try {
            registry.at(u"Nothing");
            QFAIL("found");
        } catch (const LookupError& e) {
            QCOMPARE(e.message(), QStringLiteral("Unknown strategy: Nothing"));
        }
    }

    void data_commands_are_registered() {
        // The comparison covers order too, so names() has to return the names alphabetically. A
        // newly registered command needs its place in this list and a row in
        // every_command_class_keeps_its_names().
        const QStringList expected{"AddInterruption",  "AddPomodoro",
                                   "CompleteWorkitem", "CreateBacklog",
                                   "CreateCategory",   "CreateUser",
                                   "CreateWorkitem",   "DeleteBacklog",
                                   "DeleteCategory",   "DeleteUser",
                                   "DeleteWorkitem",   "FinishTracking",
                                   "MoveWorkitem",     "RemovePomodoro",
                                   "RenameBacklog",    "RenameCategory",
                                   "RenameUser",       "RenameWorkitem",
                                   "ReorderBacklog",   "ReorderCategory",
                                   "ReorderWorkitem",  "RestoreWorkitem",
                                   "StartTimer",       "StartWork",
                                   "StopTimer",        "UpdateWorkitemCategories",
                                   "VoidPomodoro"};
        QCOMPARE(STRATEGIES().names(), expected);
        // Never logged: the internal commands. Not data: the server protocol.
        for (const char* name : {"TimerRingInternal", "AutoSealInternal", "Authenticate", "Replay",
                                 "ReplayCompleted", "Error", "Pong", "Ping", "DeleteAccount"})
            QVERIFY2(!STRATEGIES().contains(QString::fromLatin1(name)), name);
    }

    // Catches an entry that holds the factory of another class, since the key must match the name
    // the built command reports. The same three params go to every class, so each one has to be
    // constructible from them.
    void every_entry_builds_its_own_class() {
        const auto settings = make_emitter<MockSettings>();
        for (const QString& name : STRATEGIES().names()) {
            const auto command = STRATEGIES().create(
                name, 1, kWhen, QStringLiteral("u@x.org"),
                {QStringLiteral("w1"), QStringLiteral("1"), QStringLiteral("1")}, settings);
            QCOMPARE(command->get_name(), name);
        }
    }

    void every_command_class_keeps_its_names() {
        const Named classes[] = {
            named<CreateUserStrategy>("CreateUserStrategy", "CreateUser"),
            named<DeleteUserStrategy>("DeleteUserStrategy", "DeleteUser"),
            named<RenameUserStrategy>("RenameUserStrategy", "RenameUser"),
            named<CreateBacklogStrategy>("CreateBacklogStrategy", "CreateBacklog"),
            named<DeleteBacklogStrategy>("DeleteBacklogStrategy", "DeleteBacklog"),
            named<RenameBacklogStrategy>("RenameBacklogStrategy", "RenameBacklog"),
            named<ReorderBacklogStrategy>("ReorderBacklogStrategy", "ReorderBacklog"),
            named<CreateCategoryStrategy>("CreateCategoryStrategy", "CreateCategory"),
            named<DeleteCategoryStrategy>("DeleteCategoryStrategy", "DeleteCategory"),
            named<RenameCategoryStrategy>("RenameCategoryStrategy", "RenameCategory"),
            named<ReorderCategoryStrategy>("ReorderCategoryStrategy", "ReorderCategory"),
            named<CreateWorkitemStrategy>("CreateWorkitemStrategy", "CreateWorkitem"),
            named<DeleteWorkitemStrategy>("DeleteWorkitemStrategy", "DeleteWorkitem"),
            named<RenameWorkitemStrategy>("RenameWorkitemStrategy", "RenameWorkitem"),
            named<CompleteWorkitemStrategy>("CompleteWorkitemStrategy", "CompleteWorkitem"),
            named<RestoreWorkitemStrategy>("RestoreWorkitemStrategy", "RestoreWorkitem"),
            named<ReorderWorkitemStrategy>("ReorderWorkitemStrategy", "ReorderWorkitem"),
            named<MoveWorkitemStrategy>("MoveWorkitemStrategy", "MoveWorkitem"),
            named<UpdateWorkitemCategoriesStrategy>("UpdateWorkitemCategoriesStrategy",
                                                    "UpdateWorkitemCategories"),
            named<AddPomodoroStrategy>("AddPomodoroStrategy", "AddPomodoro"),
            named<RemovePomodoroStrategy>("RemovePomodoroStrategy", "RemovePomodoro"),
            named<AddInterruptionStrategy>("AddInterruptionStrategy", "AddInterruption"),
            named<StartTimerStrategy>("StartTimerStrategy", "StartTimer"),
            named<StopTimerStrategy>("StopTimerStrategy", "StopTimer"),
            named<StartWorkStrategy>("StartWorkStrategy", "StartWork"),
            named<VoidPomodoroStrategy>("VoidPomodoroStrategy", "VoidPomodoro"),
            named<FinishTrackingStrategy>("FinishTrackingStrategy", "FinishTracking"),
            internal<TimerRingInternalStrategy>("TimerRingInternalStrategy", "TimerRingInternal"),
            internal<AutoSealInternalStrategy>("AutoSealInternalStrategy", "AutoSealInternal"),
        };
        const auto settings = make_emitter<MockSettings>();
        const QStringList params{QStringLiteral("w1"), QStringLiteral("1"), QStringLiteral("1")};
        qsizetype registered = 0;
        // A registered class is built twice, straight from its own factory and by name from
        // STRATEGIES(), and both must report the same class. Internal classes can only be built
        // the first way, so their names are checked before the loop skips the rest.
        for (const Named& c : classes) {
            const QString name = QString::fromLatin1(c.logged_name);
            const auto command = c.factory(1, kWhen, ADMIN_USER, params, settings, Value());
            QCOMPARE(command->class_name(), QString::fromLatin1(c.class_name));
            QCOMPARE(command->get_name(), name);
            // Fails both ways: for a data class that is missing and for an internal one that has
            // been registered.
            QCOMPARE(STRATEGIES().contains(name), c.registered);
            if (!c.registered)
                continue;
            ++registered;
            const auto read_back =
                STRATEGIES().create(name, 1, kWhen, ADMIN_USER, params, settings);
            QCOMPARE(read_back->class_name(), command->class_name());
        }
        // The loop alone would miss an entry of STRATEGIES() that has no row in the table. As the
        // names in the rows are distinct and each was found, equal counts rule such an entry out.
        QCOMPARE(registered, STRATEGIES().size());
    }

    void a_serializer_looks_commands_up() {
        const LineFactoryLookup lookup = line_lookup(STRATEGIES());
        // A name outside the registry gives an empty factory, not an exception as at() does, so a
        // caller has to test the result before calling it.
        QVERIFY(!lookup(QStringLiteral("ReplayCompleted")));
        const LineStrategyFactory factory = lookup(QStringLiteral("DeleteUser"));
        QVERIFY(factory);
        const auto command = factory(3, kWhen, ADMIN_USER, {QStringLiteral("u@x.org"), QString()},
                                     make_emitter<MockSettings>());
        QVERIFY(dynamic_cast<DeleteUserStrategy*>(command.get()));
        // The line factory was given no carry value, so the command must report none.
        QVERIFY(command->get_carry().is_none());
        QCOMPARE(command->get_when(), kWhen);
    }
};

QTEST_GUILESS_MAIN(TestStrategyRegistry)
#include "tst_strategy_registry.moc"
