/*
 * Checks a tenant, the users it holds and what a user brings along: root category, timer and tags.
 * Lookups are tried on present, absent, removed and replaced users, because the tenant's data must
 * decide the answer. Category search, the state derived from the timer, and the text and
 * dictionary forms of a user are checked on the same fixture. Creating a user and storing it in
 * the tenant are separate steps, which several cases depend on.
 */
#include "tests/core/domain/domain_fixture.h"

#include "lw/core/domain/category.h"
#include "lw/core/domain/tags.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/workitems/timer_data.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

class TestTenant : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void new_tenant() {
        FakeClock clock(at_hour(7));
        // Tenant::create is given no time, so its date has to come from the clock. The override is
        // declared after the clock and therefore ends before it.
        ClockOverride over(clock);
        auto tenant = Tenant::create(make_emitter<MockSettings>());
        QCOMPARE(tenant->get_uid(), "0");
        QCOMPARE(tenant->get_name(), "Larkwell Desktop Client");
        QCOMPARE(tenant->get_parent(), nullptr);
        QCOMPARE(tenant->get_create_date(), at_hour(7));
        // A fresh tenant holds the system user and nobody else, which is why get_current_user()
        // fails on one in current_user().
        QCOMPARE(tenant->keys(), QStringList{ADMIN_USER});
        QCOMPARE(ADMIN_USER, "admin@local.host");
        QVERIFY(ADMIN_USER != LOCAL_USER_IDENTITY);
        auto system = tenant->get_user(ADMIN_USER);
        QCOMPARE(system->get_name(), "System");
        QVERIFY(system->is_system_user());
        QCOMPARE(system->size(), 0);
        QCOMPARE(system->get_parent(), tenant);
        // These are the eight top-level standard categories, present without a further call.
        QCOMPARE(system->get_root_category()->size(), 8);
        QVERIFY(system->get_timer()->is_idling());
        QCOMPARE(system->get_tags()->get_uid(), "tags-admin@local.host");
        QVERIFY(tenant->dump().startsWith("- Class: Tenant\n  UID: 0\n  Owner: N/A\n"));
    }

    void current_user() {
        Tree tree;
        QCOMPARE(tree.tenant->get_current_user(), tree.user);
        QCOMPARE(tree.tenant->get_settings(), tree.settings);
        auto other = Tenant::create(make_emitter<MockSettings>());
        // The second tenant has no local user, so asking for the current one throws and does not
        // return null.
        QVERIFY_THROWS_EXCEPTION(LookupError, other->get_current_user());
        QVERIFY_THROWS_EXCEPTION(LookupError, other->get_user("nobody@x"));
    }

    /// The user last found is remembered; what the tenant holds must still decide every answer.
    void get_user_follows_the_tenant_data() {
        // A row is a list of steps run in order against a tenant that starts with Alice, followed
        // by the name the final lookup must find.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expected"); // the name of the user found; empty: none
        QTest::newRow("found again") << QStringList{"get"} << "Alice";
        QTest::newRow("removed after it was found") << QStringList{"get", "remove"} << "";
        // Alice is found, removed, and Bob is stored under the same identity. A lookup that
        // trusted the remembered user would still answer Alice.
        QTest::newRow("another user stored under its identity")
            << QStringList{"get", "remove", "store Bob"} << "Bob";
        // Removing a different user must not disturb the answer for Alice.
        QTest::newRow("another user's removal") << QStringList{"get", "remove-system"} << "Alice";
        QTest::newRow("removed before it was ever found") << QStringList{"remove"} << "";
    }
    void get_user_follows_the_tenant() {
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);
        Tree tree;
        // Asked for by another string of the same text, as the lines after the first ask.
        const QString identity = QString(LOCAL_USER_IDENTITY.constData(), LOCAL_USER_IDENTITY.size());
        // A "get" step checks its own result as well, so the rows that start with it are known to
        // have found Alice before anything is removed.
        for (const QString& step : steps) {
            if (step == "get")
                QCOMPARE(tree.tenant->get_user(identity), tree.user);
            else if (step == "remove")
                tree.tenant->remove(LOCAL_USER_IDENTITY);
            else if (step == "remove-system")
                tree.tenant->remove(ADMIN_USER);
            else if (step == "store Bob")
                tree.tenant->store(LOCAL_USER_IDENTITY,
                                   User::create(tree.tenant, LOCAL_USER_IDENTITY, "Bob",
                                                at_hour(9), false));
        }
        // Both string objects are asked for in either branch, since the answer must depend on the
        // text of the identity and not on which string carries it.
        if (expected.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(LookupError, tree.tenant->get_user(identity));
            QVERIFY_THROWS_EXCEPTION(LookupError, tree.tenant->get_user(LOCAL_USER_IDENTITY));
        } else {
            QCOMPARE(tree.tenant->get_user(identity)->get_name(), expected);
            QCOMPARE(tree.tenant->get_user(LOCAL_USER_IDENTITY)->get_name(), expected);
        }
    }

    // User::create links the user to the tenant as its parent but leaves the tenant's contents
    // alone; the caller has to store it. The timer and tags take the creation time passed in.
    void new_user_is_not_added() {
        Tree tree;
        auto u = User::create(tree.tenant, "bob@x", "Bob", at_hour(9), false);
        QVERIFY(!tree.tenant->contains("bob@x"));
        QCOMPARE(u->get_last_modified_date(), u->get_create_date());
        QCOMPARE(u->get_identity(), "bob@x");
        QVERIFY(!u->is_system_user());
        QCOMPARE(u->get_root_category()->get_name(), "Root category");
        QCOMPARE(*u->get_root_category()->get_raw_info(), "Info");
        QCOMPARE(u->get_timer()->get_create_date(), at_hour(9));
        QCOMPARE(u->get_tags()->get_create_date(), at_hour(9));
    }

    void find_category_by_id() {
        Tree tree;
        const auto& user = tree.user;
        // The search includes its starting node, so the root is found by its own id.
        QCOMPARE(user->find_category_by_id("#root"), user->get_root_category());
        QCOMPARE(user->find_category_by_id("#wg_ABCDE_E")->get_name(), "E - Eliminate");
        QCOMPARE(user->find_category_by_id("#nowhere"), nullptr);
        // A plain try block is used because the message is checked too; QFAIL is reached when
        // nothing was thrown. The null second argument means the search starts at the root
        // category.
        try {
            user->find_category_by_id("#nowhere", nullptr, true);
            QFAIL("no error");
        } catch (const LookupError& e) {
            QCOMPARE(e.message(), "No category with id #nowhere found");
        }
        const auto pareto = user->find_category_by_id("#wg_Pareto");
        QCOMPARE(user->find_category_by_id("#wg_Pareto_80", pareto)->get_name(),
                 "80% Effort, 20% Outcomes");
        // The id exists in the tree but lies outside the given subtree, so the result is null.
        QCOMPARE(user->find_category_by_id("#wg_123_1", pareto), nullptr);
    }

    // An empty type means the timer is left untouched. Otherwise the type names the pomodoro to
    // add, and the phase says how far it is taken before the state is read.
    void get_state_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("value");
        QTest::newRow("idle") << ""
                              << ""
                              << "Idle"
                              << "0";
        // 1500 seconds from 9:00 end at 9:25, so at 9:10 there are 15 minutes left.
        QTest::newRow("normal working") << "normal"
                                        << "work"
                                        << "Focus"
                                        << "15 minutes";
        // The rest of 300 seconds is read at the moment it starts, 9:25, so the full 5 minutes
        // remain.
        QTest::newRow("normal resting") << "normal"
                                        << "rest"
                                        << "Rest"
                                        << "5 minutes";
        // A tracker reports 0 although the timer was given 1500 seconds: it has no time left to
        // show.
        QTest::newRow("tracker") << "tracker"
                                 << "work"
                                 << "Tracking"
                                 << "0";
        QTest::newRow("counter") << "counter"
                                 << "new"
                                 << "Idle"
                                 << "0";
        // The timer has been handed this pomodoro, but its work was never started, so the user
        // still counts as idle.
        QTest::newRow("normal not running") << "normal"
                                            << "new"
                                            << "Idle"
                                            << "0";
    }
    void get_state() {
        QFETCH(QString, type);
        QFETCH(QString, phase);
        QFETCH(QString, state);
        QFETCH(QString, value);
        Tree tree;
        const auto timer = tree.user->get_timer();
        Timestamp when = at_hour(9);
        if (!type.isEmpty()) {
            // The pomodoro is started before the timer gets it, except in the "new" rows, which
            // check that case.
            auto p = tree.add_pomodoro(type);
            if (phase != "new")
                p->start_work(at_hour(9));
            timer->work(p, 1500, at_hour(9));
            when = at_hour(9, 10);
            if (phase == "rest") {
                p->start_rest(at_hour(9, 25));
                timer->rest(300, at_hour(9, 25));
                when = at_hour(9, 25);
            }
        }
        const auto [name, v] = tree.user->get_state(when);
        QCOMPARE(name, state);
        // The value may be a number, as for idle, or a text such as "15 minutes"; turning numbers
        // into text lets one column serve both.
        QCOMPARE(v.kind() == Value::Kind::Int ? QString::number(v.to_int()) : v.to_string(), value);
    }

    void text_dump_dict() {
        Tree tree;
        QCOMPARE(tree.user->to_text(), "User \"Alice <user@local.host>\"");
        auto u = User::create(tree.tenant, "bob@x", "Bob", at_hour(9), false);
        const QString text = u->dump();
        QVERIFY(text.contains("\n  Parent UID: 0\n"));
        // The system user line comes after the children, so it closes the dump.
        QVERIFY(text.endsWith("\n  Children:\n  - <Empty>\n  System user: False"));
        // The order of the keys is part of the check: the common entries come first, then those of
        // the user.
        QCOMPARE(u->to_dict().keys(), (QStringList{"uid", "create_date", "last_modified_date",
                                                   "name", "is_system_user"}));
        QCOMPARE(u->to_dict().at(u"is_system_user").to_bool(), false);
    }
};

QTEST_GUILESS_MAIN(TestTenant)
#include "tst_tenant.moc"
