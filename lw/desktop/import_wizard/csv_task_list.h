#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace lw {

/// One row of a CSV text: its fields, and the line of the text on which it begins, from 1.
struct CsvRow {
    QStringList fields;
    qsizetype line = 0;

    bool operator==(const CsvRow&) const = default;
};

/// The rows of a CSV text: rows end at LF, CR or CR LF; fields are split at `separator`; a field
/// that begins with a double quote runs to its closing quote (separators and line breaks
/// included, two quotes standing for one), and text after the closing quote is kept. A quote
/// anywhere else is an ordinary character; nothing is trimmed. An empty line is a row without
/// fields, and a line break at the very end makes no row. One leading byte-order mark is not
/// part of the first field. A row's line counts every line break before it, those inside
/// quoted fields too, so it is the line an editor shows.
///
/// A quoted field that is still open at the end of the text is an Error naming the line it
/// begins on: a stray quote would otherwise swallow the rest of the file into one field.
QList<CsvRow> parse_csv(const QString& text, const QString& separator);

/// The text of a CSV file, read whole and decoded as UTF-8. An Error when the file cannot be
/// read or is not valid UTF-8 (nothing is replaced silently).
QString read_utf8_file(const QString& path);

} // namespace lw
