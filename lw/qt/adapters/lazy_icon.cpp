#include "lw/qt/adapters/lazy_icon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>

#include <optional>

namespace lw {
namespace {

/// Forwards to `QIcon(path)`, made on the first call that needs the image.
class LazyFileIconEngine final : public QIconEngine {
public:
    explicit LazyFileIconEngine(QString path) : _path(std::move(path)) {}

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
    /// Before the first use only the file's header is read: a shown tray icon asks this first.
    bool isNull() override { return _icon ? _icon->isNull() : !QImageReader(_path).canRead(); }
    QString key() const override { return QStringLiteral("lw.lazy_file"); }
    QIconEngine* clone() const override { return new LazyFileIconEngine(*this); }

private:
    const QIcon& icon() {
        if (!_icon)
            _icon = QIcon(_path);
        return *_icon;
    }

    QString _path;
    std::optional<QIcon> _icon;
};

} // namespace

QIcon lazy_file_icon(const QString& path) {
    return QIcon(new LazyFileIconEngine(path));
}

} // namespace lw
