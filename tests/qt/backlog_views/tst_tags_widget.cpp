/*
 * Drives the strip of tag buttons through real workitem commands and source events. A "#word" in a
 * workitem's name creates a tag and with it a button; deleting the workitem takes both away again.
 * Tests add workitems, click buttons, let the bench settle, and then compare names(), which shows
 * the buttons and the checked one, and pairs(), which shows the recorded selection events. Much of
 * the checking is about silence: only a click, or the loss of a checked tag, may announce a
 * selection, while rebuilding, clearing and deselecting may not.
 */
#include "lw/qt/backlog_views/tags_widget.h"

#include "lw/core/domain/tag.h"
#include "lw/core/domain/tags.h"
#include "lw/core/workitem_commands/create_workitem_strategy.h"
#include "lw/core/workitem_commands/delete_workitem_strategy.h"
#include "lw/qt/backlog_views/flow_layout.h"
#include "lw/qt/item_models/item_roles.h"

#include "tests/qt/backlog_views/views_fixture.h"
#include "tests/support/event_counter.h"

#include <QPushButton>
#include <QtTest>

using namespace lw;
using namespace lw::test;

class TestTagsWidget : public QObject {
    Q_OBJECT

    std::unique_ptr<PaneBench> f;
    std::unique_ptr<QWidget> window;
    // Owned by the window and valid only between init() and cleanup().
    TagsWidget* tags = nullptr;
    Recorder events;

    // Lists the buttons in their order and marks a checked one with "*", so {"#a", "#b*"} means
    // two buttons with the second checked. One comparison thus covers order, content and pick.
    QStringList names() const {
        QStringList out;
        for (QPushButton* b : tags->buttons())
            out << b->objectName() + (b->isChecked() ? QStringLiteral("*") : QString());
        return out;
    }
    // Looks a button up by its full name, "#" included. The end of a replay makes every button
    // anew, so fetch the button again after such a step instead of keeping the pointer.
    QPushButton* button(const QString& name) const {
        for (QPushButton* b : tags->buttons())
            if (b->objectName() == name)
                return b;
        throw std::logic_error("no such button");
    }
    /// "Before <before>-><after>" per event, "-" for none.
    QStringList pairs() const {
        QStringList out;
        for (const auto& call : events.calls) {
            const auto text = [&](const char16_t* key) {
                const ItemPtr item = call.params.at(key).to_item();
                return item ? item->get_uid() : QStringLiteral("-");
            };
            // Cuts the event name at its first capital S, which leaves "Before" or "After" of a
            // selection event. The uids follow without "#", so a pick of a after none reads
            // "Before -->a".
            out << call.event.left(call.event.indexOf(u'S')) + u' ' + text(u"before") +
                       QStringLiteral("->") + text(u"after");
        }
        return out;
    }
    // Puts the workitem into b1, so a test that moves to another source must create that backlog
    // there first.
    void add(const QString& uid, const QString& name) {
        f->run<CreateWorkitemStrategy>({uid, QStringLiteral("b1"), name});
        f->settle();
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<PaneBench>();
        window = std::make_unique<QWidget>();
        tags = new TagsWidget(window.get(), *f->application);
        register_emitter(*tags);
        // Turns the switch on, so that in most tests visibility depends only on whether there is a
        // button.
        tags->update_visibility(true);
        window->show();
        f->new_source();
        f->backlog(QStringLiteral("b1"));
        // The recorder outlives each test, as QtTest uses one object for all of them, so it is
        // emptied before it is attached to the new strip.
        events.calls.clear();
        tags->on(QStringLiteral("*"), events.handler());
    }
    void cleanup() {
        // The strip was built on the bench's application, so it goes first.
        window.reset();
        f.reset();
    }

    void one_checkable_button_per_tag_in_creation_order() {
        QCOMPARE(tags->objectName(), QStringLiteral("tags_table"));
        QVERIFY(qobject_cast<FlowLayout*>(tags->layout()));
        QVERIFY(!tags->isVisible()); // no tag yet
        add(QStringLiteral("w1"), QStringLiteral("Read #zeta"));
        add(QStringLiteral("w2"), QStringLiteral("Write #alpha"));
        add(QStringLiteral("w3"), QStringLiteral("And #beta"));
        // The names were chosen out of alphabetical order: a sorted strip would give #alpha,
        // #beta, #zeta and fail here.
        QCOMPARE(names(), (QStringList{"#zeta", "#alpha", "#beta"}));
        QPushButton* b = button(QStringLiteral("#beta"));
        QCOMPARE(b->text(), QStringLiteral("#beta"));
        QCOMPARE(b->property("class").toString(), QStringLiteral("tag_label"));
        QVERIFY(b->isCheckable());
        QVERIFY(tags->isVisible());
        QVERIFY(events.calls.isEmpty());
    }

