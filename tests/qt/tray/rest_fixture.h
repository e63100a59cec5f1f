/*
 * Gives the rest screen the fonts and events of an application without starting a real one.
 * Settings and the event source holder come from the caller and are shared with it. A font change
 * is stored first and then emitted, so listeners can use either the event's parameters or the
 * getter.
 */
#pragma once

// The rest screen under test: a stand-in application (header font, AfterFontsChanged) beside
// the timer bench.

#include "lw/qt/adapters/abstract_application.h"
#include "lw/qt/adapters/exception_handler.h"
#include "lw/qt/render/timer_widget.h"
#include "lw/qt/tray/rest_fullscreen_widget.h"

#include "tests/core/timer/timer_fixture.h"

#include <QMainWindow>
#include <QWidget>

namespace lw::test {

/// The application as the rest screen sees it: a header font and AfterFontsChanged.
class FontApplication final : public AbstractApplication {
public:
    // The base class is initialised before the members, so settings is still valid for
    // callback_invoker() and is moved from only afterwards.
    FontApplication(std::shared_ptr<AbstractSettings> settings,
                    std::shared_ptr<EventSourceHolder> holder)
        : AbstractApplication({events::AfterFontsChanged}, settings->callback_invoker()),
          _settings(std::move(settings)), _holder(std::move(holder)) {}

    std::shared_ptr<AbstractSettings> get_settings() const override { return _settings; }
    std::shared_ptr<EventSourceHolder> get_source_holder() const override { return _holder; }
    QFont get_header_font() const override { return header_font; }
    QHash<QString, QString> get_theme_variables() const override { return {}; }

    void change_fonts(const QFont& header) {
        // Stored before emitting, so a listener calling get_header_font() already gets the new
        // font.
        header_font = header;
        Params params{{QStringLiteral("main_font"), Value::object(QFont())},
                      {QStringLiteral("header_font"), Value::object(header)},
                      {QStringLiteral("application"), Value()}};
        _emit(events::AfterFontsChanged, params);
    }

    QFont header_font{QStringLiteral("Serif"), 21};

private:
    std::shared_ptr<AbstractSettings> _settings;
    std::shared_ptr<EventSourceHolder> _holder;
};

} // namespace lw::test
