#pragma once

#include "lw/qt/tray/tray_icon.h"

#include <QString>

#include <memory>

class QLabel;

namespace lw {

/// The program's tray icon drawn into a label instead of the system tray: what the tray icon
/// would show in one timer state with one flavour, at 22 x 22 pixels. Pictures become the
/// label's pixmap and tooltips its tooltip; balloon messages and the context menu are dropped.
/// It follows no timer and no source: the page that makes it puts it into its state once.
class FakeTrayIcon : public TrayIcon {
    Q_OBJECT
public:
    /// A preview in `label` (its Qt parent) in `state` ("idle", "working", "resting" or
    /// "ready"): the tray icon's start-up output, then its change from no mode to `state`.
    /// `kind` is "Light" or "Dark".
    static FakeTrayIcon* make(QLabel* label, Actions* actions, const QString& kind,
                              const QString& state, const RendererClass& cls,
                              std::shared_ptr<AbstractSettings> settings);

    /// Use `make` (through `TrayIcon::create`, which reaches the overrides below).
    FakeTrayIcon(QLabel* label, Actions* actions, const QString& kind, const QString& state,
                 const RendererClass& cls, std::shared_ptr<AbstractSettings> settings);

    void setIcon(const TrayImage& image) override;
    void showMessage(const QString& title, const QString& message, const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setContextMenu(QMenu* menu) override;

    QLabel* label() const { return _tray; }
    const QString& kind() const { return _kind; }
    const QString& state() const { return _state; }

private:
    QLabel* _tray;
    QString _kind;
    QString _state;
};

} // namespace lw
