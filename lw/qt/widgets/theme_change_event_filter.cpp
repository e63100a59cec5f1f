/*
 * Turns two notices of a desktop scheme change, the window's ThemeChange event and the helper's
 * signal, into one forced setting of the theme "auto". Both run `_on_theme_change`, which compares
 * the scheme with `_last_value` to drop repeats.
 */
#include "lw/qt/widgets/theme_change_event_filter.h"

#include "lw/core/base/log.h"
#include "lw/qt/adapters/exception_handler.h"

#include <QEvent>
#include <QMetaEnum>

namespace lw {
namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("lw.qt.theme_change_event_filter"));
    return logger;
}

QString scheme_name(ColorScheme::Scheme scheme) {
    return QString::fromLatin1(QMetaEnum::fromType<ColorScheme::Scheme>().valueToKey(int(scheme)));
}

} // namespace

// `_last_value` is read through `_scheme`, so `_scheme` must stay declared before it in the class.
ThemeChangeEventFilter::ThemeChangeEventFilter(QMainWindow* window,
                                               std::shared_ptr<AbstractSettings> settings,
                                               ColorScheme* scheme)
    : QMainWindow(), _window(window), _settings(std::move(settings)),
      _scheme(scheme ? scheme : &ColorScheme::instance()), _last_value(_scheme->scheme()) {
    connect(_scheme, &ColorScheme::scheme_changed, this,
            [this] { run_guarded([this] { _on_theme_change(); }); });
}

bool ThemeChangeEventFilter::eventFilter(QObject* widget, QEvent* event) {
    if (event->type() == QEvent::ThemeChange && widget == _window)
        run_guarded([this] { _on_theme_change(); });
    return false;
}

void ThemeChangeEventFilter::_on_theme_change() {
    // With a fixed theme `_last_value` is left as it was, so a scheme that still differs is
    // announced at the first notice after "auto" is chosen again.
    if (_settings->get(S::APPLICATION_THEME) != QLatin1String("auto"))
        return;
    const ColorScheme::Scheme now = _scheme->scheme();
    LW_DEBUG(log(), QStringLiteral("Theme changed from %1 to %2")
                        .arg(scheme_name(_last_value), scheme_name(now)));
    if (now == _last_value)
        return;
    _settings->set(Params{{S::APPLICATION_THEME, QStringLiteral("auto")}}, true);
    // Stored after the announcement: if setting throws, the next notice tries again.
    _last_value = now;
}

} // namespace lw
