#pragma once

#include "lw/core/events/abstract_event_emitter.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace lw {

class AbstractSettings;
class EventSourceHolder;
class Heartbeat;

namespace events {
/// Emitted by the application each time it has set up its fonts: {main_font, header_font,
/// application}, the fonts as `QFont` objects.
inline const QString AfterFontsChanged = QStringLiteral("AfterFontsChanged");
} // namespace events

/// What the widgets need of the application object: its settings, source holder and heartbeat,
/// the header font, the current theme's variables, and its events (AfterFontsChanged among them). The
/// desktop's application implements it; widget tests give a small stand-in.
class AbstractApplication : public AbstractEventEmitter {
public:
    AbstractApplication(const QStringList& allowed_events, CallbackInvoker callback_invoker)
        : AbstractEventEmitter(allowed_events, std::move(callback_invoker)) {}

    virtual std::shared_ptr<AbstractSettings> get_settings() const = 0;
    virtual std::shared_ptr<EventSourceHolder> get_source_holder() const = 0;
    /// The current header font, built from the header font settings.
    virtual QFont get_header_font() const = 0;
    /// The current theme's variables, read afresh (colour texts such as FOCUS_TEXT_COLOR
    /// "#rrggbb"); a LookupError when the theme cannot be read.
    virtual QHash<QString, QString> get_theme_variables() const = 0;
    /// The one monitor of the current source's server, alive as long as the application. None
    /// for an application without one: the lists then count a source that can connect as
    /// offline and keep their editing actions off.
    virtual std::shared_ptr<Heartbeat> get_heartbeat() const { return nullptr; }
};

} // namespace lw
