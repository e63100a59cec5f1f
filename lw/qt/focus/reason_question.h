#pragma once

#include "lw/core/sources/abstract_event_source.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace lw {

class EventSourceHolder;

/// The texts of one question for the reason of a void or an interruption.
struct ReasonQuestion {
    QString window_title;
    QString label_text;
    QString placeholder_text;
};

/// An accepted answer: the reason as typed, and the pomodoro it is for, still running in
/// `source` (the holder's current source) at the moment of the answer.
struct ReasonAnswer {
    QString reason;
    SourcePtr source;
    QString workitem_uid;
};

/// Opens the question over the pomodoro that runs now, window-modal, and returns at once;
/// `on_accepted` runs once if and when the user accepts it, never after a cancel or when the
/// pomodoro no longer runs. The desktop gives `ask_reason` of its interruption dialog.
using AskReason = std::function<void(
    QWidget* parent, const std::shared_ptr<EventSourceHolder>& source_holder,
    const ReasonQuestion& question, std::function<void(const ReasonAnswer&)> on_accepted)>;

} // namespace lw
