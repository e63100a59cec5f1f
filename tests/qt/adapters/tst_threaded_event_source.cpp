/*
 * Exercises a wrapper that replays another event source on a second thread and brings the end of
 * the replay back to the GUI thread. A test builds a wrapped source, passes it to wrap(), starts
 * it and spins the event loop until the state or an event shows the end. In-memory sources wait at
 * a semaphore in a shared Trace, which lets a test look at the loading phase; file tests replay
 * real files in a scratch folder. init() gives each test new settings, a new Trace and a recording
 * exception handler, and cleanup() waits until the wrappers are gone before it restores the
 * previous handler.
 */
#include "lw/core/commands/backlog_strategies.h"
#include "lw/core/domain/backlog.h"
#include "lw/core/domain/tenant.h"
#include "lw/core/events/events.h"
#include "lw/core/file_log/data_file.h"
#include "lw/core/file_log/file_event_source.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/core/sources/ephemeral_event_source.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/prompts.h"
#include "lw/qt/adapters/qt_invoker.h"
#include "lw/qt/adapters/qt_settings.h"
#include "lw/qt/adapters/threaded_event_source.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include <string_view>

#include <sys/stat.h>

using namespace lw;

namespace {

// Compared word for word with the message of SourceLoadingError, so a change of that text has to
// be made here too.
const QString kStillLoading =
    QStringLiteral("The data is still loading. Please try again in a moment.");

/// In-memory settings whose handlers run on the GUI thread, as the desktop store's do; values
/// may be read from the replay thread.
class GuiThreadSettings : public AbstractSettings {
public:
    static constexpr ClassName<GuiThreadSettings> CLASS_NAME{u"GuiThreadSettings"};

    GuiThreadSettings()
        : AbstractSettings(QDir::tempPath(), QDir::tempPath(), invoke_in_main_thread) {}

    // Puts into old_values the names whose value really changes, or all of them with force_fire; a
    // name with neither value nor default gets an empty Value. Setting "False" over "False"
    // therefore gives an empty old_values, yet both events are still emitted and new_values still
    // carries the name. A default counts as the old value, since get_optional() supplies it.
    void set(const Params& values, bool force_fire = false) override {
        Params old_values;
        for (const auto& [name, value] : values) {
            const auto old = get_optional(name);
            if (force_fire || !old || *old != value.to_string())
                old_values.set(name, old ? Value(*old) : Value());
        }
        Params payload{{QStringLiteral("old_values"), old_values},
                       {QStringLiteral("new_values"), values}};
        // Emitted without the lock, as is the event after the change: the mutex is not recursive,
        // so a handler that read a setting under it would deadlock. At this point a handler still
        // reads the old values; after the block below it reads the new ones.
        _emit(events::BeforeSettingsChanged, payload);
        {
            QMutexLocker lock(&_mutex);
            for (const auto& [name, value] : values)
                _values.insert(name, value.to_string());
        }
        _emit(events::AfterSettingsChanged, payload);
    }
    // Looks at stored values alone: a name that has just a default is not set here, although
    // get_optional() returns a value for it.
    bool is_set(const QString& name) const override {
        QMutexLocker lock(&_mutex);
        return _values.contains(name);
    }
    // The copy is made while the lock is held, so a set() on another thread cannot change the
    // string under the reader. The default is looked up under the lock too, so that lookup must
    // not come back into these methods.
    std::optional<QString> get_optional(const QString& name) const override {
        QMutexLocker lock(&_mutex);
        const auto it = _values.constFind(name);
        return it != _values.cend() ? std::optional<QString>(*it) : _default_of(name);
    }
    // Emits no event, unlike set(); afterwards get_optional() falls back to the defaults.
    void clear() override {
        QMutexLocker lock(&_mutex);
        _values.clear();
    }
    void clear_keeping(const QStringList& kept) override {
        QMutexLocker lock(&_mutex);
        _values.removeIf([&kept](QHash<QString, QString>::iterator entry) {
            return !kept.contains(entry.key());
        });
    }
    QString location() const override { return QStringLiteral("memory"); }
    bool is_keyring_enabled() const override { return true; }
    QString get_auto_theme() const override { return QStringLiteral("mixed"); }
    void init_audio_outputs() override {}
    void init_gradients() override {}
    void init_fonts() override {}
    void init_appearance() override {}
    void init_network_access() override {}

private:
    // Mutable because the const readers lock it as well. It guards _values, which the GUI thread
    // writes while a replay may be reading.
    mutable QMutex _mutex;
    QHash<QString, QString> _values;
};

/// Where and when a test source did something, shared with the test after the source is gone.
struct Trace {
    // Starts with no permits, so a gated replay blocks until the test calls release(). A permit
    // given before start() is kept, which is how tests that do not need the hold let the replay
    // run straight through.
    QSemaphore gate;
    // Null until the replay has entered start(), so tests poll it to learn that the other thread
    // is at the gate. The fields are atomic because one thread writes them while another reads.
    std::atomic<QThread*> started_on{nullptr};
    std::atomic<QThread*> destroyed_on{nullptr};
    // True from the entry into GatedSource::start() until it returns or throws; disconnect() reads
    // it to detect a call made under a running replay.
    std::atomic<bool> replaying{false};
    std::atomic<int> disconnects{0};
    std::atomic<bool> disconnected_while_replaying{false};
};

/// The in-memory source, held at the start of its replay until the test opens the gate (or
/// failing there with `failure`).
class GatedSource : public EphemeralEventSource {
public:
    static constexpr ClassName<GatedSource> CLASS_NAME{u"GatedSource"};

