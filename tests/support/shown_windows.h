#pragma once

#include <QApplication>
#include <QList>
#include <QWidget>

namespace lw::test {

/// The visible windows of type T (QApplication's list holds child windows too).
template <class T> QList<T*> shown_windows() {
    QList<T*> found;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* own = qobject_cast<T*>(window); own && own->isVisible())
            found << own;
    return found;
}

} // namespace lw::test
