/*
 * Tests the base class of commands through small strategies defined here: what a command stores,
 * how it derives its name, parses parameters, finds its issuer and runs another command.
 * ProbeStrategy records its own address when executed, and ParentStrategy starts it as a
 * sub-command, so a test can compare the inner object with the events that CommandBench recorded.
 * The list of probes and the overrides are static members shared by the tests, so init() has to
 * reset them before each one.
 */
#include "lw/core/commands/abstract_strategy.h"
#include "lw/core/base/errors.h"
#include "lw/core/commands/user_strategies.h"

#include "tests/core/commands/command_bench.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// Announces a backlog rename of nothing in particular and remembers what it was built with.
class ProbeStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<ProbeStrategy> CLASS_NAME{u"ProbeStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;
    void execute(const EmitFn& emit_event, Tenant& /*data*/) override {
        Params params{{QStringLiteral("probe"), get_params().value(0)}};
        emit_event(events::BeforeBacklogRename, params, _carry);
        built.append(this);
    }
    // Holds bare pointers that do not keep the commands alive, so an entry may be used only while
    // its command still exists.
    static inline QList<const ProbeStrategy*> built;
};

/// Fails after announcing itself.
class FailingStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<FailingStrategy> CLASS_NAME{u"FailingStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;
    void execute(const EmitFn& emit_event, Tenant& /*data*/) override {
        Params params;
        // Emitted before the throw, so that a test can tell a command that failed midway from one
        // that never started.
        emit_event(events::BeforeBacklogDelete, params, _carry);
        throw ValueError(QStringLiteral("refused"));
    }
};

/// Needs a whole number as its first parameter.
class CountingStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<CountingStrategy> CLASS_NAME{u"CountingStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    // The base constructor must run first, because _int_param(0) reads the parameters stored
    // there. A bad value throws ValueError out of the constructor, so no command with an unparsed
    // count can exist.
    CountingStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                     const QStringList& params, const SettingsPtr& settings,
                     const Value& carry = Value())
        : AbstractStrategy(seq, when, user_identity, params, settings, carry),
          _count(_int_param(0)) {}
    void execute(const EmitFn&, Tenant&) override {}
    qint64 count() const { return _count; }

private:
    qint64 _count;
};

/// Runs a sub-command of the class `T` with the overrides it was given.
template <class T> class ParentStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<ParentStrategy> CLASS_NAME{u"ParentStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;
    void execute(const EmitFn& emit_event, Tenant& data) override {
        // The overrides are read at the moment of execution; an empty one leaves the parent's own
        // time or user in force. The inner command gets the parameter "inner", whatever the parent
        // was given.
        execute_another<T>(emit_event, data, {QStringLiteral("inner")}, when_override,
                           user_override);
    }
    // Each instantiation of the template has its own pair of overrides, so setting them for
    // ParentStrategy<ProbeStrategy> does not affect a parent of another class.
    static inline std::optional<Timestamp> when_override;
    static inline std::optional<QString> user_override;
};

// Does nothing when executed; the name test uses it, and its two-word name must come through
// whole.
class ReorderWorkitemStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<ReorderWorkitemStrategy> CLASS_NAME{u"ReorderWorkitemStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using AbstractStrategy::AbstractStrategy;
    void execute(const EmitFn&, Tenant&) override {}
};

} // namespace

