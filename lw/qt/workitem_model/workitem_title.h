#pragma once

#include <QFont>
#include <QStandardItem>

#include <memory>

namespace lw {

class Workitem;

/// Column 1 of a work-item row: the name exactly as stored (#tags included) as text and, up to
/// its bound, as tooltip (`name_tooltip`), kind "title". Selectable, enabled and draggable, and editable while the work item is
/// not sealed; the one cell of the row whose edit renames the work item.
class WorkitemTitle : public QStandardItem {
public:
    WorkitemTitle(std::shared_ptr<Workitem> workitem, const QFont& font);

    /// Text from the work item's current name.
    void update_display();
    /// The tooltip is made when it is asked for, from the current name: made for every row at
    /// each load, it cost as much as the rest of the load for long names.
    QVariant data(int role) const override;
    void update_font(const QFont& font);
    /// Editable exactly while the work item is not sealed.
    void update_flags();

private:
    std::shared_ptr<Workitem> _workitem;
};

} // namespace lw
