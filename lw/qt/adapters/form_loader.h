#pragma once

// Loading a Qt Designer form from the resource bundle. Header only: its users link Qt6::UiTools.

#include "lw/core/base/errors.h"

#include <QFile>
#include <QUiLoader>
#include <QWidget>

namespace lw {

/// The form at resource `path` as a `T` under `parent`; an Error naming `what` ("the main
/// window") when the form cannot be opened or is not a `T`.
template <class T> T* load_form(const QString& path, QWidget* parent, const QString& what) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The form of ") + what +
                    QStringLiteral(" could not be opened"));
    QUiLoader loader;
    QWidget* loaded = loader.load(&file, parent);
    file.close();
    T* form = qobject_cast<T*>(loaded);
    if (!form) {
        delete loaded;
        throw Error(QStringLiteral("The form of ") + what +
                    QStringLiteral(" could not be loaded: ") + loader.errorString());
    }
    return form;
}

} // namespace lw
