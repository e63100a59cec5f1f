#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace lw {

/// Base of every error the program raises on purpose. The message is user-readable and is
/// what dialogs show and tests assert; it never contains a secret.
class Error : public std::exception {
public:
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
    using Error::Error;
};

/// A value of the right kind that is not acceptable (a bad number, a bad name, a bad line).
class ValueError : public Error {
public:
    using Error::Error;
};

/// A value of the wrong kind (a payload entry that is not what the handler expects).
class TypeError : public Error {
public:
    using Error::Error;
};

/// An operation that is not allowed for the acting user or in the current state.
class PermissionError : public Error {
public:
    using Error::Error;
};

/// A file or other operating-system resource that failed.
class IoError : public Error {
public:
    using Error::Error;
};

/// A pattern that is not a valid regular expression.
class PatternError : public ValueError {
public:
    using ValueError::ValueError;
};

/// Raised where the user chose to end the program (the "Abort" of a start-up question): the
/// application's start-up guard ends the process with `code`, silently. On purpose neither an
/// `Error` nor a `std::exception`, so that no handler of failures takes it for one.
struct ExitRequest {
    int code;
};

/// The user-readable text of whatever was thrown: an `Error`'s message, another exception's
/// `what()`, or "unknown error".
QString error_text(const std::exception_ptr& failure);

} // namespace lw
