/*
 * Checks the vocabulary of event names and the registry that maps keys of the form "Class.Event"
 * to emitters. Small emitter classes declare a name and a list of events; `make_emitter` or
 * `register_emitter` enters them in the registry, and the tests read it back through `find`,
 * `get_all_events` and `all_emitters`. The tests share one registry, and a key stays in it after
 * its emitter is gone, so a test that needs a key to be absent at first needs a class of its own.
 */
#include "lw/core/events/abstract_event_emitter.h"
#include "lw/core/events/events.h"

#include <QSet>
#include <QTest>

using namespace lw;

namespace {

class SourceLike : public AbstractEventEmitter {
public:
    static constexpr ClassName<SourceLike> CLASS_NAME{u"SourceLike"};

    // The two events give the keys "SourceLike.AfterBacklogCreate" and
    // "SourceLike.TimerWorkStart".
    SourceLike()
        : AbstractEventEmitter({events::AfterBacklogCreate, events::TimerWorkStart},
                               invoke_direct) {}
};

// Takes both events from its parent's constructor and changes the name alone, so its keys differ
// from the parent's in the class part.
class SourceLikeChild : public SourceLike {
public:
    static constexpr ClassName<SourceLikeChild> CLASS_NAME{u"SourceLikeChild"};
};

/// Inherits its parent's name and declares none: `make_emitter` refuses it at compile time.
class UnnamedChild : public SourceLike {};
static_assert(HasOwnClassName<SourceLike> && HasOwnClassName<SourceLikeChild>);
// The inherited `CLASS_NAME` is still a `ClassName<SourceLike>`, so its type tells that the name
// belongs to the parent.
static_assert(!HasOwnClassName<UnnamedChild>);

/// A class whose C++ name changed after users had stored its keys.
class RenamedEmitter : public AbstractEventEmitter {
public:
    static constexpr ClassName<RenamedEmitter> CLASS_NAME{u"StoredName"};

    RenamedEmitter() : AbstractEventEmitter({events::WentOffline}, invoke_direct) {}
};

// Shares `AfterBacklogCreate` with `SourceLike`, so the class part of the key must keep the two
// apart.
class SettingsLike : public AbstractEventEmitter {
public:
    static constexpr ClassName<SettingsLike> CLASS_NAME{u"SettingsLike"};

    SettingsLike() : AbstractEventEmitter({events::AfterBacklogCreate}, invoke_direct) {}
};

class Silent : public AbstractEventEmitter {
public:
    static constexpr ClassName<Silent> CLASS_NAME{u"Silent"};

    Silent() : AbstractEventEmitter({}, invoke_direct) {}
};

// Create this in `live_set_sees_later_emitters` only: that test first asserts that the key is
// absent, and keys outlive their emitters.
class Later : public AbstractEventEmitter {
public:
    static constexpr ClassName<Later> CLASS_NAME{u"Later"};

    Later() : AbstractEventEmitter({events::AfterBacklogCreate}, invoke_direct) {}
};

class Gone : public AbstractEventEmitter {
public:
    static constexpr ClassName<Gone> CLASS_NAME{u"Gone"};

    Gone() : AbstractEventEmitter({events::WentOnline}, invoke_direct) {}
};

} // namespace

