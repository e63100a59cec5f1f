#pragma once

#include "lw/core/base/errors.h"
#include "lw/core/base/value.h"

#include <QString>
#include <QStringList>

namespace lw {

/// A command template that cannot be turned into an argument list for one emission: a quote
/// that is never closed, a backslash at the end, a stray brace, a name the emission does not
/// carry, a query the value does not offer, a value that has no one-line text (a list, a map,
/// an object), or a template that gives no argument at all.
class CommandTemplateError : public ValueError {
public:
    static constexpr ClassName<CommandTemplateError> CLASS_NAME{u"CommandTemplateError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using ValueError::ValueError;
};

/// Splits an integration command template into arguments the way a POSIX shell splits words,
/// and does nothing else a shell does: blanks, tabs and line ends outside quotes separate
/// arguments; single quotes keep everything literally; double quotes keep everything but `\"`
/// and `\\`; a backslash outside quotes keeps the next character. Touching parts make one
/// argument, and an empty quoted part makes an (empty) argument. Characters a shell treats
/// specially (`;`, `|`, `&`, `$`, `*`, `<`, `>`, parentheses, braces, `#`) are ordinary here.
/// A `CommandTemplateError` for an unclosed quote, a trailing backslash or no argument at all.
QStringList split_command_template(const QString& command_template);

/// Fills the placeholders of one argument from an emission's parameters, reading the argument
/// once from left to right: "{{" and "}}" stand for single braces; "{name}" is the parameter's
/// text; "{name.get_uid()}" and "{name.get_name()}" ask a data item for its uid or a data
/// container for its name (steps may follow each other); "{dir()}" lists the parameter names.
/// A filled value is never read again, so whatever it holds stays inside this one argument.
/// A `CommandTemplateError` naming the problem otherwise.
QString fill_placeholders(const QString& argument, const Params& params);

/// Checks a template as far as that is possible before an event carries values: the split, the
/// form of every placeholder and the queries it calls. Whether the event carries the names is
/// known only when it runs. A `CommandTemplateError` naming the first problem otherwise.
void check_command_template(const QString& command_template);

/// The text of a parameter value as a placeholder shows it: a text unchanged, a whole number in
/// decimal, a real number in its shortest form with ".0" when whole, "True"/"False", "None",
/// a date-time or a time span in its usual text, a data-tree node in its one-line text form.
/// A `CommandTemplateError` for lists, maps and other objects, which have no such text.
QString placeholder_text(const Value& value, const QString& placeholder);

/// The names a template may use, as "{dir()}" shows them: ['event', 'workitem'].
QString placeholder_names(const Params& params);

} // namespace lw
