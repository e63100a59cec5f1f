#pragma once

#include "lw/qt/adapters/exception_handler.h"

#include <QString>
#include <QStringList>

namespace lw::test {

/// Catches what reaches the global exception handler for its lifetime.
class CaughtErrors {
public:
    CaughtErrors() {
        _previous = set_exception_handler(
            [this](const std::exception& e) { messages << QString::fromUtf8(e.what()); });
    }
    ~CaughtErrors() { set_exception_handler(_previous); }
    CaughtErrors(const CaughtErrors&) = delete;
    CaughtErrors& operator=(const CaughtErrors&) = delete;
    QStringList messages;

private:
    ExceptionHandler _previous;
};

} // namespace lw::test
