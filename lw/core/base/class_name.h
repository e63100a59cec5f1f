#pragma once

#include <QMetaObject>
#include <QString>
#include <QStringView>

#include <concepts>
#include <cstddef>
#include <type_traits>

namespace lw {

/// The name of class `T` as it reaches a file, a setting or a user, written out in the class
/// itself so that renaming the class or changing compilers never changes it:
///
///     class FileEventSource : public AbstractEventSource {
///     public:
///         static constexpr ClassName<FileEventSource> CLASS_NAME{u"FileEventSource"};
///
/// The constant's type names its class, so a subclass that declares none of its own does not
/// pass for having one (`HasOwnClassName`).
template <class T> class ClassName {
public:
    template <std::size_t N>
    consteval ClassName(const char16_t (&text)[N]) : _text(text, qsizetype(N - 1)) {}

    constexpr QStringView view() const noexcept { return _text; }
    /// The name as a QString that shares the constant's characters (nothing is allocated).
    QString text() const { return QString::fromRawData(_text.data(), _text.size()); }

private:
    QStringView _text;
};

/// Whether `T` declares a `CLASS_NAME` of its own (one inherited from a base does not count).
template <class T>
concept HasOwnClassName = std::same_as<std::remove_cv_t<decltype(T::CLASS_NAME)>, ClassName<T>>;

/// `T`'s own `CLASS_NAME`; a class that declares none of its own does not compile here.
template <class T> QString own_class_name() {
    static_assert(HasOwnClassName<T>,
                  "declare the class's name: static constexpr ClassName<T> CLASS_NAME{u\"T\"};");
    return T::CLASS_NAME.text();
}

/// The name of a QObject class as moc recorded it from the class's declaration, without its
/// namespace ("TimerWidget"): what messages show of a QObject, whose class declares no
/// `CLASS_NAME`.
inline QString meta_class_name(const QMetaObject& meta) {
    const QString name = QString::fromLatin1(meta.className());
    const qsizetype sep = name.lastIndexOf(QLatin1String("::"));
    return sep < 0 ? name : name.mid(sep + 2);
}

} // namespace lw
