#pragma once

#include <QFrame>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <tuple>

class QTimer;

namespace lw {

/// Where a bubble's arrow sits: none (the bubble is centred on its point), above the body
/// pointing up at the point (the bubble hangs below it), or below pointing down (it stands above).
enum class OverlayArrow { None, Up, Down };

/// The top-left corner of a bubble of `size` (its arrow row included) that points at `at`:
/// centred horizontally (an exact half of an odd width goes to the even neighbour), and centred
/// vertically without an arrow, ending at the point with a down arrow, starting there with an
/// up arrow.
QPoint overlay_top_left(QPoint at, QSize size, OverlayArrow arrow);

} // namespace lw

/// The small blue bubble laid over the program's windows to point at one spot of the screen: a
/// frameless top-level tool-tip window, built and placed (hidden) by its constructor at a point
/// in global screen coordinates, with an optional arrow. It closes itself after `duration`
/// seconds when that is above 0, follows the moves of its parent widget, and closes when it is
/// clicked. A closed bubble stays hidden and alive until its parent goes.
///
/// Declared outside namespace `lw`: the style template addresses it by its class name
/// (`InfoOverlay #overlay_text`), and a class inside the namespace would be called
/// `lw--InfoOverlay` there.
class InfoOverlay : public QFrame {
    Q_OBJECT
public:
    /// `icon`: the resource path of the image beside the text (none: no image). `width`: a fixed
    /// width (none: the natural one). `on_close` runs at every `close()`; `on_prev` and
    /// `on_skip` give the content its Back link and its skip (or, with `is_last`, finish)
    /// button. Nothing is checked.
    InfoOverlay(QWidget* parent, const QString& text, QPoint absolute_position,
                const std::optional<QString>& icon = std::nullopt, int duration = 3,
                double font_scale = 0.8, std::optional<int> width = std::nullopt,
                std::function<void()> on_close = {}, std::function<void()> on_prev = {},
                std::function<void()> on_skip = {}, lw::OverlayArrow arrow = lw::OverlayArrow::None,
                bool is_last = false);

    /// The text given at construction, also after the bubble has closed.
    const QString& get_text() const { return _text; }
    /// The auto-close timer (always there; started only for a positive duration).
    QTimer* timer() const { return _timer; }

    /// Follows the parent's moves; lets every event through.
    bool eventFilter(QObject* watched, QEvent* event) override;

    /// The one way a bubble closes (its timer, a click, its content's button, a newer bubble
    /// of the tour): stops following the parent and the timer, hides the bubble, runs
    /// `on_close`, then empties the slot of the show functions that holds this bubble, if one
    /// does. Every call does all of it, a second one included.
    void close();

protected:
    /// Any button closes the bubble; the base handler is not called.
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString _text;
    std::function<void()> _on_close;
    QTimer* _timer = nullptr;
};

namespace lw {

/// Signature of the bubble that `show_info_overlay` shows; `icon` is a resource path, empty for
/// none.
using InfoOverlayFn =
    std::function<void(QWidget* parent, const QString& text, QPoint absolute_position,
                       const QString& icon, int duration, std::function<void()> on_close)>;

/// Shows a hint bubble: `text` (with the image of the resource path `icon`, when not empty)
/// centred on `absolute_position` in screen coordinates, without arrow, closing by itself after
/// `duration` seconds when that is above 0; `on_close` runs when it closes. The bubble becomes
/// the current hint; a hint already showing stays until it closes in its own way, and a tour
/// bubble that is showing is left alone. GUI thread only.
void show_info_overlay(QWidget* parent, const QString& text, QPoint absolute_position,
                       const QString& icon = QString(), int duration = 3,
                       std::function<void()> on_close = {});

/// Replaces what `show_info_overlay` shows and returns the previous replacement; an empty
/// function restores the real bubble. Tests install a recorder.
InfoOverlayFn set_info_overlay(InfoOverlayFn fn);

/// Shows one bubble of the guided tour: it stays until it is closed, points at `pos` with
/// `arrow`, shows the image ":/icons/tutorial-<icon>.png" and, with `on_skip`, a skip button
/// (a finish button when `is_last`). Nothing happens when `text` or `pos` is none, or when the
/// tour's bubble that is showing already carries `text`. Otherwise the tour's current bubble and
/// a hint that is showing are closed first (their `on_close` runs), then the new bubble becomes
/// the tour's current bubble and shows.
void show_tutorial_overlay(QWidget* parent, const std::optional<QString>& text,
                           std::optional<QPoint> pos, const QString& icon,
                           std::function<void()> on_close = {}, std::function<void()> on_skip = {},
                           OverlayArrow arrow = OverlayArrow::Down, bool is_last = false);

/// One step of `show_tutorial`: text, point and icon name; a step without text or point shows
/// nothing.
using TutorialStep = std::tuple<std::optional<QString>, std::optional<QPoint>, QString>;
/// The steps of `show_tutorial` by number (1 for the first); none ends the walk.
using TutorialSteps = std::function<std::optional<TutorialStep>(int step)>;

/// Walks a sequence of bubbles: `first` restarts the step counter; the counter grows by one and
/// the bubble of that step shows, with a Back link from the second step on. Closing a bubble in
/// any way shows the next step; Back shows the previous step in a new bubble and leaves the one
/// whose link was used open. The counter is one for the whole program.
void show_tutorial(QWidget* parent, TutorialSteps get_step, std::optional<int> width = std::nullopt,
                   bool first = true, OverlayArrow arrow = OverlayArrow::Down);

/// The tour's current bubble (of `show_tutorial_overlay` or `show_tutorial`), null when there is
/// none or it was closed or destroyed.
InfoOverlay* current_tutorial_overlay();
/// The current hint of `show_info_overlay`, null when there is none or it was closed or
/// destroyed.
InfoOverlay* current_info_overlay();
/// The step counter of `show_tutorial`, 0 at start.
int tutorial_step();

} // namespace lw
