#pragma once

#include "lw/core/sources/abstract_event_source.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace lw {

class AbstractDataItem;
class EventSourceHolder;

/// The footer text for `done` of `total` normal pomodoros with `in_series` in the current series
/// (-1 or 0: none): "Done 3 of 8 pomodoros (38%), 2 in this set". The percentage rounds a half to
/// the even neighbour and is left out while `total` is 0.
QString progress_text(int done, int total, int in_series);

/// The main window's footer under the work-item list: how many normal pomodoros of the selected
/// backlog or tag are done, as a percentage, and how many the current series holds. Hidden while
/// there is no normal pomodoro to count. It recounts on the selection (`update_progress`) and on
/// the work-item and pomodoro events of the current source, for the backlog of the changed work
/// item: once for the events of one turn of the event loop, after the last of them. It only
/// reads the tree. GUI thread only.
class ProgressWidget : public QWidget {
    Q_OBJECT

public:
    ProgressWidget(QWidget* parent, std::shared_ptr<EventSourceHolder> source_holder);

    /// Recounts a `Backlog` or a `Tag` and shows the result; null (or a backlog that is gone)
    /// hides the footer.
    void update_progress(const std::shared_ptr<AbstractDataItem>& backlog_or_tag);

    QLabel* label() const { return _label; }

private:
    void _on_source_changed(const SourcePtr& source);
    /// Recounts `backlog` once the events of this turn of the event loop are handled.
    void _recount_later(std::shared_ptr<AbstractDataItem> backlog);
    void _show_count(const std::shared_ptr<AbstractDataItem>& backlog_or_tag);

    QLabel* _label;
    /// The backlog of the last changed work item, while its recount waits.
    std::optional<std::shared_ptr<AbstractDataItem>> _pending;
    bool _recount_posted = false;
};

} // namespace lw