    GatedSource(SettingsPtr settings, CryptographPtr cryptograph, std::shared_ptr<Tenant> root,
                std::shared_ptr<Trace> trace, std::function<void()> failure = {})
        : EphemeralEventSource(std::move(settings), std::move(cryptograph), std::move(root)),
          _trace(std::move(trace)), _failure(std::move(failure)) {}
    // Records which thread dropped the last reference. The Trace is shared with the test, so the
    // value can be read after this object is gone.
    ~GatedSource() override { _trace->destroyed_on = QThread::currentThread(); }

    // Marks the replay as running, waits at the gate, then either fails with `failure` or runs the
    // in-memory replay. `replaying` is set before `started_on`, so a test that sees the thread
    // pointer can count on the flag being set as well.
    void start(bool mute_events) override {
        _trace->replaying = true;
        // A local guard, since start() can be left by a return or by one of several throws, and
        // `replaying` has to be cleared on each of these ways out.
        struct Done {
            Trace& trace;
            ~Done() { trace.replaying = false; }
        } done{*_trace};
        _trace->started_on = QThread::currentThread();
        // Waits for at most ten seconds, so a test that forgets the gate ends in an error instead
        // of blocking the replay thread for good.
        if (!_trace->gate.tryAcquire(1, 10000))
            throw Error(QStringLiteral("the test never opened the gate"));
        // Imitates a source that fails while loading: it enters the loading state, records the
        // failure text and rethrows so that the wrapper hears of it too. An Error "boom" is kept
        // as "The data could not be loaded: boom" but travels on as "boom". The base replay is
        // then not reached.
        if (_failure) {
            _begin_loading();
            try {
                _failure();
            } catch (const Error& e) {
                _fail_loading(QStringLiteral("The data could not be loaded: ") + e.message());
                throw;
            }
        }
        EphemeralEventSource::start(mute_events);
    }

    // Checks for an overlap before passing the call on. The flag stays set once raised, so a test
    // can ask at its end whether the source was ever closed under its replay.
    void disconnect() override {
        if (_trace->replaying)
            _trace->disconnected_while_replaying = true;
        ++_trace->disconnects;
        EphemeralEventSource::disconnect();
    }

private:
    std::shared_ptr<Trace> _trace;
    std::function<void()> _failure;
};

/// A credential store that this run cannot use.
class MissingKeyring : public Keyring {
public:
    bool is_available() override { return false; }
    std::optional<QString> read(const QString&, const QString&) override { fail(); }
    void write(const QString&, const QString&, const QString&) override { fail(); }
    bool remove(const QString&, const QString&) override { fail(); }

private:
    // Being [[noreturn]], it lets read() and remove() end with this call although they have a
    // result type.
    [[noreturn]] static void fail() {
        throw KeyringError(QStringLiteral("Could not reach the keyring: no service"));
    }
};

// Plays the application that would let the user pick another file. It just counts the requests and
// keeps the thread of the last one, so tests can tell this route from the global handler and check
// that it is taken on the GUI thread.
class FakeApp : public ReplayFailureHandler {
public:
    void bad_file_for_file_source() override {
        ++bad_file_calls;
        bad_file_thread = QThread::currentThread();
    }
    int bad_file_calls = 0;
    QThread* bad_file_thread = nullptr;
};

/// What reached the global exception handler.
struct Reported {
    // The three lists grow together: the same index in each belongs to the same exception.
    QStringList messages;
    QList<QThread*> threads;
    QStringList kinds;
};

/// Every call a handler received, with the thread it ran on.
struct Calls {
    QStringList events;
    QList<QThread*> threads;
    QList<Params> params;
    // Builds a handler that appends one entry to each of the three lists, so an index names the
    // same call in all of them. It captures this object by pointer: no event may reach the handler
    // once the Calls object is gone.
    Handler handler(const QString& name = QStringLiteral("record")) {
        return Handler(name, [this, name](const Params& p) {
            events << p.at(u"event").to_string();
            threads << QThread::currentThread();
            params << p;
        });
    }
};

// Returns the same empty array for a file that cannot be opened and for one without content, so a
// test that cares about the difference has to check for existence separately.
QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The source whose replay a probe holds at its start until someone asks it to stop.
std::atomic<AbstractEventSource*> g_held{nullptr};

// A replay probe that blocks at the "replay-start" milestone and lets others pass. It polls the
// held source once a millisecond until that source is told to stop; with g_held null it returns at
// once. The string_view makes the comparison go by characters and not by the address of the
// literal.
void hold_until_stopped(const char* milestone) {
    if (std::string_view(milestone) != "replay-start")
        return;
    if (AbstractEventSource* source = g_held.load())
        while (!source->is_replay_stopped())
            QThread::msleep(1);
}

} // namespace

class TestThreadedEventSource : public QObject {
    Q_OBJECT

