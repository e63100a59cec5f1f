#pragma once

#include <QWizard>

#include <memory>

namespace lw {

class AbstractApplication;
class AbstractSettings;
class Actions;
class PageConfigFocus;
class PageConfigIcons;

/// The first-run configuration wizard: the focus-bar style (with live previews), then the
/// tray-icon style (with still previews). Finish stores both in one settings change; any other
/// way out stores nothing. It is not modal and not deleted when it closes.
class ConfigWizard : public QWizard {
    Q_OBJECT
public:
    /// `application` and `actions` outlive the wizard; `parent` may be null (a window of its
    /// own).
    ConfigWizard(AbstractApplication& application, Actions& actions, QWidget* parent);

    /// Stores both answers; the Finish button's second handler, after the wizard's own
    /// acceptance.
    void _on_finish();
    /// Stops the focus page's previews (the tray-icon page has nothing running).
    void unsubscribe();

    PageConfigFocus* page_focus() const { return _page_focus; }
    PageConfigIcons* page_icons() const { return _page_icons; }

    /// Accepting or rejecting ends the wizard: `closed` follows, once. A hide by the window
    /// system (minimising) is no end.
    void done(int result) override;

Q_SIGNALS:
    /// The wizard was accepted or rejected; emitted once, before Finish stores the answers.
    void closed();

private:
    std::shared_ptr<AbstractSettings> _settings;
    PageConfigFocus* _page_focus;
    PageConfigIcons* _page_icons;
    bool _closed = false;
};

} // namespace lw
