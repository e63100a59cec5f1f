#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace lw {

/// The one seam through which the core reads the desktop session and the sandbox: environment
/// variables, the operating system's name and the windowing platform's name. Production code asks
/// `EnvironmentReader::current()`; tests install a `FakeEnvironment` with `EnvironmentOverride`,
/// so no test changes the process environment.
class EnvironmentReader {
public:
    virtual ~EnvironmentReader() = default;

    /// The value of a variable; none when the variable is absent (an empty value is present).
    virtual std::optional<QString> variable(const QString& name) const = 0;
    /// The operating system's name as the platform reports it: "Linux", "Windows", "Darwin", ...
    virtual QString os_name() const = 0;
    /// The name of the windowing platform ("wayland", "xcb", "windows", "cocoa", ...); empty
    /// when it is not known.
    virtual QString platform_name() const = 0;

    bool has_variable(const QString& name) const { return variable(name).has_value(); }

    static const EnvironmentReader& current();
    static const EnvironmentReader& system();

private:
    friend class EnvironmentOverride;
    static std::atomic<const EnvironmentReader*> s_current;
};

/// Reads the real process environment. The core may not ask the GUI layer for the platform's
/// name, so the GUI layer passes a provider (the application's platform name); without one the
/// name is the platform that `QT_QPA_PLATFORM` asks for, or empty.
class SystemEnvironment final : public EnvironmentReader {
public:
    explicit SystemEnvironment(std::function<QString()> platform_name_provider = {})
        : _platform_name_provider(std::move(platform_name_provider)) {}

    std::optional<QString> variable(const QString& name) const override;
    QString os_name() const override;
    QString platform_name() const override;

private:
    std::function<QString()> _platform_name_provider;
};

/// A made-up environment: starts on Linux with no variables and no platform name.
/// Not safe to change while another thread reads it.
class FakeEnvironment final : public EnvironmentReader {
public:
    explicit FakeEnvironment(QString os_name = QStringLiteral("Linux"),
                             QString platform_name = QString())
        : _os_name(std::move(os_name)), _platform_name(std::move(platform_name)) {}

    std::optional<QString> variable(const QString& name) const override;
    QString os_name() const override { return _os_name; }
    QString platform_name() const override { return _platform_name; }

    FakeEnvironment& set(const QString& name, const QString& value) {
        _variables.insert(name, value);
        return *this;
    }
    FakeEnvironment& unset(const QString& name) {
        _variables.remove(name);
        return *this;
    }
    void set_os_name(QString name) { _os_name = std::move(name); }
    void set_platform_name(QString name) { _platform_name = std::move(name); }

private:
    QString _os_name;
    QString _platform_name;
    QHash<QString, QString> _variables;
};

/// Installs an environment reader as `EnvironmentReader::current()` for its lifetime. Tests use
/// it with a `FakeEnvironment`; the application shell may install a `SystemEnvironment` that
/// knows the platform's name.
class EnvironmentOverride {
public:
    explicit EnvironmentOverride(const EnvironmentReader& reader)
        : _previous(EnvironmentReader::s_current.exchange(&reader)) {}
    ~EnvironmentOverride() { EnvironmentReader::s_current.store(_previous); }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    const EnvironmentReader* _previous;
};

/// The desktop session names: `XDG_SESSION_DESKTOP` split at every ":" and lower-cased, empty
/// pieces kept. Never empty: an unset or empty variable gives one empty name.
QStringList _get_desktop(const EnvironmentReader& env = EnvironmentReader::current());
/// True when one of the session names is "gnome".
bool _is_gnome(const EnvironmentReader& env = EnvironmentReader::current());
/// True when one of the session names is a tiling window manager (Hyprland, i3, awesome).
bool _is_tiling_wm(const EnvironmentReader& env = EnvironmentReader::current());

} // namespace lw
