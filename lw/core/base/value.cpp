/*
 * Stores, compares and renders the variant Value and the insertion-ordered map Params, which nest
 * in each other. Lists and maps sit behind shared pointers to const data, so copying a Value
 * shares its contents instead of duplicating them. Reading a value as the wrong kind throws a
 * TypeError from the private getter. Rendering and comparison recurse through nested lists and
 * maps, and Params does its key lookups by linear scan.
 */
#include "lw/core/base/value.h"

#include "lw/core/domain/abstract_data_item.h"
#include "lw/core/base/text.h"

namespace lw {

Value::Value(const QStringList& v) {
    ValueList list;
    list.reserve(v.size());
    for (const QString& s : v)
        list.append(Value(s));
    _v = std::make_shared<const ValueList>(std::move(list));
}

Value::Value(ValueList v) : _v(std::make_shared<const ValueList>(std::move(v))) {}

Value::Value(Params v) : _v(std::make_shared<const Params>(std::move(v))) {}

double Value::to_double() const {
    if (const qint64* i = std::get_if<qint64>(&_v))
        return double(*i);
    return get<double>("a number");
}

OptTimestamp Value::to_opt_timestamp() const {
    if (is_none())
        return std::nullopt;
    return to_timestamp();
}

// The reference points into the shared list, so it stays valid only while some Value still holds
// that list.
const ValueList& Value::to_list() const {
    return *get<std::shared_ptr<const ValueList>>("a list");
}

const Params& Value::to_map() const {
    return *get<std::shared_ptr<const Params>>("a map");
}

std::shared_ptr<AbstractDataItem> Value::to_item() const {
    if (is_none())
        return nullptr;
    return get<std::shared_ptr<AbstractDataItem>>("a data item");
}

QString quoted_text(const QString& text) {
    // Single quotes unless the text has a single quote and no double one. A text with both keeps
    // single quotes and escapes the inner ones.
    const QChar quote = (text.contains(u'\'') && !text.contains(u'"')) ? u'"' : u'\'';
    QString out;
    out.reserve(text.size() + 2);
    out += quote;
    for (const QChar c : text) {
        // Doubling backslashes keeps a typed backslash and "n" distinct from a real line feed,
        // which is written as one backslash and "n".
        if (c == quote || c == u'\\')
            out += u'\\';
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    out += quote;
    return out;
}

QString Value::debug_text() const {
    // kind() is the variant index cast to Kind, so the enumerators must stay in the order of the
    // variant's alternatives; otherwise the std::get calls here throw.
    switch (kind()) {
    case Kind::None:
        return QStringLiteral("None");
    case Kind::Bool:
        return std::get<bool>(_v) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Int:
        return QString::number(std::get<qint64>(_v));
    case Kind::Double:
        return text::float_repr(std::get<double>(_v));
    case Kind::String:
        return quoted_text(std::get<QString>(_v));
    case Kind::Timestamp:
        return std::get<Timestamp>(_v).to_text();
    case Kind::TimeSpan:
        return std::get<TimeSpan>(_v).to_text();
    case Kind::List: {
        QStringList parts;
        for (const Value& v : to_list())
            parts << v.debug_text();
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case Kind::Map:
        return to_map().debug_text();
    case Kind::Item:
        return std::get<std::shared_ptr<AbstractDataItem>>(_v)->to_text();
    case Kind::Object:
        return QStringLiteral("<object>");
    }
    return {};
}

bool Value::operator==(const Value& other) const {
    // No conversion between kinds: the whole number 1 and the double 1.0 are unequal, though
    // to_double gives the same for both.
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::List:
        return to_list() == other.to_list();
    case Kind::Map:
        // Entries are compared pairwise in order, so two maps with the same entries inserted in a
        // different order are unequal.
        return to_map() == other.to_map();
    case Kind::Object:
        return false;
    case Kind::None:
        return true;
    case Kind::Bool:
        return std::get<bool>(_v) == std::get<bool>(other._v);
    case Kind::Int:
        return std::get<qint64>(_v) == std::get<qint64>(other._v);
    case Kind::Double:
        return std::get<double>(_v) == std::get<double>(other._v);
    case Kind::String:
        return std::get<QString>(_v) == std::get<QString>(other._v);
    case Kind::Timestamp:
        return std::get<Timestamp>(_v) == std::get<Timestamp>(other._v);
    case Kind::TimeSpan:
        return std::get<TimeSpan>(_v) == std::get<TimeSpan>(other._v);
    case Kind::Item:
        return std::get<std::shared_ptr<AbstractDataItem>>(_v) ==
               std::get<std::shared_ptr<AbstractDataItem>>(other._v);
    }
    return false;
}

Params::Params(std::initializer_list<Entry> entries) {
    _entries.reserve(qsizetype(entries.size()));
    // Going through set keeps keys unique: {a: 1, b: 2, a: 3} becomes a: 3, b: 2, the last value
    // in the first position.
    for (const Entry& e : entries)
        set(e.first, e.second);
}

const Value* Params::find(QStringView key) const {
    for (const Entry& e : _entries)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

void Params::set(const QString& key, Value value) {
    for (Entry& e : _entries) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    _entries.append({key, std::move(value)});
}

// A missing key and a stored none give the same result here; contains tells them apart.
Value Params::value(QStringView key) const {
    const Value* v = find(key);
    return v ? *v : Value();
}

const Value& Params::at(QStringView key) const {
    if (const Value* v = find(key))
        return *v;
    throw LookupError(quoted_text(key.toString()));
}

bool Params::remove(QStringView key) {
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries[i].first == key) {
            // Keys are unique, so one removal is enough, and the later entries keep their order.
            _entries.remove(i);
            return true;
        }
    }
    return false;
}

QStringList Params::keys() const {
    QStringList out;
    out.reserve(_entries.size());
    for (const Entry& e : _entries)
        out << e.first;
    return out;
}

QString Params::debug_text() const {
    QStringList parts;
    parts.reserve(_entries.size());
    for (const Entry& e : _entries) {
        // A secret that is none prints as None, which shows that it is unset. Nested maps are
        // masked too, since their rendering comes back through this method.
        const QString shown = is_secret_key(e.first) && !e.second.is_none() ? kSecretMask.toString()
                                                                            : e.second.debug_text();
        parts << quoted_text(e.first) + QStringLiteral(": ") + shown;
    }
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

} // namespace lw
