/*
 * Splits delimited text into rows of fields, each row with the line it starts on, and reads a file
 * as strict UTF-8. The parser is a single pass with one index and a line counter: the outer loop
 * takes a row, the next a field, the innermost a quoted part. Quotes may enclose separators and
 * line breaks, so one row can cover several lines. Failures come as exceptions: IoError for
 * reading, ValueError for bad content.
 */
#include "lw/desktop/import_wizard/csv_task_list.h"

#include "lw/core/base/errors.h"

#include <QFile>
#include <QStringDecoder>

namespace lw {
namespace {

bool line_break(QChar c) {
    return c == u'\n' || c == u'\r';
}

/// Whether the character at `i` ends a line: LF, or CR without LF after it (CR LF ends its line
/// at the LF).
bool ends_line(const QString& text, qsizetype i) {
    return text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'));
}

} // namespace

QList<CsvRow> parse_csv(const QString& text, const QString& separator) {
    // An empty separator would match at each position and move the index by 0, so the field loop
    // would not end.
    if (separator.isEmpty())
        throw ValueError(QStringLiteral("The CSV column separator is empty"));
    QList<CsvRow> rows;
    const qsizetype n = text.size();
    // A byte-order mark left in place would join the first field and hide its opening quote.
    qsizetype i = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    qsizetype line = 1;
    while (i < n) {
        const qsizetype row_line = line;
        QStringList fields;
        // An empty line gives a row with no fields, not a row with one empty field.
        if (!line_break(text[i])) {
            while (true) {
                QString field;
                if (text[i] == u'"') {
                    const qsizetype opened_on = line;
                    ++i;
                    while (true) {
                        if (i >= n)
                            throw ValueError(QStringLiteral("the quoted field that begins in row "
                                                            "%1 is not closed")
                                                 .arg(opened_on));
                        if (text[i] == u'"') {
                            if (i + 1 < n && text[i + 1] == u'"') {
                                field += u'"';
                                i += 2;
                                continue;
                            }
                            ++i;
                            break;
                        }
                        // A quoted CR LF raises the count once, at its LF, though both characters
                        // stay in the field.
                        if (ends_line(text, i))
                            ++line;
                        field += text[i++];
                    }
                }
                // Also runs after a closing quote, so "ab"c gives abc; a quote later in an
                // unquoted field is an ordinary character.
                while (i < n && !line_break(text[i]) &&
                       !QStringView(text).sliced(i).startsWith(separator))
                    field += text[i++];
                fields.append(field);
                if (i < n && !line_break(text[i])) {
                    i += separator.size(); // the separator: another field follows, maybe empty
                    // With a comma as separator, a text ending in "a," gives two fields, a and an
                    // empty one. Stopping here also keeps text[i] within the text.
                    if (i >= n) {
                        fields.append(QString());
                        break;
                    }
                    continue;
                }
                break;
            }
        }
        // The row's end: CR LF, CR or LF.
        if (i < n && text[i] == u'\r') {
            ++i;
            if (i < n && text[i] == u'\n')
                ++i;
            ++line;
        } else if (i < n && text[i] == u'\n') {
            ++i;
            ++line;
        }
        rows.append({fields, row_line});
    }
    return rows;
}

QString read_utf8_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even when reading fails, so without this test a cut file would
    // pass as whole.
    if (file.error() != QFileDevice::NoError)
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    // Stateless: a sequence cut at the end of the file is an error too. The byte-order mark is
    // kept here; the CSV reading drops one.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    // The decoding happens as the result becomes a QString, so hasError() must be asked after this
    // line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ValueError(QStringLiteral("Cannot read %1: it is not UTF-8 text").arg(path));
    return text;
}

} // namespace lw