    void the_end_of_a_replay_rebuilds_from_the_user_tags() {
        add(QStringLiteral("w1"), QStringLiteral("#one #two"));
        button(QStringLiteral("#two"))->click();
        f->settle();
        events.calls.clear();
        // Another report of the end of the replay: every button is made anew, none checked.
        const SourcePtr source = f->holder->get_source();
        Params processed = source->source_params();
        // Sends the event by hand for a source that has already loaded, so the strip rebuilds
        // while a button is checked.
        source->_emit(events::SourceMessagesProcessed, processed);
        f->settle();
        // #two has lost its "*", and the check below shows that this loss of the pick is not
        // announced.
        QCOMPARE(names(), (QStringList{"#one", "#two"}));
        QVERIFY(events.calls.isEmpty());
    }

    void a_source_change_clears_the_buttons_silently_until_the_new_source_has_loaded() {
        add(QStringLiteral("w1"), QStringLiteral("#old"));
        button(QStringLiteral("#old"))->click();
        f->settle();
        // Held here so that the tag survives its source and can be sent through the new one below.
        const std::shared_ptr<Tag> old_tag = (*f->user()->get_tags())[QStringLiteral("old")];
        events.calls.clear();

        f->holder->close_current_source();
        // The new source is requested but not started, which keeps the strip in the state between
        // two sources until start() is called.
        const SourcePtr fresh = f->holder->request_new_source();
        f->settle();
        // The old buttons went at once, without a selection event; the strip hides.
        QCOMPARE(names(), QStringList());
        QVERIFY(!tags->isVisible());
        QVERIFY(events.calls.isEmpty());

        // While the new source replays its tag events are not acted upon.
        Params created{{QStringLiteral("tag"), Value(old_tag)}};
        // Acting on this event would bring back a button for a tag that the current user does not
        // have.
        fresh->_emit(events::TagCreated, created);
        f->settle();
        QCOMPARE(names(), QStringList());
        QVERIFY(tags->_find_tag(QStringLiteral("old")) == nullptr);

        fresh->start();
        f->settle();
        QCOMPARE(names(), QStringList()); // the new user has no tags
        // The new source starts without b1, which add() relies on.
        f->backlog(QStringLiteral("b1"));
        add(QStringLiteral("w9"), QStringLiteral("#new"));
        QCOMPARE(names(), QStringList{"#new"});
        QVERIFY(events.calls.isEmpty());
    }

    /// Thousands of tags once took seconds to clear: each removal placed the rest again.
    void a_source_change_clears_the_buttons_in_one_pass() {
        add(QStringLiteral("w1"), QStringLiteral("#a #b #c #d #e #f"));
        QCOMPARE(tags->buttons().size(), 6);
        QVERIFY(tags->isVisible());
        lw::test::EventCounter moves(QEvent::Move);
        // The filters go on once the six buttons have been placed, so only moves during the
        // clearing are counted.
        for (QPushButton* b : tags->buttons())
            b->installEventFilter(&moves);

        f->holder->close_current_source();
        f->holder->request_new_source();
        f->settle();
        QCOMPARE(names(), QStringList());
        QCOMPARE(moves.count, 0); // no button was placed again on its way out
    }

    /// A tag is a word of a name, and an imported name can hold a word of any length.
    void a_long_tag_shows_its_first_characters() {
        const QString word = QStringLiteral("x").repeated(100'000);
        add(QStringLiteral("w1"), u'#' + word + QStringLiteral(" #short"));
        // The button is found by the whole word, so only the shown text is shortened, not the
        // object name.
        const QPushButton* long_one = button(u'#' + word);
        // The text is "#", 40 characters and an ellipsis, 42 characters in all. The tooltip gives
        // the full length, 100,000 plus one for the "#".
        QCOMPARE(long_one->text(), u'#' + word.left(40) + QStringLiteral("\u2026"));
        QVERIFY(long_one->toolTip().contains(QStringLiteral("100001")));
        QCOMPARE(button(QStringLiteral("#short"))->text(), QStringLiteral("#short"));
        QVERIFY(button(QStringLiteral("#short"))->toolTip().isEmpty());
    }

    /// A button made while the strip is shown is shown by Qt a moment later; taken out before
    /// that (a replaced data file reloads at once), it once stood alone on the screen as a
    /// small window holding one tag.
    void no_button_taken_out_shows_as_a_window_of_its_own_data() {
        QTest::addColumn<bool>("by_source_change");
        // The two rows take the button out along different paths: the first clears the whole
        // strip, the second removes a single button and leaves #kept in place.
        QTest::newRow("source change") << true;
        QTest::newRow("tag deleted") << false;
    }
    void no_button_taken_out_shows_as_a_window_of_its_own() {
        QFETCH(bool, by_source_change);
        add(QStringLiteral("w1"), QStringLiteral("#kept"));
        QCoreApplication::processEvents(); // the first button shows the strip
        QVERIFY(tags->isVisible());
        // Done without add() so that only the bench queue runs from here on. The new button is
        // then taken out while its show is still pending.
        f->run<CreateWorkitemStrategy>(
            {QStringLiteral("w2"), QStringLiteral("b1"), QStringLiteral("#brief")});
        f->queue.run_all(); // the button is made; Qt shows it at the next turn of the loop
        QCOMPARE(tags->buttons().size(), 2);
        if (by_source_change) {
            f->holder->close_current_source();
            f->holder->request_new_source();
        } else {
            f->run<DeleteWorkitemStrategy>({QStringLiteral("w2")});
        }
        f->queue.run_all();
        QCoreApplication::processEvents(); // the pending show, not yet the deletion
        // A button that has lost its parent counts as a top-level widget, so a visible push button
        // in this list is a stray window.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY2(!top->isVisible() || !qobject_cast<QPushButton*>(top),
                     qPrintable(top->objectName()));
    }

