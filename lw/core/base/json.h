#pragma once

#include <QString>

#include <string_view>

#include <nlohmann/json.hpp>

namespace lw::json {

/// JSON values keep the order of their members, as the stored settings and keyring entry need.
using Json = nlohmann::ordered_json;

/// Parses UTF-8 JSON text; a ValueError with the parser's reason for anything else.
Json parse(const QString& text);

/// One-line JSON with ", " between items and ": " after keys, every character outside ASCII
/// written as a \u escape (surrogate pairs beyond the BMP), floats in their shortest form:
/// the form the keyring entry, the shortcuts and the key-value settings are stored in.
QString dump(const Json& value);

/// The same writing, with every member of an object or array on a line of its own, indented by
/// `indent` blanks per level of nesting; an empty object or array stays "{}" or "[]", and no
/// line feed follows the last bracket.
QString dump_indented(const Json& value, int indent);

/// A string or key of a parsed value as text, every character kept: QString::fromUtf8 drops a
/// leading U+FEFF as a byte order mark, which inside JSON is a character of the string.
QString from_utf8(std::string_view utf8);

inline QString to_qstring(const Json& v) {
    return from_utf8(v.get_ref<const std::string&>());
}

} // namespace lw::json
