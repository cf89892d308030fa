#include "decoration/artwork/Artwork.h"

#include "decoration/SharpDrawing.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <future>
#include <mutex>
#include <utility>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterArtworkQrc() {
    Q_INIT_RESOURCE(artwork);
}

namespace corvina {

namespace {

using TDecoded = QHash<QString, QImage>;

// Pictures decoded ahead by PreloadArtwork. The worker fills a table of its own; the first load
// that needs it waits for the worker and takes the table over.
struct TPreloaded {
    std::mutex Lock;
    std::future<TDecoded> Pending;
    TDecoded Ready;
    bool Started = false;
};

TPreloaded& Preloaded() {
    static TPreloaded preloaded;
    return preloaded;
}

// The 1x pictures of `folders`, decoded into the format a picture on screen is kept in, so that
// turning them into pixmaps copies nothing.
TDecoded Decode(const QStringList& folders) {
    TDecoded decoded;
    for (const QString& folder : folders) {
        const QDir dir(QStringLiteral(":/artwork/") + folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) {
            if (name.contains(QLatin1Char('@'))) {
                continue;
            }
            QImage image(dir.filePath(name), "PNG");
            if (!image.isNull()) {
                decoded.insert(dir.filePath(name), std::move(image).convertToFormat(
                                                       QImage::Format_ARGB32_Premultiplied));
            }
        }
    }
    return decoded;
}

// The picture that PreloadArtwork decoded for `file`, or a null image.
QImage TakePreloaded(const QString& file) {
    TPreloaded& preloaded = Preloaded();
    const std::lock_guard<std::mutex> guard(preloaded.Lock);
    if (preloaded.Pending.valid()) {
        preloaded.Ready = preloaded.Pending.get();
    }
    return preloaded.Ready.take(file);
}

} // namespace

void decoration::InitArtwork() {
    static const bool Registered = (RegisterArtworkQrc(), true);
    (void)Registered;
}

void decoration::PreloadArtwork(std::initializer_list<const char*> folders) {
    InitArtwork();
    QStringList names;
    for (const char* folder : folders) {
        names << QString::fromLatin1(folder);
    }
    TPreloaded& preloaded = Preloaded();
    const std::lock_guard<std::mutex> guard(preloaded.Lock);
    if (!preloaded.Started) {
        preloaded.Started = true;
        preloaded.Pending = std::async(std::launch::async, Decode, names);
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
