#pragma once

#include "lw/core/base/class_name.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace lw {

/// Base of every error the program raises on purpose. The message is user-readable and is
/// what dialogs show and tests assert; it never contains a secret.
///
/// The error's kind, as the "Unexpected error" box and the log name it, is its class's own
/// name: every error class declares its `CLASS_NAME` and answers it from `class_name()`.
class Error : public std::exception {
public:
    static constexpr ClassName<Error> CLASS_NAME{u"Error"};
    virtual QString class_name() const { return CLASS_NAME.text(); }

    explicit Error(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}
    const QString& message() const noexcept { return _message; }
    const char* what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

/// A key or event that is not there.
class LookupError : public Error {
public:
    static constexpr ClassName<LookupError> CLASS_NAME{u"LookupError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// A value of the right kind that is not acceptable (a bad number, a bad name, a bad line).
class ValueError : public Error {
public:
    static constexpr ClassName<ValueError> CLASS_NAME{u"ValueError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// A value of the wrong kind (a payload entry that is not what the handler expects).
class TypeError : public Error {
public:
    static constexpr ClassName<TypeError> CLASS_NAME{u"TypeError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// An operation that is not allowed for the acting user or in the current state.
class PermissionError : public Error {
public:
    static constexpr ClassName<PermissionError> CLASS_NAME{u"PermissionError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// A file or other operating-system resource that failed.
class IoError : public Error {
public:
    static constexpr ClassName<IoError> CLASS_NAME{u"IoError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

/// A pattern that is not a valid regular expression.
class PatternError : public ValueError {
public:
    static constexpr ClassName<PatternError> CLASS_NAME{u"PatternError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using ValueError::ValueError;
};

/// Raised where the user chose to end the program (the "Abort" of a start-up question): the
/// application's start-up guard ends the process with `code`, silently. On purpose neither an
/// `Error` nor a `std::exception`, so that no handler of failures takes it for one.
struct ExitRequest {
    int code;
};

/// The plain name of the failure's type: an `Error`'s `class_name()`, the name of a standard
/// exception without its namespace ("bad_alloc", "out_of_range"), or "exception".
QString exception_type_name(const std::exception& failure);

/// The user-readable text of whatever was thrown: an `Error`'s message, another exception's
/// `what()`, or "unknown error".
QString error_text(const std::exception_ptr& failure);

/// Whether the failure is the file system's (an `IoError` or one of its kinds: a full disk, a
/// file that cannot be read or written), which carries the system's cause for a file.
bool is_io_error(const std::exception_ptr& failure);

} // namespace lw
