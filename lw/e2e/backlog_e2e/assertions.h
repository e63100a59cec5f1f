#pragma once

// The checks of the backlog self-test, written the fluent way: `assert_that(value)` wraps what
// the program shows, one check is called on it, and a check that fails throws at once, which
// ends the running test method (the runner records it as that test's error).
//
//     assert_that(model->rowCount()).is_equal_to(3);
//     assert_that(is_action_enabled(id), "Action " + id + " should be enabled").is_true();

#include "lw/core/base/errors.h"
#include "lw/core/domain/abstract_data_item.h"

#include <QString>

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace lw {

/// A check of the self-test that failed. The message is the caller's description, when one was
/// given, then the expected and the actual value: "Action x should be enabled: expected true, but
/// was false", or "Expected 3, but was 2" without a description.
class AssertionFailure : public Error {
public:
    static constexpr ClassName<AssertionFailure> CLASS_NAME{u"AssertionFailure"};
    QString class_name() const override { return CLASS_NAME.text(); }

    AssertionFailure(const QString& description, const QString& expected, const QString& actual);
};

namespace assertion_text {

QString of(bool value);
QString of(const QString& value);
QString of(const AbstractDataItem* item);

template <class T>
requires std::integral<T> &&(!std::same_as<T, bool>)QString of(T value) {
    return QString::number(value);
}

template <class T> QString of(const std::shared_ptr<T>& pointer) {
    if constexpr (std::is_base_of_v<AbstractDataItem, T>)
        return of(static_cast<const AbstractDataItem*>(pointer.get()));
    else
        return pointer ? QStringLiteral("an object") : QStringLiteral("none");
}

template <class T> QString of(const std::optional<T>& value) {
    return value ? of(*value) : QStringLiteral("none");
}

} // namespace assertion_text

/// A wrapped value waiting for its one check. Made by `assert_that`.
template <class T> class Assertion {
public:
    Assertion(T value, QString description)
        : _value(std::move(value)), _description(std::move(description)) {}

    void is_true() const requires std::same_as<T, bool> {
        if (!_value)
            _fail(QStringLiteral("true"));
    }

    void is_false() const requires std::same_as<T, bool> {
        if (_value)
            _fail(QStringLiteral("false"));
    }

    /// Numbers compare by value whatever their types (a row count against a literal); texts
    /// character by character.
    template <class U> void is_equal_to(const U& expected) const {
        if constexpr (std::integral<T> && std::integral<U> && !std::same_as<T, bool> &&
                      !std::same_as<U, bool>) {
            if (!std::cmp_equal(_value, expected))
                _fail(assertion_text::of(expected));
        } else if constexpr (std::same_as<T, QString>) {
            const QString text(expected);
            if (_value != text)
                _fail(assertion_text::of(text));
        } else {
            if (!(_value == expected))
                _fail(assertion_text::of(expected));
        }
    }

    template <class U>
    requires std::integral<T> && std::integral<U>
    void is_greater_than(U bound) const {
        if (!std::cmp_greater(_value, bound))
            _fail(QStringLiteral("a value greater than ") + assertion_text::of(bound));
    }

    /// Passes for an empty pointer or optional.
    void is_none() const {
        if constexpr (requires { _value.has_value(); }) {
            if (_value.has_value())
                _fail(QStringLiteral("none"));
        } else {
            if (_value != nullptr)
                _fail(QStringLiteral("none"));
        }
    }

private:
    [[noreturn]] void _fail(const QString& expected) const {
        throw AssertionFailure(_description, expected, assertion_text::of(_value));
    }

    T _value;
    QString _description;
};

namespace detail {
/// What `assert_that` keeps of a value: texts as QString (so that a literal compares as text),
/// everything else as it is.
template <class T> struct AssertedType { using type = std::decay_t<T>; };
template <> struct AssertedType<const char*> { using type = QString; };
template <> struct AssertedType<char*> { using type = QString; };
} // namespace detail

/// Wraps `value` for one check; `description` (none when empty) heads the failure's message.
template <class T>
Assertion<typename detail::AssertedType<std::decay_t<T>>::type>
assert_that(T&& value, const QString& description = {}) {
    return {typename detail::AssertedType<std::decay_t<T>>::type(std::forward<T>(value)),
            description};
}

} // namespace lw
