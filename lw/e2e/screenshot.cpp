/*
 * Writes screenshots by starting external capture programs and by letting Qt render a window. The
 * constructor puts the programs through trial captures with check_method and keeps the first that
 * works; take_screen then uses that one, while take_window uses Qt and, if its own trial
 * succeeded, Spectacle as well. Each program goes through run(), which blocks the calling thread
 * and ignores the exit status, so a trial judges a program by the image it leaves behind.
 */
#include "lw/e2e/screenshot.h"

#include "lw/core/base/errors.h"
#include "lw/core/base/log.h"
#include "lw/core/base/text.h"
#include "lw/e2e/test_utils.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

namespace lw {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("lw.e2e.screenshot"));
    return log;
}

bool is_safe_name_character(QChar c) {
    // Has to come before the next test, since isLetterOrNumber() also accepts letters and digits
    // outside ASCII.
    if (c.unicode() >= 128)
        return false;
    return c.isLetterOrNumber() || QStringView(u" -_.+()&',").contains(c);
}

/// Where the PowerShell capture finds its file: never inside the script, whose text a path
/// could otherwise change.
const QString POWERSHELL_PATH_VARIABLE = QStringLiteral("LW_SCREENSHOT_PATH");

// The variable's name is spelled out in the last line of the script and must stay equal to
// POWERSHELL_PATH_VARIABLE.
const QString POWERSHELL_SCRIPT = QStringLiteral(
    "[Reflection.Assembly]::LoadWithPartialName(\"System.Drawing\")\n"
    "function screenshot([Drawing.Rectangle]$bounds, $path) {\n"
    "    $bmp = New-Object Drawing.Bitmap $bounds.width, $bounds.height\n"
    "    $graphics = [Drawing.Graphics]::FromImage($bmp)\n"
    "    $graphics.CopyFromScreen($bounds.Location, [Drawing.Point]::Empty, $bounds.size)\n"
    "    $bmp.Save($path)\n"
    "    $graphics.Dispose()\n"
    "    $bmp.Dispose()\n"
    "}\n"
    "$bounds = [Drawing.Rectangle]::FromLTRB(0, 0, 2880, 1800)\n"
    "screenshot $bounds \"$env:LW_SCREENSHOT_PATH\"\n");

/// What a capture program gets besides its arguments.
struct Extras {
    /// The file that receives the program's standard output, none to pass it through.
    std::optional<QString> output_file;
    /// An environment variable (name, value) set for the program only.
    std::optional<std::pair<QString, QString>> variable;
};

/// Starts the program without a shell and waits for its end, whatever its exit status; an
/// IoError when it cannot be started or does not end within the limit (it is killed then).
void run(const QString& program, const QStringList& arguments, std::chrono::milliseconds time_limit,
         const Extras& what = Extras{}) {
    // The limit counts once for the start and once more for the run, so with 5000 ms a call can
    // last nearly 10 seconds before the program is killed.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // a capture reads nothing: a program that waits for input would only run into the limit
    process.setStandardInputFile(QProcess::nullDevice());
    // With an output file, standard output goes there and only the error channel is passed on;
    // otherwise both channels go to this program's own.
    if (what.output_file) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(*what.output_file, QIODevice::Truncate);
    } else {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    if (what.variable) {
        // A process environment replaces the inherited one, so the variable is added to a full
        // copy; on its own it would leave the program without its usual settings.
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(what.variable->first, what.variable->second);
        process.setProcessEnvironment(environment);
    }
    process.start();
    if (!process.waitForStarted(int(time_limit.count())))
        throw IoError(QStringLiteral("Cannot start ") + program + QStringLiteral(": ") +
                      process.errorString());
    if (!process.waitForFinished(int(time_limit.count()))) {
        process.kill();
        // Waits without a limit until the killed program is really gone, so that it no longer
        // writes to the image when the caller goes on to remove it.
        process.waitForFinished(-1);
        throw IoError(program +
                      QStringLiteral(" did not end within %1 ms").arg(qint64(time_limit.count())));
    }
}

using Limit = std::chrono::milliseconds;
using S = QStringList;

void take_scrot(const QString& path, Limit limit) {
    run(QStringLiteral("scrot"), S{QStringLiteral("--silent"), QStringLiteral("--overwrite"), path},
        limit);
}

void take_gnome_screenshot(const QString& path, Limit limit) {
    run(QStringLiteral("gnome-screenshot"), S{QStringLiteral("-f"), path}, limit);
}

