/*
 * Holds the record of one interruption of a pomodoro and decides whether it counts as a void. The
 * verdict comes from the stored flag or, failing that, from the text of the reason. The dump and
 * the dictionary show the raw flag, not that verdict.
 */
#include "lw/core/workitems/interruption.h"

#include "lw/core/workitems/pomodoro.h"

namespace lw {

Interruption::Interruption(std::optional<QString> reason, std::optional<TimeSpan> duration,
                           bool void_, QString uid, const std::shared_ptr<Pomodoro>& pomodoro,
                           Timestamp create_date)
    : AbstractDataItem(std::move(uid), pomodoro, create_date), _reason(std::move(reason)),
      _duration(duration), _void(void_) {}

Interruption::~Interruption() = default;

std::shared_ptr<Pomodoro> Interruption::get_parent() const {
    return std::dynamic_pointer_cast<Pomodoro>(AbstractDataItem::get_parent());
}

bool Interruption::is_void() const {
    if (_void)
        return true;
    // A prefix test: "Pomodoro voided: phone" counts too, while the automatic text below has to
    // match in full.
    if (_reason && _reason->startsWith(VOIDED_REASON))
        return true;
    return _reason && *_reason == AUTO_VOIDED_REASON;
}

// The unnamed parameter is ignored: the base is asked to mask the uid in every case.
QString Interruption::dump(const QString& indent, bool, bool mask_last_modified) const {
    QString out = AbstractDataItem::dump(indent, true, mask_last_modified);
    const QString none = QStringLiteral("<None>");
    out += u'\n' + indent + QStringLiteral("  Reason: ") +
           ((_reason && !_reason->isEmpty()) ? *_reason : none);
    out += u'\n' + indent + QStringLiteral("  Void: ") + bool_text(_void);
    // A zero duration prints like an absent one; `to_dict` keeps the two apart.
    out += u'\n' + indent + QStringLiteral("  Duration: ") +
           ((_duration && _duration->microseconds() != 0) ? _duration->to_text() : none);
    return out;
}

Params Interruption::to_dict() const {
    Params d = AbstractDataItem::to_dict();
    d.set(QStringLiteral("reason"), _reason ? Value(*_reason) : Value());
    d.set(QStringLiteral("duration"), _duration ? Value(*_duration) : Value());
    d.set(QStringLiteral("void"), _void);
    return d;
}

QString Interruption::to_text() const {
    if (_reason && !_reason->isEmpty())
        return QStringLiteral("'[") + *_reason + u']';
    return QStringLiteral("'");
}

// Two records that differ only in the void flag are equal.
bool Interruption::equals(const AbstractDataItem& other) const {
    const auto* o = dynamic_cast<const Interruption*>(&other);
    return o && _reason == o->_reason && _create_date == o->_create_date &&
           _duration == o->_duration;
}

} // namespace lw
