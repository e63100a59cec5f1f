// The application's reactions to settings changes, on in-memory settings whose handlers run at
// once and a source holder over a factory of this test: which writes close the source, request
// a new one, refresh theme and fonts, arm a release check or renew logging, in which order.

#include "lw/core/base/errors.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/sources/event_source_factory.h"
#include "lw/core/sources/event_source_holder.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/desktop/application/settings_reactions.h"
#include "tests/support/test_support.h"

#include <QTest>

using namespace lw;

namespace {

/// An in-memory source that notes its opening and closing in the shared trace.
class TracedSource : public EphemeralEventSource {
public:
    // The name is written out here for the traced class itself, apart from that of its base
    // EphemeralEventSource.
    static constexpr ClassName<TracedSource> CLASS_NAME{u"TracedSource"};

    // Construction counts as the opening: a producer that builds the source puts "open" in the
    // trace, whatever is done with the source afterwards. The trace is borrowed and must outlive
    // the source.
    TracedSource(SettingsPtr settings, CryptographPtr cryptograph, std::shared_ptr<Tenant> root,
                 QStringList* trace)
        : EphemeralEventSource(std::move(settings), std::move(cryptograph), std::move(root)),
          _trace(trace) {
        _trace->append(QStringLiteral("open"));
    }
    // The note is made before the base class disconnects, and on every call, so a source closed
    // twice shows up as two "close" entries and fails an exact comparison of the trace.
    void disconnect() override {
        _trace->append(QStringLiteral("close"));
        EphemeralEventSource::disconnect();
    }

private:
    QStringList* _trace;
};

// The settings, holder and reactions wired together around one trace. The trace is declared first
// and so destroyed last, since sources still write to it through a bare pointer while the other
// members go. The lambdas capture this, so a Fixture has to stay at its address.
struct Fixture {
    QStringList trace;
    EventSourceFactory factory;
    std::shared_ptr<MockSettings> settings =
        make_emitter<MockSettings>(std::nullopt, std::nullopt, QStringLiteral("ephemeral"));
    std::shared_ptr<EventSourceHolder> holder;
    std::unique_ptr<SettingsReactions> reactions;
    // A member that the hook looks up at each call, not the hook itself, so a test can replace it
    // after the reactions were built, as the failing refresh does.
    std::function<void()> refresh = [this] { trace << QStringLiteral("refresh"); };
    test::Recorder owner;

