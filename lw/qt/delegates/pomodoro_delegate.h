#pragma once

#include "lw/qt/delegates/abstract_item_delegate.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

class QSvgRenderer;

namespace lw {

class Pomodoro;
class Workitem;

/// The image keys of the pomodoro column: each names the SVG file
/// ":/icons/<theme>/24x24/pomodoro-<key>.svg". Squares stand for planned pomodoros, circles
/// for unplanned ones; the tick marks one interruption.
inline const QString POMODORO_VOIDED = QStringLiteral("voided");
inline const QString POMODORO_NEW_PLANNED = QStringLiteral("new-planned");
inline const QString POMODORO_FINISHED_PLANNED = QStringLiteral("finished-planned");
inline const QString POMODORO_RUNNING_PLANNED = QStringLiteral("running-planned");
inline const QString POMODORO_NEW_UNPLANNED = QStringLiteral("new-unplanned");
inline const QString POMODORO_FINISHED_UNPLANNED = QStringLiteral("finished-unplanned");
inline const QString POMODORO_RUNNING_UNPLANNED = QStringLiteral("running-unplanned");

/// The image of a pomodoro by its state (a pomodoro in rest counts as running; a voided one is
/// new again) and whether it was planned.
QString pomodoro_image_key(const Pomodoro& pomodoro);

/// One image of the pomodoro strip and where it goes.
struct PomodoroSymbol {
    QString key;
    QRectF rect;
    bool operator==(const PomodoroSymbol&) const = default;
};

/// The strip of a work item's pomodoros in a cell: for each pomodoro in order its symbol, a
/// square `symbol_height` wide, then one tick a quarter as wide per interruption, side by side
/// from the cell's left edge without gaps (nothing clips a strip wider than the cell). All share
/// one top edge, which centres them on the cell's first whole text line in a font whose lines
/// are `line_height` high; a symbol taller than that line reaches above the cell.
QList<PomodoroSymbol> pomodoro_symbols(const Workitem& workitem, const QRect& cell,
                                       int symbol_height, int line_height);

/// Paints column 2 of the work-item list: each pomodoro as a themed symbol with a tick per
/// interruption, or a tracker's time as text, over the selection fill and, when `display_tags`
/// is on, the strike-through of a sealed work item. Cells of any other kind stay blank.
class PomodoroDelegate : public AbstractItemDelegate {
    Q_OBJECT
public:
    explicit PomodoroDelegate(QObject* parent = nullptr,
                              const QString& theme = QStringLiteral("mixed"),
                              const QString& selection_color = QStringLiteral("#555"),
                              const QString& crossout_color = QStringLiteral("#777"),
                              bool display_tags = false);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    /// The resource path of an image key in this delegate's theme.
    QString image_path(const QString& name) const;
    /// The renderers by image key, made once; one without a drawing when the theme lacks it.
    const QHash<QString, QSvgRenderer*>& renderers() const { return _svg_renderer; }

private:
    QSvgRenderer* _get_renderer(const QString& name);

    bool _display_tags;
    QHash<QString, QSvgRenderer*> _svg_renderer;
};

} // namespace lw
