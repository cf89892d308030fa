#include "decoration/artwork/Artwork.h"

#include "decoration/SharpDrawing.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterArtworkQrc() {
    Q_INIT_RESOURCE(artwork);
}

namespace corvina {

namespace {

// Pictures decoded ahead by PreloadArtwork. The worker hands each picture over as soon as it is
// decoded, so a load waits at most for the picture it asks for.
struct TPreloaded {
    std::mutex Lock;
    std::condition_variable Decoded;
    QHash<QString, QImage> Ready;
    QSet<QString> Pending;
    std::jthread Worker; // the last member: it finishes before the rest goes
};

TPreloaded& Preloaded() {
    static TPreloaded preloaded;
    return preloaded;
}

// The 1x pictures of `folders`, in the order the folders are given.
QStringList PicturesOf(std::initializer_list<const char*> folders) {
    QStringList files;
    for (const char* folder : folders) {
        const QDir dir(QStringLiteral(":/artwork/") + QString::fromLatin1(folder));
        for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) {
            if (!name.contains(QLatin1Char('@'))) {
                files << dir.filePath(name);
            }
        }
    }
    return files;
}

// Decodes `files` into the format a picture on screen is kept in, so that turning them into
// pixmaps copies nothing.
void Decode(TPreloaded& preloaded, const QStringList& files) {
    for (const QString& file : files) {
        QImage image = QImage(file, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const std::lock_guard<std::mutex> guard(preloaded.Lock);
        preloaded.Ready.insert(file, std::move(image));
        preloaded.Pending.remove(file);
        preloaded.Decoded.notify_all();
    }
}

// The picture that PreloadArtwork decoded for `file`, or a null image.
QImage TakePreloaded(const QString& file) {
    TPreloaded& preloaded = Preloaded();
    std::unique_lock<std::mutex> guard(preloaded.Lock);
    preloaded.Decoded.wait(guard, [&] { return !preloaded.Pending.contains(file); });
    return preloaded.Ready.take(file);
}

} // namespace

void decoration::InitArtwork() {
    static const bool Registered = (RegisterArtworkQrc(), true);
    (void)Registered;
}

void decoration::PreloadArtwork(std::initializer_list<const char*> folders) {
    InitArtwork();
    TPreloaded& preloaded = Preloaded();
    const std::lock_guard<std::mutex> guard(preloaded.Lock);
    if (!preloaded.Worker.joinable()) {
        const QStringList files = PicturesOf(folders);
        preloaded.Pending = QSet<QString>(files.begin(), files.end());
        preloaded.Worker = std::jthread([&preloaded, files] { Decode(preloaded, files); });
    }
}

QPixmap decoration::LoadArtwork(const char* path) {
    const QString file = QString::fromLatin1(path);
    const QString sharpPath = SharpDrawingPath(file);
    if (!sharpPath.isEmpty()) {
        QPixmap sharp(sharpPath, "PNG");
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2);
            return sharp;
        }
    }
    QImage ready = TakePreloaded(file);
    if (!ready.isNull()) {
        return QPixmap::fromImage(std::move(ready));
    }
    return QPixmap(file, "PNG");
}

} // namespace corvina