class TestAbstractStrategy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row. Without it, an override set by the row "time" would
    // still apply in the row "user", and the list would keep pointers from earlier rows.
    void init() {
        ProbeStrategy::built.clear();
        ParentStrategy<ProbeStrategy>::when_override.reset();
        ParentStrategy<ProbeStrategy>::user_override.reset();
    }

    void keeps_what_it_is_built_with() {
        CommandBench bench;
        QStringList params{QStringLiteral("a"), QString()};
        ProbeStrategy command(7, at_minute(3), ALICE, params, bench.settings, Value(QStringLiteral("c")));
        QCOMPARE(command.get_sequence(), 7);
        QCOMPARE(command.get_when(), at_minute(3));
        QCOMPARE(command.get_user_identity(), ALICE);
        QCOMPARE(command.get_params(), params);
        QCOMPARE(command.get_settings(), SettingsPtr(bench.settings));
        QCOMPARE(command.get_carry().to_string(), QStringLiteral("c"));
        QVERIFY(command.encryptable());
        QVERIFY(!command.requires_sealing());

        command.update_sequence(9);
        command.replace_user_identity(BOB);
        QCOMPARE(command.get_sequence(), 9);
        QCOMPARE(command.get_user_identity(), BOB);
    }

    void params_are_the_stored_list() {
        CommandBench bench;
        ProbeStrategy command(1, at_minute(), ALICE, {QStringLiteral("a")}, bench.settings);
        // The non-const getter hands out a reference to the stored list, so a write through it
        // changes the command itself and a later const read sees "b".
        command.get_params()[0] = QStringLiteral("b");
        QCOMPARE(std::as_const(command).get_params(), QStringList{QStringLiteral("b")});
    }

    void name_is_the_class_name_without_its_suffix() {
        CommandBench bench;
        QCOMPARE(ReorderWorkitemStrategy(1, at_minute(), ALICE, {}, bench.settings).get_name(),
                 QStringLiteral("ReorderWorkitem"));
        QCOMPARE(AutoSealInternalStrategy(1, at_minute(), ALICE, {}, bench.settings).get_name(),
                 QStringLiteral("AutoSealInternal"));
        // The text form uses the full class name, suffix included. The address differs from run to
        // run, so just the part up to 0x is compared.
        QVERIFY(ProbeStrategy(1, at_minute(), ALICE, {}, bench.settings)
                    .to_text()
                    .startsWith(QStringLiteral("<ProbeStrategy object at 0x")));
    }

    void parameters_fail_when_the_command_is_built_data() {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QStringList{QString()} << "Not a whole number: \"\"";
        QTest::newRow("word") << QStringList{QStringLiteral("two")}
                              << "Not a whole number: \"two\"";
        // The largest qint64 is 9223372036854775807, so this value is one too high and must be
        // refused, not wrapped around to a negative number.
        QTest::newRow("beyond 64 bits") << QStringList{QStringLiteral("9223372036854775808")}
                                        << "Not a whole number: \"9223372036854775808\"";
    }
    // Building the command is enough to get the error; execute() is not called. The message quotes
    // the text as it was given, even when it is empty.
    void parameters_fail_when_the_command_is_built() {
        QFETCH(QStringList, params);
        QFETCH(QString, message);
        CommandBench bench;
        try {
            CountingStrategy(1, at_minute(), ALICE, params, bench.settings);
            QFAIL("built");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    void a_missing_parameter_names_the_command() {
        CommandBench bench;
        try {
            CountingStrategy(1, at_minute(), ALICE, {}, bench.settings);
            QFAIL("built");
        } catch (const ValueError& e) {
            // The message starts with the command's short name, "Counting" for CountingStrategy;
            // the rest of its wording is left open here.
            QVERIFY2(e.message().startsWith(QStringLiteral("Counting ")), qPrintable(e.message()));
        }
    }

    // Blanks around the number and one sign before the digits are accepted, so " -12 " becomes -12
    // and "+3" becomes 3.
    void whole_numbers_allow_a_sign_and_blanks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("minus, blanks around") << " -12 " << qint64(-12);
        QTest::newRow("plus") << "+3" << qint64(3);
        QTest::newRow("leading zeros") << "007" << qint64(7);
        QTest::newRow("tab") << "\t42" << qint64(42);
    }
    void whole_numbers_allow_a_sign_and_blanks() {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        CommandBench bench;
        QCOMPARE(CountingStrategy(1, at_minute(), ALICE, {text}, bench.settings).count(), value);
    }

    void sub_command_takes_the_parents_values_data() {
        QTest::addColumn<bool>("override_when");
        QTest::addColumn<bool>("override_user");
        QTest::newRow("no override") << false << false;
        QTest::newRow("time") << true << false;
        QTest::newRow("user") << false << true;
    }
    void sub_command_takes_the_parents_values() {
        QFETCH(bool, override_when);
        QFETCH(bool, override_user);
        using Parent = ParentStrategy<ProbeStrategy>;
        if (override_when)
            Parent::when_override = at_minute(30);
        if (override_user)
            Parent::user_override = BOB;
        CommandBench bench;
        // The parent runs as Alice at minute 1. In the row "time" the inner command must therefore
        // show minute 30 and Alice, in the row "user" minute 1 and Bob.
        bench.run<Parent>({QStringLiteral("outer")}, ALICE, at_minute(1), Value(QStringLiteral("ui")));

        QCOMPARE(ProbeStrategy::built.size(), 1);
        const ProbeStrategy& inner = *ProbeStrategy::built.first();
        QCOMPARE(inner.get_sequence(), 1);
        QCOMPARE(inner.get_when(), override_when ? at_minute(30) : at_minute(1));
        QCOMPARE(inner.get_user_identity(), override_user ? BOB : ALICE);
        QCOMPARE(inner.get_settings(), SettingsPtr(bench.settings));
        QVERIFY(inner.get_carry().is_none());
        QCOMPARE(inner.get_params(), QStringList{QStringLiteral("inner")});

        // The framing carries the parent's carry, the sub-command's own event none.
        QCOMPARE(bench.events(),
                 (QStringList{events::BeforeMessageProcessed, events::BeforeBacklogRename,
                              events::AfterMessageProcessed}));
        // The bench puts no frame around the command it runs itself, so payloads 0 and 2 frame the
        // inner command and payload 1 is the probe's own event.
        const Params& before = bench.payload(0);
        QCOMPARE(before.keys(), (QStringList{"strategy", "auto", "persist", "event", "carry"}));
        // Both frame events must refer to the very object that was executed, not to a copy with
        // equal values.
        QCOMPARE(framed_strategy(before).get(), &inner);
        QCOMPARE(before.at(u"auto").to_bool(), true);
        QCOMPARE(before.at(u"persist").to_bool(), false);
        QCOMPARE(before.at(u"carry").to_string(), QStringLiteral("ui"));
        QVERIFY(!bench.payload(1).contains(u"carry"));
        QCOMPARE(framed_strategy(bench.payload(2)).get(), &inner);
        QCOMPARE(bench.payload(2).at(u"carry").to_string(), QStringLiteral("ui"));
    }

    // The ValueError passes through execute_another() and the bench, and no AfterMessageProcessed
    // follows. Code that listens to these events cannot rely on each Before being matched by an
    // After.
    void failing_sub_command_leaves_its_frame_open() {
        CommandBench bench;
        try {
            bench.run<ParentStrategy<FailingStrategy>>({}, ALICE);
            QFAIL("no failure");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), QStringLiteral("refused"));
        }
        QCOMPARE(bench.events(),
                 (QStringList{events::BeforeMessageProcessed, events::BeforeBacklogDelete}));
    }

    // execute_another() builds the command before it emits the opening frame, so a constructor
    // that throws leaves no event behind, unlike a failure inside execute().
    void sub_command_that_cannot_be_built_emits_nothing() {
        CommandBench bench;
        // "inner" is not a number.
        QVERIFY_THROWS_EXCEPTION(ValueError, bench.run<ParentStrategy<CountingStrategy>>({}));
        QVERIFY(bench.events().isEmpty());
    }

    void issuer_lookup() {
        CommandBench bench;
        ProbeStrategy system(1, at_minute(), ADMIN_USER, {}, bench.settings);
        QCOMPARE(system.get_user(*bench.tenant)->get_identity(), ADMIN_USER);
        ProbeStrategy stranger(1, at_minute(), BOB, {}, bench.settings);
        // With false as the second argument a missing user gives an empty result; by default the
        // same lookup throws LookupError.
        QVERIFY(!stranger.get_user(*bench.tenant, false));
        try {
            stranger.get_user(*bench.tenant);
            QFAIL("found");
        } catch (const LookupError& e) {
            QCOMPARE(e.message(), QStringLiteral("User \"bob@example.com\" not found"));
        }
    }
};

QTEST_GUILESS_MAIN(TestAbstractStrategy)
#include "tst_abstract_strategy.moc"
