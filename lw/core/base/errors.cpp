/*
 * Turns an exception into what the program shows or decides about it: a short type name, a
 * readable text, or whether file access failed. The name comes from testing the exception against
 * known types; the other two functions take an exception_ptr, whose content can only be examined
 * by rethrowing and catching it.
 */
#include "lw/core/base/errors.h"

#include <functional>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <variant>

namespace lw {
namespace {

// Also true for classes derived from E, so the caller has to test a derived class before its base.
template <class E> bool is_a(const std::exception& failure) {
    return dynamic_cast<const E*>(&failure) != nullptr;
}

} // namespace

QString exception_type_name(const std::exception& failure) {
    if (const auto* error = dynamic_cast<const Error*>(&failure))
        return error->class_name();
    // The standard exceptions the program may meet, each before its bases.
    static const std::pair<bool (*)(const std::exception&), const char*> standard[] = {
        {is_a<std::bad_array_new_length>, "bad_array_new_length"},
        {is_a<std::bad_alloc>, "bad_alloc"},
        {is_a<std::bad_function_call>, "bad_function_call"},
        {is_a<std::bad_optional_access>, "bad_optional_access"},
        {is_a<std::bad_variant_access>, "bad_variant_access"},
        {is_a<std::bad_weak_ptr>, "bad_weak_ptr"},
        {is_a<std::future_error>, "future_error"},
        {is_a<std::system_error>, "system_error"},
        {is_a<std::range_error>, "range_error"},
        {is_a<std::overflow_error>, "overflow_error"},
        {is_a<std::underflow_error>, "underflow_error"},
        {is_a<std::runtime_error>, "runtime_error"},
        {is_a<std::invalid_argument>, "invalid_argument"},
        {is_a<std::domain_error>, "domain_error"},
        {is_a<std::length_error>, "length_error"},
        {is_a<std::out_of_range>, "out_of_range"},
        {is_a<std::logic_error>, "logic_error"},
        {is_a<std::bad_cast>, "bad_cast"},
        {is_a<std::bad_typeid>, "bad_typeid"},
        {is_a<std::bad_exception>, "bad_exception"},
    };
    // The first match wins: a std::system_error is also a std::runtime_error, but its entry stands
    // earlier. An unlisted type gets the name of a listed base, so
    // std::filesystem::filesystem_error gives "system_error".
    for (const auto& [matches, name] : standard)
        if (matches(failure))
            return QString::fromLatin1(name);
    return QStringLiteral("exception");
}

// `failure` must hold an exception, since rethrowing a null pointer is undefined. Error is caught
// before std::exception, its base, which would otherwise take it.
QString error_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool is_io_error(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const IoError&) {
        return true;
    } catch (...) {
        // Standard exceptions end here too, even those of std::filesystem.
        return false;
    }
}

} // namespace lw
