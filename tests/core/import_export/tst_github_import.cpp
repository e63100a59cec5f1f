// GitHub issue records become work items of one backlog: names, tags, repeated imports, the
// report, bad records, and titles that must not add a data-file line.

#include "lw/core/domain/backlog.h"
#include "lw/core/domain/user.h"
#include "lw/core/import_export/github_import.h"
#include "lw/core/workitem_commands/complete_workitem_strategy.h"
#include "lw/core/workitems/workitem.h"

#include "tests/core/import_export/io_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

// Parses a JSON literal for the import. The literals double their backslashes, so `\\n` reaches
// the JSON parser as an escape and becomes a line break only inside the parsed title.
json::Json issues(const char* text) {
    return json::parse(QString::fromUtf8(text));
}

// Three records cover the shapes an optional field can take: filled in (42), null or an empty list
// (1), and absent (10). The numbers are deliberately out of order, so the expected lists also show
// that work items keep the order of the page.
const char* const PAGE =
    "[\n"
    "  {\"number\": 42, \"title\": \"Crash on start\", \"user\": {\"login\": \"octo-cat\"},\n"
    "   \"assignee\": {\"login\": \"octo-cat\"}, \"labels\": [{\"name\": \"good first issue\"}, "
    "{\"name\": \"!!\"}],\n"
    "   \"milestone\": {\"title\": \"v1.0\"}, \"state\": \"open\"},\n"
    "  {\"number\": 1, \"title\": \"Docs\", \"user\": null, \"assignee\": null, \"labels\": [],\n"
    "   \"milestone\": null, \"state\": \"closed\"},\n"
    "  {\"number\": 10, \"title\": \"Tenth\"}\n"
    "]";

} // namespace

