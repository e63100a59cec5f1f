/*
 * Checks how a command record becomes one line of a data file and how that line is read back. Most
 * tests drive LineCodec through the pass-through cryptograph, with a predicate in place of the
 * command registry. Others put FernetCryptograph behind the codec, where a leading plus marks an
 * encrypted line. The hand-written line reader is also held against the regular expression, over
 * thousands of damaged lines. The last tests go one layer up, to BasicSimpleSerializer, which
 * turns command objects into lines and back and is given a fake command type and registry here.
 */
#include "lw/core/sources/fernet_codec.h"
#include "lw/core/sources/fernet_cryptograph.h"
#include "lw/core/settings/mock_settings.h"
#include "lw/core/sources/no_cryptograph.h"
#include "lw/core/sources/simple_serializer.h"
#include "lw/core/base/text.h"

#include "tests/support/test_support.h"

#include <QTest>

using namespace lw;

namespace {

// The text form of kWhen. Expected lines are built from this string while records carry the
// timestamp, so the two have to be changed together.
const QString kT = QStringLiteral("2024-03-05 09:15:00+00:00");
const Timestamp kWhen = Timestamp::from_utc(2024, 3, 5, 9, 15, 0);

// Sets the encryption switch alone and leaves the key settings as the mock has them. Tests count
// on that: a line written under one such object is read under another.
std::shared_ptr<MockSettings> settings_with_encryption(bool on) {
    auto s = make_emitter<MockSettings>();
    s->set(Params{
        {S::SOURCE_ENCRYPTION_ENABLED, on ? QStringLiteral("True") : QStringLiteral("False")}});
    return s;
}

// The settings are static because the cryptograph is built from a reference to them, and they have
// to outlive the codec that is returned.
LineCodec plain_codec() {
    static auto settings = make_emitter<MockSettings>();
    return LineCodec(std::make_shared<NoCryptograph>(*settings));
}

CommandRecord record(const QStringList& params, const QString& name = QStringLiteral("Foo")) {
    return CommandRecord{1, kWhen, QStringLiteral("user@local.host"), name, params};
}

// Accepts every name but these two, so "Bar" and "ReplayCompleted" pass as well. The tests that
// need another answer bring their own predicate.
bool known(const QString& name) {
    return name != QStringLiteral("TimerRingInternal") && name != QStringLiteral("Nope");
}

// Puts the parameter text between the parentheses as it stands. The caller supplies quotes and
// escapes, which lets the error tests build malformed lists.
QString line_of(const QString& params) {
    return QStringLiteral("1, ") + kT + QStringLiteral(", a@b.cd: Foo(") + params + u')';
}

// A stand-in for the command framework's command base.
struct FakeStrategy {
    // The members are filled by position in braces, in fake_registry and in the strategy tests, so
    // their order is part of how the type is used.
    qint64 seq = 0;
    OptTimestamp when;
    QString user;
    QString name;
    QStringList params;
    bool may_encrypt = true;
    std::shared_ptr<AbstractSettings> settings;