    void tags_are_looked_up_in_the_current_user_tags_only() {
        add(QStringLiteral("w1"), QStringLiteral("#mine"));
        // Now the data holds tags of two users, and a lookup across all of them would find
        // "secret".
        f->another_user(QStringLiteral("Bob's #secret"));
        QVERIFY(tags->_find_tag(QStringLiteral("mine")));
        QVERIFY(!tags->_find_tag(QStringLiteral("secret")));
    }

    void picks_are_announced_in_pairs() {
        add(QStringLiteral("w1"), QStringLiteral("#a #b"));
        button(QStringLiteral("#a"))->click();
        f->settle();
        button(QStringLiteral("#b"))->click();
        f->settle();
        QCOMPARE(names(), (QStringList{"#a", "#b*"}));
        // The second click on the same button unchecks it, which is announced as a change from b
        // to none.
        button(QStringLiteral("#b"))->click();
        f->settle();
        QCOMPARE(names(), (QStringList{"#a", "#b"}));
        // Three clicks give six events. Before and After of one click carry the same pair of tags,
        // so a listener to either learns both the old and the new pick.
        QCOMPARE(pairs(), (QStringList{"Before -->a", "After -->a", "Before a->b", "After a->b",
                                       "Before b->-", "After b->-"}));
        // The events carry the tags of the current user's tree.
        QCOMPARE(events.calls[1].params.at(u"after").to_item(),
                 std::static_pointer_cast<AbstractDataItem>(
                     (*f->user()->get_tags())[QStringLiteral("a")]));
    }

    void deselect_is_silent() {
        add(QStringLiteral("w1"), QStringLiteral("#a"));
        tags->deselect(); // nothing checked: nothing happens
        button(QStringLiteral("#a"))->click();
        f->settle();
        // Drops the pair sent by the click, leaving only what deselect() might send.
        events.calls.clear();
        tags->deselect();
        f->settle();
        QCOMPARE(names(), QStringList{"#a"});
        QVERIFY(events.calls.isEmpty());
    }

    void deleting_tags() {
        add(QStringLiteral("w1"), QStringLiteral("#a"));
        add(QStringLiteral("w2"), QStringLiteral("#b"));
        button(QStringLiteral("#b"))->click();
        f->settle();
        events.calls.clear();

        f->run<DeleteWorkitemStrategy>({QStringLiteral("w1")}); // the unchecked #a goes
        f->settle();
        QCOMPARE(names(), QStringList{"#b*"});
        QVERIFY(events.calls.isEmpty());

        f->run<DeleteWorkitemStrategy>({QStringLiteral("w2")}); // the checked #b goes
        f->settle();
        QCOMPARE(names(), QStringList());
        // Losing the checked tag is announced, but the deleted tag is not handed out: both sides
        // of the pair are none, in Before as well as in After.
        QCOMPARE(pairs(), (QStringList{"Before -->-", "After -->-"}));
        QVERIFY(!tags->isVisible()); // the last tag is gone
    }

    void a_new_tag_leaves_the_pick_alone() {
        add(QStringLiteral("w1"), QStringLiteral("#a"));
        button(QStringLiteral("#a"))->click();
        f->settle();
        events.calls.clear();
        add(QStringLiteral("w2"), QStringLiteral("#c"));
        // The new button is added beside the old one without a rebuild, which would have cleared
        // the "*".
        QCOMPARE(names(), (QStringList{"#a*", "#c"}));
        QVERIFY(events.calls.isEmpty());
    }

    void visibility_needs_a_button_and_the_switch() {
        tags->update_visibility(true);
        // The switch is on, but an empty strip stays hidden.
        QVERIFY(!tags->isVisible());
        add(QStringLiteral("w1"), QStringLiteral("#a"));
        QVERIFY(tags->isVisible());
        tags->update_visibility(false);
        QVERIFY(!tags->isVisible());
        // Without an argument the last switch value stays in force, here false, so the strip
        // remains hidden even though it has a button.
        tags->update_visibility();
        QVERIFY(!tags->isVisible());
        add(QStringLiteral("w2"), QStringLiteral("#b")); // a new button keeps the switch
        QVERIFY(!tags->isVisible());
        // Both conditions hold again, and the strip shows without any change to its tags.
        tags->update_visibility(true);
        QVERIFY(tags->isVisible());
    }
};

QTEST_MAIN(TestTagsWidget)
#include "tst_tags_widget.moc"
