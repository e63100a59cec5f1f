/*
 * Exercises the rename command of a work item: the events it emits, the tags it moves the item
 * between, the dates it stamps and the cases it refuses. Each test builds its own fixture, fills
 * it with backlogs and work items, runs the command through it and then reads the emitted events
 * and the changed tree. Two helpers turn events and tags into plain text, so that one comparison
 * covers both content and order. The data rows hold the expected text.
 */
#include "lw/core/workitem_commands/rename_workitem_strategy.h"
#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "tests/core/workitem_commands/workflow_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class TestRenameWorkitemStrategy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tags_follow_the_name_data();
    void tags_follow_the_name();
    void same_name_does_nothing();
    void refusals_data();
    void refusals();
    void running_work_item_and_stamps();
};

namespace {

/// The events, with the tag a tag event names: "TagCreated work".
QStringList tagged_events(const WorkflowFixture& f) {
    QStringList out;
    for (const auto& e : f.emitted) {
        QString line = e.event;
        // The payload is asked for a tag just for names that begin with "Tag"; the work item
        // events carry no such entry and stay a bare name.
        if (e.event.startsWith(u"Tag"))
            line += u' ' + e.params.at(u"tag").to_item()->get_uid();
        out << line;
    }
    return out;
}

/// "word: uid uid; word: uid" for the user's tags, sorted by word.
QString tags_text(const User& user) {
    QStringList out;
    for (const auto& tag : user.get_tags()->values()) {
        QStringList uids;
        for (const auto& w : tag->get_workitems().values())
            uids << w->get_uid();
        out << tag->get_uid() + QStringLiteral(": ") + uids.join(u' ');
    }
    // Sorting makes the text independent of the order in which the tags were created. The uids
    // inside a tag keep the container's order: "c: w1 w2" is expected below although w2 had the
    // tag first.
    out.sort();
    return out.join(QStringLiteral("; "));
}

} // namespace

void TestRenameWorkitemStrategy::tags_follow_the_name_data() {
    QTest::addColumn<QString>("old_name");
    QTest::addColumn<QString>("new_name");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("tags"); // the user's tags afterwards

    // Another work item, "Other #a #c", shares some of the tags.
    QTest::newRow("new tag") << "Write report"
                             << "Write report #work"
                             << QStringList{"BeforeWorkitemRename", "TagCreated work",
                                            "TagContentChanged work", "AfterWorkitemRename"}
                             << "a: w2; c: w2; work: w1";
    // Tag words are compared without case, so #trip and #Trip are one tag with the uid "trip". The
    // item neither joins nor leaves it, hence no tag event.
    QTest::newRow("case of a tag word only")
        << "Plan #trip"
        << "Plan #Trip soon" << QStringList{"BeforeWorkitemRename", "AfterWorkitemRename"}
        << "a: w2; c: w2; trip: w1";
    // The tag reports its lost member first and is deleted afterwards, because w1 was its last
    // work item.
    QTest::newRow("last work item of a tag")
        << "Call #home"
        << "Call mum"
        << QStringList{"BeforeWorkitemRename", "TagContentChanged home", "TagDeleted home",
                       "AfterWorkitemRename"}
        << "a: w2; c: w2";
    // The joined tag c is reported before the left tag a, and the kept tag b stays silent. No
    // TagDeleted follows, since w2 still holds a.
    QTest::newRow("joined, left and kept")
        << "#a #b"
        << "#b #c"
        << QStringList{"BeforeWorkitemRename", "TagContentChanged c", "TagContentChanged a",
                       "AfterWorkitemRename"}
        << "a: w2; b: w1; c: w1 w2";
    // The left tags come in sorted order, a, x, y, not in the order of the old name. Tag a
    // survives through w2, so just x and y are deleted.
    QTest::newRow("several left, deletions after every change")
        << "#x #y #a"
        << "plain"
        << QStringList{"BeforeWorkitemRename", "TagContentChanged a", "TagContentChanged x",
                       "TagContentChanged y",  "TagDeleted x",        "TagDeleted y",
                       "AfterWorkitemRename"}
        << "a: w2; c: w2";
    // Names are compared exactly, without trimming, so one added blank is enough to emit both
    // events.
    QTest::newRow("trailing blank is a rename")
        << "Write"
        << "Write " << QStringList{"BeforeWorkitemRename", "AfterWorkitemRename"} << "a: w2; c: w2";
}