    qint64 get_sequence() const { return seq; }
    const OptTimestamp& get_when() const { return when; }
    const QString& get_user_identity() const { return user; }
    const QString& get_name() const { return name; }
    const QStringList& get_params() const { return params; }
    bool encryptable() const { return may_encrypt; }
};

// A tiny registry: "Foo" and "ReplayCompleted" (which is never encrypted).
StrategyLookup<FakeStrategy> fake_registry() {
    // Looks a name up in two steps, first the factory and then the object. An unregistered name
    // gives an empty factory, which the serializer has to turn into its "Unknown strategy" error.
    return [](const QString& name) -> LineFactory<FakeStrategy> {
        if (name != QStringLiteral("Foo") && name != QStringLiteral("ReplayCompleted"))
            return {};
        // The name is captured by value, as the factory may be called after the lookup's argument
        // is gone.
        return [name](qint64 seq, const OptTimestamp& when, const QString& user,
                      const QStringList& params, const std::shared_ptr<AbstractSettings>& s) {
            auto out = std::make_shared<FakeStrategy>();
            *out = FakeStrategy{
                seq, when, user, name, params, name != QStringLiteral("ReplayCompleted"), s};
            return out;
        };
    };
}

// Lines that are hard to read, for comparing the hand-written reader with the pattern.
QStringList awkward_lines() {
    // Between them the base lines hold plain and empty parameters, escaped quotes and backslashes,
    // more than four parameters, a fraction of a second, a dotted identity and characters beyond
    // ASCII. The tomato takes two UTF-16 units, so the edits below can also split it.
    const QString base[] = {
        line_of(QStringLiteral("\"a\", \"b\"")),
        line_of(QStringLiteral("\"\", \"\"")),
        line_of(QStringLiteral("\"x\\\"y\", \"\\\\\", \"\\\\\\\"\", \"4\", \"5\"")),
        QStringLiteral("12, 2024-03-05 09:15:00.250000+00:00, first.last-x@mail.example.com: "
                       "RenameWorkitem(\"id\", \"new \\\"name\\\"\")"),
        QStringLiteral("3, 2024-03-05 09:15:00+00:00, u_1@a-b.c-d.io: X(\"ü\", \"🍅\")"),
    };
    QStringList out;
    // Characters that mean something in the line format, along with blanks and a letter beyond
    // ASCII. The last one is a high surrogate without its partner, which is not valid UTF-16 text.
    const QString inserts[] = {QStringLiteral(" "),  QStringLiteral("\""), QStringLiteral("\\"),
                               QStringLiteral(","),  QStringLiteral("é"),  QStringLiteral("\u00a0"),
                               QStringLiteral("\t"), QStringLiteral("@"),  QStringLiteral("."),
                               QStringLiteral("0"),  QStringLiteral(")"),  QString(QChar(0xD800))};
    for (const QString& line : base) {
        // Eight variants of the whole line: itself, both line endings, text or blanks or zeros in
        // front, text behind, and a lone low surrogate at the end.
        out << line << line + u'\n' << line + QStringLiteral("\r\n") << QStringLiteral("x") + line
            << QStringLiteral("  ") + line << QStringLiteral("00") + line
            << line + QStringLiteral(" trailing") << line + QString(QChar(0xDC00));
        // At each position one UTF-16 unit is removed, and each of the twelve strings is inserted
        // in front of it. The first base line has 51 units, so it gives 51 * 13 = 663 lines here,
        // besides the eight above.
        for (qsizetype i = 0; i < line.size(); ++i) {
            out << QString(line).remove(i, 1);
            for (const QString& ins : inserts)
                out << QString(line).insert(i, ins);
        }
    }
    // Shapes that a single edit of the base lines does not reach, such as a time field that is no
    // time, a number too many in front, or two commands in one text. No verdict is recorded for a
    // line: what counts is that both readers agree on it.
    out << QStringLiteral("1,2024-03-05 09:15:00+00:00,a@b.cd:Foo(\"a\",\"b\")")
        << QStringLiteral("1 , 2024-03-05 09:15:00+00:00 , a@b.cd : Foo ( \"a\" , \"b\" ) ")
        << QStringLiteral("1, 2024, a@b.c: Foo(\"a\")")
        << QStringLiteral("1, 2024, a@b.cdefg: Foo(\"a\")")
        << QStringLiteral("1, 2024, a@b.cd: Foo(\"a\",)")
        << QStringLiteral("1, 2024, ab.cd: Foo(\"a\")") << QStringLiteral("1, 2024, a@b.cd: Foo()")
        << QStringLiteral("1, 2024, a@b..cd: Foo(\"a\")")
        << QStringLiteral("1, 2024, a@b.c!: Foo(\"a\")")
        << QStringLiteral("1, 2024, a@b.c : Foo(\"a\")")
        << QStringLiteral("1, 2024, a@.b.cd: Foo(\"a\")")
        << QStringLiteral("1, 2024, a@b.cd.: Foo(\"a\")")
        << QStringLiteral("9, 1, 2024, a@b.cd: Foo(\"a\")")
        << QStringLiteral("1, 2, 3, a@b.cd: Foo(\"a\")")
        << QStringLiteral("1, 2024T09, a@b.cd: Foo(\"a\")")
        << QStringLiteral("1, , a@b.cd: Foo(\"a\")")
        << QStringLiteral("1, 2024, a@b.cd: Foo(\"a\\x\")")
        << QStringLiteral("1, 2024, a@b.cd: Foo(\"a\\\")")
        << QStringLiteral("1, 2024, a@b.cd: Foo1(\"a\")")
        << QStringLiteral("1, 2024, ä@ö.üü: Foo(\"a\")")
        << QStringLiteral("1, 2024, a@b.cd: Foo(\"a\")(\"b\")")
        << QStringLiteral("1, 2024, a@b.cd: Foo(\"a\" \"b\")")
        << QStringLiteral("1, 2024, a+b@c.de: Foo(\"a\"), 2, 2024, x@y.zz: Bar(\"b\")");
    return out;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and the ending _data.
// QFETCH finds a value by its column name, so names and types have to match between the two.
class TestSimpleSerializer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The writer fills a parameter list up to two entries with empty ones: none becomes ("", "")
    // and "a" becomes ("a", ""). Longer lists are written as they are.
    void write_data() {
        QTest::addColumn<CommandRecord>("record");
        QTest::addColumn<QString>("line");
        QTest::newRow("no parameters")
            << record({})
            << line_of(QStringLiteral("\"\", \"\""))
                   .replace(QStringLiteral("a@b.cd"), QStringLiteral("user@local.host"));
        QTest::newRow("one parameter")
            << record({QStringLiteral("a")})
            << QStringLiteral("1, 2024-03-05 09:15:00+00:00, user@local.host: Foo(\"a\", \"\")");
        QTest::newRow("three parameters")
            << record({QStringLiteral("a"), QString(), QStringLiteral("c")})
            << QStringLiteral(
                   "1, 2024-03-05 09:15:00+00:00, user@local.host: Foo(\"a\", \"\", \"c\")");
        // A backslash and a double quote each get a backslash in front, so a\b is written as a\\b.
        QTest::newRow("escapes") << record({QStringLiteral("a\\b"), QStringLiteral("say \"hi\"")})
                                 << QStringLiteral("1, 2024-03-05 09:15:00+00:00, user@local.host: "
                                                   "Foo(\"a\\\\b\", \"say \\\"hi\\\"\")");
        // Tab, emoji and U+2028 go into the line without an escape. LF and CR are refused instead,
        // see unstorable_records_are_refused.
        QTest::newRow("written unchanged")
            << record({QStringLiteral("Zürich\t🍅\u2028")})
            << QStringLiteral(
                   "1, 2024-03-05 09:15:00+00:00, user@local.host: Foo(\"Zürich\t🍅\u2028\", \"\")");
        // A fraction is written with six digits, so 250000 microseconds give .250000. The other
        // rows have a zero fraction, which is left out altogether.
        CommandRecord micro = record({QStringLiteral("a"), QStringLiteral("b")});
        micro.when = kWhen + TimeSpan::from_microseconds(250000);
        micro.seq = 1234;
        QTest::newRow("microseconds")
            << micro
            << QStringLiteral(
                   "1234, 2024-03-05 09:15:00.250000+00:00, user@local.host: Foo(\"a\", \"b\")");
    }
    void write() {
        QFETCH(CommandRecord, record);
        QFETCH(QString, line);
        QCOMPARE(plain_codec().write(record), line);
    }

    // What the reader accepts is wider than what the writer produces: blanks may be missing,
    // doubled or tabs, and each such line has to give the same record as the canonical one.
    void read_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("seq");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("params");
        const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("canonical")
            << line_of(QStringLiteral("\"a\", \"b\"")) << 1LL << kT << "a@b.cd" << ab;
        QTest::newRow("with LF") << line_of(QStringLiteral("\"a\", \"b\"")) + u'\n' << 1LL << kT
                                 << "a@b.cd" << ab;
        QTest::newRow("with CRLF")
            << line_of(QStringLiteral("\"a\", \"b\"")) + QStringLiteral("\r\n") << 1LL << kT
            << "a@b.cd" << ab;
        QTest::newRow("no blanks")
            << QStringLiteral("1,2024-03-05 09:15:00+00:00,a@b.cd:Foo(\"a\",\"b\")") << 1LL << kT
            << "a@b.cd" << ab;
        QTest::newRow("many blanks")
            << QStringLiteral(
                   "1 ,\t2024-03-05 09:15:00+00:00  ,  a@b.cd  :  Foo  (  \"a\"  ,  \"b\"  )")
            << 1LL << kT << "a@b.cd" << ab;
        // The command is searched for within the line, so text before and after it is passed over.
        QTest::newRow("text around")
            << QStringLiteral("junk 1, 2024-03-05 09:15:00+00:00, a@b.cd: Foo(\"a\", \"b\") more")
            << 1LL << kT << "a@b.cd" << ab;
        QTest::newRow("leading zeros")
            << QStringLiteral("0042, 2024-03-05 09:15:00+00:00, a@b.cd: Foo(\"a\", \"b\")") << 42LL
            << kT << "a@b.cd" << ab;
        QTest::newRow("microseconds")
            << QStringLiteral("7, 2024-03-05 09:15:00.000001+00:00, a@b.cd: Foo(\"a\", \"b\")")
            << 7LL << "2024-03-05 09:15:00.000001+00:00"
            << "a@b.cd" << ab;
        // Any number of eighteen digits fits a qint64, but one of nineteen digits may not. This
        // row and the next lie on both sides of that change.
        QTest::newRow("eighteen digits")
            << QStringLiteral("999999999999999999, ") + kT +
                   QStringLiteral(", a@b.cd: Foo(\"a\", \"b\")")
            << 999'999'999'999'999'999LL << kT << "a@b.cd" << ab;
        QTest::newRow("the largest sequence number")
            << QStringLiteral("9223372036854775807, ") + kT +
                   QStringLiteral(", a@b.cd: Foo(\"a\", \"b\")")
            << std::numeric_limits<qint64>::max() << kT << "a@b.cd" << ab;
        // Reading does not fill the list up: one parameter in the line gives a list of one. Only
        // the writer adds the empty second one.
        QTest::newRow("one parameter") << line_of(QStringLiteral("\"a\"")) << 1LL << kT << "a@b.cd"
                                       << QStringList{QStringLiteral("a")};
        QTest::newRow("empty parameters") << line_of(QStringLiteral("\"\", \"\"")) << 1LL << kT
                                          << "a@b.cd" << QStringList{QString(), QString()};
        QTest::newRow("four parameters")
            << line_of(QStringLiteral("\"1\", \"2\", \"3\", \"4\"")) << 1LL << kT << "a@b.cd"
            << QStringList{"1", "2", "3", "4"};
        // At most four parameters come back, the first three and the last, so "4" and "5" are lost
        // here. Tests that expect a record back unchanged therefore use no more than four.
        QTest::newRow("six parameters")
            << line_of(QStringLiteral("\"1\", \"2\", \"3\", \"4\", \"5\", \"6\"")) << 1LL << kT
            << "a@b.cd" << QStringList{"1", "2", "3", "6"};
        QTest::newRow("escapes") << line_of(QStringLiteral("\"a\\\\b\", \"say \\\"hi\\\"\"")) << 1LL
                                 << kT << "a@b.cd"
                                 << QStringList{QStringLiteral("a\\b"),
                                                QStringLiteral("say \"hi\"")};
        QTest::newRow("long identity")
            << QStringLiteral("5, 2024-03-05 09:15:00+00:00, first.last-x_y@mail.ex-ample.co.uk: "
                              "Foo(\"a\", \"b\")")
            << 5LL << kT << "first.last-x_y@mail.ex-ample.co.uk" << ab;
        QTest::newRow("unicode identity")
            << QStringLiteral("5, 2024-03-05 09:15:00+00:00, jürgen@bücher.de: Foo(\"a\", \"b\")")
            << 5LL << kT << "jürgen@bücher.de" << ab;
    }
    // The time is compared as text, which also pins how a fraction is shown. The name is not a
    // column, as the rows all hold the command Foo.
    void read() {
        QFETCH(QString, line);
        QFETCH(qint64, seq);
        QFETCH(QString, time);
        QFETCH(QString, user);
        QFETCH(QStringList, params);
        const auto r = plain_codec().read(line, known);
        QVERIFY(r);
        QCOMPARE(r->seq, seq);
        QCOMPARE(to_text(r->when), time);
        QCOMPARE(r->user_identity, user);
        QCOMPARE(r->name, QStringLiteral("Foo"));
        QCOMPARE(r->params, params);
    }

