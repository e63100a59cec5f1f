#pragma once

#include <QFont>
#include <QStandardItem>

#include <memory>

namespace lw {

class Backlog;

/// The one cell of a backlog row: the backlog's name as text and tooltip, kind "title", and a
/// font by whether the backlog was created today. It can be selected, edited, dragged and
/// dropped onto (a work item dropped onto it moves into the backlog).
class BacklogItem : public QStandardItem {
public:
    explicit BacklogItem(std::shared_ptr<Backlog> backlog);

    /// Orders by the backlogs' last-modified dates (Qt's sorting; the program never sorts).
    bool operator<(const QStandardItem& other) const override;

    /// Display text and tooltip from the backlog's current name.
    void update_display();
    /// `font_today()` for a backlog created today, else `font_new()`.
    void update_font();

    /// The two fonts shared by every backlog cell. Both are plain default fonts: a backlog
    /// created today looks like any other, but each cell still takes the font of its state.
    static const QFont& font_new();
    static const QFont& font_today();

private:
    std::shared_ptr<Backlog> _backlog;
};

} // namespace lw
