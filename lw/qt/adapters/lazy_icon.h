#pragma once

#include <QIcon>
#include <QString>

#include <functional>

class QStyle;

namespace lw {

/// The icon of the image file at `path` (a resource path or a file), read only when it is first
/// drawn or measured: a large image costs nothing until then. Copies share the one image, read
/// once. A file that cannot be read gives what `QIcon(path)` gives: no pixmap and no sizes; the
/// icon is null when the file is not an image that can be read (its header is checked).
QIcon lazy_file_icon(const QString& path);

/// The icon that `make` gives, made when it is first drawn, measured or asked whether it is
/// null: an icon built from rendered pictures costs nothing before then. Copies share it.
QIcon lazy_icon(std::function<QIcon()> make);

/// A style that draws as `base` (owned; null: the style the application would choose), except that
/// its tool-bar extension icons are made when first drawn. Every menu bar and tool bar asks for
/// one when it is made, and the icon is of Qt's PNG files, for which Qt loads every image-format
/// plugin it has, to ask each whether it reads them; the button shows only when a bar overflows.
QStyle* lazy_extension_icon_style(QStyle* base = nullptr);

} // namespace lw