class TestEvents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function, also after a failed one. The callbacks capture
    // locals of the test by reference, so one left in place would write to dead variables when the
    // next test makes an emitter.
    void cleanup() { event_registry::set_emitter_added_callback({}); }

    void vocabulary() {
        const QStringList& names = events::all_names();
        QCOMPARE(names.size(), 76);
        // The prefix loop below skips equal names, so duplicates have to be caught here.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 76);
        QCOMPARE(events::BeforeUserCreate, QString("BeforeUserCreate"));
        QCOMPARE(events::TimerRestComplete, QString("TimerRestComplete"));
        for (const QString& a : names)
            for (const QString& b : names)
                if (a != b)
                    QVERIFY2(!b.startsWith(a), qPrintable(a + " begins " + b));
        // Ten fewer than the vocabulary: `WentOnline`, `WentOffline` and eight names with
        // "Settings" or "Tenant" in them, as the next test works out.
        QCOMPARE(events::source_events().size(), 66);
    }

    // Sources declare their events in their own order, which is also the order of the
    // integration choices; the vocabulary keeps its own.
    void source_events_in_their_declared_order() {
        const QStringList& source = events::source_events();
        QCOMPARE(source.first(), events::BeforeUserCreate);
        // Index 48 ties the tail below to its place: 49 names up to here and 17 after make the 66.
        QCOMPARE(source.indexOf(events::TagContentChanged), 48);
        QCOMPARE(
            source.mid(49),
            QStringList({events::SourceMessagesRequested, events::SourceMessagesProcessed,
                         events::BeforeMessageProcessed, events::AfterMessageProcessed,
                         events::PongReceived, events::TimerWorkStart, events::TimerRestComplete,
                         events::TimerWorkComplete, events::BeforeCategoryCreate,
                         events::AfterCategoryCreate, events::BeforeCategoryRename,
                         events::AfterCategoryRename, events::BeforeCategoryDelete,
                         events::AfterCategoryDelete, events::BeforeCategoryReorder,
                         events::AfterCategoryReorder, events::SourceNotice}));
        // The same names as the vocabulary without the settings, tenant and heartbeat events.
        QStringList expected;
        for (const QString& n : events::all_names())
            if (!n.contains(u"Settings") && !n.contains(u"Tenant") && n != events::WentOnline &&
                n != events::WentOffline)
                expected << n;
        // Sets ignore order and repeats; the size check that follows rules out a name listed
        // twice.
        QCOMPARE(QSet<QString>(source.begin(), source.end()),
                 QSet<QString>(expected.begin(), expected.end()));
        QCOMPARE(source.size(), expected.size());
        // Last of the 76 here, but at index 55 (49 + 6) among the source events, so the two orders
        // really differ.
        QCOMPARE(events::all_names().indexOf(events::TimerRestComplete), 75);
    }

    void second_emitter_of_a_class_takes_over_the_keys() {
        QList<AbstractEventEmitter*> added;
        event_registry::set_emitter_added_callback(
            [&](AbstractEventEmitter* e) { added.append(e); });
        const auto keys = event_registry::get_all_events();
        auto first = make_emitter<SourceLike>();
        // Read after the first emitter exists, because the set is live and may have just grown by
        // this class's keys.
        const qsizetype size = keys->size();
        auto second = make_emitter<SourceLike>();
        QCOMPARE(keys->size(), size);
        QCOMPARE(event_registry::find("SourceLike.AfterBacklogCreate")->emitter, second.get());
        QCOMPARE(event_registry::find("SourceLike.TimerWorkStart")->emitter, second.get());
        // The first emitter loses its keys to the second but stays listed for as long as it lives.
        QVERIFY(event_registry::all_emitters().contains(first.get()));
        QVERIFY(event_registry::all_emitters().contains(second.get()));
        QCOMPARE(added, QList<AbstractEventEmitter*>({first.get(), second.get()}));
    }

    void keys_carry_the_most_derived_class() {
        auto a = make_emitter<SourceLike>();
        auto b = make_emitter<SettingsLike>();
        // Made last on purpose: if the child registered under its parent's name, it would take the
        // key from `a` and the next check would fail.
        auto c = make_emitter<SourceLikeChild>();
        QCOMPARE(event_registry::find("SourceLike.AfterBacklogCreate")->emitter, a.get());
        QCOMPARE(event_registry::find("SettingsLike.AfterBacklogCreate")->emitter, b.get());
        QCOMPARE(event_registry::find("SourceLikeChild.TimerWorkStart")->emitter, c.get());
        QCOMPARE(c->class_name(), QString("SourceLikeChild"));
    }

    void keys_carry_the_declared_name_not_the_cpp_one() {
        auto e = make_emitter<RenamedEmitter>();
        QCOMPARE(e->class_name(), QString("StoredName"));
        QCOMPARE(event_registry::find("StoredName.WentOffline")->emitter, e.get());
        QVERIFY(!event_registry::find("RenamedEmitter.WentOffline"));
    }

    void an_emitter_registered_by_hand_uses_its_own_name() {
        SourceLikeChild owned_elsewhere;
        // Construction alone doesn't set the name; until registration the object answers with the
        // base class's.
        QCOMPARE(owned_elsewhere.class_name(), QString("AbstractEventEmitter"));
        register_emitter(owned_elsewhere);
        QCOMPARE(owned_elsewhere.class_name(), QString("SourceLikeChild"));
        QCOMPARE(event_registry::find("SourceLikeChild.AfterBacklogCreate")->emitter,
                 &owned_elsewhere);
    }

    void emitter_without_events_is_not_registered() {
        int calls = 0;
        event_registry::set_emitter_added_callback([&](AbstractEventEmitter*) { ++calls; });
        auto silent = make_emitter<Silent>();
        QCOMPARE(calls, 0);
        QVERIFY(!event_registry::all_emitters().contains(silent.get()));
    }

    void live_set_sees_later_emitters() {
        const auto keys = event_registry::get_all_events();
        QVERIFY(!keys->contains("Later.AfterBacklogCreate"));
        auto later = make_emitter<Later>();
        QVERIFY(keys->contains("Later.AfterBacklogCreate"));
        // Compares the handles, not the contents: each call gives the same set, which is why
        // `keys` saw the later key.
        QCOMPARE(keys, event_registry::get_all_events());
    }

    void hook_set_late_or_cleared() {
        auto before = make_emitter<SourceLike>();
        QList<AbstractEventEmitter*> added;
        event_registry::set_emitter_added_callback(
            [&](AbstractEventEmitter* e) { added.append(e); });
        // Setting the callback doesn't replay emitters that already exist, so `before` isn't
        // reported.
        QVERIFY(added.isEmpty());
        event_registry::set_emitter_added_callback({});
        auto after = make_emitter<SourceLike>();
        QVERIFY(added.isEmpty());
    }

    void hook_can_subscribe_to_the_new_emitter() {
        int calls = 0;
        const Handler h("count", [&](const Params&) { ++calls; });
        // The callback gets an emitter that already accepts subscriptions, so a handler added here
        // misses nothing emitted after `make_emitter` returns.
        event_registry::set_emitter_added_callback(
            [&](AbstractEventEmitter* e) { e->on(events::TimerWorkStart, h); });
        auto e = make_emitter<SourceLike>();
        Params p;
        e->_emit(events::TimerWorkStart, p);
        // No event loop runs in between: `invoke_direct` has called the handler by the time
        // `_emit` returns.
        QCOMPARE(calls, 1);
    }

    void destroyed_emitter_leaves_no_dangling_record() {
        AbstractEventEmitter* raw = nullptr;
        {
            auto gone = make_emitter<Gone>();
            raw = gone.get();
            QCOMPARE(event_registry::find("Gone.WentOnline")->emitter, raw);
        }
        // `raw` dangles from here on; it serves as an address to compare and must not be
        // dereferenced.
        QVERIFY(!event_registry::all_emitters().contains(raw));
        QVERIFY(event_registry::find("Gone.WentOnline").has_value());
        // The record outlives the emitter with a null pointer, so a caller of `find` must check
        // `emitter` as well as the optional.
        QCOMPARE(event_registry::find("Gone.WentOnline")->emitter, nullptr);
        QVERIFY(event_registry::get_all_events()->contains("Gone.WentOnline"));
    }
};

// Runs the slots in declaration order in one process under a `QCoreApplication`, without a GUI.
// The moc include below is needed because the `Q_OBJECT` class is defined in a source file.
QTEST_GUILESS_MAIN(TestEvents)
#include "tst_events.moc"
