// The CSV reading of the task-list import: rows and their ends, quoted fields, blanks kept,
// empty lines, the byte-order mark, a quote left open, and the strict UTF-8 of the file.

#include "lw/core/base/errors.h"
#include "lw/desktop/import_wizard/csv_task_list.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lw;

class TstCsvTaskList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rows_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QList<QStringList>>("rows");
        using Rows = QList<QStringList>;
        QTest::newRow("nothing") << ""
                                 << "," << Rows{};
        QTest::newRow("a line feed at the end makes no row") << "a,b,c\n"
                                                             << "," << Rows{{"a", "b", "c"}};
        QTest::newRow("no line feed at the end") << "a,b,c"
                                                 << "," << Rows{{"a", "b", "c"}};
        QTest::newRow("CR LF, CR and LF") << "a\r\nb\rc\nd"
                                          << "," << Rows{{"a"}, {"b"}, {"c"}, {"d"}};
        QTest::newRow("an empty line is a row without fields")
            << "a,b,c\n\nd,e,f\n"
            << "," << Rows{{"a", "b", "c"}, {}, {"d", "e", "f"}};
        QTest::newRow("empty fields") << ",,\n"
                                      << "," << Rows{{"", "", ""}};
        QTest::newRow("blanks stay") << " a , b ,c \n"
                                     << "," << Rows{{" a ", " b ", "c "}};
        QTest::newRow("a quoted separator and line break")
            << "\"a,b\",\"c\nd\",e\nf,g,h"
            << "," << Rows{{"a,b", "c\nd", "e"}, {"f", "g", "h"}};
        QTest::newRow("doubled quotes") << "\"say \"\"hi\"\"\",x"
                                        << "," << Rows{{"say \"hi\"", "x"}};
        QTest::newRow("a quote inside a field is a character") << "a\"b,c\"\n"
                                                               << "," << Rows{{"a\"b", "c\""}};
        QTest::newRow("text after the closing quote is kept") << "\"ab\"cd,e"
                                                              << "," << Rows{{"abcd", "e"}};
        QTest::newRow("an empty quoted field at the end") << "a,\"\""
                                                          << "," << Rows{{"a", ""}};
        QTest::newRow("a separator at the very end") << "a,"
                                                     << "," << Rows{{"a", ""}};
        QTest::newRow("semicolons") << "a;b,c;d"
                                    << ";" << Rows{{"a", "b,c", "d"}};
        QTest::newRow("tabs") << "a\tb c\td"
                              << "\t" << Rows{{"a", "b c", "d"}};
        QTest::newRow("a separator of several characters") << "a::b:c::d"
                                                           << "::" << Rows{{"a", "b:c", "d"}};
        QTest::newRow("one byte-order mark goes") << QString(QChar(0xFEFF)) + "a,b"
                                                  << "," << Rows{{"a", "b"}};
        QTest::newRow("a byte-order mark before a quoted field")
            << QString(QChar(0xFEFF)) + "\"a,b\",c"
            << "," << Rows{{"a,b", "c"}};
        QTest::newRow("a second byte-order mark stays")
            << QString(2, QChar(0xFEFF)) + "a"
            << "," << Rows{{QString(QChar(0xFEFF)) + "a"}};
    }
    void rows() {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(parse_csv(text, separator), rows);
    }

    // A quote left open would swallow the rest of the file into one field.
    void an_open_quote_is_an_error_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("in the first row") << "\"a,b\n"
                                          << "the quoted field that begins in row 1 is not closed";
        QTest::newRow("after good rows") << "a,b,c\nd,e,f\ng,\"h\ni,j"
                                         << "the quoted field that begins in row 3 is not closed";
        QTest::newRow("a doubled quote at the end")
            << "a,\"b\"\""
            << "the quoted field that begins in row 1 is not closed";
    }
    void an_open_quote_is_an_error() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            parse_csv(text, QStringLiteral(","));
            QFAIL("no error");
        } catch (const ValueError& error) {
            QCOMPARE(error.message(), message);
        }
    }

    void files_are_strict_utf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("K\xC3\xBC"
                                             "che,\xE2\x82\xAC")
                               << QString::fromUtf8("Küche,€");
        QTest::newRow("a byte-order mark is read") << QByteArray("\xEF\xBB\xBF"
                                                                 "a")
                                                   << QString(QChar(0xFEFF)) + "a";
        QTest::newRow("Latin-1") << QByteArray("K\xFC"
                                               "che")
                                 << QString();
        QTest::newRow("a cut sequence at the end") << QByteArray("a\xE2\x82") << QString();
        QTest::newRow("an encoded surrogate") << QByteArray("\xED\xA0\x80") << QString();
    }
    void files_are_strict_utf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tasks.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        if (!text.isNull()) {
            QCOMPARE(read_utf8_file(path), text);
            return;
        }
        try {
            read_utf8_file(path);
            QFAIL("no error");
        } catch (const ValueError& error) {
            QCOMPARE(error.message(), "Cannot read " + path + ": it is not UTF-8 text");
        }
    }
};

QTEST_GUILESS_MAIN(TstCsvTaskList)
#include "tst_csv_task_list.moc"
