#pragma once

#include <QIcon>
#include <QString>

#include <functional>

namespace lw {

/// The icon of the image file at `path` (a resource path or a file), read only when it is first
/// drawn or measured: a large image costs nothing until then. Copies share the one image, read
/// once. A file that cannot be read gives what `QIcon(path)` gives: no pixmap and no sizes; the
/// icon is null when the file is not an image that can be read (its header is checked).
QIcon lazy_file_icon(const QString& path);

/// The icon that `make` gives, made when it is first drawn, measured or asked whether it is
/// null: an icon built from rendered pictures costs nothing before then. Copies share it.
QIcon lazy_icon(std::function<QIcon()> make);

} // namespace lw
