#pragma once

// The application object as widgets see it, for widget tests.

#include "lw/core/base/class_name.h"
#include "lw/core/events/events.h"
#include "lw/core/settings/abstract_settings.h"
#include "lw/qt/adapters/abstract_application.h"

#include <QFont>
#include <QHash>
#include <QStringList>

#include <memory>

namespace lw::test {

/// The application as the widgets see it: a theme, a header font, AfterFontsChanged. Every call
/// of `get_theme_variables` is noted in `trace`; `heartbeat` is none unless a test sets one.
class FakeApplication final : public AbstractApplication {
public:
    static constexpr ClassName<FakeApplication> CLASS_NAME{u"FakeApplication"};

    FakeApplication(std::shared_ptr<AbstractSettings> settings,
                    std::shared_ptr<EventSourceHolder> holder)
        : AbstractApplication({events::AfterFontsChanged}, settings->callback_invoker()),
          _settings(std::move(settings)), _holder(std::move(holder)) {}

    std::shared_ptr<AbstractSettings> get_settings() const override { return _settings; }
    std::shared_ptr<EventSourceHolder> get_source_holder() const override { return _holder; }
    QFont get_header_font() const override { return header_font; }
    QHash<QString, QString> get_theme_variables() const override {
        trace << QStringLiteral("theme variables");
        return variables;
    }
    std::shared_ptr<Heartbeat> get_heartbeat() const override { return heartbeat; }

    /// Announces new fonts as the application does after setting them up.
    void change_fonts(const QFont& header) {
        header_font = header;
        Params params{{QStringLiteral("main_font"), Value::object(QFont())},
                      {QStringLiteral("header_font"), Value::object(header)},
                      {QStringLiteral("application"), Value()}};
        _emit(events::AfterFontsChanged, params);
    }

    QFont header_font{QStringLiteral("Serif"), 21};
    QHash<QString, QString> variables{{QStringLiteral("FOCUS_BORDER_COLOR"), "#102030"},
                                      {QStringLiteral("FOCUS_TEXT_COLOR"), "#fafafa"},
                                      {QStringLiteral("FOCUS_BG_COLOR"), "#2b2b2b"}};
    mutable QStringList trace;
    std::shared_ptr<Heartbeat> heartbeat;

private:
    std::shared_ptr<AbstractSettings> _settings;
    std::shared_ptr<EventSourceHolder> _holder;
};

} // namespace lw::test
