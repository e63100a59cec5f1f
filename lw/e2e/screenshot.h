#pragma once

// Screenshots of the running program in the self-test mode: the window as Qt renders it, the
// window with its frame where "spectacle" can take it, and the whole screen through the first
// external capture program that works on the desktop in use.

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

class QWidget;

namespace lw {

/// Screenshots are written below the working directory, in the report's folder.
inline const QString SCREENSHOT_FOLDER = QStringLiteral("test-results/");

/// A ValueError unless `name` is fit to be part of a file name and a gallery entry: 1 to 100
/// characters, ASCII letters, digits and " -_.+()&',", not beginning with a blank, "-" or ".".
/// A screenshot's name becomes a path, so nothing may lead out of the folder or read as an
/// option.
void check_screenshot_name(const QString& name);

/// Chooses, once, how to capture the whole screen: it tries the capture programs in a fixed
/// order, the same on every system, and keeps the first whose trial capture gives an image with
/// a pixel that is not black. Every program is started by name through the executable search
/// path, without a shell, and given a time limit: a program that does not end within it is
/// killed and counts as failed. GUI thread; the event loop waits while a program runs.
class Screenshot {
public:
    /// How long one capture program may run: a capture takes a second or two, and the first
    /// screenshot's trial of all thirteen must stay within a test's watchdog.
    static constexpr std::chrono::milliseconds DEFAULT_TIME_LIMIT{5'000};

    /// One way of writing a screenshot to a file; `name` is what the log quotes.
    struct Method {
        QString name;
        void (*take)(const QString& path, std::chrono::milliseconds time_limit);
    };

    /// The full-screen methods, in the order in which they are tried.
    static const std::vector<Method>& full_screen_methods();
    /// The capture of the active window with its frame, used for the bordered screenshot only.
    static const Method& spectacle_active();

    /// Runs the trial captures (two to thirteen) and keeps what works.
    explicit Screenshot(std::chrono::milliseconds time_limit = DEFAULT_TIME_LIMIT);

    /// The whole screen to "test-results/<name>-full.png"; only a warning when no method works.
    /// A failure of the chosen method is thrown.
    void take_screen(const QString& name) const;
    /// The window, rendered by Qt, to "test-results/<name>-window.png", and with its frame to
    /// "test-results/<name>-window-border.png" where that capture works.
    void take_window(const QString& name, QWidget& window) const;

    /// The name of the chosen full-screen method, none when no method worked.
    std::optional<QString> method_name() const;
    bool spectacle_works() const { return _spectacle_works; }

    /// Whether `method` writes an image with a pixel that is not black, here and now; the trial
    /// file is removed in every case.
    static bool check_method(const Method& method, std::chrono::milliseconds time_limit);

private:
    std::chrono::milliseconds _time_limit;
    std::optional<Method> _method;
    bool _spectacle_works = false;
};

} // namespace lw
