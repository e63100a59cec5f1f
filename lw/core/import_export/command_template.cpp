/*
 * Splits a command template into arguments and fills the brace placeholders of one argument from a
 * parameter map. The two are separate passes: the split consumes quotes and backslashes and lets
 * braces through as ordinary characters, so this code never splits or unquotes a filled value.
 * Filling and the check made before an event share one scanner, told apart by a null parameter
 * map, so both accept the same placeholder form. Problems found on the way are thrown as
 * CommandTemplateError, and no state is kept between calls.
 */
#include "lw/core/import_export/command_template.h"

#include "lw/core/base/text.h"
#include "lw/core/domain/abstract_data_container.h"
#include "lw/core/domain/abstract_data_item.h"

#include <algorithm>

namespace lw {

namespace {

bool is_separator(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// ASCII letters and the underscore only: an accented letter starts no name, so a placeholder
// beginning with one is refused as a bad brace.
bool is_name_start(QChar c) {
    return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool is_name_char(QChar c) {
    return is_name_start(c) || (c >= u'0' && c <= u'9');
}

/// Reads a name at `pos`; empty when none starts there.
QString read_name(const QString& text, qsizetype& pos) {
    // `pos` stays put when no name starts here; callers recognise that by the empty result.
    if (pos >= text.size() || !is_name_start(text[pos]))
        return QString();
    const qsizetype start = pos;
    while (pos < text.size() && is_name_char(text[pos]))
        ++pos;
    return text.mid(start, pos - start);
}

// Runs one query step. The result is again a Value so that a further step can be applied to it,
// which works only if this step gave an item. `placeholder` serves the error messages alone.
Value apply_query(const Value& value, const QString& query, const QString& placeholder) {
    const auto item = value.kind() == Value::Kind::Item ? value.to_item() : nullptr;
    if (!item)
        throw CommandTemplateError(QStringLiteral("The placeholder %1 calls %2() on a value that "
                                                  "is not an object of the data")
                                       .arg(placeholder, query));
    if (query == u"get_uid")
        return Value(item->get_uid());
    // An item that is not a container falls through to the error below, as an unknown query does.
    // The check without parameters cannot foresee this, because it depends on the value.
    if (query == u"get_name") {
        if (const auto* container = dynamic_cast<const AbstractDataContainerBase*>(item.get()))
            return Value(container->get_name());
    }
    throw CommandTemplateError(
        QStringLiteral("The placeholder %1 calls %2(), which a %3 does not offer "
                       "(templates may call get_uid() and get_name())")
            .arg(placeholder, query, item->class_name()));
}

} // namespace

// One scan in which each branch adds to `current`, and only a separator or the end closes it. So
// a'b c'd followed by a blank and "" gives two arguments: "ab cd" and an empty one.
QStringList split_command_template(const QString& command_template) {
    QStringList arguments;
    QString current;
    bool in_argument = false; // a part has begun, even an empty quoted one
    const qsizetype n = command_template.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = command_template[i];
        if (is_separator(c)) {
            // Leading and repeated separators find no begun argument and add nothing.
            if (in_argument) {
                arguments.append(current);
                current.clear();
                in_argument = false;
            }
            ++i;
        } else if (c == u'\'') {
            // The next single quote closes the part even after a backslash, since nothing is
            // escaped in here.
            const qsizetype close = command_template.indexOf(u'\'', i + 1);
            if (close < 0)
                throw CommandTemplateError(
                    QStringLiteral("The command has a single quote that is never closed"));
            current += command_template.mid(i + 1, close - i - 1);
            in_argument = true;
            i = close + 1;
        } else if (c == u'"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar d = command_template[i];
                if (d == u'"') {
                    closed = true;
                    ++i;
                    break;
                }
                // Any other backslash is kept: "a\n" stays a, backslash, n. One at the very end of
                // the template is kept too, and the missing quote is then reported.
                if (d == u'\\' && i + 1 < n &&
                    (command_template[i + 1] == u'"' || command_template[i + 1] == u'\\')) {
                    current += command_template[i + 1];
                    i += 2;
                    continue;
                }
                current += d;
                ++i;
            }
            // The position cannot tell the two endings apart: `i` equals `n` also when the closing
            // quote is the last character.
            if (!closed)
                throw CommandTemplateError(
                    QStringLiteral("The command has a double quote that is never closed"));
            in_argument = true;
        } else if (c == u'\\') {
            if (i + 1 >= n)
                throw CommandTemplateError(QStringLiteral("The command ends with a backslash"));
            current += command_template[i + 1];
            in_argument = true;
            i += 2;
        } else {
            current += c;
            in_argument = true;
            ++i;
        }
    }
    if (in_argument)
        arguments.append(current);
    // Reached by an empty or all-blank template; a lone "" passes, as it gives one empty argument.
    if (arguments.isEmpty())
        throw CommandTemplateError(QStringLiteral("The command is empty"));
    return arguments;
}

QString placeholder_names(const Params& params) {
    QStringList names = params.keys();
    // Sorting makes the text independent of the order in which the map yields its keys.
    std::sort(names.begin(), names.end());
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(u'\'' + name + u'\'');
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

QString placeholder_text(const Value& value, const QString& placeholder) {
    switch (value.kind()) {
    case Value::Kind::None:
        return QStringLiteral("None");
    case Value::Kind::Bool:
        return value.to_bool() ? QStringLiteral("True") : QStringLiteral("False");
    case Value::Kind::Int:
        return QString::number(value.to_int());
    case Value::Kind::Double:
        return text::float_repr(value.to_double());
    case Value::Kind::String:
        return value.to_string();
    case Value::Kind::Timestamp:
        return value.to_timestamp().to_text();
    case Value::Kind::TimeSpan:
        return value.to_time_span().to_text();
    case Value::Kind::Item:
        return value.to_item()->to_text();
    case Value::Kind::List:
        throw CommandTemplateError(
            QStringLiteral("The placeholder %1 gives a list, which has no text for a command")
                .arg(placeholder));
    case Value::Kind::Map:
        throw CommandTemplateError(
            QStringLiteral("The placeholder %1 gives a map, which has no text for a command")
                .arg(placeholder));
    case Value::Kind::Object:
        break;
    }
    throw CommandTemplateError(
        QStringLiteral("The placeholder %1 gives an object that has no text for a command")
            .arg(placeholder));
}

namespace {

/// Reads one argument's braces from left to right. With `params` it fills every placeholder
/// from them; without, it only checks each placeholder's form and queries, as far as that can
/// be known before an event carries values.
QString scan_placeholders(const QString& argument, const Params* params) {
    QString out;
    const qsizetype n = argument.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = argument[i];
        // A placeholder's own closing brace is consumed further down, so one met here is either
        // doubled or stray.
        if (c == u'}') {
            if (i + 1 < n && argument[i + 1] == u'}') {
                out += u'}';
                i += 2;
                continue;
            }
            throw CommandTemplateError(
                QStringLiteral("The argument \"%1\" has a closing brace that closes no "
                               "placeholder (write }} for a brace)")
                    .arg(argument));
        }
        if (c != u'{') {
            out += c;
            ++i;
            continue;
        }
        // Tested before a placeholder is tried, so {{name}} gives the literal {name}, while
        // {{{name}}} gives the value between single braces.
        if (i + 1 < n && argument[i + 1] == u'{') {
            out += u'{';
            i += 2;
            continue;
        }
        // A placeholder: "{" name ("." query "()")* "}", or "{dir()}".
        const qsizetype start = i;
        // Reads ahead while `i` stays at the opening brace; `i` moves on only when the whole form
        // has matched.
        qsizetype pos = i + 1;
        const auto bad = [&]() {
            return CommandTemplateError(
                QStringLiteral("The argument \"%1\" has an opening brace that starts no "
                               "placeholder (write {{ for a brace)")
                    .arg(argument));
        };
        const QString name = read_name(argument, pos);
        if (name.isEmpty())
            throw bad();
        // Only the exact form {dir()} is special: {dir} is a parameter called dir, and a query
        // after dir() is refused as a bad brace. Near the end `mid` returns a shorter text, which
        // simply does not match.
        if (name == u"dir" && argument.mid(pos, 3) == u"()}") {
            if (params)
                out += placeholder_names(*params);
            i = pos + 3;
            continue;
        }
        QStringList queries;
        // Each step needs its parentheses, so {item.name} is refused.
        while (pos < n && argument[pos] == u'.') {
            ++pos;
            const QString query = read_name(argument, pos);
            if (query.isEmpty() || argument.mid(pos, 2) != u"()")
                throw bad();
            pos += 2;
            queries.append(query);
        }
        if (pos >= n || argument[pos] != u'}')
            throw bad();
        const QString placeholder = argument.mid(start, pos - start + 1);
        i = pos + 1;
        // No values exist yet, so only the query names can be tested. This list must agree with
        // what `apply_query` accepts, or the check and the run will disagree.
        if (!params) {
            for (const QString& query : queries)
                if (query != u"get_uid" && query != u"get_name")
                    throw CommandTemplateError(
                        QStringLiteral("The placeholder %1 calls %2(), which no value offers "
                                       "(templates may call get_uid() and get_name())")
                            .arg(placeholder, query));
            continue;
        }
        // A missing name is an error, unlike a name carried with the value None, which is filled
        // in as "None".
        if (!params->contains(name))
            throw CommandTemplateError(
                QStringLiteral("The placeholder %1 names %2, which this event does not carry; "
                               "it carries %3")
                    .arg(placeholder, name, placeholder_names(*params)));
        Value value = params->value(name);
        for (const QString& query : queries)
            value = apply_query(value, query, placeholder);
        out += placeholder_text(value, placeholder);
    }
    return out;
}

} // namespace

// Expects an argument that is already split: quotes and backslashes are copied as they stand.
QString fill_placeholders(const QString& argument, const Params& params) {
    return scan_placeholders(argument, &params);
}

void check_command_template(const QString& command_template) {
    // The whole split runs first, so an unclosed quote anywhere is reported before any brace
    // problem. The scanned text is dropped; only a throw matters.
    for (const QString& argument : split_command_template(command_template))
        scan_placeholders(argument, nullptr);
}

} // namespace lw
