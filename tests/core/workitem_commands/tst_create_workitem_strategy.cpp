/*
 * Checks creating a work item: what is refused, which events go out in which order, and how the
 * tree looks afterwards. add_tree() fills a CommandBench with two users through given(), whose
 * events stay out of the bench's record, and run() then executes the command under test. Tags come
 * from the words marked with # in the name and are kept per user; categories come from an optional
 * fourth parameter, and their uses are recorded last, after the closing event.
 */
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/commands/category_strategies.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/base/errors.h"
#include "lw/core/commands/user_strategies.h"

#include "tests/core/commands/command_bench.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

/// Alice with backlogs b1 and b2 and categories A and B; Bob with backlog x and the work item
/// w9 named "#alpha". Alice's b2 holds w5 named "Known #beta".
void add_tree(CommandBench& bench) {
    // Users come first, as the backlogs, categories and work items below belong to them, and a
    // backlog must exist before its work item. Commands given without a user run as Alice.
    bench.given<CreateUserStrategy>({ALICE, QStringLiteral("Alice")}, ADMIN_USER);
    bench.given<CreateUserStrategy>({BOB, QStringLiteral("Bob")}, ADMIN_USER);
    bench.given<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("One")});
    bench.given<CreateBacklogStrategy>({QStringLiteral("b2"), QStringLiteral("Two")});
    bench.given<CreateBacklogStrategy>({QStringLiteral("x"), QStringLiteral("X")}, BOB);
    for (const char* uid : {"A", "B"})
        bench.given<CreateCategoryStrategy>(
            {QString::fromLatin1(uid), QStringLiteral("#root"), QString::fromLatin1(uid)});
    // These two go through the command under test itself, so Bob already has the tag "alpha" from
    // w9 and Alice has "beta" from w5 when a test begins.
    bench.given<CreateWorkitemStrategy>(
        {QStringLiteral("w9"), QStringLiteral("x"), QStringLiteral("#alpha")}, BOB);
    bench.given<CreateWorkitemStrategy>(
        {QStringLiteral("w5"), QStringLiteral("b2"), QStringLiteral("Known #beta")});
}

} // namespace

