/*
 * Pins down the behaviour of the variant type Value and its ordered map Params: which conversions
 * are allowed, what counts as none, and how both are written as debug text. Params holds Values
 * and a Value can hold Params, so the text is built through nested levels, and masking has to work
 * at each of them.
 */
#include "lw/core/base/value.h"

#include <QTest>

using lw::Params;
using lw::Value;

// Lets Value be a test data column; the macro has to stand outside any namespace and before the
// first use of the type there.
Q_DECLARE_METATYPE(lw::Value)

class TestValue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void params_keep_insertion_order_and_replace_in_place() {
        Params p{{"b", 1}, {"a", "x"}};
        p.set("c", true);
        // Setting an existing key changes its value but not its place, so b stays first.
        p.set("b", 2);
        QCOMPARE(p.keys(), QStringList({"b", "a", "c"}));
        QCOMPARE(p.value(u"b").to_int(), qint64(2));
        QVERIFY(p.value(u"missing").is_none());
        QVERIFY_THROWS_EXCEPTION(lw::LookupError, p.at(u"missing"));
        QVERIFY(p.remove(u"a"));
        QCOMPARE(p.keys(), QStringList({"b", "c"}));
    }

    void none_is_distinct_from_empty_text() {
        QVERIFY(Value().is_none());
        // Even a null QString counts as text, so a missing value has to be given as Value()
        // instead.
        QVERIFY(!Value(QString()).is_none());
        QVERIFY(!(Value() == Value(QString())));
        QVERIFY(Value(lw::OptTimestamp()).is_none());
    }

    void wrong_kind_is_a_type_error() {
        QVERIFY_THROWS_EXCEPTION(lw::TypeError, Value(1).to_string());
        QVERIFY_THROWS_EXCEPTION(lw::TypeError, Value("x").to_bool());
        // An integer widens to double, while the conversions above throw rather than turn a number
        // into text or text into a bool.
        QCOMPARE(Value(3).to_double(), 3.0);
    }

    void objects_round_trip() {
        struct Thing {
            int n;
        };
        const Value v = Value::object(Thing{7});
        QVERIFY(v.holds_object<Thing>());
        QCOMPARE(v.object<Thing>().n, 7);
        QVERIFY(!v.holds_object<int>());
        QVERIFY_THROWS_EXCEPTION(lw::TypeError, v.object<int>());
    }

    void debug_text_data() {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << Value() << "None";
        QTest::newRow("bool") << Value(true) << "True";
        // A whole float keeps its .0, which tells it apart from an integer in the text.
        QTest::newRow("float") << Value(1500.0) << "1500.0";
        QTest::newRow("text") << Value("it") << "'it'";
        QTest::newRow("text with quote") << Value("it's") << "\"it's\"";
        QTest::newRow("list") << Value(QStringList{"a", "b"}) << "['a', 'b']";
        QTest::newRow("map") << Value(Params{{"k", 1}, {"n", Value()}}) << "{'k': 1, 'n': None}";
        QTest::newRow("instant") << Value(lw::Timestamp::from_utc(2024, 3, 5, 9, 15))
                                 << "2024-03-05 09:15:00+00:00";
    }
    void debug_text() {
        QFETCH(Value, value);
        QFETCH(QString, text);
        QCOMPARE(value.debug_text(), text);
    }

    // The masked keys here end in "!", and the mask replaces the value but keeps the key. A none
    // stays readable, so an unset secret can be told from a set one.
    void secrets_are_masked_at_any_depth() {
        const Params inner{{"Source.password!", "hunter2"}, {"Source.type", "local"}};
        const Params outer{{"old_values", inner}, {"Top.secret!", "x"}, {"Null.secret!", Value()}};
        const QString text = outer.debug_text();
        QVERIFY(!text.contains("hunter2"));
        QVERIFY(!text.contains("'x'"));
        QVERIFY(text.contains("'Source.password!': *****"));
        QVERIFY(text.contains("'Source.type': 'local'"));
        QVERIFY(text.contains("'Null.secret!': None"));
    }
};


QTEST_GUILESS_MAIN(TestValue)
#include "tst_value.moc"
