#pragma once

// Loading a Qt Designer form from the resource bundle. Header only: its users link Qt6::UiTools.

#include "lw/core/base/errors.h"
#include "lw/qt/adapters/lazy_icon.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QUiLoader>
#include <QWidget>

namespace lw {

/// A form's text without the window icon of its top widget when that icon is one image file
/// (`<normaloff>path</normaloff>path`), and the path of that file (empty when there is none).
struct FormWithoutWindowIcon {
    QByteArray form;
    QString icon_path;
};

inline FormWithoutWindowIcon take_window_icon(const QByteArray& form) {
    static const QRegularExpression icon(QStringLiteral(
        R"(<property name="windowIcon">\s*<iconset>\s*<normaloff>([^<]+)</normaloff>\1</iconset>\s*</property>\s*)"));
    QString text = QString::fromUtf8(form);
    const QRegularExpressionMatch match = icon.match(text);
    // Only the top widget's: its properties come before the first widget inside it.
    const qsizetype top = text.indexOf(QLatin1String("<widget "));
    const qsizetype inner = text.indexOf(QLatin1String("<widget "), top + 1);
    if (!match.hasMatch() || top < 0 || match.capturedStart() < top ||
        (inner >= 0 && match.capturedStart() > inner))
        return {form, {}};
    const QString path = match.captured(1);
    text.remove(match.capturedStart(), match.capturedLength());
    return {text.toUtf8(), path};
}

/// The form at resource `path` as a `T` under `parent`; an Error naming `what` ("the main
/// window") when the form cannot be opened or is not a `T`.
template <class T> T* load_form(const QString& path, QWidget* parent, const QString& what) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The form of ") + what + QStringLiteral(" could not be opened"));
    // Our forms hold only Qt's own widgets, so no Designer plugin is wanted; a loader loads
    // every installed one when it is made (the Qt Quick widget's pulls in Qt Quick and QML),
    // from the library paths' "designer" folders: it is made while those paths are empty.
    const QStringList library_paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    QUiLoader loader;
    QCoreApplication::setLibraryPaths(library_paths);
    // A window icon is read when it is first drawn (never, offscreen), not with the form: the
    // program's image is large enough to cost a good part of the start.
    FormWithoutWindowIcon text = take_window_icon(file.readAll());
    file.close();
    QBuffer buffer(&text.form);
    buffer.open(QIODevice::ReadOnly);
    QWidget* loaded = loader.load(&buffer, parent);
    if (loaded && !text.icon_path.isEmpty())
        loaded->setWindowIcon(lazy_file_icon(text.icon_path));
    T* form = qobject_cast<T*>(loaded);
    if (!form) {
        delete loaded;
        throw Error(QStringLiteral("The form of ") + what +
                    QStringLiteral(" could not be loaded: ") + loader.errorString());
    }
    return form;
}

} // namespace lw
