#pragma once

#include <QString>
#include <QWizardPage>

#include <memory>

class QRadioButton;

namespace lw {

class AbstractApplication;
class Actions;
class FocusWidget;
class QtTimer;
class TimerWidget;

/// Puts a preview on the focus pane's background: a new widget named "FocusBackground" (which
/// the style sheet paints as the main window's focus pane), child of the preview's parent,
/// holding the preview without margins.
QWidget* wrap_in_widget(QWidget* widget);

/// The first-run wizard's first page: the two focus-bar styles, each with a live preview, a
/// real read-only focus pane in that style whose dial runs down once a second (10 to 0 out of
/// 10, then again), from the end of the constructor until `unsubscribe`.
class PageConfigFocus : public QWizardPage {
    Q_OBJECT
public:
    PageConfigFocus(AbstractApplication& application, Actions& actions);
    ~PageConfigFocus() override;

    /// "classic" when "Classic" is checked, else "minimal".
    QString get_setting() const;
    /// Stops the animation and ends every subscription of both previews, which keep their last
    /// picture.
    void unsubscribe();

    QRadioButton* option_minimal() const { return _option_minimal; }
    QRadioButton* option_classic() const { return _option_classic; }
    FocusWidget* focus_minimal() const { return _focus1; }
    FocusWidget* focus_classic() const { return _focus2; }
    const std::shared_ptr<QtTimer>& timer() const { return _timer; }

    /// One step of the animation: both dials show the next value.
    void _handle_tick();

private:
    int _tick = 10;
    QRadioButton* _option_minimal = nullptr;
    QRadioButton* _option_classic = nullptr;
    FocusWidget* _focus1 = nullptr;
    FocusWidget* _focus2 = nullptr;
    TimerWidget* _widget1 = nullptr;
    TimerWidget* _widget2 = nullptr;
    std::shared_ptr<QtTimer> _timer;
};

} // namespace lw
