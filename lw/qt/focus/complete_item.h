#pragma once

#include <memory>

class QWidget;

namespace lw {

class AbstractEventSource;
class Workitem;

/// Completes `item` as finished through `source`, after asking first when that would void a
/// running pomodoro (a normal pomodoro in work or in rest; a tracker or a long break is
/// completed without a question). The question goes through the prompt seam, on `parent`, with
/// Cancel as the default button; any answer but Ok does nothing. An Error "Trying to complete a
/// workitem, while there's none selected" when `item` is null; command failures propagate.
/// Used by the focus pane and the work-item list.
void complete_item(const std::shared_ptr<Workitem>& item, QWidget* parent,
                   AbstractEventSource& source);

} // namespace lw
