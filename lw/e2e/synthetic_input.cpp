/*
 * Makes Qt focus, mouse and key events by hand and feeds them to widgets. Focus and mouse events
 * are built on the stack and handled before the call returns, and for a scroll area or its
 * viewport the mouse event is redirected to the area. Key presses are only queued, so their effect
 * shows once the event loop has run. The remaining functions work out a point to click and the
 * wording for the log.
 */
#include "lw/e2e/synthetic_input.h"

#include "lw/core/base/errors.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace lw::synthetic_input {

namespace {

/// A scroll area gets its viewport's events through an event filter, which only the
/// application's `notify` runs: the event goes to the area's viewport handling directly.
struct ScrollAreaAccess : QAbstractScrollArea {
    using QAbstractScrollArea::viewportEvent;
};

// A scroll area can have other child widgets beside its viewport, so having such a parent is not
// enough: the widget must be that area's viewport. Anything else gives null and takes its events
// itself.
QAbstractScrollArea* scroll_area_of(QWidget& widget) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&widget))
        return area;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget.parentWidget()))
        if (area->viewport() == &widget)
            return area;
    return nullptr;
}

} // namespace

void send_focus_in(QWidget& widget) {
    QFocusEvent event(QEvent::FocusIn);
    // `event` is protected in QWidget but public in QObject, hence the cast; the call is virtual
    // and still reaches the widget's own override.
    static_cast<QObject&>(widget).event(&event);
}

void send_mouse(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButton button) {
    QAbstractScrollArea* area = scroll_area_of(widget);
    // the screen position that a real click at `pos` would have (a context menu opens there)
    const QPointF global = (area ? area->viewport() : &widget)->mapToGlobal(QPointF(pos));
    QMouseEvent event(type, QPointF(pos), global, button, Qt::NoButton, Qt::NoModifier);
    if (area) {
        // The using-declaration only opens access: the pointer's type is that of a
        // QAbstractScrollArea member, so `area` need not be a ScrollAreaAccess, and the virtual
        // call lands in the real view's override.
        auto viewport_event = &ScrollAreaAccess::viewportEvent;
        (area->*viewport_event)(&event);
        return;
    }
    static_cast<QObject&>(widget).event(&event);
}

void post_key_press(QObject& receiver, int key, Qt::KeyboardModifiers modifiers,
                    const QString& text) {
    QCoreApplication::postEvent(&receiver, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
}

QPoint cell_centre(const QAbstractItemView& view, int row, int col) {
    const QAbstractItemModel* model = view.model();
    if (!model)
        throw LookupError(QStringLiteral("The view ") + name_for_log(&view) +
                          QStringLiteral(" has no model"));
    return view.visualRect(model->index(row, col)).center();
}

QString typed_text_for_log(const QObject* receiver, const QString& text) {
    const auto* line_edit = qobject_cast<const QLineEdit*>(receiver);
    // Any echo mode but Normal hides the text, as does a null receiver or one that is no line
    // edit: eight typed letters are then logged as "<8 characters>".
    if (line_edit && line_edit->echoMode() == QLineEdit::Normal)
        return text;
    return QStringLiteral("<%1 characters>").arg(text.size());
}

QString name_for_log(const QObject* object) {
    if (!object)
        return QStringLiteral("None");
    if (!object->objectName().isEmpty())
        return object->objectName();
    return QString::fromLatin1(object->metaObject()->className());
}

} // namespace lw::synthetic_input