    std::shared_ptr<GuiThreadSettings> _settings;
    // A NoCryptograph, made from the settings of the same test; the file tests therefore have
    // nothing that could decrypt a line.
    CryptographPtr _crypto;
    // Filled by the handler that init() installs and emptied there, so a test sees just its own
    // exceptions.
    Reported _reported;
    // The handler that was in force before init(); cleanup() puts it back.
    ExceptionHandler _previous_handler;
    QTemporaryDir _dir;
    // Weak references, so that this list does not itself keep a wrapper alive: cleanup() waits for
    // them to expire, and some tests check the moment of release.
    QList<std::weak_ptr<ThreadedEventSource>> _made;

    // Renewed for each test and shared by the gated sources made in it. One permit on its gate
    // lets one replay through.
    std::shared_ptr<Trace> _trace;

    // Uses the settings, cryptograph and Trace of the running test, so it may be called only after
    // init(). Without `failure` the source replays normally once the gate is open.
    std::shared_ptr<GatedSource> gated(std::function<void()> failure = {}) {
        return make_emitter<GatedSource>(_settings, _crypto, Tenant::create(_settings), _trace,
                                         std::move(failure));
    }
    // Tests make their wrappers through this method because it enters them in _made. A wrapper
    // built in another way would escape the wait in cleanup(), and its replay could run on into
    // the next test.
    std::shared_ptr<ThreadedEventSource> wrap(SourcePtr wrapped,
                                              ReplayFailureHandler* app = nullptr,
                                              ThreadedEventSource::EncryptionGate gate = {}) {
        auto source = make_emitter<ThreadedEventSource>(std::move(wrapped), app, std::move(gate));
        _made << source;
        return source;
    }
    QString data_file(const QString& name) const { return _dir.filePath(name); }
    /// A data file written by the file source itself: the opening command and `backlogs`.
    void write_data_file(const QString& path, const QStringList& backlogs) {
        // Leaves the shared settings pointing at this path, so a FileEventSource made afterwards
        // from them reads the file just written; callers rely on that and do not set the name
        // again. A backlog "Inbox" gets the uid "Inbox-uid".
        _settings->set(Params{{S::FILEEVENTSOURCE_FILENAME, path}});
        auto writer = make_emitter<FileEventSource>(_settings, _crypto, Tenant::create(_settings));
        writer->start();
        for (const QString& name : backlogs)
            writer->execute<CreateBacklogStrategy>({name + QStringLiteral("-uid"), name});
        // Delivers what the writer has posted before it is destroyed and before the caller
        // subscribes its own handlers.
        drain();
    }
    // Delivers events that are already posted but does not wait for later ones. Tests use it
    // before they check that something did not happen; where something has to happen, they use the
    // QTRY macros, which keep spinning the event loop.
    static void drain() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::sendPostedEvents();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        // The desktop store of these tests lives in the scratch folder, never a user's.
        test::use_scratch_settings_store(_dir.path());
        // Comes before init() makes the first settings, because their events go through
        // invoke_in_main_thread.
        init_main_thread_invoker();
    }

    void init() {
        _settings = make_emitter<GuiThreadSettings>();
        _settings->set(Params{{S::SOURCE_TYPE, QStringLiteral("local")},
                              {S::FILEEVENTSOURCE_WATCH_CHANGES, QStringLiteral("False")}});
        _crypto = std::make_shared<NoCryptograph>(*_settings);
        _trace = std::make_shared<Trace>();
        _reported = {};
        // Takes the message from Error itself and from what() for other exceptions. Recording the
        // thread shows that failures of a replay are reported on the GUI thread and not where they
        // were thrown.
        _previous_handler = set_exception_handler([this](const std::exception& e) {
            const auto* error = dynamic_cast<const Error*>(&e);
            _reported.messages << (error ? error->message() : QString::fromUtf8(e.what()));
            _reported.threads << QThread::currentThread();
            _reported.kinds << QString::fromLatin1(typeid(e).name());
        });
        drain();
    }
    void cleanup() {
        // An unused permit does no harm, since init() makes a new Trace for the next test.
        _trace->gate.release(); // never leave a replay waiting
        // A replay holds its source until its end has been handled here: once every source is
        // gone, nothing of this test is still queued or running.
        QTRY_VERIFY(std::all_of(_made.cbegin(), _made.cend(),
                                [](const auto& weak) { return weak.expired(); }));
        _made.clear();
        drain();
        // Restored last, so that an exception reported during the wait above still lands in
        // _reported.
        set_exception_handler(_previous_handler);
    }

    void replay_of_a_data_file_ends_on_the_gui_thread() {
        const QString path = data_file(QStringLiteral("replay.txt"));
        write_data_file(path, {QStringLiteral("Inbox"), QStringLiteral("Work")});
        auto wrapped = make_emitter<FileEventSource>(_settings, _crypto, Tenant::create(_settings));
        auto source = wrap(wrapped);
        QCOMPARE(source->get_state(), SourceState::NotStarted);

        Calls calls;
        QStringList seen_in_handler;
        // The pattern covers both the request and the end of the replay, so this recorder also
        // shows their order.
        source->on(QStringLiteral("SourceMessages*"), calls.handler());
        source->on(events::SourceMessagesProcessed,
                   Handler(QStringLiteral("read_tree"), [&](const Params&) {
                       // The end of the replay may read the tree at once.
                       seen_in_handler << source_state_text(source->get_state());
                       // Reading the tree inside the handler checks that the state is already
                       // Ready when the event is delivered; if it changed afterwards, the list
                       // would start with another state, or the call would be refused.
                       for (const auto& backlog : source->backlogs())
                           seen_in_handler << backlog->get_name();
                   }));
        source->start();
        // Not a race, however short the file: the end of the replay is handled by this thread's
        // event loop, which has not run since start().
        QCOMPARE(source->get_state(), SourceState::Loading);
        // Until the end of the replay is handled here, the tree is the replay's.
        QVERIFY_THROWS_EXCEPTION(
            SourceLoadingError,
            source->execute<CreateBacklogStrategy>({QStringLiteral("b3"), QStringLiteral("x")}));
        QTRY_COMPARE(calls.events.size(), 2);
        QCOMPARE(calls.events,
                 (QStringList{events::SourceMessagesRequested, events::SourceMessagesProcessed}));
        QCOMPARE(calls.threads,
                 (QList<QThread*>{QThread::currentThread(), QThread::currentThread()}));
        // The event names the wrapped source, not the wrapper, so a handler must not expect to
        // find the object it subscribed to.
        QCOMPARE(AbstractEventSource::source_of(calls.params[1].at(u"source")), SourcePtr(wrapped));
        QCOMPARE(seen_in_handler, (QStringList{QStringLiteral("Ready"), QStringLiteral("Inbox"),
                                               QStringLiteral("Work")}));
        QTRY_COMPARE(source->get_state(), SourceState::Ready);
        QVERIFY(_reported.messages.isEmpty());

        // Commands now run, on the caller's thread, and the count is the wrapped source's.
        source->execute<CreateBacklogStrategy>({QStringLiteral("b3"), QStringLiteral("Later")});
        // Compared after a command that went through the wrapper: a count or sequence of its own
        // would now differ from that of the wrapped source.
        QCOMPARE(source->get_estimated_count(), wrapped->get_estimated_count());
        QCOMPARE(source->get_last_sequence(), wrapped->get_last_sequence());
        QCOMPARE(source->find_backlog(QStringLiteral("b3"))->get_name(), QStringLiteral("Later"));
        QVERIFY(source->find_category(QStringLiteral("#root")));
    }

    void commands_and_readers_wait_for_the_end_of_the_replay() {
        auto source = wrap(gated());
        Calls calls;
        source->on(events::SourceMessagesProcessed, calls.handler());
        source->start();
        QCOMPARE(source->get_state(), SourceState::Loading);

        // Fails the test if the call gets through, and otherwise checks the message. An exception
        // of another type is not caught here and ends the test function.
        auto still_loading = [&](const std::function<void()>& call) {
            try {
                call();
                QFAIL("the call was not refused");
            } catch (const SourceLoadingError& e) {
                QCOMPARE(e.message(), kStillLoading);
            }
        };
        still_loading([&] {
            source->execute<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("x")});
        });
        still_loading([&] { source->get_data(); });
        still_loading([&] { source->find_backlog(QStringLiteral("b1")); });
        still_loading([&] { source->get_estimated_count(); });
        still_loading([&] { source->repair(); });
        still_loading([&] { source->get_replay_problems(); });
        still_loading([&] { source->get_changes_refusal(); });
        still_loading([&] { source->start(); }); // a second replay of the same tree

        // The replay has not begun: start handed it over and returned.
        QTRY_VERIFY(_trace->started_on.load() != nullptr);
        // Proves that the gated start() was entered on another thread than the test's.
        QVERIFY(_trace->started_on.load() != QThread::currentThread());
        // The replay is now at the closed gate, so delivering the posted events must neither
        // announce its end nor change the state.
        drain();
        QVERIFY(calls.events.isEmpty());
        QCOMPARE(source->get_state(), SourceState::Loading);

        _trace->gate.release();
        QTRY_COMPARE(calls.events.size(), 1);
        QTRY_COMPARE(source->get_state(), SourceState::Ready);
        source->execute<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("x")});
        QVERIFY(source->find_backlog(QStringLiteral("b1")));
    }

    // A change that the data file cannot take fails the wrapper too, whether it was made
    // through the wrapper or on the wrapped source after its replay (as a change made by its
    // change report, which does not pass through the wrapper): every later change is refused
    // as one that the data file could not take, with the wrapped source's words.
    void a_change_the_data_file_cannot_take_fails_the_wrapper_data() {
        QTest::addColumn<bool>("through_the_wrapper");
        QTest::newRow("through the wrapper") << true;
        QTest::newRow("on the wrapped source") << false;
    }
    void a_change_the_data_file_cannot_take_fails_the_wrapper() {
        QFETCH(bool, through_the_wrapper);
        // The rows need different names: the folder stays the same between them, and the first row
        // leaves a directory in place of its file, which write_data_file() could not write to.
        const QString path = data_file(through_the_wrapper ? QStringLiteral("fails-at-once.txt")
                                                           : QStringLiteral("fails-later.txt"));
        write_data_file(path, {QStringLiteral("Inbox")});
        auto wrapped = make_emitter<FileEventSource>(_settings, _crypto, Tenant::create(_settings));
        auto source = wrap(wrapped);
        source->start();
        QTRY_COMPARE(source->get_state(), SourceState::Ready);
        // A directory under the same name stops the writing for whoever runs the tests, while
        // removed write permissions would not hold back root.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path)); // the data file can no longer be written
        // In the second row the command bypasses the wrapper, so the wrapper can show the failure
        // only by asking the wrapped source or by being told of it.
        const SourcePtr changed = through_the_wrapper ? SourcePtr(source) : SourcePtr(wrapped);
        QVERIFY_THROWS_EXCEPTION(
            UnwrittenChangeError,
            changed->execute<CreateBacklogStrategy>({QStringLiteral("b2"), QStringLiteral("x")}));
        QCOMPARE(source->get_state(), SourceState::Failed);
        QCOMPARE(source->get_failure(), wrapped->get_failure());
        QVERIFY(source->failed_writing());
        try {
            // The first change reports that it could not be written; this later one is refused
            // beforehand with a different exception type, whose text is the recorded failure.
            source->execute<CreateBacklogStrategy>({QStringLiteral("b3"), QStringLiteral("y")});
            QFAIL("a failed source took a command");
        } catch (const LogUnwritableError& e) {
            QCOMPARE(e.message(), wrapped->get_failure());
        }
    }

    // What the replay could not read reaches the application through the wrapper.
    void undecryptable_lines_are_told_through_the_wrapper() {
        const QString path = data_file(QStringLiteral("encrypted.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("+gAAAAABnotatoken1\n+gAAAAABnotatoken2\n");
        file.close();
        _settings->set(Params{{S::FILEEVENTSOURCE_FILENAME, path}});
        auto source =
            wrap(make_emitter<FileEventSource>(_settings, _crypto, Tenant::create(_settings)));
        source->start();
        QTRY_COMPARE(source->get_state(), SourceState::Ready);
        // The file holds two lines and neither can be decrypted, hence 2 in all three counts. The
        // state is Ready all the same: unreadable lines do not fail the replay, they make the
        // source refuse changes.
        QCOMPARE(source->get_replay_problems(), (ReplayProblems{2, 2, 2}));
        // Compares just the beginning, which carries the count and the path; the text may go on
        // after it.
        QVERIFY2(source->get_changes_refusal().startsWith(
                     QStringLiteral("None of the encrypted lines (2) of the data file ") + path +
                     QStringLiteral(" could be decrypted: the data file is encrypted, but "
                                    "encryption cannot be read now")),
                 qPrintable(source->get_changes_refusal()));
        QVERIFY_THROWS_EXCEPTION(
            ChangesRefusedError,
            source->execute<CreateBacklogStrategy>({QStringLiteral("b"), QStringLiteral("B")}));
    }

    void mute_flag_is_passed_on_data() {
        QTest::addColumn<bool>("mute");
        QTest::newRow("muted") << true;
        QTest::newRow("not muted") << false;
    }
    void mute_flag_is_passed_on() {
        QFETCH(bool, mute);
        _trace->gate.release();
        auto source = wrap(gated());
        Calls calls;
        source->on(QStringLiteral("*"), calls.handler());
        source->start(mute);
        // The end of the replay has to be announced even when the source is muted, or nobody would
        // learn that the data is there. The events of single items, such as the creation of the
        // user, come through only in the unmuted row.
        QTRY_VERIFY(calls.events.contains(events::SourceMessagesProcessed));
        QCOMPARE(calls.events.contains(events::AfterUserCreate), !mute);
    }

    void failed_replay_reaches_the_global_handler() {
        FakeApp app;
        auto source = wrap(gated([] { throw Error(QStringLiteral("boom")); }), &app);
        Calls calls;
        source->on(events::SourceMessagesProcessed, calls.handler());
        _trace->gate.release();
        source->start();
        QTRY_COMPARE(_reported.messages.size(), 1);
        // The handler receives the original exception, so the text has no prefix here; the
        // prefixed form is what the source keeps as its failure and uses to refuse the command
        // further down.
        QCOMPARE(_reported.messages[0], QStringLiteral("boom"));
        QCOMPARE(_reported.threads[0], QThread::currentThread());
        QCOMPARE(app.bad_file_calls, 0);
        QCOMPARE(source->get_state(), SourceState::Failed);
        // Gives a wrongly posted end event the chance to arrive before the check that a failed
        // replay announces none.
        drain();
        QVERIFY(calls.events.isEmpty());
        try {
            source->execute<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("x")});
            QFAIL("a failed source took a command");
        } catch (const SourceFailedError& e) {
            QCOMPARE(e.message(), QStringLiteral("The data could not be loaded: boom"));
        }
        // What stays allowed after a failed replay.
        QCOMPARE(source->repair().first, QStringList());
        QCOMPARE(source->get_config_parameter(S::SOURCE_TYPE), QStringLiteral("local"));
    }

    // Only a file source's data file goes to the application's picker; a folder met by another
    // source is still the file system's refusal, told as such without a bug report.
    void directory_error_of_another_source_is_told_as_a_condition() {
        FakeApp app;
        // The same exception type that a data file being a folder leads to, but thrown by an
        // in-memory source: the type alone must not send it to the application's picker.
        auto source = wrap(gated([] {
                               throw IsADirectoryError(QStringLiteral("/tmp is a directory. "
                                                                      "Expected a filename."));
                           }),
                           &app);
        Prompts::clear();
        // Set before start(), because the prompt is raised while the QTRY below spins the event
        // loop and there is no user to answer it.
        Prompts::set_next_answer(PromptButton::Ok);
        _trace->gate.release();
        source->start();
        QTRY_COMPARE(Prompts::history().size(), 1);
        QCOMPARE(Prompts::history().first().title, QStringLiteral("Cannot use the file"));
        QVERIFY(Prompts::history().first().text.startsWith(u"/tmp is a directory."));
        QCOMPARE(app.bad_file_calls, 0);
        drain();
        QVERIFY(_reported.messages.isEmpty());
        Prompts::clear();
    }

    // A data file that the system refuses (here a pipe, whoever runs the test) is told once the
    // replay has ended, as every later change is refused: the file, the cause and what to do,
    // without the bug report.
    void data_file_refused_by_the_system_is_told_as_a_condition() {
        FakeApp app;
        const QString path = data_file(QStringLiteral("pipe.txt"));
        // Made before the source starts, so that the replay meets a path which exists but is not a
        // regular file.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        _settings->set(Params{{S::FILEEVENTSOURCE_FILENAME, path}});
        auto source = wrap(
            make_emitter<FileEventSource>(_settings, _crypto, Tenant::create(_settings)), &app);
        Prompts::clear();
        Prompts::set_next_answer(PromptButton::Ok);
        source->start();
        QTRY_COMPARE(Prompts::history().size(), 1);
        drain();
        QVERIFY(_reported.messages.isEmpty());
        QCOMPARE(app.bad_file_calls, 0);
        QCOMPARE(source->get_state(), SourceState::Failed);
        QVERIFY(source->failed_opening());
        const Prompts::Record told = Prompts::history().first();
        QCOMPARE(told.title, QStringLiteral("Cannot use the data file"));
        QCOMPARE(told.icon, PromptIcon::Warning);
        // The prompt and the later refusals share one text, so the user reads the same cause in
        // both places.
        QCOMPARE(told.text, source->get_failure());
        QVERIFY2(told.text.startsWith(QStringLiteral("The data could not be loaded: ") +
                                      QDir::toNativeSeparators(path) +
                                      QStringLiteral(" is not a regular file:")),
                 qPrintable(told.text));
        QVERIFY_THROWS_EXCEPTION(
            LogUnavailableError,
            source->execute<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("x")}));
        // Rewriting the file is refused as well. This differs from the failed in-memory replay,
        // after which repair() is still allowed.
        QVERIFY_THROWS_EXCEPTION(LogUnavailableError, source->compress());
        QVERIFY_THROWS_EXCEPTION(LogUnavailableError, source->repair());
        Prompts::clear();
    }

    void data_file_that_is_a_directory_goes_to_the_application() {
        FakeApp app;
        // The scratch folder itself serves as the file name, which makes a real FileEventSource
        // raise the directory error.
        _settings->set(Params{{S::FILEEVENTSOURCE_FILENAME, _dir.path()}});
        auto wrapped = make_emitter<FileEventSource>(_settings, _crypto, Tenant::create(_settings));
        auto source = wrap(wrapped, &app);
        Calls calls;
        source->on(events::SourceMessagesProcessed, calls.handler());
        source->start();
        QTRY_COMPARE(app.bad_file_calls, 1);
        QCOMPARE(app.bad_file_thread, QThread::currentThread());
        drain();
        QVERIFY(_reported.messages.isEmpty());
        QVERIFY(calls.events.isEmpty());
        // A failed replay leaves the wrapped source muted.
        QVERIFY(wrapped->_is_muted());
        QCOMPARE(source->get_state(), SourceState::Failed);
    }

    void bad_line_in_a_data_file_goes_to_the_global_handler() {
        const QString path = data_file(QStringLiteral("bad-line.txt"));
        write_data_file(path, {QStringLiteral("Inbox")});
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // Appended after valid lines, so the replay first reads real commands and then meets one
        // it cannot parse.
        file.write("this is no command\n");
        file.close();
        // With errors not ignored, the bad line ends the replay and its exception is reported. The
        // file itself could be opened, so the application's picker is not asked for.
        _settings->set(Params{{S::SOURCE_IGNORE_ERRORS, QStringLiteral("False")}});
        FakeApp app;
        auto source = wrap(
            make_emitter<FileEventSource>(_settings, _crypto, Tenant::create(_settings)), &app);
        source->start();
        QTRY_COMPARE(_reported.messages.size(), 1);
        QVERIFY2(_reported.messages[0].contains(QStringLiteral("this is no command")),
                 qPrintable(_reported.messages[0]));
        QCOMPARE(_reported.threads[0], QThread::currentThread());
        QCOMPARE(app.bad_file_calls, 0);
    }

    void replaced_source_lives_until_its_replay_has_ended() {
        std::weak_ptr<ThreadedEventSource> weak;
        {
            auto source = wrap(gated());
            // From the end of this block the test holds no strong reference, so what keeps the
            // wrapper alive must be the replay itself.
            weak = source;
            source->start();
            source->cancel(QStringLiteral("*")); // as the holder closes it
        }
        QTRY_VERIFY(_trace->started_on.load() != nullptr);
        drain();
        QVERIFY(!weak.expired()); // the replay still holds it
        _trace->gate.release();
        // Spins the event loop, which the release needs: the reference is given up when the end of
        // the replay is handled on this thread.
        QTRY_VERIFY(weak.expired());
        // Released (and its pool destroyed) on the GUI thread, never on the replay's.
        QCOMPARE(_trace->destroyed_on.load(), QThread::currentThread());
    }

    // The program's end stops a replay between two lines and waits for its job, so that
    // nothing the replay uses is destroyed under it. The stopped replay writes nothing (not
    // even the data file that a first start creates), reports nothing and ends no loading; its
    // wrapper is released on this thread.
    void the_end_of_the_program_stops_the_replay_and_waits_data() {
        QTest::addColumn<bool>("file_exists");
        QTest::newRow("a data file") << true;
        QTest::newRow("no data file yet") << false;
    }
    void the_end_of_the_program_stops_the_replay_and_waits() {
        QFETCH(bool, file_exists);
        const QString path = data_file(QStringLiteral("stopped.txt"));
        // Both rows use the same name, so whatever the previous row left is removed to make "no
        // data file yet" true.
        QFile::remove(path);
        if (file_exists)
            write_data_file(path, {QStringLiteral("Inbox")});
        else
            _settings->set(Params{{S::FILEEVENTSOURCE_FILENAME, path}});
        const QByteArray before = file_exists ? read_bytes(path) : QByteArray();
        // Held by the test beyond the block below, so its state and failure can still be read once
        // the wrapper has gone.
        auto wrapped = make_emitter<FileEventSource>(_settings, _crypto, Tenant::create(_settings));
        std::weak_ptr<ThreadedEventSource> weak;
        Calls calls;
        {
            auto source = wrap(wrapped);
            weak = source;
            source->on(events::SourceMessagesProcessed, calls.handler());
            // Set before start(), or the probe could find no source at the milestone and let the
            // replay run to its end before it is stopped.
            g_held = wrapped.get();
            ThreadedEventSource::set_replay_probe(&hold_until_stopped);
            source->start();
        }
        // Stops the held source, which ends the probe's loop, and returns after the job has ended.
        // The checks that follow use no QTRY for that reason: the wrapper must be gone at this
        // very point, without another turn of the event loop.
        ThreadedEventSource::end_replays();
        // Taken away so that the replays of later tests are not held; the pointer is cleared too,
        // since the source it names goes away with this test.
        ThreadedEventSource::set_replay_probe(nullptr);
        g_held = nullptr;
        // The job has ended: what it wrote is seen here, and its wrapper is gone.
        QVERIFY(weak.expired());
        QCOMPARE(wrapped->get_state(), SourceState::Failed);
        QCOMPARE(wrapped->get_failure(),
                 QStringLiteral("The data was not loaded: the program is ending."));
        QCOMPARE(QFileInfo::exists(path), file_exists);
        if (file_exists)
            QCOMPARE(read_bytes(path), before);
        drain();
        QVERIFY(calls.events.isEmpty());
        QVERIFY2(_reported.messages.isEmpty(), qPrintable(_reported.messages.join("; ")));
        ThreadedEventSource::end_replays(); // nothing left to stop: returns at once
    }

    // A settings change closes the current source, which may still be replaying: the wrapped
    // source is closed once its replay has ended, never under it.
    void disconnect_during_the_replay_waits_for_its_end() {
        auto source = wrap(gated());
        source->start();
        QTRY_VERIFY(_trace->started_on.load() != nullptr);
        // Called while the replay waits at the gate, so the wrapper has to remember the request:
        // the count stays 0 through the drain and becomes 1 after the gate is opened.
        source->disconnect();
        drain();
        QCOMPARE(_trace->disconnects.load(), 0);
        _trace->gate.release();
        QTRY_COMPARE(_trace->disconnects.load(), 1);
        QVERIFY(!_trace->disconnected_while_replaying.load());
        QTRY_COMPARE(source->get_state(), SourceState::Ready);

        source->disconnect(); // no replay running: passed on at once
        // Compared without waiting: with no replay running, the second call reaches the wrapped
        // source before disconnect() returns.
        QCOMPARE(_trace->disconnects.load(), 2);
    }

    void refused_while_the_encryption_key_is_unavailable() {
        bool unavailable = true;
        _trace->gate.release();
        // The gate captures the flag by reference and is asked again for later commands, so
        // switching the flag below takes effect without a new source or a restart.
        auto source = wrap(gated(), nullptr, [&] { return unavailable; });
        source->start();
        QTRY_COMPARE(source->get_state(), SourceState::Ready);
        try {
            source->execute<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("x")});
            QFAIL("a change was stored while the key is unavailable");
        } catch (const EncryptionKeyUnavailableError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("End-to-end encryption is on, but the keyring that holds its "
                                    "key cannot be used. Changes cannot be saved until the "
                                    "keyring is available again."));
        }
        // The refusal has to come before the command runs; otherwise the tree would show a backlog
        // that was not stored.
        QVERIFY(!source->find_backlog(QStringLiteral("b1")));
        // What is not stored (a timer's ring) still runs.
        source->execute<CreateBacklogStrategy>({QStringLiteral("b2"), QStringLiteral("y")}, false);
        QVERIFY(source->find_backlog(QStringLiteral("b2")));
        unavailable = false;
        source->execute<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("x")});
        QVERIFY(source->find_backlog(QStringLiteral("b1")));
    }

    void desktop_settings_without_their_key_refuse_changes() {
        // A random name gives each run its own store, so values from an earlier run cannot
        // influence the result.
        const QString app =
            QStringLiteral("larkwell-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            // Scoped so that this object is destroyed, and with that its values written out,
            // before QtSettings opens the same store.
            QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                            QStringLiteral("larkwell"), app);
            store.setValue(S::APPLICATION_FEATURE_KEYRING, QStringLiteral("True"));
            store.setValue(S::APPLICATION_IGNORE_KEYRING_ERRORS, QStringLiteral("True"));
            store.setValue(S::SOURCE_ENCRYPTION_ENABLED, QStringLiteral("True"));
            store.setValue(S::SOURCE_TYPE, QStringLiteral("ephemeral"));
        }
        QtSettings::Platform platform;
        // Encryption is switched on in the store, but this keyring cannot be read, and that
        // combination is what makes the key unavailable.
        platform.keyring = std::make_shared<MissingKeyring>();
        platform.platform_name = QStringLiteral("offscreen");
        platform.audio_outputs = [] { return QList<QtSettings::AudioOutput>{}; };
        Prompts::clear();
        Prompts::set_next_answer(PromptButton::Ok); // "Encrypted data unavailable"
        auto settings = make_emitter<QtSettings>(app, platform);
        drain();
        QVERIFY(settings->is_encryption_key_unavailable());
        Prompts::clear();

        // No gate function is passed, yet the change is refused: by default the wrapper goes by
        // what its settings say about the key. No start() is needed, as an in-memory source is
        // ready from the beginning.
        auto source = wrap(make_emitter<EphemeralEventSource>(
            settings, std::make_shared<NoCryptograph>(*settings), Tenant::create(settings)));
        QVERIFY_THROWS_EXCEPTION(
            EncryptionKeyUnavailableError,
            source->execute<CreateBacklogStrategy>({QStringLiteral("b1"), QStringLiteral("x")}));
        QVERIFY(!source->find_backlog(QStringLiteral("b1")));
        settings->clear();
    }

    void operations_are_passed_on() {
        auto wrapped = gated();
        auto source = wrap(wrapped);
        QCOMPARE(source->get_name(), QStringLiteral("Ephemeral"));
        QCOMPARE(source->class_name(), QStringLiteral("ThreadedEventSource"));
        QVERIFY(!source->can_connect());
        QVERIFY_THROWS_EXCEPTION(Error, source->send_ping());
        QCOMPARE(source->get_settings(), wrapped->get_settings());
        QCOMPARE(source->get_cryptograph(), wrapped->get_cryptograph());
        QCOMPARE(source->get_serializer(), wrapped->get_serializer());
        // Ready before any start, as the in-memory source is.
        QCOMPARE(source->get_state(), SourceState::Ready);
        try {
            source->compress();
            QFAIL("an in-memory source was compressed");
        } catch (const Error& e) {
            // The message names the wrapped class, which shows that the refusal comes from there
            // and not from the wrapper.
            QCOMPARE(e.message(), QStringLiteral("GatedSource does not support compress()"));
        }
        const auto clone = source->clone(Tenant::create(_settings));
        QVERIFY(std::dynamic_pointer_cast<EphemeralEventSource>(clone));
        // A clone is a bare source of the wrapped kind; a caller that wants its replay on another
        // thread has to wrap it again.
        QVERIFY(!std::dynamic_pointer_cast<ThreadedEventSource>(clone));

        Calls calls;
        // Kept in a variable because unsubscribe_one() must be given the handler that was
        // subscribed.
        const Handler h = calls.handler();
        source->on(events::AfterBacklogCreate, h);
        // The wrapper passes subscriptions on, so the handler is counted at the wrapped source,
        // and so are its removal and the muting below.
        QCOMPARE(wrapped->handler_count(events::AfterBacklogCreate).first, 1);
        source->unsubscribe_one(h, events::AfterBacklogCreate);
        QCOMPARE(wrapped->handler_count(events::AfterBacklogCreate).first, 0);
        source->mute();
        QVERIFY(wrapped->_is_muted());
        source->unmute();
        QVERIFY(!wrapped->_is_muted());
    }

    void compress_of_a_data_file_is_passed_on() {
        const QString path = data_file(QStringLiteral("compress.txt"));
        write_data_file(path, {QStringLiteral("Inbox")});
        auto source =
            wrap(make_emitter<FileEventSource>(_settings, _crypto, Tenant::create(_settings)));
        source->start();
        QTRY_COMPARE(source->get_state(), SourceState::Ready);
        // Started and Ready first: while the replay runs, the wrapper refuses calls that work on
        // the data.
        QVERIFY(!source->compress().isEmpty());
    }

    void subscription_of_the_emitter_hook_reaches_the_wrapped_source() {
        Calls calls;
        // The callback runs for emitters as they are made, the wrapped source included, so it
        // picks out the wrapper by class name. It has to be in place before gated() and wrap() are
        // called.
        event_registry::set_emitter_added_callback([&](AbstractEventEmitter* emitter) {
            if (emitter->class_name() == u"ThreadedEventSource")
                emitter->on(events::BeforeUserCreate, calls.handler());
        });
        auto wrapped = gated();
        auto source = wrap(wrapped);
        // Removed as soon as the wrapper exists, because it refers to the local `calls` and must
        // not run for emitters made after this test.
        event_registry::set_emitter_added_callback({});
        QCOMPARE(wrapped->handler_count(events::BeforeUserCreate).first, 1);
        _trace->gate.release();
        // Unmuted, since a muted replay would not announce the creation of the user. Exactly one
        // event is expected, so a handler subscribed twice would fail the test.
        source->start(false);
        QTRY_COMPARE(calls.events, QStringList{events::BeforeUserCreate});
    }
};

QTEST_MAIN(TestThreadedEventSource)
#include "tst_threaded_event_source.moc"