    // Each row pairs a line with the full message it must raise. Bad syntax is reported with the
    // line itself, while a line of the right form fails later, with a message about its name,
    // number or time.
    void errors_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        const auto bad = [](const QString& l) { return QStringLiteral("Bad syntax: ") + l; };
        const QString empty_parens = QStringLiteral("1, ") + kT + QStringLiteral(", a@b.cd: Foo()");
        QTest::newRow("empty parentheses") << empty_parens << bad(empty_parens);
        // The short form counts only when it is the whole text. With an LF behind it the line is
        // refused, and the message shows the line without its LF; a blank at the end, as in the
        // next row, stays in the message.
        QTest::newRow("short form with LF") << "ReplayCompleted()\n" << bad("ReplayCompleted()");
        QTest::newRow("short form with blank") << "ReplayCompleted() " << bad("ReplayCompleted() ");
        // Within quotes a backslash has to be followed by a quote or another backslash, so \b
        // makes the line unreadable rather than being kept as two characters.
        const QString stray = line_of(QStringLiteral("\"a\\b\", \"\""));
        QTest::newRow("stray backslash") << stray << bad(stray);
        const QString five =
            QStringLiteral("1, 2024-03-05 09:15:00+00:00, a@b.cdefg: Foo(\"a\", \"b\")");
        QTest::newRow("last label of five") << five << bad(five);
        const QString no_at =
            QStringLiteral("1, 2024-03-05 09:15:00+00:00, ab.cd: Foo(\"a\", \"b\")");
        QTest::newRow("no at sign") << no_at << bad(no_at);
        const QString t = QStringLiteral("1, 2024-03-05T09:15:00+00:00, a@b.cd: Foo(\"a\", \"b\")");
        QTest::newRow("T in time") << t << bad(t);
        const QString comma = line_of(QStringLiteral("\"a\", \"b\","));
        QTest::newRow("trailing comma") << comma << bad(comma);
        // A hash marks a comment only as the first character. After a blank the line is neither
        // blank nor a comment, so it counts as bad syntax.
        QTest::newRow("comment after blank") << " #x" << bad(" #x");
        QTest::newRow("unknown strategy")
            << line_of(QStringLiteral("\"a\", \"b\""))
                   .replace(QStringLiteral("Foo"), QStringLiteral("Nope"))
            << "Unknown strategy: Nope";
        // The name is checked before the time is converted.
        QTest::newRow("internal command")
            << QStringLiteral("1, 9999-99-99 99:99:99+00:00, a@b.cd: TimerRingInternal(\"\", \"\")")
            << "Unknown strategy: TimerRingInternal";
        // Month 13 has the form of a time, so the line passes the syntax check and fails only when
        // the time is converted. That is why this message differs from the one for the T above.
        QTest::newRow("impossible time")
            << QStringLiteral("1, 2024-13-05 09:15:00+00:00, a@b.cd: Foo(\"a\", \"b\")")
            << "Invalid isoformat string: '2024-13-05 09:15:00+00:00'";
        QTest::newRow("huge sequence")
            << QStringLiteral(
                   "99999999999999999999, 2024-03-05 09:15:00+00:00, a@b.cd: Foo(\"a\", \"b\")")
            << "Sequence number out of range: 99999999999999999999";
        // This is 2^63, one more than a qint64 holds; read_data has the row for 2^63 - 1, which is
        // accepted. The number must not wrap round to a negative one.
        QTest::newRow("one past the largest sequence number")
            << QStringLiteral(
                   "9223372036854775808, 2024-03-05 09:15:00+00:00, a@b.cd: Foo(\"a\", \"b\")")
            << "Sequence number out of range: 9223372036854775808";
        QTest::newRow("a blank, then text") << QStringLiteral(" \tx") << "Bad syntax:  \tx";
    }
    // The common base class is caught because the rows end in different error types, an unknown
    // command in a LookupError for one. The message tells them apart.
    void errors() {
        QFETCH(QString, line);
        QFETCH(QString, message);
        try {
            plain_codec().read(line, known);
            QFAIL("the line was read");
        } catch (const Error& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // Blank lines and comments give an empty result instead of an error, so a caller has to test
    // the result before using it.
    void skipped_lines_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   \t ";
        QTest::newRow("line break") << "\n";
        QTest::newRow("comment") << "# 1, 2024-03-05 09:15:00+00:00, a@b.cd: Foo(\"a\")";
        QTest::newRow("bare hash") << "#";
        // The plus is taken off and the rest goes through the cryptograph before the check for a
        // comment, so a comment is recognised behind the plus too.
        QTest::newRow("encrypted comment, pass-through") << "+# hidden";
    }
    void skipped_lines() {
        QFETCH(QString, line);
        QVERIFY(!plain_codec().read(line, known));
    }

    void parameters_round_trip_data() {
        QTest::addColumn<QString>("param");
        QTest::newRow("empty") << "";
        QTest::newRow("trailing backslash") << "ends\\";
        QTest::newRow("backslash before quote") << "a\\\"b";
        // Five backslashes have to be written as ten. An odd number left in front of the closing
        // quote would escape it, and the parameter would run on into the next one.
        QTest::newRow("only backslashes") << "\\\\\\\\\\";
        QTest::newRow("only quotes") << "\"\"\"\"\"";
        QTest::newRow("escaped-looking") << "\\\"\\\\\\\"\"";
        QTest::newRow("non-ASCII") << "Zürich 東京 🍅";
        QTest::newRow("tabs") << "a\tb\t";
        // Unicode treats these three as line or paragraph ends. Here they are ordinary characters,
        // as only LF and CR end a line of the file.
        QTest::newRow("U+2028") << "a\u2028b\u2029c\u0085d";
        QTest::newRow("parentheses and commas") << "f(\"x\", \"y\"), z";
        // The two characters that need escapes come at the very end, after a long run that needs
        // none.
        QTest::newRow("100 kB") << QString(100 * 1024, QChar(u'x')) + QStringLiteral("\\\"");
    }
    void parameters_round_trip() {
        QFETCH(QString, param);
        const LineCodec codec = plain_codec();
        // The value stands first and third with known neighbours, so one that runs past its
        // closing quote or stops early also spoils the parameter after it. Four is the most that a
        // line gives back.
        const CommandRecord r =
            record({param, QStringLiteral("second"), param, QStringLiteral("last")});
        const QString line = codec.write(r);
        const auto back = codec.read(line + u'\n', known);
        QVERIFY(back);
        QCOMPARE(*back, r);
        // Writing the result again has to give the same text, so a file that is read and rewritten
        // does not change.
        QCOMPARE(codec.write(*back), line);
    }

    // A line's short fields may share the strings of earlier lines read on the same thread:
    // many distinct values, more than are kept and falling on the same places, still read back
    // as written, and so does a value read again after others took its place.
    void short_fields_read_back_as_written_whatever_came_before() {
        const LineCodec codec = plain_codec();
        QList<CommandRecord> records;
        // The first parameter differs in all 5000 records, the second repeats after 3000, the
        // identity after 7, and the last grows from empty to 59 characters. That mixes values seen
        // before with new ones and short ones with longer ones.
        for (int i = 0; i < 5000; ++i)
            records << CommandRecord{i + 1,
                                     kWhen,
                                     QStringLiteral("user%1@local.host").arg(i % 7),
                                     i % 2 ? QStringLiteral("Foo") : QStringLiteral("Bar"),
                                     {QString::number(i), QStringLiteral("p%1").arg(i % 3000),
                                      QString(), QStringLiteral("x").repeated(i % 60)}};
        // The second pass reads the same values once thousands of others have been through, so a
        // shared string that was replaced in between must not turn up in the wrong record.
        for (int pass = 0; pass < 2; ++pass) {
            for (const CommandRecord& r : std::as_const(records)) {
                const auto back = codec.read(codec.write(r) + u'\n', known);
                QVERIFY(back);
                QCOMPARE(*back, r);
            }
        }
    }

    // The reader fills the lists of later lines where it can: a list read earlier and still
    // held, or changed by its holder, stays as it is whatever is read after it, and a change
    // made to one shows in no other.
    void parameter_lists_read_earlier_stay_as_read() {
        const LineCodec codec = plain_codec();
        QList<CommandRecord> written, read;
        for (int i = 0; i < 40; ++i) {
            QStringList params;
            for (int p = 0; p <= i % 4; ++p) // one to four, which a line reads back whole
                params << QStringLiteral("p%1-%2").arg(i).arg(p);
            // A list of one gets its empty second entry here, as the writer would add it and the
            // record read back would otherwise differ from the one kept in `written`.
            while (params.size() < 2)
                params << QString();
            written << record(params);
            const auto back = codec.read(codec.write(written.last()) + u'\n', known);
            QVERIFY(back);
            read << *back;
            // Every fifth list is changed in the held copy, and `written` gets the same change. If
            // the held list still shared its storage with the reader, the change would appear in a
            // record read later.
            if (i % 5 == 0) {
                read.last().params[0] = QStringLiteral("changed %1").arg(i);
                written.last().params[0] = read.last().params[0];
            }
            if (i % 3 == 0) {
                // A list dropped at once is the reader's to fill again.
                written.removeLast();
                read.removeLast();
            }
        }
        // Compared only after all 40 reads, so that a later read which overwrote an earlier list
        // is noticed. The 14 records with i divisible by 3 were dropped, which leaves 26.
        QCOMPARE(read, written);
    }

    void long_parameters_with_unusual_separators_read_data() {
        QTest::addColumn<QString>("param");
        QTest::newRow("100 kB of letters") << QString(100 * 1024, QChar(u'y'));
        QTest::newRow("100 kB of escapes") << QStringLiteral("\\\"").repeated(50 * 1024);
    }
    void long_parameters_with_unusual_separators_read() {
        QFETCH(QString, param);
        // The blanks around each value, along with those before the commas and the parenthesis,
        // are legal but not what the writer produces.
        const QString quoted = QStringLiteral(" \"") + param + QStringLiteral("\" ");
        const QString line = QStringLiteral("1 , ") + kT + QStringLiteral(" , a@b.cd : Foo (") +
                             QStringList(5, quoted).join(u',') + u')';
        // Makes sure that the line is one the hand-written reader declines, so the read below
        // really depends on the regular expression coping with 100 kB parameters. If the fast
        // reader learns this form, the test needs another one.
        QVERIFY(!LineCodec::match_fast(line));
        const auto r = plain_codec().read(line, known);
        QVERIFY(r);
        // Five equal parameters come back as four, by the rule of the first three and the last.
        // The text was put into the line in its escaped form, so it is unescaped for the
        // comparison: 50 * 1024 pairs become as many quotes.
        QCOMPARE(r->params, QStringList(4, LineCodec::unescape_parameter(param)));
    }

    void unstorable_records_are_refused_data() {
        QTest::addColumn<CommandRecord>("record");
        QTest::addColumn<QString>("message");
        QTest::newRow("LF in parameter") << record({QStringLiteral("ok"), QStringLiteral("a\nb")})
                                         << "Cannot store the command Foo: parameter 2 holds a "
                                            "line break, which a data-file line cannot hold";
        // Parameters are counted from 1 in the message, and a CR alone is refused just like an LF.
        QTest::newRow("CR in parameter") << record({QStringLiteral("a\r")})
                                         << "Cannot store the command Foo: parameter 1 holds a "
                                            "line break, which a data-file line cannot hold";
        // Written as it is, this identity would end the line early and leave "2, x" to be read as
        // a line of its own.
        CommandRecord bad_user = record({});
        bad_user.user_identity = QStringLiteral("a@b.cd\n2, x");
        QTest::newRow("LF in identity") << bad_user
                                        << "Cannot store the command Foo: the user identity holds "
                                           "a line break, which a data-file line cannot hold";
        // Only the instants that the reader reads back: the years 1 to 9999 in UTC.
        const QString outside = QStringLiteral("Cannot store the command Foo: its time lies "
                                               "outside the years 1 to 9999, which a data-file "
                                               "line cannot hold");
        CommandRecord year_0 = record({});
        // One microsecond outside the range, here and at the other end below, so a check that is
        // off by a single step is noticed.
        year_0.when = Timestamp::earliest_writable() - TimeSpan::from_microseconds(1);
        QTest::newRow("a time in year 0") << year_0 << outside;
        CommandRecord year_10000 = record({});
        year_10000.when = Timestamp::latest_writable() + TimeSpan::from_microseconds(1);
        QTest::newRow("a time in year 10000") << year_10000 << outside;
    }
    void unstorable_records_are_refused() {
        QFETCH(CommandRecord, record);
        QFETCH(QString, message);
        auto settings = settings_with_encryption(true);
        // Both cryptographs have to refuse with the same message. Encryption would hide a line
        // break within the token, but a record that is refused in plain form must not become
        // storable by being encrypted.
        for (const auto& crypto :
             {std::shared_ptr<AbstractCryptograph>(std::make_shared<NoCryptograph>(*settings)),
              std::shared_ptr<AbstractCryptograph>(
                  std::make_shared<FernetCryptograph>(*settings))}) {
            try {
                LineCodec(crypto).write(record);
                QFAIL("a line that could not be read back was written");
            } catch (const ValueError& e) {
                QCOMPARE(e.message(), message);
            }
        }
    }

    // The bare "ReplayCompleted()" carries no number, time, user or parameters, so the record
    // holds 0, no time and empty values. Code that uses the time of a record has to allow for its
    // absence.
    void short_form() {
        const auto r = plain_codec().read(QStringLiteral("ReplayCompleted()"), known);
        QVERIFY(r);
        QCOMPARE(
            *r, (CommandRecord{0, std::nullopt, QString(), QStringLiteral("ReplayCompleted"), {}}));
        try {
            // The short form skips the usual fields but not the question whether the command is
            // known, so a registry without it still refuses the line.
            plain_codec().read(QStringLiteral("ReplayCompleted()"), [](const QString& n) {
                return n != QStringLiteral("ReplayCompleted");
            });
            QFAIL("read without a registered command");
        } catch (const LookupError& e) {
            QCOMPARE(e.message(), QStringLiteral("Unknown strategy: ReplayCompleted"));
        }
    }

    // The fast reader takes the identity of the line read last as a whole: whichever it is,
    // the reader and the pattern agree.
    void fast_reader_agrees_with_the_pattern_data() {
        QTest::addColumn<QString>("identity_read_before");
        QTest::newRow("the lines' own identity") << QStringLiteral("a@b.cd");
        QTest::newRow("another identity of the lines") << QStringLiteral("u_1@a-b.c-d.io");
        QTest::newRow("an identity of none of them") << QStringLiteral("someone@else.org");
        // It matches a line's identity up to "co", where the line goes on with "m". Comparing only
        // the beginning of the field would take the shorter identity for the whole one.
        QTest::newRow("a prefix of a line's identity")
            << QStringLiteral("first.last-x@mail.example.co");
        QTest::newRow("beyond ASCII, read by the pattern") << QStringLiteral("ä@ö.üü");
    }
    void fast_reader_agrees_with_the_pattern() {
        QFETCH(QString, identity_read_before);
        const auto before = plain_codec().read(
            QStringLiteral("1, ") + kT + QStringLiteral(", ") + identity_read_before +
                QStringLiteral(": Foo(\"a\", \"b\")"),
            known);
        QVERIFY(before);
        QCOMPARE(before->user_identity, identity_read_before);
        int fast = 0;
        for (const QString& line : awkward_lines()) {
            // The regular expression is the authority. The hand-written reader may decline a line
            // that the pattern accepts, but what it accepts the pattern must accept too, with
            // equal fields. LineCodec::match has to give the pattern's answer in both cases.
            const auto by_pattern = LineCodec::match_pattern(line);
            const auto by_hand = LineCodec::match_fast(line);
            if (by_hand) {
                ++fast;
                QVERIFY2(by_pattern, qPrintable(line));
                QVERIFY2(*by_hand == *by_pattern, qPrintable(line));
            }
            const auto combined = LineCodec::match(line);
            QCOMPARE(bool(combined), bool(by_pattern));
            if (combined)
                QVERIFY2(*combined == *by_pattern, qPrintable(line));
        }
        QVERIFY(fast > 100); // the hand-written reader did take part
    }

    void pattern_is_compiled_once_with_unicode_classes() {
        // Equal addresses show that each call returns the same object, so the expression is not
        // compiled anew for every line.
        QCOMPARE(&LineCodec::REGEX(), &LineCodec::REGEX());
        QVERIFY(LineCodec::REGEX().isValid());
        QVERIFY(LineCodec::REGEX().patternOptions() &
                QRegularExpression::UseUnicodePropertiesOption);
    }

    // Writes a record under Fernet encryption, looks for traces of it in the line, and reads it
    // back with the same codec. The plus is what tells the reader to decrypt.
    void encrypted_lines() {
        auto settings = settings_with_encryption(true);
        const LineCodec codec(std::make_shared<FernetCryptograph>(*settings));
        const CommandRecord r = record({QStringLiteral("secret \"text\""), QStringLiteral("ü")});
        const QString line = codec.write(r);
        QVERIFY(line.startsWith(u'+'));
        // Nothing of the record in clear. A bare "Foo" is no probe: a random token holds those
        // three letters in about one line in a thousand.
        for (const QString& clear : {QStringLiteral("user@local.host"), QStringLiteral("Foo("),
                                     QStringLiteral("secret")})
            QVERIFY2(!line.contains(clear), qPrintable(line));
        QCOMPARE(*codec.read(line + u'\n', known), r);
        // A command that may not be encrypted is written plain.
        QCOMPARE(codec.write(r, false), plain_codec().write(r));
    }

    // The switch governs writing alone. After encryption is turned off, a file may hold older
    // encrypted lines among newer plain ones, and both have to stay readable with the same key.
    void disabled_cryptograph_writes_plain_and_still_reads_encrypted() {
        auto on = settings_with_encryption(true);
        const QString encrypted =
            LineCodec(std::make_shared<FernetCryptograph>(*on)).write(record({}));
        auto off = settings_with_encryption(false);
        const LineCodec codec(std::make_shared<FernetCryptograph>(*off));
        QVERIFY(!codec.write(record({})).startsWith(u'+'));
        QCOMPARE(*codec.read(encrypted, known), record({QString(), QString()}));
    }

    void pass_through_writes_plain_whatever_the_settings() {
        auto on = settings_with_encryption(true);
        const LineCodec codec(std::make_shared<NoCryptograph>(*on));
        QVERIFY(!codec.write(record({})).startsWith(u'+'));
        const QString plain = codec.write(record({QStringLiteral("a")}));
        // Taking the plus off and decrypting are separate steps. NoCryptograph returns the text as
        // it is, so a plain line behind a plus reads like any other.
        QCOMPARE(*codec.read(u'+' + plain, known), record({QStringLiteral("a"), QString()}));
    }

    void undecryptable_lines_data() {
        QTest::addColumn<bool>("pass_through");
        QTest::newRow("other passphrase") << false;
        QTest::newRow("no cryptograph") << true;
    }
    // A wrong key and a missing cryptograph both have to end in UndecryptableLineError, so that a
    // caller can tell such a line from one with broken content.
    void undecryptable_lines() {
        QFETCH(bool, pass_through);
        auto writer_settings = settings_with_encryption(true);
        const QString line =
            LineCodec(std::make_shared<FernetCryptograph>(*writer_settings)).write(record({}));
        auto reader_settings = settings_with_encryption(true);
        // The passphrase and the cached key are both replaced, so neither setting of the reader
        // still agrees with the writer's.
        reader_settings->set(
            Params{{S::SOURCE_ENCRYPTION_KEY, QStringLiteral("another passphrase")},
                   {S::SOURCE_ENCRYPTION_KEY_CACHE,
                    QString::fromLatin1(FernetCodec::derive_key("another", "salt", 1))}});
        std::shared_ptr<AbstractCryptograph> crypto;
        // The pass-through cryptograph gives the token back unchanged, so it is the syntax check
        // that fails. The message then quotes the token without its plus, shortened by
        // text::excerpt.
        if (pass_through)
            crypto = std::make_shared<NoCryptograph>(*reader_settings);
        else
            crypto = std::make_shared<FernetCryptograph>(*reader_settings);
        try {
            LineCodec(crypto).read(line + u'\n', known);
            QFAIL("an encrypted line was read with the wrong key");
        } catch (const UndecryptableLineError& e) {
            if (pass_through)
                QCOMPARE(e.message(), QStringLiteral("Bad syntax: ") + text::excerpt(line.mid(1)));
            else
                QVERIFY(e.message().startsWith(QStringLiteral("Cannot decrypt an encrypted line")));
        }
    }

    // The key is right here and the content is wrong, the reverse of undecryptable_lines. The
    // error has to be a plain ValueError, as another key would not help with such a line.
    void decrypted_garbage_is_bad_syntax() {
        auto settings = settings_with_encryption(true);
        auto crypto = std::make_shared<FernetCryptograph>(*settings);
        // encrypt returns the token alone; the plus belongs to the line format and is added by the
        // codec, or by hand as here.
        const QString line = u'+' + crypto->encrypt(QStringLiteral("not a command"));
        try {
            LineCodec(crypto).read(line, known);
            QFAIL("garbage was read");
        } catch (const UndecryptableLineError&) {
            QFAIL("a line that decrypted counts as undecryptable");
        } catch (const ValueError& e) {
            // What decrypted stays private: its length only, as it has no number or name.
            QCOMPARE(e.message(), QStringLiteral("Bad syntax in an encrypted line (13 characters)"));
        }
    }

    void debug_lines() {
        test::LogCapture log;
        // The apostrophe shows how the log quotes values: single quotes as a rule, double quotes
        // around a value that holds an apostrophe.
        const QString plain = line_of(QStringLiteral("\"it's\", \"b\""));
        plain_codec().read(plain, known);
        QCOMPARE(
            log.messages().last(),
            QStringLiteral("Deserialized string to strategy: '1' / '2024-03-05 09:15:00+00:00' / "
                           "'a@b.cd' / 'Foo' / [\"it's\", 'b']"));
        auto settings = settings_with_encryption(true);
        const LineCodec codec(std::make_shared<FernetCryptograph>(*settings));
        // The record is written and read only for the log entry it leaves. For an encrypted line
        // that entry names the sequence number and the command, and leaves out time, user and
        // parameters.
        codec.read(codec.write(record({QStringLiteral("private words")})), known);
        QCOMPARE(log.messages().last(),
                 QStringLiteral("Deserialized encrypted string to strategy: '1' / 'Foo'"));
        // Looks through everything logged since the start of the test, not just the last entry, so
        // that neither writing nor reading may leak the parameter.
        for (const QString& l : log.lines())
            QVERIFY2(!l.contains(QStringLiteral("private words")), qPrintable(l));
    }

    // Takes one command object through the serializer and back: its getters supply the record,
    // LineCodec's line format carries it, and the registry's factory builds the new object.
    // Comments, the short form and an unknown name are tried on the same serializer.
    void strategy_layer() {
        auto settings = settings_with_encryption(false);
        BasicSimpleSerializer<FakeStrategy> s(settings, std::make_shared<NoCryptograph>(*settings),
                                              fake_registry());
        FakeStrategy in{3,
                        kWhen,
                        QStringLiteral("user@local.host"),
                        QStringLiteral("Foo"),
                        {QStringLiteral("x")},
                        true,
                        {}};
        const QString line = s.serialize(in);
        QCOMPARE(line,
                 QStringLiteral("3, 2024-03-05 09:15:00+00:00, user@local.host: Foo(\"x\", \"\")"));
        const auto out = s.deserialize(line + u'\n');
        QVERIFY(out);
        QCOMPARE(out->seq, 3);
        QCOMPARE(out->when, OptTimestamp(kWhen));
        QCOMPARE(out->user, in.user);
        QCOMPARE(out->name, QStringLiteral("Foo"));
        // The new object gets the parameters of the line, so the empty one added in writing stays:
        // {"x"} comes back as {"x", ""}.
        QCOMPARE(out->params, (QStringList{QStringLiteral("x"), QString()}));
        // The factory has to receive the very settings object that the serializer was given, as
        // shared pointers compare by address.
        QCOMPARE(out->settings, std::shared_ptr<AbstractSettings>(settings));
        QVERIFY(!s.deserialize(QStringLiteral("# comment")));
        const auto short_form = s.deserialize(QStringLiteral("ReplayCompleted()"));
        QVERIFY(short_form);
        QCOMPARE(short_form->name, QStringLiteral("ReplayCompleted"));
        QVERIFY(!short_form->when);
        try {
            // The line is well formed and fails only because the registry returns no factory for
            // "Bar".
            s.deserialize(QString(line).replace(QStringLiteral("Foo"), QStringLiteral("Bar")));
            QFAIL("an unknown command was built");
        } catch (const LookupError& e) {
            QCOMPARE(e.message(), QStringLiteral("Unknown strategy: Bar"));
        }
        QVERIFY(s.to_text().startsWith(QStringLiteral(
            "SimpleSerializer with settings MockSettings and cryptograph NoCryptograph")));
    }

    void strategy_layer_encrypts_only_encryptable_commands() {
        auto settings = settings_with_encryption(true);
        BasicSimpleSerializer<FakeStrategy> s(
            settings, std::make_shared<FernetCryptograph>(*settings), fake_registry());
        FakeStrategy data{1,    kWhen, QStringLiteral("user@local.host"), QStringLiteral("Foo"), {},
                          true, {}};
        // The two commands differ in this flag alone, so the plus on one line and its absence on
        // the other can only come from encryptable().
        FakeStrategy server = data;
        server.may_encrypt = false;
        QVERIFY(s.serialize(data).startsWith(u'+'));
        QVERIFY(!s.serialize(server).startsWith(u'+'));
        QCOMPARE(s.deserialize(s.serialize(data))->params, (QStringList{QString(), QString()}));
    }
};

// Supplies main with a QCoreApplication, so the test needs no display. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSimpleSerializer)
#include "tst_simple_serializer.moc"
