// The read-only walks and finders of every event source.

#include "lw/core/sources/abstract_event_source.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/category.h"
#include "lw/core/workitems/pomodoro.h"
#include "lw/core/workitem_commands/pomodoro_strategies.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/commands/user_strategies.h"
#include "lw/core/workitems/workitem.h"

#include "tests/core/sources/source_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

// Checks the walks over users, backlogs, work items, tags and pomodoros, and the finders that look
// up one element by its uid. Every test begins with a started source whose tree has the System
// user and the local user; fill() adds a second user and content for both by executing commands.
// Walks go through users in order of creation and fetch containers as they reach them, so creating
// a walk costs nothing and a finder can stop early. Finding a category depends on the current user
// instead.
const QString kBob = QStringLiteral("bob@example.com");

// Runs a walk to its end and collects the uids in the order visited, so that one comparison checks
// both content and order.
template <class T> QStringList uids(const TreeWalk<T>& walk) {
    QStringList out;
    for (const auto& element : walk)
        out << element->get_uid();
    return out;
}

} // namespace

class TestEventSourceQueries : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    std::unique_ptr<ClockOverride> use_clock;
    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<Tenant> tenant;
    // A ListSource serves here because it counts reads of its data, which the laziness test relies
    // on.
    std::shared_ptr<ListSource> source;

    // Executes a command in the name of any user, by replacing the identity that it was built
    // with.
    void as(const QString& issuer, const StrategyPtr& s) {
        s->replace_user_identity(issuer);
        source->execute_prepared_strategy(s, false, true);
    }
    // Every command gets number 1, as these tests look only at the resulting tree and not at the
    // numbering.
    template <class T> void as(const QString& issuer, const QStringList& params) {
        as(issuer, std::make_shared<T>(1, day_at(), issuer, params, settings));
    }

    /// The local user: backlogs l1 (w1 "#a one", w2 "two") and l2 (w3 "#b three"), pomodoros on
    /// w1 and w3; bob: backlog k1 (w4 "#a four", one pomodoro).
    void fill() {
        // The administrator creates Bob before any command is issued in his name. Likewise, each
        // backlog comes before its work items and each work item before its pomodoros.
        as<CreateUserStrategy>(ADMIN_USER, {kBob, "Bob"});
        as<CreateBacklogStrategy>(LOCAL_USER_IDENTITY, {"l1", "One"});
        as<CreateBacklogStrategy>(LOCAL_USER_IDENTITY, {"l2", "Two"});
        as<CreateWorkitemStrategy>(LOCAL_USER_IDENTITY, {"w1", "l1", "#a one"});
        as<CreateWorkitemStrategy>(LOCAL_USER_IDENTITY, {"w2", "l1", "two"});
        as<CreateWorkitemStrategy>(LOCAL_USER_IDENTITY, {"w3", "l2", "#b three"});
        // The second parameter is the number of pomodoros, so w1 appears twice when owners are
        // listed.
        as<AddPomodoroStrategy>(LOCAL_USER_IDENTITY, {"w1", "2"});
        as<AddPomodoroStrategy>(LOCAL_USER_IDENTITY, {"w3", "1"});
        as<CreateBacklogStrategy>(kBob, {"k1", "Bob's"});
        as<CreateWorkitemStrategy>(kBob, {"w4", "k1", "#a four"});
        as<AddPomodoroStrategy>(kBob, {"w4", "1"});
    }

