/*
 * Answers what desktop, operating system and windowing platform the program runs on, through one
 * replaceable reader. `current()` picks the installed reader or else the shared system one, and
 * the desktop checks query whichever reader they are given. Nothing read is cached, so a changed
 * variable shows in the next answer.
 */
#include "lw/core/settings/environment.h"

#include <QSysInfo>

namespace lw {

// Null means that no override is installed. The pointer is borrowed, so an installed reader must
// outlive its override.
std::atomic<const EnvironmentReader*> EnvironmentReader::s_current{nullptr};

const EnvironmentReader& EnvironmentReader::system() {
    static const SystemEnvironment reader;
    return reader;
}

const EnvironmentReader& EnvironmentReader::current() {
    const EnvironmentReader* reader = s_current.load();
    return reader ? *reader : system();
}

std::optional<QString> SystemEnvironment::variable(const QString& name) const {
    const QByteArray key = name.toLocal8Bit();
    // Tested apart from the read, since the text alone would not tell an absent variable from an
    // empty one.
    if (!qEnvironmentVariableIsSet(key.constData()))
        return std::nullopt;
    return qEnvironmentVariable(key.constData());
}

QString SystemEnvironment::os_name() const {
    // The names that the rest of the program compares against ("Linux" above all), not Qt's
    // lower-case kernel names.
    const QString kernel = QSysInfo::kernelType();
    if (kernel == u"linux")
        return QStringLiteral("Linux");
    if (kernel == u"winnt")
        return QStringLiteral("Windows");
    if (kernel == u"darwin")
        return QStringLiteral("Darwin");
    if (kernel == u"freebsd")
        return QStringLiteral("FreeBSD");
    return kernel;
}

QString SystemEnvironment::platform_name() const {
    // A provider's answer is final, even an empty one: the variable is then not consulted.
    if (_platform_name_provider)
        return _platform_name_provider();
    // "wayland:option=value" asks for the platform "wayland".
    const QString requested = variable(QStringLiteral("QT_QPA_PLATFORM")).value_or(QString());
    return requested.section(u':', 0, 0).trimmed();
}

std::optional<QString> FakeEnvironment::variable(const QString& name) const {
    auto it = _variables.constFind(name);
    if (it == _variables.cend())
        return std::nullopt;
    return *it;
}

QStringList _get_desktop(const EnvironmentReader& env) {
    const QString session = env.variable(QStringLiteral("XDG_SESSION_DESKTOP")).value_or(QString());
    QStringList names = session.split(u':', Qt::KeepEmptyParts);
    for (QString& name : names)
        name = name.toLower();
    return names;
}

bool _is_gnome(const EnvironmentReader& env) {
    // Matches a whole name: "ubuntu:GNOME" counts, "gnome-classic" does not.
    return _get_desktop(env).contains(QStringLiteral("gnome"));
}

bool _is_tiling_wm(const EnvironmentReader& env) {
    const QStringList names = _get_desktop(env);
    // Must be lower case, as `_get_desktop` has already lowered the session names.
    for (const char16_t* wm : {u"hyprland", u"i3", u"awesome"})
        if (names.contains(QStringView(wm)))
            return true;
    return false;
}

} // namespace lw
