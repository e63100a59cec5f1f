/*
 * Runs the commands that create, delete and rename users, and the auto-seal command, against a
 * CommandBench and checks what they leave behind. A test seeds its bench with Alice and Bob, runs
 * one command at minute 5, then compares the recorded events, their payloads and the tenant tree
 * with what it expects. Seeding has to come first, because the commands look up their targets in
 * the tenant. A refusal arrives as an Error, and the table-driven test also demands that it left
 * neither events nor changes.
 */
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/base/errors.h"
#include "lw/core/commands/user_strategies.h"

#include "tests/core/commands/command_bench.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

// Carol is not among the seeded users, so she serves as the free identity for create and as the
// unknown target for delete and rename.
const QString CAROL = QStringLiteral("carol@example.com");

/// The System user, Alice and Bob, each of the two with a name of their own.
void add_users(CommandBench& bench) {
    // System has to be the issuer here, since create refuses anyone else. Seeding through given
    // leaves the event log empty, which the tests that expect no events rely on. Alice goes in
    // before Bob, and the key order checked later depends on it.
    bench.given<CreateUserStrategy>({ALICE, QStringLiteral("Alice")}, ADMIN_USER);
    bench.given<CreateUserStrategy>({BOB, QStringLiteral("Bob")}, ADMIN_USER);
}

/// Runs the named user command; the third parameter is the new name of a rename.
void run_user_command(CommandBench& bench, const QString& command, const QString& issuer,
                      const QString& target, const QString& name) {
    // Delete passes an empty second parameter and ignores the name. An unknown command throws
    // std::invalid_argument, which is not an Error, so a typing mistake in a row cannot pass for a
    // refusal by the command.
    if (command == u"create")
        bench.run<CreateUserStrategy>({target, name}, issuer, at_minute(5));
    else if (command == u"delete")
        bench.run<DeleteUserStrategy>({target, QString()}, issuer, at_minute(5));
    else if (command == u"rename")
        bench.run<RenameUserStrategy>({target, name}, issuer, at_minute(5));
    else
        throw std::invalid_argument("no such user command");
}

} // namespace

