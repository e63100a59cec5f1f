// Simple task lists become backlogs and work items: sections of the report, repeated
// imports, completion, exact matching, and names that must not add a data-file line.

#include "lw/core/domain/backlog.h"
#include "lw/core/domain/user.h"
#include "lw/core/import_export/simple_import.h"
#include "lw/core/workitems/workitem.h"

#include "tests/core/import_export/io_fixture.h"

#include <QTest>

using namespace lw;
using namespace lw::test;

// The tests pass literal task lists to import_simple() on a fresh in-memory source. The returned
// report is compared where its counts matter, while tree() and the last sequence number show what
// really happened to the source.
class TestSimpleImport : public QObject {
    Q_OBJECT

    FakeClock clock{day_at(0)};
    std::unique_ptr<ClockOverride> use_clock;
    std::shared_ptr<MockSettings> settings;
    std::shared_ptr<EphemeralEventSource> source;

    /// "name:state" of every work item of every backlog, "Backlog/" in front of the first.
    QStringList tree() {
        QStringList out;
        for (const auto& backlog : source->get_data()->get_current_user()->values()) {
            out << backlog->get_name() + u'/';
            for (const auto& w : backlog->values())
                out << w->get_name() + u':' + w->get_state();
        }
        return out;
    }

private Q_SLOTS:
    void init() {
        use_clock = std::make_unique<ClockOverride>(clock);
        settings = make_settings();
        source = make_started_ephemeral(settings);
    }
    void cleanup() {
        source.reset();
        settings.reset();
        use_clock.reset();
    }

    void an_empty_list_does_nothing() {
        QCOMPARE(import_simple(*source, {}), QString());
        // Sequence 0 means that not a single command was executed.
        QCOMPARE(source->get_last_sequence(), 0);
    }

    void two_backlogs_in_order() {
        // A task listed as "completed" ends up as a work item in state "finished". It counts as
        // created too, so Home reports 2 created and 1 marked. A backlog without tasks is still
        // created.
        const SimpleTaskLists tasks{
            {"Home", {{"Dishes", "new"}, {"Taxes #money", "completed"}}},
            {"Work", {}},
        };
        QCOMPARE(import_simple(*source, tasks),
                 "Created backlog \"Home\"\n - Created 2 work items\n"
                 " - Marked 1 work items as completed\n\n"
                 "Created backlog \"Work\"\n - Did not create any new work items\n\n");
        QCOMPARE(tree(), (QStringList{"Home/", "Dishes:new", "Taxes #money:finished", "Work/"}));
    }

    void importing_twice_creates_nothing_and_completes_nothing_again() {
        const SimpleTaskLists tasks{{"Home", {{"Dishes", "new"}, {"Taxes", "completed"}}}};
        import_simple(*source, tasks);
        const qint64 last = source->get_last_sequence();
        QCOMPARE(import_simple(*source, tasks),
                 "Found existing backlog \"Home\"\n - Did not create any new work items\n"
                 " - Skipped 2 existing work items\n\n");
        // This says more than the report: neither a creation nor a second completion was executed.
        QCOMPARE(source->get_last_sequence(), last);
    }

    void a_repeated_title_completes_the_first_one() {
        // The second entry matches the work item just made from the first, so it counts as
        // skipped, yet its completed state is still applied.
        QCOMPARE(import_simple(*source, {{"Home", {{"Dishes", "new"}, {"Dishes", "completed"}}}}),
                 "Created backlog \"Home\"\n - Created 1 work items\n"
                 " - Skipped 1 existing work items\n - Marked 1 work items as completed\n\n");
        QCOMPARE(tree(), (QStringList{"Home/", "Dishes:finished"}));
    }

    void titles_match_exactly_and_new_never_reopens() {
        import_simple(*source, {{"Home", {{"Dishes", "completed"}}}});
        // Case and the trailing space make the first entry a new title. The second matches the
        // finished work item and leaves it finished.
        import_simple(*source, {{"Home", {{"dishes ", "new"}, {"Dishes", "new"}}}});
        QCOMPARE(tree(), (QStringList{"Home/", "Dishes:finished", "dishes :new"}));
    }

    void line_breaks_are_cleaned_before_matching() {
        // A line break becomes a space, and a carriage return with its line feed becomes one
        // space, not two.
        import_simple(*source, {{"Ho\nme", {{"a\r\nb", "new"}}}});
        QCOMPARE(import_simple(*source, {{"Ho me", {{"a b", "new"}}}}),
                 "Found existing backlog \"Ho me\"\n - Did not create any new work items\n"
                 " - Skipped 1 existing work items\n\n");
    }

    void control_characters_and_bidirectional_marks_are_dropped() {
        // A zero character would end a plain C string early, so it is joined in as a QChar.
        const QString nul(QChar(0));
        // Unlike line breaks, these characters leave no space behind, so "Ho" and "me" join to
        // "Home". The tab is kept.
        import_simple(*source, {{"Ho" + nul + QStringLiteral("me\u202E"),
                                 {{QStringLiteral("a\u0001b\u2067c\td") + nul, "new"}}}});
        QCOMPARE(tree(), (QStringList{"Home/", "abc\td:new"}));
    }
};

QTEST_GUILESS_MAIN(TestSimpleImport)
#include "tst_simple_import.moc"
