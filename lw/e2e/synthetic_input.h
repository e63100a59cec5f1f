#pragma once

// The synthetic input of the self-test mode. Mouse and focus events are handed synchronously to
// the receiver's own event handling, not through the application's `notify`: that would move the
// keyboard focus on a click, and would hand a failure to the global handler instead of to the
// test that caused it. Key events are posted, so that they take the application's normal way and
// a matching shortcut triggers its action.

#include <QEvent>
#include <QPoint>
#include <QString>

class QAbstractItemView;
class QObject;
class QWidget;

namespace lw::synthetic_input {

/// A focus-in event (no reason given) to the widget's focus-in handling; the keyboard focus
/// stays where it is.
void send_focus_in(QWidget& widget);

/// One mouse event at `pos` with `button` and no buttons held. For a scroll area (an item view)
/// `pos` is in viewport coordinates and the event takes the view's viewport handling, as a
/// real click on the viewport would; the viewport itself may be given as well.
void send_mouse(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButton button);

/// Posts one key press (no release) to `receiver`; the event queue owns it.
void post_key_press(QObject& receiver, int key, Qt::KeyboardModifiers modifiers,
                    const QString& text = QString());

/// The centre of the cell (`row`, `col`) under the model's root, in viewport coordinates; the
/// viewport's origin for a cell that does not exist. A LookupError for a view without model.
QPoint cell_centre(const QAbstractItemView& view, int row, int col);

/// How `type_text` may quote what it typed into `receiver`: the text itself only for a line
/// edit that shows what is typed, else its length, so that no password reaches the log.
QString typed_text_for_log(const QObject* receiver, const QString& text);

/// An object as a log line names it: its object name, else its class.
QString name_for_log(const QObject* object);

} // namespace lw::synthetic_input
