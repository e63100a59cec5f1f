#pragma once

#include <functional>

class QObject;
class QWidget;

namespace lw {

/// Runs `work` once, on the GUI thread, after the first frame of `window`: on the turn of the
/// event loop after the window is first exposed (its first frame is drawn while the expose is
/// handled). A window that is not visible runs it on the next turn of the loop; one that is
/// shown but not exposed within `patience_ms` (a window started minimised, on a desktop that
/// exposes it only when it is restored) runs it then; one exposed already runs it on the next
/// turn. Nothing runs when `window` is destroyed first.
void after_first_frame(QWidget* window, std::function<void()> work, int patience_ms = 1000);

/// Runs `work` once, on the GUI thread, on the event loop's next turn where it would wait for
/// events: after what is queued now (posted calls, repaints). Nothing runs when `context` is
/// destroyed first.
void on_idle_turn(QObject* context, std::function<void()> work);

} // namespace lw
