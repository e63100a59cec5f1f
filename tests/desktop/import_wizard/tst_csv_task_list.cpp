// The CSV reading of the task-list import: rows and their ends, the lines they begin on, quoted
// fields, blanks kept, empty lines, the byte-order mark, a quote left open, and the strict UTF-8 of
// the file.

#include "lw/core/base/errors.h"
#include "lw/desktop/import_wizard/csv_task_list.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lw;

// Tests the parser on text in memory and the file reader on bytes on disk, separately. The
// parser's fields, line numbers and errors each have their own table, so a wrong line number does
// not fail the field tests.
class TstCsvTaskList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rows_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QList<QStringList>>("rows");
        using Rows = QList<QStringList>;
        // Empty text gives no row at all, unlike an empty line, which gives a row without fields.
        QTest::newRow("nothing") << ""
                                 << "," << Rows{};
        QTest::newRow("a line feed at the end makes no row") << "a,b,c\n"
                                                             << "," << Rows{{"a", "b", "c"}};
        QTest::newRow("no line feed at the end") << "a,b,c"
                                                 << "," << Rows{{"a", "b", "c"}};
        // Four rows and no more: CR LF read as two breaks would put an empty row between "a" and
        // "b".
        QTest::newRow("CR LF, CR and LF") << "a\r\nb\rc\nd"
                                          << "," << Rows{{"a"}, {"b"}, {"c"}, {"d"}};
        QTest::newRow("an empty line is a row without fields")
            << "a,b,c\n\nd,e,f\n"
            << "," << Rows{{"a", "b", "c"}, {}, {"d", "e", "f"}};
        // Two separators make three fields; a row of empty fields differs from the row without
        // fields above.
        QTest::newRow("empty fields") << ",,\n"
                                      << "," << Rows{{"", "", ""}};
        QTest::newRow("blanks stay") << " a , b ,c \n"
                                     << "," << Rows{{" a ", " b ", "c "}};
        // Inside quotes the comma and the line feed are text, so the first row spans two lines and
        // the second begins at "f".
        QTest::newRow("a quoted separator and line break")
            << "\"a,b\",\"c\nd\",e\nf,g,h"
            << "," << Rows{{"a,b", "c\nd", "e"}, {"f", "g", "h"}};
        // Of the three quotes before the comma, the first two stand for one character and the
        // third closes the field.
        QTest::newRow("doubled quotes") << "\"say \"\"hi\"\"\",x"
                                        << "," << Rows{{"say \"hi\"", "x"}};
        // A quote opens a quoted field only as the field's first character, so the comma here
        // still separates.
        QTest::newRow("a quote inside a field is a character") << "a\"b,c\"\n"
                                                               << "," << Rows{{"a\"b", "c\""}};
        QTest::newRow("text after the closing quote is kept") << "\"ab\"cd,e"
                                                              << "," << Rows{{"abcd", "e"}};
        QTest::newRow("an empty quoted field at the end") << "a,\"\""
                                                          << "," << Rows{{"a", ""}};
        // The text ends right after the separator, yet the empty field behind it counts.
        QTest::newRow("a separator at the very end") << "a,"
                                                     << "," << Rows{{"a", ""}};
        QTest::newRow("semicolons") << "a;b,c;d"
                                    << ";" << Rows{{"a", "b,c", "d"}};
        QTest::newRow("tabs") << "a\tb c\td"
                              << "\t" << Rows{{"a", "b c", "d"}};
        // The single colon in "b:c" is only part of the separator and stays in the field.
        QTest::newRow("a separator of several characters") << "a::b:c::d"
                                                           << "::" << Rows{{"a", "b:c", "d"}};
        QTest::newRow("one byte-order mark goes") << QString(QChar(0xFEFF)) + "a,b"
                                                  << "," << Rows{{"a", "b"}};
        // The mark must go before the first field is looked at; otherwise the quote would not be
        // its first character and the comma inside would split it.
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
        QList<QStringList> fields;
        for (const CsvRow& row : parse_csv(text, separator))
            fields.append(row.fields);
        QCOMPARE(fields, rows);
    }

    // A row is numbered by the line it begins on, as an editor shows the file: line breaks
    // inside quoted fields count, and CR LF is one.
    void rows_begin_on_their_lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("lines");
        using Lines = QList<qsizetype>;
        QTest::newRow("one row a line, empty lines too")
            << "a\n\nb\r\nc\rd" << Lines{1, 2, 3, 4, 5};
        QTest::newRow("after a quoted line break") << "Inbox,\"a\nb\",new\nInbox,x,bad\n"
                                                   << Lines{1, 3};
        QTest::newRow("after quoted CR LF, CR and LF") << "\"a\r\nb\rc\nd\",e\r\nf" << Lines{1, 5};
    }
    void rows_begin_on_their_lines() {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, lines);
        QList<qsizetype> begun;
        for (const CsvRow& row : parse_csv(text, QStringLiteral(",")))
            begun.append(row.line);
        QCOMPARE(begun, lines);
    }

    // A quote left open would swallow the rest of the file into one field.
    void an_open_quote_is_an_error_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("in the first row") << "\"a,b\n"
                                          << "the quoted field that begins in row 1 is not closed";
        QTest::newRow("after good rows") << "a,b,c\nd,e,f\ng,\"h\ni,j"
                                         << "the quoted field that begins in row 3 is not closed";
        // The open quote is in the second row by count, but the message says 3: the number follows
        // the file's lines, and the first row takes two.
        QTest::newRow("after a quoted line break")
            << "\"a\nb\",c\nd,\"e"
            << "the quoted field that begins in row 3 is not closed";
        // The last two quotes are one character of the field, so nothing closes it.
        QTest::newRow("a doubled quote at the end")
            << "a,\"b\"\""
            << "the quoted field that begins in row 1 is not closed";
    }
    void an_open_quote_is_an_error() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            parse_csv(text, QStringLiteral(","));
            // Reached only when the parser returns normally, which must fail the test.
            QFAIL("no error");
        } catch (const ValueError& error) {
            QCOMPARE(error.message(), message);
        }
    }

    // A null `text` marks bytes that must be refused.
    void files_are_strict_utf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The literals are split because a hex escape takes in every hex digit after it: the "c"
        // of "che" would become part of the escape.
        QTest::newRow("UTF-8") << QByteArray("K\xC3\xBC"
                                             "che,\xE2\x82\xAC")
                               << QString::fromUtf8("Küche,€");
        // The reader keeps the mark; removing it is left to the parser.
        QTest::newRow("a byte-order mark is read") << QByteArray("\xEF\xBB\xBF"
                                                                 "a")
                                                   << QString(QChar(0xFEFF)) + "a";
        // The byte FC cannot begin a UTF-8 sequence.
        QTest::newRow("Latin-1") << QByteArray("K\xFC"
                                               "che")
                                 << QString();
        // E2 announces three bytes and only two are there.
        QTest::newRow("a cut sequence at the end") << QByteArray("a\xE2\x82") << QString();
        // These bytes would decode to U+D800, a surrogate, which UTF-8 does not allow.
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
        // Closing flushes the buffered bytes, so the reader, which opens the path itself, finds
        // them all.
        file.close();
        // Tests for null, not for empty: the failing rows hold a default-constructed string.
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

// Nothing here needs a window or a screen, so the tests run on a QCoreApplication.
QTEST_GUILESS_MAIN(TstCsvTaskList)
#include "tst_csv_task_list.moc"