    Fixture() {
        // Two supported types share one producer, so "Source.type=other" is a valid change of
        // type. "websocket" is left without a producer for the test of an unsupported type.
        for (const QString& type : {QStringLiteral("ephemeral"), QStringLiteral("other")}) {
            factory.register_producer(type, [this](const SettingsPtr& s, const CryptographPtr& c,
                                                   const std::shared_ptr<Tenant>& root) {
                return make_emitter<TracedSource>(s, c, root, &trace);
            });
        }
        holder = make_emitter<EventSourceHolder>(settings, std::make_shared<NoCryptograph>(*settings),
                                                 &factory);
        // The reactions get the same factory as the holder, so both know the same two types. Each
        // hook only leaves its word in the trace, which makes the order of the calls comparable as
        // a plain list.
        reactions = std::make_unique<SettingsReactions>(
            settings, holder,
            SettingsReactions::Hooks{
                [this] { refresh(); },
                [this](bool on) { trace << QStringLiteral("quit %1").arg(on ? "on" : "off"); },
                [this] { trace << QStringLiteral("release check"); },
                [this] { trace << QStringLiteral("logger"); }},
            &factory);
        // Both reactions hang on the settings' own events, so a single set() drives the whole
        // sequence and a test needs no further call.
        settings->on(events::BeforeSettingsChanged,
                     Handler::method(&owner, "before", [this](const Params& p) {
                         reactions->before_settings_changed(p);
                     }));
        settings->on(events::AfterSettingsChanged,
                     Handler::method(&owner, "after", [this](const Params& p) {
                         reactions->after_settings_changed(p);
                     }));
        // A test starts with a live source, as a running program does; otherwise there would be
        // nothing to close. Its "open" is cleared from the trace, which then holds only what the
        // test's own write causes.
        holder->request_new_source();
        trace.clear();
    }
};

// Splits each text at its first "=": "Source.type=other" gives the key "Source.type" and the value
// "other", and further "=" signs stay in the value. Values remain text, also "True" and "12".
Params values_of(const QStringList& pairs) {
    Params out;
    for (const QString& pair : pairs)
        out.set(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    return out;
}

} // namespace

class TstSettingsReactions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void source_defining_keys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("defining");
        QTest::newRow("type") << "Source.type" << true;
        QTest::newRow("file name") << "FileEventSource.filename" << true;
        QTest::newRow("watching") << "FileEventSource.watch_changes" << true;
        QTest::newRow("server") << "WebsocketEventSource.url" << true;
        QTest::newRow("server password") << "WebsocketEventSource.password!" << true;
        QTest::newRow("ignore errors") << "Source.ignore_errors" << true;
        QTest::newRow("ignore sequence") << "Source.ignore_invalid_sequence" << true;
        QTest::newRow("encryption") << "Source.encryption_enabled" << true;
        QTest::newRow("key") << "Source.encryption_key!" << true;
        // Begins with the same letters as the defining Source.encryption_key!, so the comparison
        // must take the whole key and not its beginning.
        QTest::newRow("key cache") << "Source.encryption_key_cache!" << false;
        QTest::newRow("full name") << "Source.fullname" << false;
        // A section counts only with its dot: this key starts like FileEventSource.filename but
        // belongs to another name.
        QTest::newRow("prefix without dot") << "FileEventSourceX" << false;
        QTest::newRow("theme") << "Application.theme" << false;
    }
    void source_defining_keys() {
        QFETCH(QString, key);
        QFETCH(bool, defining);
        QCOMPARE(setting_requires_new_source(key), defining);
    }

    void reactions_data() {
        QTest::addColumn<QStringList>("write");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("type") << QStringList{"Source.type=other"} << QStringList{"close", "open"};
        QTest::newRow("file name") << QStringList{"FileEventSource.filename=/tmp/x.txt"}
                                   << QStringList{"close", "open"};
        // Both keys ask for a new source by themselves, yet written together they lead to one
        // closing and one opening.
        QTest::newRow("two source keys, one swap")
            << QStringList{"Source.type=other", "Source.encryption_enabled=True"}
            << QStringList{"close", "open"};
        QTest::newRow("full name") << QStringList{"Source.fullname=Ann"} << QStringList{};
        QTest::newRow("key cache") << QStringList{"Source.encryption_key_cache!=x"} << QStringList{};
        // The order matters here: the old source closes first, the one theme key refreshes twice,
        // and the new source opens only after both refreshes.
        QTest::newRow("type and theme")
            << QStringList{"Source.type=other", "Application.theme=dark"}
            << QStringList{"close", "refresh", "refresh", "open"};
        // A font counts as appearance like the theme, with the same two refreshes; logging is
        // renewed after them.
        QTest::newRow("font and log level")
            << QStringList{"Application.font_main_size=12", "Logger.level=DEBUG"}
            << QStringList{"refresh", "refresh", "logger"};
        // Only switching the check on arms one; the row below, with False, expects an empty trace.
        QTest::newRow("updates on") << QStringList{"Application.check_updates=True"}
                                    << QStringList{"release check"};
        QTest::newRow("updates off") << QStringList{"Application.check_updates=False"}
                                     << QStringList{};
        // Unlike the release check, this hook runs for both values and is handed the new one.
        QTest::newRow("quit off") << QStringList{"Application.quit_on_close=False"}
                                  << QStringList{"quit off"};
        QTest::newRow("quit on") << QStringList{"Application.quit_on_close=True"}
                                 << QStringList{"quit on"};
        QTest::newRow("row height") << QStringList{"Application.table_row_height=31"}
                                    << QStringList{};
    }
    // The whole trace is compared, so a surplus reaction fails a row just as a missing or
    // misplaced one does.
    void reactions() {
        QFETCH(QStringList, write);
        QFETCH(QStringList, expected);
        Fixture f;
        f.settings->set(values_of(write));
        QCOMPARE(f.trace, expected);
    }

    // With the extra argument true, a theme write gives the same two refreshes as the plain one in
    // the table above.
    void forced_theme_write_refreshes_twice() {
        Fixture f;
        f.settings->set({{QStringLiteral("Application.theme"), QStringLiteral("auto")}}, true);
        QCOMPARE(f.trace, (QStringList{"refresh", "refresh"}));
    }

    // A type without producer closes nothing: the program stays on its working source.
    void unsupported_type_closes_nothing() {
        Fixture f;
        const SourcePtr before = f.holder->get_source();
        try {
            // The handlers run inside set(), so the error comes out of this very call. It has to
            // be raised before the closing, or the trace below would hold a "close".
            f.settings->set({{QStringLiteral("Source.type"), QStringLiteral("websocket")}});
            QFAIL("the unsupported type was not reported");
        } catch (const Error& error) {
            QCOMPARE(error.message(), QStringLiteral("Source type websocket not supported"));
        }
        QCOMPARE(f.trace, QStringList{});
        QCOMPARE(f.holder->get_source(), before);
    }

    // A refresh that fails does not leave the program on a closed source.
    void failed_refresh_still_requests_the_source() {
        Fixture f;
        // Takes the place of the tracing refresh and throws before noting anything, so "refresh"
        // is absent from the expected trace.
        f.refresh = [] { throw ValueError(QStringLiteral("no such theme")); };
        try {
            f.settings->set(values_of({"Source.type=other", "Application.theme=nope",
                                       "Logger.level=DEBUG"}));
            QFAIL("the failure was swallowed");
        } catch (const ValueError& error) {
            QCOMPARE(error.message(), QStringLiteral("no such theme"));
        }
        // The error leaves set() only after the remaining reactions ran: the source is reopened
        // and even logging, which comes later, is renewed.
        QCOMPARE(f.trace, (QStringList{"close", "open", "logger"}));
    }

    // A change announced before anyone listened (the first passphrase) reaches only the After
    // reaction: it closes the current source itself, so never two live sources.
    void request_without_before_closes_the_current_source() {
        Fixture f;
        // Calls the After reaction directly, with the old and new values in the form it reads
        // them, so no Before reaction has closed the source.
        f.reactions->after_settings_changed(
            {{QStringLiteral("old_values"), Params{}},
             {QStringLiteral("new_values"),
              Params{{QStringLiteral("Source.encryption_key!"), QStringLiteral("generated")}}}});
        QCOMPARE(f.trace, (QStringList{"close", "open"}));
    }

    // The debug line may name a changed secret but not show its value; both keys here end in "!".
    void secrets_never_reach_the_debug_line() {
        Fixture f;
        test::LogCapture log;
        f.settings->set({{QStringLiteral("Source.encryption_key!"), QStringLiteral("hush hush")},
                         {QStringLiteral("WebsocketEventSource.password!"),
                          QStringLiteral("pa55")}});
        const QString all = log.messages().join(u'\n');
        // Shows that the line was captured at all; without it the two checks for missing values
        // would also pass on an empty log.
        QVERIFY(all.contains(u"Settings changed from "));
        QVERIFY(all.contains(u"Source.encryption_key!"));
        QVERIFY(!all.contains(u"hush hush"));
        QVERIFY(!all.contains(u"pa55"));
    }
};

QTEST_GUILESS_MAIN(TstSettingsReactions)
#include "tst_settings_reactions.moc"
