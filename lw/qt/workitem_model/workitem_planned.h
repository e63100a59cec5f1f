#pragma once

#include <QFont>
#include <QStandardItem>

#include <memory>

namespace lw {

class Workitem;

/// Column 0 of a work-item row: "*" for a work item that is not planned (created after work on
/// its backlog started), empty for a planned one, with the tooltip "Planned work item" or
/// "Unplanned work item"; kind "planned". Selectable and enabled only.
class WorkitemPlanned : public QStandardItem {
public:
    WorkitemPlanned(std::shared_ptr<Workitem> workitem, const QFont& font);

    /// The marker and its tooltip from the work item's planned flag.
    void update_planned();
    void update_font(const QFont& font);
    const std::shared_ptr<Workitem>& get_workitem() const { return _workitem; }

private:
    std::shared_ptr<Workitem> _workitem;
};

} // namespace lw
