#include "lw/qt/adapters/lazy_icon.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

#include <optional>

namespace lw {
namespace {

/// Forwards to the icon that `make` gives, made on the first call that needs it.
class LazyIconEngine : public QIconEngine {
public:
    explicit LazyIconEngine(std::function<QIcon()> make) : _make(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("lw.lazy"); }
    QIconEngine* clone() const override { return new LazyIconEngine(*this); }

protected:
    bool is_made() const { return _icon.has_value(); }
    const QIcon& icon() {
        if (!_icon)
            _icon = _make();
        return *_icon;
    }

private:
    std::function<QIcon()> _make;
    std::optional<QIcon> _icon;
};

/// Whether the image reader reads the file at `path`, by its header. A PNG is read by Qt itself:
/// asked for one by name, without guessing, the reader loads no image-format plugin (a guess asks
/// every plugin there is whether it reads the file, loading each).
bool readable(const QString& path) {
    if (!QFile::exists(path))
        return false;
    QImageReader png(path, "png");
    png.setAutoDetectImageFormat(false);
    return png.canRead() || QImageReader(path).canRead();
}

/// `QIcon(path)`, made on first use.
class LazyFileIconEngine final : public LazyIconEngine {
public:
    explicit LazyFileIconEngine(const QString& path)
        : LazyIconEngine([path] { return QIcon(path); }), _path(path) {}

    /// Before the first use only the file's header is read: a shown tray icon asks this first.
    bool isNull() override { return is_made() ? icon().isNull() : !readable(_path); }
    QString key() const override { return QStringLiteral("lw.lazy_file"); }
    QIconEngine* clone() const override { return new LazyFileIconEngine(*this); }

private:
    QString _path;
};

class LazyExtensionIconStyle final : public QProxyStyle {
public:
    explicit LazyExtensionIconStyle(QStyle* base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which != SP_ToolBarHorizontalExtensionButton &&
            which != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(which, option, widget);
        // The picture depends only on the direction, taken now as the base style would take it.
        const Qt::LayoutDirection direction =
            option ? option->direction : QGuiApplication::layoutDirection();
        const QPointer<QStyle> base = baseStyle();
        return lazy_icon([base, which, direction] {
            if (!base)
                return QIcon();
            QStyleOption made;
            made.direction = direction;
            return base->standardIcon(which, &made, nullptr);
        });
    }
};

} // namespace

QStyle* lazy_extension_icon_style(QStyle* base) {
    return new LazyExtensionIconStyle(base);
}

QIcon lazy_icon(std::function<QIcon()> make) {
    return QIcon(new LazyIconEngine(std::move(make)));
}

QIcon lazy_file_icon(const QString& path) {
    return QIcon(new LazyFileIconEngine(path));
}

} // namespace lw
