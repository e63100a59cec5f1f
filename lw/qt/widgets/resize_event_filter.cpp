/*
 * Carries the main window's size and splitter position between the widgets and the settings. The
 * constructor applies the stored values; afterwards the first Resize event starts a timer and sets
 * `_is_resizing`, which mutes further Resize events until `resize_completed` stores the size.
 * Splitter moves are stored directly, without the timer.
 */
#include "lw/qt/widgets/resize_event_filter.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/text.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/adapters/qt_timer.h"

#include <QResizeEvent>
#include <QSplitter>

namespace lw {

ResizeEventFilter::ResizeEventFilter(QMainWindow* window, QWidget* main_layout,
                                     std::shared_ptr<AbstractSettings> settings,
                                     std::shared_ptr<AbstractTimer> timer)
    : QMainWindow(), _window(window), _main_layout(main_layout), _settings(std::move(settings)),
      _timer(timer ? std::move(timer)
                   : std::make_shared<QtTimer>(QStringLiteral("Window resizing"))) {
    _splitter = _window->findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!_splitter)
        throw LookupError(QStringLiteral("The main window has no splitter named \"splitter\""));
    // `_stored` can throw while the slot runs, hence the `run_guarded` around it.
    connect(_splitter, &QSplitter::splitterMoved, this,
            [this](int pos, int index) { run_guarded([&] { save_splitter_size(pos, index); }); });
    restore_size();
}

ResizeEventFilter::~ResizeEventFilter() {
    _timer->cancel();
}

// Blanks around the number are accepted, so " 700 " reads as 700; empty or other text throws
// instead of becoming a width of 0.
int ResizeEventFilter::_stored(const QString& key) const {
    const QString value = _settings->get(key);
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (!ok)
        throw ValueError(QStringLiteral("The setting %1 is not a whole number: %2")
                             .arg(key, text::excerpt(value)));
    return number;
}

void ResizeEventFilter::restore_size() {
    const int w = _stored(S::APPLICATION_WINDOW_WIDTH);
    const int h = _stored(S::APPLICATION_WINDOW_HEIGHT);
    const int s = _stored(S::APPLICATION_WINDOW_SPLITTER_WIDTH);
    // The right pane gets what the left one leaves: a width of 700 with a splitter at 200 gives
    // 200 and 500.
    _splitter->setSizes({s, w - s});
    _window->resize(QSize(w, h));
}

bool ResizeEventFilter::eventFilter(QObject* widget, QEvent* event) {
    if (event->type() == QEvent::Resize && dynamic_cast<QResizeEvent*>(event) &&
        widget == _window && !_is_resizing) {
        // Later events do not restart the delay: resizes at 0, 300 and 900 ms lead to one save at
        // 1000 ms, with the size the window has by then.
        _timer->schedule(
            1000,
            anchored(this, [this](const std::optional<Params>&, Timestamp) { resize_completed(); }),
            std::nullopt, true);
        _is_resizing = true;
    }
    return false;
}

void ResizeEventFilter::resize_completed() {
    // Cleared before the early return and before `_stored` can throw; left set, it would stop
    // every later resize from being saved.
    _is_resizing = false;
    if (!_main_layout->isVisible())
        return;
    const QSize size = _window->size();
    // Writes both values in one call, and none when the size is back at what is stored.
    if (_stored(S::APPLICATION_WINDOW_WIDTH) != size.width() ||
        _stored(S::APPLICATION_WINDOW_HEIGHT) != size.height())
        _settings->set(Params{{S::APPLICATION_WINDOW_WIDTH, QString::number(size.width())},
                              {S::APPLICATION_WINDOW_HEIGHT, QString::number(size.height())}});
}

void ResizeEventFilter::save_splitter_size(int new_width, int) {
    if (_stored(S::APPLICATION_WINDOW_SPLITTER_WIDTH) != new_width)
        _settings->set(Params{{S::APPLICATION_WINDOW_SPLITTER_WIDTH, QString::number(new_width)}});
}

} // namespace lw
