#include "lw/core/domain/abstract_data_item.h"

#include "lw/core/base/clock.h"
#include "lw/core/base/errors.h"
#include "lw/core/domain/user.h"

#include <QRandomGenerator>

#include <array>
#include <cstring>
#include <random>
#include <typeinfo>

namespace lw {

AbstractDataItem::AbstractDataItem(QString uid, const std::shared_ptr<AbstractDataItem>& parent,
                                   Timestamp create_date)
    : _uid(std::move(uid)), _parent(parent), _parent_item(parent.get()), _create_date(create_date),
      _last_modified_date(create_date) {}

AbstractDataItem::~AbstractDataItem() = default;

std::shared_ptr<User> AbstractDataItem::get_owner() const {
    const auto parent = get_parent();
    return parent ? parent->get_owner() : nullptr;
}

QString AbstractDataItem::dump(const QString& indent, bool mask_uid,
                               bool mask_last_modified) const {
    // Worked out whatever the flags: the owner line is never masked.
    const auto owner = get_owner();
    const auto parent = get_parent();
    const QString owner_uid = owner ? owner->get_uid() : QStringLiteral("N/A");
    const QString parent_uid = parent ? parent->get_uid() : QStringLiteral("N/A");
    const QString masked = QStringLiteral("<MASKED>");
    QStringList lines;
    lines << indent + QStringLiteral("- Class: ") + class_name();
    lines << indent + QStringLiteral("  UID: ") + (mask_uid ? masked : _uid);
    lines << indent + QStringLiteral("  Owner: ") + owner_uid;
    lines << indent + QStringLiteral("  Parent UID: ") + (mask_uid ? masked : parent_uid);
    lines << indent + QStringLiteral("  Create date: ") + _create_date.to_text();
    lines << indent + QStringLiteral("  Last modified: ") +
                 (mask_last_modified ? masked : _last_modified_date.to_text());
    return lines.join(u'\n');
}

Params AbstractDataItem::to_dict() const {
    return Params{{QStringLiteral("uid"), _uid},
                  {QStringLiteral("create_date"), _create_date},
                  {QStringLiteral("last_modified_date"), _last_modified_date}};
}

void AbstractDataItem::item_updated(OptTimestamp date) {
    const Timestamp when = date ? *date : Clock::current().now();
    // The tree belongs to one thread, and the tree above keeps a parent that still exists alive
    // through the walk: no reference is taken (a lock and a release per ancestor).
    for (AbstractDataItem* item = this; item;
         item = item->_parent.expired() ? nullptr : item->_parent_item) {
        if (item->_last_modified_date < when)
            item->_last_modified_date = when;
    }
}

void AbstractDataItem::change_parent(const std::shared_ptr<AbstractDataItem>& new_parent) {
    const auto self = shared_from_this(); // survives its removal from the old parent
    const auto old_parent = get_parent();
    if (old_parent && old_parent->supports_children()) {
        const bool same = new_parent == old_parent;
        if (!new_parent || (!same && !new_parent->_can_take_child(*this)))
            throw ValueError(
                QStringLiteral("Cannot move %1 to %2")
                    .arg(_uid, new_parent ? new_parent->get_uid() : QStringLiteral("None")));
        old_parent->_delete_child(_uid);
        new_parent->_store_child(_uid, self);
    }
    _parent = new_parent;
    _parent_item = new_parent.get();
}

bool AbstractDataItem::equals(const AbstractDataItem& other) const {
    if (_has_value_equality() || other._has_value_equality())
        return false;
    return _uid == other._uid;
}

QString AbstractDataItem::to_text() const {
    return u'<' + class_name() + u' ' + _uid + u'>';
}

void AbstractDataItem::_delete_child(const QString& uid) {
    throw LookupError(uid);
}

void AbstractDataItem::_store_child(const QString&, const std::shared_ptr<AbstractDataItem>&) {}

bool AbstractDataItem::_can_take_child(const AbstractDataItem&) const {
    return false;
}

QString generate_uid() {
    // A replay makes one for every pomodoro, so neither a system call per uid (as
    // QUuid::createUuid makes) nor a lock: 122 bits from a per-thread generator seeded once
    // from the system, written straight into the one string. Uids need to be unique, not
    // secret.
    thread_local std::mt19937_64 generator = [] {
        QRandomGenerator seeder = QRandomGenerator::securelySeeded();
        std::array<quint32, 16> seed{};
        seeder.fillRange(seed.data(), qsizetype(seed.size()));
        std::seed_seq sequence(seed.begin(), seed.end());
        return std::mt19937_64(sequence);
    }();
    quint64 bits[2] = {generator(), generator()};
    bits[0] = (bits[0] & ~0xF000ULL) | 0x4000ULL;                        // version 4
    bits[1] = (bits[1] & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL; // RFC 4122 variant
    // The two hex digits of every byte value, written with one copy each.
    static constexpr auto kPairs = [] {
        constexpr char16_t hex[] = u"0123456789abcdef";
        std::array<std::array<char16_t, 2>, 256> pairs{};
        for (int byte = 0; byte < 256; ++byte)
            pairs[size_t(byte)] = {hex[byte >> 4], hex[byte & 0xF]};
        return pairs;
    }();
    QString out(36, Qt::Uninitialized);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    p[8] = p[13] = p[18] = p[23] = u'-';
    // Each of the 16 bytes at its place in "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", written out:
    // as a loop the byte's word, shift and place were computed anew for each.
    const auto put = [p](int at, quint64 word, int shift) {
        std::memcpy(p + at, kPairs[size_t((word >> shift) & 0xFF)].data(), sizeof(char16_t) * 2);
    };
    put(0, bits[0], 56);
    put(2, bits[0], 48);
    put(4, bits[0], 40);
    put(6, bits[0], 32);
    put(9, bits[0], 24);
    put(11, bits[0], 16);
    put(14, bits[0], 8);
    put(16, bits[0], 0);
    put(19, bits[1], 56);
    put(21, bits[1], 48);
    put(24, bits[1], 40);
    put(26, bits[1], 32);
    put(28, bits[1], 24);
    put(30, bits[1], 16);
    put(32, bits[1], 8);
    put(34, bits[1], 0);
    return out;
}

namespace {
template <class Names> QString unique_name(const QString& prefix, const Names& names) {
    QString candidate = prefix;
    for (qint64 counter = 1; names.contains(candidate); ++counter)
        candidate = prefix + u' ' + QString::number(counter);
    return candidate;
}
} // namespace

QString generate_unique_name(const QString& prefix, const QSet<QString>& names) {
    return unique_name(prefix, names);
}

QString generate_unique_name(const QString& prefix, const QStringList& names) {
    return unique_name(prefix, names);
}

} // namespace lw
