#pragma once

#include "lw/core/settings/abstract_settings.h"
#include "lw/core/timer/abstract_timer.h"

#include <QMainWindow>

#include <memory>

class QSplitter;

namespace lw {

/// Keeps the main window's size and its splitter's left-pane width in the settings: restores
/// both at construction, saves the window size once, 1000 ms after the first Resize event of a
/// burst (only while `main_layout` is visible), and saves the splitter width whenever its handle
/// moves. Install it on the main window; it never consumes an event. A window without a QSplitter
/// named "splitter" is refused. GUI thread only.
class ResizeEventFilter : public QMainWindow {
    Q_OBJECT

public:
    /// `timer` is the delay timer; a QtTimer named "Window resizing" when null.
    ResizeEventFilter(QMainWindow* window, QWidget* main_layout,
                      std::shared_ptr<AbstractSettings> settings,
                      std::shared_ptr<AbstractTimer> timer = nullptr);
    /// Cancels a pending save: a one-shot timer keeps itself until it fires, which it never
    /// does once the event loop has ended.
    ~ResizeEventFilter() override;

    bool eventFilter(QObject* widget, QEvent* event) override;
    /// The delayed save of the window size.
    void resize_completed();
    /// Applies the stored splitter width and window size.
    void restore_size();
    /// Stores the splitter's new handle position; `index` is not used.
    void save_splitter_size(int new_width, int index);

    bool is_resizing() const { return _is_resizing; }

private:
    int _stored(const QString& key) const;

    QMainWindow* _window;
    QWidget* _main_layout;
    std::shared_ptr<AbstractSettings> _settings;
    std::shared_ptr<AbstractTimer> _timer;
    bool _is_resizing = false;
    QSplitter* _splitter = nullptr;
};

} // namespace lw
