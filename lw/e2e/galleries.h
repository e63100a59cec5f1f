#pragma once

// The three HTML pages that show a run's screenshots side by side: the windows as Qt renders
// them, the windows with their frames, the whole screen. A page holds only a style block and
// one image line per screenshot, and is only ever appended to; the screenshot scenario deletes
// the pages at its start.

#include <QString>
#include <QStringList>

namespace lw {

struct Gallery {
    /// The page, relative to the working directory (`WINDOW_GALLERY_FILENAME`, ...).
    QString filename;
    /// What follows a screenshot's name in the name of its image file.
    QString image_suffix;
    /// The declarations of the ".screenshot" style, in order.
    QStringList declarations;

    /// The window, window-border and full-screen galleries, in that order.
    static const QList<Gallery>& all();

    /// The text a new page begins with; the first image line follows on its last line.
    QString header() const;
    /// The line that shows the screenshot `name`. The name is escaped for HTML and, in the
    /// image's address, percent-encoded, so that no name can change the page.
    QString image_line(const QString& name) const;
    /// Appends the image line to the page, beginning the page with its header where it does
    /// not exist yet. An IoError when the page cannot be written.
    void add(const QString& name) const;
};

} // namespace lw
