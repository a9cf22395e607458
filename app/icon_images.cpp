#include "app/icon_images.h"

#include <QImage>

#include <map>

namespace plat::qt {
namespace {

QImage ConvertIcon(const IconImage& icon) {
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < icon.width; ++x) row[x] = icon.pixels[static_cast<std::size_t>(y * icon.width + x)];
    }
    return image;
}

bool IsDrawable(HICON icon) {
    return icon != nullptr && icon->width > 0 && icon->height > 0 &&
           icon->pixels.size() >= static_cast<std::size_t>(icon->width) * static_cast<std::size_t>(icon->height);
}

}  // namespace

QPixmap IconPixmap(HICON icon) {
    if (!IsDrawable(icon)) return QPixmap();
    // Images, not pixmaps, are kept: they need no window system and may
    // outlive the application object.
    static std::map<HICON, QImage> cache;
    auto it = cache.find(icon);
    if (it == cache.end()) it = cache.emplace(icon, ConvertIcon(*icon)).first;
    return QPixmap::fromImage(it->second);
}

QIcon WindowIcon(HICON big, HICON small) {
    QIcon icon;
    for (HICON one : {big, small})
        if (const QPixmap pixmap = IconPixmap(one); !pixmap.isNull()) icon.addPixmap(pixmap);
    return icon;
}

}  // namespace plat::qt