private Q_SLOTS:
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        settings = make_settings();
        tenant = Tenant::create(settings);
        source = make_emitter<ListSource>(settings, tenant);
        // The replay has to be set before start(), which executes it and so creates the local user
        // that fill() acts for.
        source->replay = {source->get_init_strategy()};
        source->start();
    }
    void cleanup() {
        source.reset();
        tenant.reset();
        settings.reset();
        use_clock.reset();
    }

    void a_fresh_tree() {
        auto fresh_settings = make_settings();
        // This source is never started, so its tree has the System user and nothing else.
        auto bare = make_emitter<ListSource>(fresh_settings, Tenant::create(fresh_settings));
        QCOMPARE(uids(bare->users()), QStringList{ADMIN_USER});
        QVERIFY(bare->backlogs().to_list().isEmpty());
        QVERIFY(bare->tags().to_list().isEmpty());
        QVERIFY(bare->workitems().to_list().isEmpty());
        QVERIFY(bare->pomodoros().to_list().isEmpty());
    }

    void walks_follow_the_tree_s_order() {
        fill();
        QCOMPARE(uids(source->users()), (QStringList{ADMIN_USER, LOCAL_USER_IDENTITY, kBob}));
        QCOMPARE(uids(source->backlogs()), (QStringList{"l1", "l2", "k1"}));
        QCOMPARE(uids(source->workitems()), (QStringList{"w1", "w2", "w3", "w4"}));
        // Tags belong to a user, so "a" is listed once for the local user and again for Bob; the
        // walk does not merge them.
        QCOMPARE(uids(source->tags()), (QStringList{"a", "b", "a"}));
        QStringList owners;
        // Pomodoros are identified by the work item that owns them, as fill() gives them no uid of
        // its own choosing.
        for (const auto& p : source->pomodoros())
            owners << p->get_parent()->get_uid();
        QCOMPARE(owners, (QStringList{"w1", "w1", "w3", "w4"}));
    }

    void finders_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("found");
        QTest::newRow("work item of the second user") << "workitem"
                                                      << "w4" << true;
        QTest::newRow("no such work item") << "workitem"
                                           << "w9" << false;
        QTest::newRow("backlog") << "backlog"
                                 << "l2" << true;
        // The uid w1 does exist, but as a work item: a finder matches only its own kind.
        QTest::newRow("no such backlog") << "backlog"
                                         << "w1" << false;
        QTest::newRow("user") << "user" << kBob << true;
        QTest::newRow("no such user") << "user"
                                      << "eve@example.com" << false;
        QTest::newRow("tag") << "tag"
                             << "b" << true;
        QTest::newRow("no such tag") << "tag"
                                     << "c" << false;
        QTest::newRow("root category") << "category"
                                       << "#root" << true;
        QTest::newRow("no such category") << "category"
                                          << "nope" << false;
    }
    void finders() {
        QFETCH(QString, kind);
        QFETCH(QString, uid);
        QFETCH(bool, found);
        fill();
        // The common base type lets one variable take the result of every finder.
        std::shared_ptr<AbstractDataItem> result;
        if (kind == "workitem")
            result = source->find_workitem(uid);
        else if (kind == "backlog")
            result = source->find_backlog(uid);
        else if (kind == "user")
            result = source->find_user(uid);
        else if (kind == "tag")
            result = source->find_tag(uid);
        else
            result = source->find_category(uid);
        QCOMPARE(bool(result), found);
        // A miss gives a null pointer, so the uid may be read only when something was found.
        if (found)
            QCOMPARE(result->get_uid(), uid);
    }

    void the_root_category_is_the_current_user_s() {
        fill();
        QCOMPARE(source->find_category("#root"), tenant->get_current_user()->get_root_category());
    }

    void the_first_user_s_tag_wins() {
        fill();
        const auto tag = source->find_tag("a");
        // The tag's parent is the user's tag container, and the parent of that is the user. Bob
        // also has an "a", but the local user comes earlier in the walk.
        QCOMPARE(tag->get_parent()->get_parent()->get_uid(), LOCAL_USER_IDENTITY);
    }

    void find_category_needs_the_current_user() {
        settings->set({{S::SOURCE_TYPE, QStringLiteral("websocket")},
                       {S::WEBSOCKETEVENTSOURCE_USERNAME, QStringLiteral("eve@example.com")}});
        QVERIFY_THROWS_EXCEPTION(LookupError, source->find_category("#root"));
    }

    void walks_are_lazy() {
        fill();
        const int before = source->data_reads;
        const auto walk = source->workitems();
        // Creating the walk has not touched the data; a complete lookup costs exactly one read.
        QCOMPARE(source->data_reads, before);
        QVERIFY(source->find_workitem("w1"));
        QCOMPARE(source->data_reads, before + 1);

        // A finder stops at its match: the second user's containers are not reached.
        int reached = 0;
        for (const auto& w : walk) {
            // Counts the elements visited: w1 and w2, then the loop ends before l2 or Bob's
            // backlogs matter.
            ++reached;
            if (w->get_uid() == "w2")
                break;
        }
        QCOMPARE(reached, 2);
    }

    void a_walk_reads_each_container_when_it_reaches_it() {
        fill();
        const auto walk = source->backlogs();
        auto it = walk.begin();
        QCOMPARE((*it)->get_uid(), "l1");
        // The walk stands at l1, in the local user's backlogs, and has not yet opened Bob's. The
        // backlog added there is therefore included: l2, k1, k2.
        as<CreateBacklogStrategy>(kBob, {"k2", "Later"});
        QStringList rest;
        // Steps forward first, because l1 was already checked above.
        for (++it; it != walk.end(); ++it)
            rest << (*it)->get_uid();
        QCOMPARE(rest, (QStringList{"l2", "k1", "k2"}));
    }
};

QTEST_GUILESS_MAIN(TestEventSourceQueries)
#include "tst_event_source_queries.moc"
