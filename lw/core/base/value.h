#pragma once

#include "lw/core/base/errors.h"
#include "lw/core/base/timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <any>
#include <memory>
#include <utility>
#include <variant>

namespace lw {

class AbstractDataItem;
class Value;
class Params;

using ValueList = QList<Value>;

/// One named value of an event payload, a `to_dict` map or a settings value map: none, a flag,
/// a whole or floating number, a text, an instant, a span, a list, a map, a node of the data
/// tree, or any other object (a command, an emitter) held by value in a `std::any`.
class Value {
public:
    enum class Kind {
        None,
        Bool,
        Int,
        Double,
        String,
        Timestamp,
        TimeSpan,
        List,
        Map,
        Item,
        Object
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : _v(v) {}
    Value(int v) : _v(qint64(v)) {}
    Value(qint64 v) : _v(v) {}
    Value(double v) : _v(v) {}
    Value(const char* v) : _v(QString::fromUtf8(v)) {}
    Value(QString v) : _v(std::move(v)) {}
    Value(Timestamp v) : _v(v) {}
    Value(TimeSpan v) : _v(v) {}
    Value(const OptTimestamp& v) {
        if (v)
            _v = *v;
    }
    Value(const QStringList& v);
    Value(ValueList v);
    Value(Params v);
    template <class T, class = std::enable_if_t<std::is_base_of_v<AbstractDataItem, T>>>
    Value(std::shared_ptr<T> item) {
        if (item)
            _v = std::static_pointer_cast<AbstractDataItem>(std::move(item));
    }

    /// Wraps any other copyable object; read it back with `object<T>()`.
    template <class T> static Value object(T v) {
        Value out;
        out._v = std::any(std::move(v));
        return out;
    }

    Kind kind() const { return Kind(_v.index()); }
    bool is_none() const { return kind() == Kind::None; }

    bool to_bool() const { return get<bool>("a flag"); }
    qint64 to_int() const { return get<qint64>("a whole number"); }
    /// A number as a double (whole numbers convert).
    double to_double() const;
    const QString& to_string() const { return get<QString>("a text"); }
    Timestamp to_timestamp() const { return get<Timestamp>("a date-time"); }
    /// None gives an absent instant.
    OptTimestamp to_opt_timestamp() const;
    TimeSpan to_time_span() const { return get<TimeSpan>("a time span"); }
    const ValueList& to_list() const;
    const Params& to_map() const;
    /// The data-tree node, or null when the value is none; fails for any other kind.
    std::shared_ptr<AbstractDataItem> to_item() const;
    /// The node cast to T, or null when the value is none or of another node class.
    template <class T> std::shared_ptr<T> item() const {
        return std::dynamic_pointer_cast<T>(to_item());
    }
    template <class T> bool holds_object() const {
        const auto* a = std::get_if<std::any>(&_v);
        return a && std::any_cast<T>(a) != nullptr;
    }
    template <class T> const T& object() const {
        const auto* a = std::get_if<std::any>(&_v);
        const T* v = a ? std::any_cast<T>(a) : nullptr;
        if (!v)
            throw TypeError(QStringLiteral("Value is not an object of the expected type"));
        return *v;
    }

    /// A readable rendering for logs and dumps, in the original's style: None, True, 12, 1.5,
    /// 'text', [..], {'k': ..}, the item's text form.
    QString debug_text() const;

    /// Equal kind and value; items and objects compare by identity.
    bool operator==(const Value& other) const;

private:
    template <class T> const T& get(const char* what) const {
        if (const T* v = std::get_if<T>(&_v))
            return *v;
        throw TypeError(QStringLiteral("Value is not %1").arg(QLatin1String(what)));
    }

    std::variant<std::monostate, bool, qint64, double, QString, Timestamp, TimeSpan,
                 std::shared_ptr<const ValueList>, std::shared_ptr<const Params>,
                 std::shared_ptr<AbstractDataItem>, std::any>
        _v;
};

/// A map from name to value that keeps the order of insertion: event parameters, dictionary
/// forms, settings value maps. Setting an existing name replaces its value in place.
class Params {
public:
    using Entry = std::pair<QString, Value>;

    Params() = default;
    Params(std::initializer_list<Entry> entries);

    void set(const QString& key, Value value);
    bool contains(QStringView key) const { return find(key) != nullptr; }
    /// The value under a key; none when the key is missing.
    Value value(QStringView key) const;
    /// The value under a key; a LookupError naming the key when it is missing.
    const Value& at(QStringView key) const;
    bool remove(QStringView key);

    qsizetype size() const { return _entries.size(); }
    bool is_empty() const { return _entries.isEmpty(); }
    QStringList keys() const;
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }

    /// {'key': value, ...}; the value under a key that ends in "!" (a secret setting) is masked,
    /// at any depth.
    QString debug_text() const;

    bool operator==(const Params& other) const {
        return std::equal(_entries.begin(), _entries.end(), other._entries.begin(),
                          other._entries.end());
    }

private:
    const Value* find(QStringView key) const;
    /// Payloads are built by the million during a replay and hold a few entries: those stay
    /// inside the object, with no allocation of their own.
    QVarLengthArray<Entry, 6> _entries;
};

/// The text that stands for a secret's value wherever a payload is rendered.
inline constexpr QStringView kSecretMask = u"*****";

/// A secret setting's key ends in "!".
inline bool is_secret_key(QStringView key) {
    return key.endsWith(u'!');
}

/// Python-style quoting of a text for debug renderings: 'it''s' becomes "it's".
QString quoted_text(const QString& text);

} // namespace lw
