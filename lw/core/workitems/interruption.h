#pragma once

#include "lw/core/domain/abstract_data_item.h"

#include <optional>

namespace lw {

class Pomodoro;

/// The reason a pomodoro was voided by the void command.
inline const QString VOIDED_REASON = QStringLiteral("Pomodoro voided");
/// The reason given when completing a work item voids its running pomodoro.
inline const QString AUTO_VOIDED_REASON = QStringLiteral(
    "Voided automatically because you completed the workitem while the timer was running.");

/// A record that a pomodoro was interrupted or voided: an optional reason, an optional
/// duration and a void flag, fixed at construction. Interruptions compare by reason, create
/// date and duration, not by uid, and are never hashed.
class Interruption : public AbstractDataItem {
public:
    static constexpr ClassName<Interruption> CLASS_NAME{u"Interruption"};
    QString class_name() const override { return CLASS_NAME.text(); }

    Interruption(std::optional<QString> reason, std::optional<TimeSpan> duration, bool void_,
                 QString uid, const std::shared_ptr<Pomodoro>& pomodoro, Timestamp create_date);
    ~Interruption() override;

    const std::optional<QString>& get_reason() const { return _reason; }
    const std::optional<TimeSpan>& get_duration() const { return _duration; }
    std::shared_ptr<Pomodoro> get_parent() const;
    /// The stored flag (not `is_void`).
    bool get_void_flag() const { return _void; }
    /// The flag, or a reason that starts with "Pomodoro voided" or is the automatic-void text.
    bool is_void() const;

    QString dump(const QString& indent = QString(), bool mask_uid = false,
                 bool mask_last_modified = false) const override;
    Params to_dict() const override;
    /// "'[<reason>]", or "'" without a reason.
    QString to_text() const override;
    bool equals(const AbstractDataItem& other) const override;

protected:
    bool _has_value_equality() const override { return true; }

private:
    std::optional<QString> _reason;
    std::optional<TimeSpan> _duration;
    bool _void;
};

} // namespace lw
