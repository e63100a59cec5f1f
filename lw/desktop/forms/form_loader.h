#pragma once

// Loading a Qt Designer form from the resource bundle. Header only: its users link Qt6::UiTools.

#include "lw/core/base/errors.h"
#include "lw/qt/adapters/lazy_icon.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QUiLoader>
#include <QWidget>

namespace lw {

/// A form's text without the window icon of its top widget when that icon is one image file
/// (`<normaloff>path</normaloff>path`), and the path of that file (empty when there is none).
struct FormWithoutWindowIcon {
    QByteArray form;
    QString icon_path;
};

namespace form_detail {

/// The end of the whitespace at `at` in `text`.
inline qsizetype skip_space(QByteArrayView text, qsizetype at) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (at < text.size() && space(text[at]))
        ++at;
    return at;
}

/// The end of `word` when `text` holds it at `at`; -1 when it does not.
inline qsizetype expect(QByteArrayView text, qsizetype at, QByteArrayView word) {
    return at >= 0 && text.sliced(at).startsWith(word) ? at + word.size() : -1;
}

/// The end of a window icon of one file, `<property name="windowIcon"> <iconset>
/// <normaloff>path</normaloff>path</iconset> </property>` with the whitespace after it, that
/// starts at `at`, and its path; -1 when none starts there.
inline qsizetype one_file_icon_end(QByteArrayView text, qsizetype at, QByteArray& path) {
    at = expect(text, at, "<property name=\"windowIcon\">");
    at = at < 0 ? -1 : expect(text, skip_space(text, at), "<iconset>");
    at = at < 0 ? -1 : expect(text, skip_space(text, at), "<normaloff>");
    if (at < 0)
        return -1;
    const qsizetype end = text.indexOf('<', at);
    if (end <= at)
        return -1;
    const QByteArrayView file = text.sliced(at, end - at);
    at = expect(text, end, "</normaloff>");
    at = expect(text, at, file);
    at = expect(text, at, "</iconset>");
    at = at < 0 ? -1 : expect(text, skip_space(text, at), "</property>");
    if (at < 0)
        return -1;
    path = file.toByteArray();
    return skip_space(text, at);
}

} // namespace form_detail

inline FormWithoutWindowIcon take_window_icon(const QByteArray& form) {
    // The first such icon of the form, when it is the top widget's: its properties come before
    // the first widget inside it.
    const QByteArrayView text(form);
    QByteArray path;
    qsizetype start = -1;
    qsizetype end = -1;
    for (qsizetype at = text.indexOf("<property name=\"windowIcon\">"); at >= 0;
         at = text.indexOf("<property name=\"windowIcon\">", at + 1)) {
        end = form_detail::one_file_icon_end(text, at, path);
        if (end >= 0) {
            start = at;
            break;
        }
    }
    const qsizetype top = text.indexOf("<widget ");
    const qsizetype inner = text.indexOf("<widget ", top + 1);
    if (start < 0 || top < 0 || start < top || (inner >= 0 && start > inner))
        return {form, {}};
    QByteArray left = form;
    left.remove(start, end - start);
    return {left, QString::fromUtf8(path)};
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
