#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace lw {

/// While an import runs on the GUI thread and lets the event loop run between its commands,
/// the program takes no input but the wizard's way out: clicks and keys reach only the
/// wizard's Cancel button, Escape only the wizard (both cancel), and a box that another part
/// of the program shows meanwhile; no other window can be closed. Everything else (painting,
/// timers, posted calls) goes on. The guard watches the application from its construction to
/// its destruction.
class ImportInputGuard : public QObject {
    Q_OBJECT
public:
    /// `wizard`: the window whose import runs; `cancel`: its Cancel button.
    ImportInputGuard(QWidget* wizard, QWidget* cancel);
    ~ImportInputGuard() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _allowed(const QWidget* target, const QEvent* event) const;

    QPointer<QWidget> _wizard;
    QPointer<QWidget> _cancel;
};

} // namespace lw