void TestRenameWorkitemStrategy::tags_follow_the_name() {
    QFETCH(QString, old_name);
    QFETCH(QString, new_name);
    QFETCH(QStringList, events);
    QFETCH(QString, tags);
    WorkflowFixture f;
    f.backlog("b1");
    // Created before w1 so that a and c already exist when w1 joins or leaves them.
    f.workitem("b1", "w2", "Other #a #c");
    const auto w = f.workitem("b1", "w1", old_name);

    f.run<RenameWorkitemStrategy>({"w1", new_name}, at_second(0), Value(QStringLiteral("c")));

    QCOMPARE(tagged_events(f), events);
    QCOMPARE(w->get_name(), new_name);
    QCOMPARE(tags_text(*f.user), tags);
    const Params& payload = f.payload(events::AfterWorkitemRename);
    QCOMPARE(payload.at(u"workitem").item<Workitem>(), w);
    QCOMPARE(payload.at(u"old_name").to_string(), old_name);
    QCOMPARE(payload.at(u"new_name").to_string(), new_name);
    for (const auto& e : f.emitted)
        QCOMPARE(e.carry, Value(QStringLiteral("c")));
    // A tag that the rename made is dated by the command.
    for (const auto& e : f.emitted)
        if (e.event == events::TagCreated)
            QCOMPARE(e.params.at(u"tag").to_item()->get_create_date(), at_second(0));
}

void TestRenameWorkitemStrategy::same_name_does_nothing() {
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Done #x");
    // With a sealed item this also fixes the order of the checks: an unchanged name returns
    // quietly before the seal is looked at, while a new name on a sealed item is refused.
    w->seal("finished", at_second(-5));
    const Timestamp modified = w->get_last_modified_date();
    f.run<RenameWorkitemStrategy>({"w1", "Done #x"}, at_second(0));
    QVERIFY(f.emitted.isEmpty());
    QCOMPARE(w->get_last_modified_date(), modified);
}

void TestRenameWorkitemStrategy::refusals_data() {
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("error");

    QTest::newRow("sealed") << QStringList{"done", "New"}
                            << "Cannot rename sealed workitem \"done\"";
    QTest::newRow("missing") << QStringList{"nope", "New"} << "Workitem \"nope\" not found";
    // The item exists, but in a backlog of the other user; the lookup stays within the issuer's
    // own backlogs and therefore reports it as missing.
    QTest::newRow("another user's") << QStringList{"w2", "New"} << "Workitem \"w2\" not found";
    QTest::newRow("one parameter") << QStringList{"w1"} << "RenameWorkitem is missing parameter 2";
}

void TestRenameWorkitemStrategy::refusals() {
    QFETCH(QStringList, params);
    QFETCH(QString, error);
    WorkflowFixture f;
    f.backlog("b1");
    f.workitem("b1", "w1", "Write");
    f.workitem("b1", "done", "Done")->seal("canceled", at_second(-5));
    f.backlog("ob", WorkflowFixture::kOther);
    f.workitem("ob", "w2", "Theirs", 0, WorkflowFixture::kOther);

    QCOMPARE(error_of([&] { f.run<RenameWorkitemStrategy>(params); }), error);
    // A refusal comes before the first event, so listeners never see a Before event without its
    // After.
    QVERIFY(f.emitted.isEmpty());
}

void TestRenameWorkitemStrategy::running_work_item_and_stamps() {
    WorkflowFixture f;
    f.backlog("b1");
    const auto w = f.workitem("b1", "w1", "Write", 1);
    w->start(at_second(-10));
    w->values()[0]->start_work(at_second(-10));
    // The third parameter is surplus and changes nothing.
    const auto command = f.run<RenameWorkitemStrategy>({"w1", "Write more", "ignored"}, at_second(0));
    QVERIFY(!command->requires_sealing());
    QVERIFY(w->values()[0]->is_working());
    // The date of the command climbs from the work item through its backlog and user to the
    // tenant, while the running pomodoro goes on working.
    QCOMPARE(w->get_last_modified_date(), at_second(0));
    QCOMPARE(w->get_parent()->get_last_modified_date(), at_second(0));
    QCOMPARE(f.user->get_last_modified_date(), at_second(0));
    QCOMPARE(f.tenant->get_last_modified_date(), at_second(0));
}

QTEST_GUILESS_MAIN(TestRenameWorkitemStrategy)
#include "tst_rename_workitem_strategy.moc"