void take_xfce4_screenshooter(const QString& path, Limit limit) {
    run(QStringLiteral("xfce4-screenshooter"),
        S{QStringLiteral("--fullscreen"), QStringLiteral("--save"), path}, limit);
}

void take_imagemagick1(const QString& path, Limit limit) {
    run(QStringLiteral("import"), S{QStringLiteral("-window"), QStringLiteral("root"), path},
        limit);
}

void take_imagemagick2(const QString& path, Limit limit) {
    run(QStringLiteral("magick"),
        S{QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), path},
        limit);
}

// Works in two steps on the same path: xwd first dumps the screen there in its own format, then
// convert turns the dump into the final image. The "xwd:" prefix is needed because the file name
// ends in .png and would suggest the wrong input format. Each step gets the full time limit.
void take_xwd(const QString& path, Limit limit) {
    run(QStringLiteral("xwd"), S{QStringLiteral("-root"), QStringLiteral("-out"), path}, limit);
    run(QStringLiteral("convert"), S{QStringLiteral("xwd:") + path, path}, limit);
}

// The image arrives on standard output, which is why the path goes into the extras and not among
// the arguments.
void take_flameshot(const QString& path, Limit limit) {
    run(QStringLiteral("flameshot"), S{QStringLiteral("screen"), QStringLiteral("-r")}, limit,
        Extras{path, std::nullopt});
}

void take_ksnip(const QString& path, Limit limit) {
    run(QStringLiteral("ksnip"),
        S{QStringLiteral("--fullscreen"), QStringLiteral("--saveto"), path}, limit);
}

void take_spectacle(const QString& path, Limit limit) {
    run(QStringLiteral("spectacle"),
        S{QStringLiteral("--fullscreen"), QStringLiteral("--background"),
          QStringLiteral("--nonotify"), QStringLiteral("--output"), path},
        limit);
}

void take_nircmd(const QString& path, Limit limit) {
    run(QStringLiteral("nircmdc"), S{QStringLiteral("savescreenshot"), path}, limit);
}

void take_powershell(const QString& path, Limit limit) {
    run(QStringLiteral("powershell"), S{QStringLiteral("-Command"), POWERSHELL_SCRIPT}, limit,
        Extras{std::nullopt, std::pair{POWERSHELL_PATH_VARIABLE, path}});
}

void take_screencapture(const QString& path, Limit limit) {
    run(QStringLiteral("screencapture"), S{path}, limit);
}

// Captures one window and not the screen, so it is kept out of full_screen_methods() and offered
// through spectacle_active().
void take_spectacle_active(const QString& path, Limit limit) {
    run(QStringLiteral("spectacle"),
        S{QStringLiteral("--activewindow"), QStringLiteral("--background"),
          QStringLiteral("--nonotify"), QStringLiteral("--output"), path},
        limit);
}

/// Whether any pixel has colour; the alpha channel does not count.
bool has_colour(const QImage& image) {
    // The conversion gives every pixel 32 bits, which the cast to QRgb below relies on. The mask
    // then drops the top byte: opaque black, 0xff000000, becomes 0 and does not count, while
    // 0xff000001 does. An image without pixels has no colour.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] & 0x00ffffffu) != 0)
                return true;
    }
    return false;
}

// The random number makes it unlikely that an image left by an earlier trial is taken for the
// result of this one.
QString check_file_path() {
    return SCREENSHOT_FOLDER + QStringLiteral("check-") +
           QString::number(test_utils::randint(100000, 999999)) + QStringLiteral(".png");
}

} // namespace

void check_screenshot_name(const QString& name) {
    // "Main window (2)" passes; ".." fails for its first character and "a/b" for the slash. The
    // checks after the size test are reached only by a name that is neither empty nor too long.
    bool safe = !name.isEmpty() && name.size() <= 100 && !name.startsWith(u' ') &&
                !name.startsWith(u'-') && !name.startsWith(u'.');
    for (QChar c : name)
        safe = safe && is_safe_name_character(c);
    if (!safe)
        throw ValueError(QStringLiteral("Screenshot name \"") + text::excerpt(name) +
                         QStringLiteral("\" is not allowed: use 1 to 100 letters, digits, blanks "
                                        "and - _ . + ( ) & ' , (not first a blank, - or .)"));
}

