#include "Image.h"

#include <QString>

#include <map>

QPixmap Image::imageNamed(const std::string& name) {
    static std::map<std::string, QPixmap> cache;
    if (auto it = cache.find(name); it != cache.end()) {
        return it->second;
    }
    const QString file = QString::fromStdString(name);
    QPixmap pixmap(QStringLiteral(":/images/") + file);
    if (pixmap.isNull()) {
        pixmap = QPixmap(QStringLiteral(":/") + file);
    }
    cache.emplace(name, pixmap);
    return pixmap;
}