// The clock lives as long as the test object, while the override, settings and source are rebuilt
// around every test function and data row. No test sees the backlogs of another, and sequence
// numbers start afresh.
class TestGithubImport : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    // Declared after the clock, so it is also destroyed before the clock it was made from.
    std::unique_ptr<ClockOverride> use_clock;
    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<EphemeralEventSource> source;

    // Gives the work item names of the first backlog with exactly this name, in backlog order. A
    // missing backlog throws instead of giving an empty list, which could pass for a backlog
    // without work items. The argument tells this helper apart from the test slot of the same
    // name.
    QStringList names(const QString& backlog_name) {
        for (const auto& backlog : source->get_data()->get_current_user()->values())
            if (backlog->get_name() == backlog_name)
                return backlog->names();
        throw std::runtime_error("no such backlog");
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The override comes first, so
    // the source already starts under the fake clock.
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        settings = make_settings();
        source = make_started_ephemeral(settings);
    }
    // Takes things down in reverse order: the source goes while its settings and the fake clock
    // are still in place.
    void cleanup() {
        source.reset();
        settings.reset();
        use_clock.reset();
    }

    void names_data() {
        QTest::addColumn<GithubTagOptions>("tags");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no tags") << GithubTagOptions{}
                                 << QStringList{"42 - Crash on start", "1 - Docs", "10 - Tenth"};
        // The first two flags add the creator and the assignee. Both are octo-cat in record 42,
        // and the tag appears twice because equal tags are not merged; the hyphen is dropped.
        // Records 1 and 10 name nobody, so they get no brackets at all.
        QTest::newRow("creator and assignee repeat")
            << GithubTagOptions{true, true, false, false, false}
            << QStringList{"42 - Crash on start [ #octocat #octocat ]", "1 - Docs", "10 - Tenth"};
        // Tags lose spaces and punctuation: "good first issue" becomes #goodfirstissue and "v1.0"
        // becomes #v10. The label "!!" has nothing left and still yields a bare #. Record 10 has
        // no field to make a tag from, so its name stays plain even with every flag set.
        QTest::newRow("every tag")
            << GithubTagOptions{true, true, true, true, true}
            << QStringList{"42 - Crash on start [ #octocat #octocat #goodfirstissue # #v10 #open ]",
                           "1 - Docs [ #closed ]", "10 - Tenth"};
    }
    void names() {
        QFETCH(GithubTagOptions, tags);
        QFETCH(QStringList, expected);
        const QString report = import_github_issues(*source, "lw/app", issues(PAGE), tags);
        QCOMPARE(report, "Created backlog \"lw/app\"\nCreated 3 work items\n");
        QCOMPARE(names("lw/app"), expected);
    }

    void an_empty_page_creates_the_backlog() {
        QCOMPARE(import_github_issues(*source, "lw/app", issues("[]"), {}),
                 "Created backlog \"lw/app\"\nDid not create any new work items\n");
    }

    void importing_twice_changes_nothing() {
        import_github_issues(*source, "lw/app", issues(PAGE), {});
        // The report alone could hide a needless command, so the last sequence number is kept to
        // show that the second import wrote nothing.
        const qint64 last = source->get_last_sequence();
        QCOMPARE(import_github_issues(*source, "lw/app", issues(PAGE), {}),
                 "Found existing backlog \"lw/app\"\nDid not create any new work items\n"
                 "Skipped 3 existing work items\n");
        QCOMPARE(source->get_last_sequence(), last);
    }

    void more_tags_rename_open_work_items_and_leave_sealed_ones() {
        import_github_issues(*source, "lw/app", issues(PAGE), {});
        // The backlog just imported is taken to be the last one of the user.
        const auto backlog = source->get_data()->get_current_user()->values().last();
        // Index 1 is "1 - Docs", the second record of the page. Completing it seals it before the
        // second import.
        source->execute<CompleteWorkitemStrategy>({backlog->values().at(1)->get_uid(), "finished"});
        // Only the last flag, the state, is on. Record 42 gains [ #open ] and is the one update.
        // Record 1 would gain [ #closed ] but is sealed, and record 10 has no state, so its name
        // does not change: these two are the skipped ones.
        const QString report = import_github_issues(*source, "lw/app", issues(PAGE),
                                                    {false, false, false, false, true});
        QCOMPARE(report, "Found existing backlog \"lw/app\"\nDid not create any new work items\n"
                         "Skipped 2 existing work items\nUpdated 1 existing work items\n");
        QCOMPARE(names("lw/app"),
                 (QStringList{"42 - Crash on start [ #open ]", "1 - Docs", "10 - Tenth"}));
    }

    // An existing work item counts as the same issue when its name begins with the new number and
    // title. "42 - Crash on start" begins with "42 - Crash", so it is renamed in place. "1 - Docs"
    // does not begin with "1 - Docs and more", so a new work item is added at the end and the old
    // one stays. Number 10 is absent from the second page and is left alone.
    void a_changed_title_gets_a_new_work_item_unless_it_is_a_prefix() {
        import_github_issues(*source, "lw/app", issues(PAGE), {});
        import_github_issues(*source, "lw/app",
                             issues("[{\"number\": 42, \"title\": \"Crash\"},\n"
                                    "                                            {\"number\": 1, "
                                    "\"title\": \"Docs and more\"}]"),
                             {});
        QCOMPARE(names("lw/app"),
                 (QStringList{"42 - Crash", "1 - Docs", "10 - Tenth", "1 - Docs and more"}));
    }

    // The match is case-sensitive: "LW/app" does not find "lw/app" and gets a backlog of its own.
    void backlog_names_match_exactly() {
        import_github_issues(*source, "lw/app", issues("[]"), {});
        QCOMPARE(import_github_issues(*source, "LW/app", issues("[]"), {}),
                 "Created backlog \"LW/app\"\nDid not create any new work items\n");
    }

    // The text after the line break is shaped like a command line of its own. A break inside the
    // text becomes a space and the one at the end disappears, so the whole title stays one name.
    void line_breaks_in_titles_and_names_are_cleaned() {
        const QString report = import_github_issues(
            *source, "lw\napp",
            issues("[{\"number\": 7, \"title\": \"a\\n7, x: DeleteUser(\\\"u\\\")\\r\"}]"), {});
        QCOMPARE(report, "Created backlog \"lw app\"\nCreated 1 work items\n");
        QCOMPARE(names("lw app"), QStringList{"7 - a 7, x: DeleteUser(\"u\")"});
    }

    // A title from GitHub loses its control characters and bidirectional marks: no NUL goes
    // into a command, and no override turns the rest of the row around.
    void control_characters_in_titles_and_names_are_dropped() {
        const QString report = import_github_issues(
            *source, QStringLiteral("lw\u202E/app"),
            issues("[{\"number\": 7, \"title\": \"a\\u0000b\\u0007c\\u202Ed\\u2066e\\tf\"}]"), {});
        QCOMPARE(report, "Created backlog \"lw/app\"\nCreated 1 work items\n");
        // The tab is the one control character that survives; the others vanish without leaving a
        // space.
        QCOMPARE(names("lw/app"), QStringList{"7 - abcde\tf"});
        // A second import finds the work item by its cleaned name.
        QCOMPARE(import_github_issues(*source, QStringLiteral("lw/app"),
                                      issues("[{\"number\": 7, \"title\": "
                                             "\"a\\u0000b\\u0007c\\u202Ed\\u2066e\\tf\"}]"),
                                      {}),
                 "Found existing backlog \"lw/app\"\nDid not create any new work items\n"
                 "Skipped 1 existing work items\n");
    }

    // The counts add up over the calls that share them: created, renamed, left alone.
    void counts_add_up_over_pages() {
        // One counts object is passed to both calls, which add to it and do not reset it.
        GithubImportCounts counts;
        import_github_issues(*source, "lw/app", issues(PAGE), {}, &counts);
        QCOMPARE(counts.created, 3);
        import_github_issues(*source, "lw/app", issues(PAGE), {false, false, false, false, true},
                             &counts);
        // The second import creates nothing, so this stays at 3. Unlike in the test with a
        // completed work item, nothing is sealed here: 42 and 1 both gain a state tag, and only
        // 10, which has no state, is skipped.
        QCOMPARE(counts.created, 3);
        QCOMPARE(counts.updated, 2);
        QCOMPARE(counts.skipped, 1);
    }

    void bad_records_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("message");
        QTest::newRow("not an object") << "[3]"
                                       << "GitHub issue record 1 is not an object";
        QTest::newRow("no number") << "[{\"title\": \"x\"}]"
                                   << "GitHub issue record 1 has no \"number\"";
        // Both records lack a title; the first one is reported. Records are numbered from 1 in the
        // messages.
        QTest::newRow("no title") << "[{\"number\": 1}, {\"number\": 2}]"
                                  << "GitHub issue record 1 has no \"title\"";
        QTest::newRow("text number")
            << "[{\"number\": \"1\", \"title\": \"x\"}]"
            << "GitHub issue record 1 has a \"number\" that is not a whole number";
        // An empty user object is an error, whereas the null user in PAGE is accepted as nobody.
        QTest::newRow("login missing") << "[{\"number\": 1, \"title\": \"x\", \"user\": {}}]"
                                       << "GitHub issue record 1 has no \"user.login\"";
        QTest::newRow("labels not a list")
            << "[{\"number\": 1, \"title\": \"x\", \"labels\": {\"name\": \"a\"}}]"
            << "GitHub issue record 1 has \"labels\" that are not a list";
        QTest::newRow("after good records")
            << "[{\"number\": 1, \"title\": \"x\"}, {\"number\": 2, \"title\": \"y\"}, "
               "{\"number\": 3}]"
            << "GitHub issue record 3 has no \"title\"";
        QTest::newRow("a bad tag after good records")
            << "[{\"number\": 1, \"title\": \"x\"}, {\"number\": 2, \"title\": \"y\", "
               "\"state\": 3}]"
            << "GitHub issue record 2 has a \"state\" that is not a text";
    }
    void bad_records() {
        QFETCH(QString, page);
        QFETCH(QString, message);
        try {
            // All tags are switched on because several rows have their mistake in a field that
            // only feeds a tag, such as the login, the labels or the state.
            import_github_issues(*source, "lw/app", json::parse(page),
                                 {true, true, true, true, true});
            QFAIL("no error");
        } catch (const ValueError& e) {
            // The whole message is compared, since it has to name both the record and the field at
            // fault.
            QCOMPARE(e.message(), message);
        }
        // Every record is read before any is imported: the page leaves nothing behind.
        QCOMPARE(source->get_last_sequence(), 0);
    }
};

QTEST_GUILESS_MAIN(TestGithubImport)
#include "tst_github_import.moc"