// The order is the order of preference, since the constructor stops at the first method that
// works. The table is built on the first call and then shared.
const std::vector<Screenshot::Method>& Screenshot::full_screen_methods() {
    static const std::vector<Method> methods{
        {QStringLiteral("_take_scrot"), take_scrot},
        {QStringLiteral("_take_gnome_screenshot"), take_gnome_screenshot},
        {QStringLiteral("_take_xfce4_screenshooter"), take_xfce4_screenshooter},
        {QStringLiteral("_take_imagemagick1"), take_imagemagick1},
        {QStringLiteral("_take_imagemagick2"), take_imagemagick2},
        {QStringLiteral("_take_xwd"), take_xwd},
        {QStringLiteral("_take_flameshot"), take_flameshot},
        {QStringLiteral("_take_ksnip"), take_ksnip},
        {QStringLiteral("_take_spectacle"), take_spectacle},
        {QStringLiteral("_take_nircmd"), take_nircmd},
        {QStringLiteral("_take_powershell"), take_powershell},
        {QStringLiteral("_take_screencapture"), take_screencapture},
    };
    return methods;
}

const Screenshot::Method& Screenshot::spectacle_active() {
    static const Method method{QStringLiteral("_take_spectacle_active"), take_spectacle_active};
    return method;
}

Screenshot::Screenshot(std::chrono::milliseconds time_limit) : _time_limit(time_limit) {
    // If the first program works, two trials run: that one and the active-window one below. If
    // none works, all twelve are tried, _method stays empty, and the active-window trial still
    // follows.
    for (const Method& method : full_screen_methods()) {
        if (check_method(method, _time_limit)) {
            _method = method;
            break;
        }
    }
    _spectacle_works = check_method(spectacle_active(), _time_limit);
}

std::optional<QString> Screenshot::method_name() const {
    if (!_method)
        return std::nullopt;
    return _method->name;
}

bool Screenshot::check_method(const Method& method, std::chrono::milliseconds time_limit) {
    const QString path = check_file_path();
    bool works = false;
    // A program that cannot be started, one that is killed and one that leaves no readable image
    // all end in the handler below, so the constructor sees false and tries the next method.
    try {
        method.take(path, time_limit);
        QImage image;
        if (!image.load(path))
            throw IoError(QStringLiteral("No image in ") + path);
        works = has_colour(image);
        if (works)
            logger().info(QStringLiteral("Screenshot method ") + method.name +
                          QStringLiteral(" works"));
        else
            logger().warning(QStringLiteral("Taking screenshot via ") + method.name +
                             QStringLiteral(" resulted in an empty image"));
    } catch (const std::exception& e) {
        logger().warning(QStringLiteral("Taking screenshot via ") + method.name +
                         QStringLiteral(" failed"));
        LW_DEBUG(logger(), method.name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    // Placed after the handler so that it also clears away what a failed or killed program left
    // half written.
    if (QFile::exists(path))
        QFile::remove(path);
    return works;
}

void Screenshot::take_screen(const QString& name) const {
    // Checked before the method, so a bad name is an error even on a desktop where no capture
    // works.
    check_screenshot_name(name);
    if (!_method) {
        logger().warning(QStringLiteral("Tried to take screenshot ") + name +
                         QStringLiteral(", but couldn't find how to do it"));
        return;
    }
    const QString path = SCREENSHOT_FOLDER + name + QStringLiteral("-full.png");
    LW_DEBUG(logger(), QStringLiteral("Taking full-screen screenshot ") + path +
                           QStringLiteral(" using ") + _method->name);
    // The result is not looked at again: unlike in the trial, a black or missing image goes
    // unnoticed here, and only an exception from the program's run reaches the caller.
    _method->take(path, _time_limit);
}

void Screenshot::take_window(const QString& name, QWidget& window) const {
    check_screenshot_name(name);
    const QString path = SCREENSHOT_FOLDER + name + QStringLiteral("-window.png");
    LW_DEBUG(logger(), QStringLiteral("Taking screenshot ") + path + QStringLiteral(" of window ") +
                           window.objectName() + QStringLiteral(" using Qt"));
    // grab() has the widget paint itself into a pixmap, so windows lying over it do not show. A
    // failed save is only logged, and the bordered capture is still tried.
    if (!window.grab().save(path))
        logger().warning(QStringLiteral("Could not save the screenshot ") + path);
    if (!_spectacle_works)
        return;
    const QString border_path = SCREENSHOT_FOLDER + name + QStringLiteral("-window-border.png");
    LW_DEBUG(logger(), QStringLiteral("Taking screenshot ") + border_path +
                           QStringLiteral(" of window ") + window.objectName() +
                           QStringLiteral(" using Spectacle"));
    // Spectacle takes whichever window is active and is never told about the window parameter, so
    // that window must be the active one when this is called.
    spectacle_active().take(border_path, _time_limit);
}

} // namespace lw
