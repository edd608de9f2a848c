#include "Image.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <future>
#include <map>

namespace {

// Loaded images, and those a worker thread is still decoding (GUI thread only).
std::map<std::string, QPixmap>& loadedImages() {
    static std::map<std::string, QPixmap> images;
    return images;
}

std::map<std::string, std::future<QImage>>& imagesBeingDecoded() {
    static std::map<std::string, std::future<QImage>> images;
    return images;
}

// The resource file of a name: in the images folder, else at the root of the resources; empty when neither.
QString resourceFile(const std::string& name) {
    const QString file = QString::fromStdString(name);
    for (const QString& candidate : {QStringLiteral(":/images/") + file, QStringLiteral(":/") + file}) {
        if (QFile::exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

} // namespace

QPixmap Image::imageNamed(const std::string& name) {
    auto& loaded = loadedImages();
    if (auto it = loaded.find(name); it != loaded.end()) {
        return it->second;
    }
    QPixmap pixmap;
    auto& decoding = imagesBeingDecoded();
    if (auto it = decoding.find(name); it != decoding.end()) {
        // A pixmap may only be made on the GUI thread; the worker hands over the decoded image.
        pixmap = QPixmap::fromImage(it->second.get());
        decoding.erase(it);
    } else {
        const QString file = QString::fromStdString(name);
        pixmap = QPixmap(QStringLiteral(":/images/") + file);
        if (pixmap.isNull()) {
            pixmap = QPixmap(QStringLiteral(":/") + file);
        }
    }
    loaded.emplace(name, pixmap);
    return pixmap;
}

void Image::prepareImageNamed(const std::string& name) {
    if (loadedImages().count(name) != 0 || imagesBeingDecoded().count(name) != 0) {
        return;
    }
    const QString file = resourceFile(name);
    if (file.isEmpty()) {
        return; // imageNamed() will answer a null pixmap at once
    }
    // QImage, unlike QPixmap, may be decoded on any thread; it reads the file the way QPixmap's constructor
    // does (the same reader, the same "@2x" device pixel ratio).
    imagesBeingDecoded().emplace(name, std::async(std::launch::async, [file] { return QImage(file); }));
}

bool Image::hasImageNamed(const std::string& name) {
    if (imagesBeingDecoded().count(name) != 0) {
        return !resourceFile(name).isEmpty();
    }
    return !imageNamed(name).isNull();
}
