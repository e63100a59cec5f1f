/*
 * Describes the screenshot pages as a table of data and appends to them on disk. The table gives a
 * page its file name, image suffix and style; add() writes the header when the page is not a file
 * yet, then appends one image line. Nothing is kept open or remembered between calls, so the page
 * on disk is the only record of what was added.
 */
#include "lw/e2e/galleries.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"
#include "lw/e2e/abstract_e2e_test.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace lw {

namespace {

void write_text(const QString& filename, QIODevice::OpenMode mode, const QString& text) {
    QFile file(filename);
    // text mode: a line feed becomes the platform's line ending
    if (!file.open(mode | QIODevice::Text))
        throw IoError(QStringLiteral("Cannot open the gallery ") + filename + QStringLiteral(": ") +
                      file.errorString());
    const QByteArray bytes = text.toUtf8();
    // QFile buffers what it is given, so without the flush a full disk could stay unnoticed at
    // this point.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw IoError(QStringLiteral("Cannot write the gallery ") + filename +
                      QStringLiteral(": ") + file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw IoError(QStringLiteral("Cannot write the gallery ") + filename +
                      QStringLiteral(": ") + file.errorString());
}

} // namespace

const QList<Gallery>& Gallery::all() {
    static const QString shadow =
        QStringLiteral("box-shadow: 5px 5px 30px 0px rgba(0, 0, 0, 0.5);");
    static const QString margin = QStringLiteral("margin: 30px;");
    static const QString height = QStringLiteral("height: auto;");
    // The suffixes must match the ones that Screenshot puts after a name when it saves, or the
    // pages point at images that do not exist.
    static const QList<Gallery> galleries{
        {WINDOW_GALLERY_FILENAME,
         QStringLiteral("-window.png"),
         {shadow, margin, QStringLiteral("width: 500px;"), height}},
        {WINDOW_BORDER_GALLERY_FILENAME,
         QStringLiteral("-window-border.png"),
         {margin, QStringLiteral("width: 500px;"), height}},
        {FULLSCREEN_GALLERY_FILENAME,
         QStringLiteral("-full.png"),
         {shadow, margin, QStringLiteral("width: 1000px;"), height}},
    };
    return galleries;
}

QString Gallery::header() const {
    const QString outer(20, u' ');
    QString text = QStringLiteral("\n") + outer + QStringLiteral("<style>\n") + outer +
                   QStringLiteral(".screenshot {\n");
    for (const QString& declaration : declarations)
        text += QString(24, u' ') + declaration + u'\n';
    // The text ends in 16 blanks without a line feed, so they indent the first image line; later
    // image lines start at the margin.
    text +=
        outer + QStringLiteral("}\n") + outer + QStringLiteral("</style>\n") + QString(16, u' ');
    return text;
}

QString Gallery::image_line(const QString& name) const {
    // The name "a b" with the suffix -window.png becomes a%20b-window.png. The address holds no
    // folder, so a browser looks for the image beside the page.
    const QString address = QString::fromLatin1(QUrl::toPercentEncoding(name + image_suffix));
    return QStringLiteral("<img class=\"screenshot\" src=\"") + text::escape_html(address) +
           QStringLiteral("\" title=\"") + text::escape_html(name) + QStringLiteral("\">\n");
}

void Gallery::add(const QString& name) const {
    if (!QFileInfo(filename).isFile())
        write_text(filename, QIODevice::WriteOnly | QIODevice::Truncate, header());
    write_text(filename, QIODevice::Append, image_line(name));
}

} // namespace lw
