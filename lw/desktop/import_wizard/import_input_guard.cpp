#include "lw/desktop/import_wizard/import_input_guard.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace lw {

namespace {

bool is_input(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

bool within(const QWidget* widget, const QWidget* ancestor) {
    return ancestor && widget && (widget == ancestor || ancestor->isAncestorOf(widget));
}

} // namespace

ImportInputGuard::ImportInputGuard(QWidget* wizard, QWidget* cancel)
    : _wizard(wizard), _cancel(cancel) {
    qApp->installEventFilter(this);
}

ImportInputGuard::~ImportInputGuard() {
    qApp->removeEventFilter(this);
}

bool ImportInputGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        // The wizard's own close is its Cancel; another window stays while the import runs.
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && widget != _wizard.data() &&
            widget != QApplication::activeModalWidget()) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (!is_input(event->type()))
        return false;
    if (const auto* widget = qobject_cast<QWidget*>(watched))
        return !_allowed(widget, event);
    if (qobject_cast<QWindow*>(watched))
        return false; // Qt hands it on to the window's widget, which is filtered then
    // An action's shortcut, and anything else that is not a widget.
    return true;
}

bool ImportInputGuard::_allowed(const QWidget* target, const QEvent* event) const {
    if (within(target, _cancel))
        return true;
    // A box shown meanwhile (a notice of the data file) must be answerable.
    if (const QWidget* modal = QApplication::activeModalWidget();
        modal && modal != _wizard.data() && within(target, modal))
        return true;
    if (within(target, _wizard) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
         event->type() == QEvent::ShortcutOverride))
        return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
    return false;
}

} // namespace lw