class TestUserStrategies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Several rows break two rules at once, and the expected message then tells which check runs
    // first. Swapping two checks in a strategy changes the message even though the command is
    // still refused.
    void checks_come_in_order_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // empty: the command goes through

        const QString admin = ADMIN_USER;
        QTest::newRow("System creates a user") << "create" << admin << CAROL << "Carol"
                                               << "";
        QTest::newRow("System creates an existing user")
            << "create" << admin << ALICE << "A"
            << "User \"alice@example.com\" already exists";
        // The System user is in the tenant from the start, although add_users never creates it, so
        // its identity is already taken.
        QTest::newRow("System creates itself") << "create" << admin << admin << "S"
                                               << "User \"admin@local.host\" already exists";
        QTest::newRow("a user creates a user")
            << "create" << ALICE << CAROL << "Carol"
            << "A non-System user \"alice@example.com\" tries to create user "
               "\"carol@example.com\"";
        // Bob exists and Alice is not System, so both checks would fail; the issuer's message has
        // to win.
        QTest::newRow("issuer is checked before existence")
            << "create" << ALICE << BOB << "Bob"
            << "A non-System user \"alice@example.com\" tries to create user \"bob@example.com\"";
        // An empty name is accepted: the empty message column marks the row as one that goes
        // through.
        QTest::newRow("System creates a user without a name") << "create" << admin << CAROL << ""
                                                              << "";

        QTest::newRow("System deletes a user") << "delete" << admin << BOB << ""
                                               << "";
        QTest::newRow("deleting a missing user") << "delete" << admin << CAROL << ""
                                                 << "User \"carol@example.com\" not found";
        // Delete looks for the target before it looks at the issuer, the reverse of create: Alice
        // may not delete anyone, yet she is told that Carol was not found.
        QTest::newRow("a user deletes a missing user") << "delete" << ALICE << CAROL << ""
                                                       << "User \"carol@example.com\" not found";
        QTest::newRow("System deletes itself") << "delete" << admin << admin << ""
                                               << "Not allowed to delete System user";
        // Alice would also fail the issuer check, so this message shows that the protection of the
        // System user is tested before it.
        QTest::newRow("a user deletes System") << "delete" << ALICE << admin << ""
                                               << "Not allowed to delete System user";
        // Users may rename themselves but not delete themselves; deleting is left to System.
        QTest::newRow("a user deletes itself")
            << "delete" << ALICE << ALICE << ""
            << "A non-System user \"alice@example.com\" tries to delete user "
               "\"alice@example.com\"";

        QTest::newRow("a user renames itself") << "rename" << ALICE << ALICE << "Al"
                                               << "";
        QTest::newRow("System renames a user") << "rename" << admin << BOB << "Robert"
                                               << "";
        QTest::newRow("renaming a missing user") << "rename" << admin << CAROL << "C"
                                                 << "User \"carol@example.com\" not found";
        QTest::newRow("System renames itself") << "rename" << admin << admin << "Root"
                                               << "Not allowed to rename System user";
        // A rename to the present name is normally accepted without effect, so this refusal must
        // come before the comparison of names.
        QTest::newRow("System renames itself to its own name")
            << "rename" << admin << admin << "System"
            << "Not allowed to rename System user";
        QTest::newRow("a user renames another")
            << "rename" << ALICE << BOB << "B"
            << "A non-System user \"alice@example.com\" tries to rename user \"bob@example.com\"";
        // Bob already has this name. The issuer check still has to answer before the same-name
        // shortcut, or the command would pass silently.
        QTest::newRow("a user renames another to the same name")
            << "rename" << ALICE << BOB << "Bob"
            << "A non-System user \"alice@example.com\" tries to rename user \"bob@example.com\"";
        // The issuer differs from the target only in the capital A, which is enough to make it
        // somebody else.
        QTest::newRow("identities compare exactly")
            << "rename" << QStringLiteral("Alice@example.com") << ALICE << "Al"
            << "A non-System user \"Alice@example.com\" tries to rename user "
               "\"alice@example.com\"";
    }
    void checks_come_in_order() {
        QFETCH(QString, command);
        QFETCH(QString, issuer);
        QFETCH(QString, target);
        QFETCH(QString, name);
        QFETCH(QString, message);
        CommandBench bench;
        add_users(bench);
        // Taken after seeding, so that any difference found later is the work of the command under
        // test.
        const QString tree_before = bench.tenant->dump();
        try {
            run_user_command(bench, command, issuer, target, name);
            // Reached only when nothing was thrown, so a row that expects a message fails here.
            QVERIFY2(message.isEmpty(), "the command went through");
        } catch (const Error& e) {
            // This also catches a row that should have gone through: its message is empty, and the
            // comparison then prints the error that was thrown.
            QCOMPARE(e.message(), message);
            // A refused command must fail before its first event and before it touches the tree,
            // as listeners could not take back what they were told.
            QVERIFY(bench.events().isEmpty());
            QCOMPARE(bench.tenant->dump(), tree_before);
            return;
        }
        // An accepted row must have sent events. A same-name rename is accepted but sends none, so
        // it would fail here and has a test of its own.
        QVERIFY(!bench.events().isEmpty());
    }

    void create_adds_the_user_last() {
        CommandBench bench;
        add_users(bench);
        // The last argument is the carry, a value handed through to the payloads of both events.
        bench.run<CreateUserStrategy>({CAROL, QStringLiteral("Carol")}, ADMIN_USER, at_minute(5),
                                      Value(QStringLiteral("ui")));
        QCOMPARE(bench.events(), (QStringList{events::BeforeUserCreate, events::AfterUserCreate}));
        // Before the creation there is no user object to hand out, so the first event carries the
        // identity and name as strings; the second carries the user itself.
        QCOMPARE(bench.payload(0).keys(),
                 (QStringList{"user_identity", "user_name", "event", "carry"}));
        QCOMPARE(bench.payload(0).at(u"user_name").to_string(), QStringLiteral("Carol"));
        QCOMPARE(bench.payload(1).keys(), (QStringList{"user", "event", "carry"}));
        const auto carol = bench.user(CAROL);
        QCOMPARE(bench.payload(1).at(u"user").item<User>(), carol);
        QCOMPARE(bench.tenant->keys().last(), CAROL);
        QCOMPARE(carol->get_name(), QStringLiteral("Carol"));
        QVERIFY(!carol->is_system_user());
        QCOMPARE(carol->get_create_date(), at_minute(5));
        QCOMPARE(carol->get_last_modified_date(), at_minute(5));
        QVERIFY(bench.tenant->get_last_modified_date() >= at_minute(5));
        QCOMPARE(carol->get_root_category()->get_uid(), QStringLiteral("#root"));
    }

    // Deleting a user runs a complete DeleteBacklog command for each backlog, in stored order,
    // between the two user events.
    void delete_takes_the_backlogs_first() {
        CommandBench bench;
        add_users(bench);
        for (const char* uid : {"b1", "b2", "b3"})
            bench.given<CreateBacklogStrategy>({QString::fromLatin1(uid), QStringLiteral("B")},
                                               BOB);
        // Holding this pointer keeps Bob's object alive after the tenant drops him, so that his
        // final state can be read.
        const auto bob = bench.user(BOB);
        const auto command = bench.run<DeleteUserStrategy>({BOB, QString()}, ADMIN_USER, at_minute(5),
                                                           Value(QStringLiteral("ui")));
        // The positions in this list are the payload indexes used below: 0 is BeforeUserDelete, 1
        // the first BeforeMessageProcessed, 2 the first BeforeBacklogDelete and 13
        // AfterUserDelete.
        QCOMPARE(bench.trace(), (QStringList{
                                    "BeforeUserDelete bob@example.com",
                                    "BeforeMessageProcessed DeleteBacklog",
                                    "BeforeBacklogDelete b1",
                                    "AfterBacklogDelete b1",
                                    "AfterMessageProcessed DeleteBacklog",
                                    "BeforeMessageProcessed DeleteBacklog",
                                    "BeforeBacklogDelete b2",
                                    "AfterBacklogDelete b2",
                                    "AfterMessageProcessed DeleteBacklog",
                                    "BeforeMessageProcessed DeleteBacklog",
                                    "BeforeBacklogDelete b3",
                                    "AfterBacklogDelete b3",
                                    "AfterMessageProcessed DeleteBacklog",
                                    "AfterUserDelete bob@example.com",
                                }));
        const auto sub = framed_strategy(bench.payload(1));
        // The inner command is issued as Bob, the owner of the backlogs, not as the System user
        // who deletes him, but it takes over the outer command's sequence number and time.
        QCOMPARE(sub->get_user_identity(), BOB);
        QCOMPARE(sub->get_sequence(), command->get_sequence());
        QCOMPARE(sub->get_when(), at_minute(5));
        QCOMPARE(bench.payload(1).at(u"carry").to_string(), QStringLiteral("ui"));
        // The carry travels with the message event that frames the inner command, not with the
        // backlog event inside it.
        QVERIFY(!bench.payload(2).contains(u"carry"));
        QVERIFY(!bench.tenant->contains(BOB));
        QCOMPARE(bob->size(), 0);
        QCOMPARE(bench.payload(13).at(u"user").item<User>(), bob);
        QCOMPARE(bob->get_last_modified_date(), at_minute(5));
    }

    void delete_of_a_user_without_backlogs() {
        CommandBench bench;
        add_users(bench);
        // The second parameter may be left out. With no backlogs there are no inner commands, so
        // only the two user events remain.
        bench.run<DeleteUserStrategy>({BOB}, ADMIN_USER, at_minute(5));
        QCOMPARE(bench.events(), (QStringList{events::BeforeUserDelete, events::AfterUserDelete}));
        QCOMPARE(bench.tenant->keys(), (QStringList{ADMIN_USER, ALICE}));
    }

    void rename_changes_the_name() {
        CommandBench bench;
        add_users(bench);
        // The new name differs only in case, which still counts as a change, and Alice may make it
        // herself.
        bench.run<RenameUserStrategy>({ALICE, QStringLiteral("alice")}, ALICE, at_minute(5));
        QCOMPARE(bench.events(), (QStringList{events::BeforeUserRename, events::AfterUserRename}));
        QCOMPARE(bench.payload(0).at(u"old_name").to_string(), QStringLiteral("Alice"));
        QCOMPARE(bench.payload(0).at(u"new_name").to_string(), QStringLiteral("alice"));
        QCOMPARE(bench.user(ALICE)->get_name(), QStringLiteral("alice"));
        QCOMPARE(bench.user(ALICE)->get_last_modified_date(), at_minute(5));
    }

    // The dump includes modification dates, so an equal dump means that not even a date has moved.
    void rename_to_the_same_name_changes_nothing() {
        CommandBench bench;
        add_users(bench);
        const QString tree_before = bench.tenant->dump();
        bench.run<RenameUserStrategy>({ALICE, QStringLiteral("Alice")}, ADMIN_USER, at_minute(5));
        QVERIFY(bench.events().isEmpty());
        QCOMPARE(bench.tenant->dump(), tree_before);
    }

    void system_identity_compares_exactly() {
        QVERIFY(is_system_user(ADMIN_USER));
        QVERIFY(!is_system_user(ADMIN_USER.toUpper()));
        QVERIFY(!is_system_user(ALICE));
    }

    // The command takes no parameters and asks for sealing, yet running it must leave the log and
    // the tree as they were.
    void auto_seal_does_nothing() {
        CommandBench bench;
        add_users(bench);
        const QString tree_before = bench.tenant->dump();
        const auto seal = bench.run<AutoSealInternalStrategy>({}, ALICE, at_minute(5));
        QVERIFY(seal->requires_sealing());
        QCOMPARE(seal->get_name(), QStringLiteral("AutoSealInternal"));
        QVERIFY(bench.events().isEmpty());
        QCOMPARE(bench.tenant->dump(), tree_before);
    }
};

QTEST_GUILESS_MAIN(TestUserStrategies)
#include "tst_user_strategies.moc"
