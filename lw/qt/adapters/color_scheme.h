#pragma once

#include <QObject>

namespace lw {

/// The platform's light or dark preference, derived from the application palette (Qt 6.4 has no
/// colour-scheme query of its own): dark when the window text is lighter than the window. One
/// instance serves the whole program; it announces every change of the answer.
class ColorScheme : public QObject {
    Q_OBJECT
public:
    enum class Scheme { Unknown, Light, Dark };
    Q_ENUM(Scheme)

    /// The shared instance, created on first use on the GUI thread (the application must exist).
    static ColorScheme& instance();

    /// Follows the application palette from now on; `instance()` is the usual way in.
    explicit ColorScheme(QObject* parent = nullptr);

    Scheme scheme() const { return _scheme; }
    bool is_dark() const { return _scheme == Scheme::Dark; }

    /// The answer for the current application palette (Unknown without a GUI application).
    static Scheme from_application_palette();

Q_SIGNALS:
    void scheme_changed(lw::ColorScheme::Scheme scheme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    Scheme _scheme = Scheme::Unknown;
};

} // namespace lw