class TestCreateWorkitemStrategy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A uid must be new across the user's backlogs, which is why w5 from b2 is refused in b1 as
    // well. Another user's backlog is reported in the same words as a missing one.
    void refusals_data() {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing backlog")
            << QStringList{"w1", "zz", "Task"} << "Backlog \"zz\" not found";
        QTest::newRow("another user's backlog")
            << QStringList{"w1", "x", "Task"} << "Backlog \"x\" not found";
        QTest::newRow("uid in the same backlog")
            << QStringList{"w5", "b2", "Task"} << "Workitem \"w5\" already exists";
        QTest::newRow("uid in another backlog of the user")
            << QStringList{"w5", "b1", "Task"} << "Workitem \"w5\" already exists";
        // A exists, Z does not, and the name holds a new tag: the refusal must come before the
        // item, the tag or the use of A is stored.
        QTest::newRow("unknown category")
            << QStringList{"w1", "b1", "Task #new", "A;Z"} << "No category with id Z found";
        QTest::newRow("another user's category name")
            << QStringList{"w1", "b1", "Task", "#wg_none"} << "No category with id #wg_none found";
    }
    void refusals() {
        QFETCH(QStringList, params);
        QFETCH(QString, message);
        CommandBench bench;
        add_tree(bench);
        // Comparing dumps of the whole tenant shows that a refused command leaves no partial
        // change behind.
        const QString tree_before = bench.tenant->dump();
        try {
            bench.run<CreateWorkitemStrategy>(params);
            QFAIL("the command went through");
        } catch (const Error& e) {
            QCOMPARE(e.message(), message);
        }
        QVERIFY(bench.events().isEmpty());
        QCOMPARE(bench.tenant->dump(), tree_before);
    }

    // A uid and a backlog are one parameter short, as the name is required too. The constructor
    // itself throws, so the command is never executed.
    void too_few_parameters() {
        CommandBench bench;
        QVERIFY_THROWS_EXCEPTION(
            ValueError,
            CreateWorkitemStrategy(1, at_minute(), ALICE, {QStringLiteral("w1"), QStringLiteral("b1")},
                                   bench.settings));
    }

    // Uids are kept apart by user: Bob's w9 does not stand in the way of Alice's.
    void another_users_uid_is_free() {
        CommandBench bench;
        add_tree(bench);
        bench.run<CreateWorkitemStrategy>(
            {QStringLiteral("w9"), QStringLiteral("b1"), QStringLiteral("Mine")});
        QCOMPARE(bench.workitem(QStringLiteral("w9"), QStringLiteral("b1"))->get_name(),
                 QStringLiteral("Mine"));
    }

    // TagCreated is sent for a word the user lacks, TagContentChanged once for each distinct word.
    // Words are lowercased, so "#Login" and "#login" are one tag, and their events go out in
    // sorted order: eta before zeta, though the name has zeta first. The tags column follows the
    // order of creation instead, hence "beta" before "alpha".
    void tag_events_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<QStringList>("tags"); // Alice's tag words afterwards
        QTest::newRow("no tag") << "Plain task"
                                << QStringList{"BeforeWorkitemCreate w1", "AfterWorkitemCreate w1"}
                                << QStringList{"beta"};
        QTest::newRow("empty name")
            << "" << QStringList{"BeforeWorkitemCreate w1", "AfterWorkitemCreate w1"}
            << QStringList{"beta"};
        QTest::newRow("one word in two cases")
            << "#Login and #login"
            << QStringList{"BeforeWorkitemCreate w1", "TagCreated login", "TagContentChanged login",
                           "AfterWorkitemCreate w1"}
            << QStringList{"beta", "login"};
        QTest::newRow("two new words")
            << "#zeta then #eta" << QStringList{"BeforeWorkitemCreate w1", "TagCreated eta",
                                                "TagContentChanged eta",   "TagCreated zeta",
                                                "TagContentChanged zeta",  "AfterWorkitemCreate w1"}
            << QStringList{"beta", "eta", "zeta"};
        QTest::newRow("a word the user has")
            << "More #BETA"
            << QStringList{"BeforeWorkitemCreate w1", "TagContentChanged beta",
                           "AfterWorkitemCreate w1"}
            << QStringList{"beta"};
        QTest::newRow("a word only another user has")
            << "#alpha"
            << QStringList{"BeforeWorkitemCreate w1", "TagCreated alpha", "TagContentChanged alpha",
                           "AfterWorkitemCreate w1"}
            << QStringList{"beta", "alpha"};
        QTest::newRow("letters beyond ASCII")
            << "#Über"
            << QStringList{"BeforeWorkitemCreate w1", "TagCreated über", "TagContentChanged über",
                           "AfterWorkitemCreate w1"}
            << QStringList{"beta", "über"};
    }
    void tag_events() {
        QFETCH(QString, name);
        QFETCH(QStringList, trace);
        QFETCH(QStringList, tags);
        CommandBench bench;
        add_tree(bench);
        bench.run<CreateWorkitemStrategy>({QStringLiteral("w1"), QStringLiteral("b1"), name}, ALICE,
                                          at_minute(9), Value(QStringLiteral("ui")));
        QCOMPARE(bench.trace(), trace);
        // The carry value must go out with the tag events too, not just with the two work item
        // events.
        for (qsizetype i = 0; i < trace.size(); ++i)
            QCOMPARE(bench.payload(i).at(u"carry").to_string(), QStringLiteral("ui"));
        QCOMPARE(bench.tag_words(), tags);
        const auto created = bench.workitem(QStringLiteral("w1"), QStringLiteral("b1"));
        // Goes from the item's own tag words to the user's tags, so both sides of the link have to
        // agree; a name without tags skips the loop.
        for (const QString& word : created->get_tags())
            QVERIFY(bench.tagged(word).contains(QStringLiteral("w1")));
        // Bob's tag is his own.
        QCOMPARE(bench.tagged(QStringLiteral("alpha"), BOB), QStringList{QStringLiteral("w9")});
        // Tags are never stamped.
        for (const auto& tag : bench.user()->get_tags()->values())
            QVERIFY(tag->get_last_modified_date() == tag->get_create_date());
    }

    void the_work_item_is_in_place_before_the_tag_events() {
        CommandBench bench;
        add_tree(bench);
        QStringList seen;
        // The probe looks at the tree from inside the event. "#new" is a fresh word, so it fires
        // for TagCreated and again for TagContentChanged, which makes two entries.
        bench.emitter->on(QStringLiteral("Tag*"),
                          Handler(QStringLiteral("probe"), [&](const Params&) {
                              const auto b1 = bench.backlog(QStringLiteral("b1"));
                              seen.append(b1->contains(QStringLiteral("w1")) ? "in" : "out");
                          }));
        bench.run<CreateWorkitemStrategy>(
            {QStringLiteral("w1"), QStringLiteral("b1"), QStringLiteral("#new")});
        QCOMPARE(seen, (QStringList{"in", "in"}));
        QCOMPARE(bench.tagged(QStringLiteral("new")), QStringList{QStringLiteral("w1")});
    }

    void payloads_and_stamps() {
        CommandBench bench;
        add_tree(bench);
        bench.run<CreateWorkitemStrategy>(
            {QStringLiteral("w1"), QStringLiteral("b2"), QStringLiteral("Task")}, ALICE, at_minute(9));
        // Without a carry value the payload has no "carry" key at all. The opening event gives
        // uids and the name, as the item does not exist yet; the closing one hands over the item
        // itself.
        QCOMPARE(bench.payload(0).keys(),
                 (QStringList{"backlog_uid", "workitem_uid", "workitem_name", "event"}));
        QCOMPARE(bench.payload(1).keys(), (QStringList{"workitem", "event"}));
        const auto created = bench.workitem(QStringLiteral("w1"), QStringLiteral("b2"));
        QCOMPARE(bench.payload(1).at(u"workitem").item<Workitem>(), created);
        // The new item goes behind w5, and its creation time is also stamped on the backlog and
        // the user.
        QCOMPARE(bench.backlog(QStringLiteral("b2"))->keys(), (QStringList{"w5", "w1"}));
        QCOMPARE(created->get_state(), QStringLiteral("new"));
        QCOMPARE(created->size(), 0);
        QCOMPARE(created->get_create_date(), at_minute(9));
        QCOMPARE(bench.backlog(QStringLiteral("b2"))->get_last_modified_date(), at_minute(9));
        QCOMPARE(bench.user()->get_last_modified_date(), at_minute(9));
    }

    // The fourth parameter lists category uids split at semicolons. Missing or empty gives no
    // category, a repeated uid counts once, and further parameters are ignored. "B;A" is expected
    // as A, B, so the order typed does not show in the result.
    void categories_data() {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QStringList>("categories");
        QTest::newRow("three parameters") << QStringList{"w1", "b1", "Task"} << QStringList{};
        QTest::newRow("empty list") << QStringList{"w1", "b1", "Task", ""} << QStringList{};
        QTest::newRow("two categories")
            << QStringList{"w1", "b1", "Task", "B;A"} << QStringList{"A", "B"};
        QTest::newRow("a repeated uid")
            << QStringList{"w1", "b1", "Task", "A;A"} << QStringList{"A"};
        QTest::newRow("extra parameters ignored")
            << QStringList{"w1", "b1", "Task", "A", "extra"} << QStringList{"A"};
    }
    void categories() {
        QFETCH(QStringList, params);
        QFETCH(QStringList, categories);
        CommandBench bench;
        add_tree(bench);
        // Category uses are recorded only after the After event.
        qsizetype uses_at_after = -1;
        // The probe must be registered before the run. Its counter starts at -1, which tells a
        // handler that never ran from one that found 0 uses.
        bench.emitter->on(
            events::AfterWorkitemCreate, Handler(QStringLiteral("probe"), [&](const Params&) {
                uses_at_after = bench.category(QStringLiteral("A"))->get_uses().size() +
                                bench.category(QStringLiteral("B"))->get_uses().size();
            }));
        bench.run<CreateWorkitemStrategy>(params);
        const auto created = bench.workitem(QStringLiteral("w1"), QStringLiteral("b1"));
        QCOMPARE(CommandBench::uids_of(created->get_categories().values()), categories);
        QCOMPARE(uses_at_after, 0);
        // Both categories are checked, so "A;A" must mark A and leave B without the item.
        for (const char* uid : {"A", "B"}) {
            const bool used =
                bench.category(QString::fromLatin1(uid))->get_uses().contains(*created);
            QCOMPARE(used, categories.contains(QString::fromLatin1(uid)));
        }
    }
};

QTEST_GUILESS_MAIN(TestCreateWorkitemStrategy)
#include "tst_create_workitem_strategy.moc"
