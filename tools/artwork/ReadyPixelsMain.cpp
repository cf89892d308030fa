// Writes a PNG picture as ready-to-draw pixels (decoration/ReadyPixels.h), for the pictures the
// program shows first. Run by the build. usage: corvina_ready_pixels IN.png OUT
#include "decoration/PngDecode.h"
#include "decoration/ReadyPixels.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <span>

namespace {

// Returns the exit status 1 so that main can report and leave in one statement.
int Fail(const char* what, const char* path) {
    std::fprintf(stderr, "corvina_ready_pixels: %s: %s\n", what, path);
    return 1;
}

} // namespace

// Exits with 2 for a wrong number of arguments, 1 when reading, decoding or writing fails, and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvina_ready_pixels IN.png OUT\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        return Fail("cannot read", argv[1]);
    }
    const QByteArray png = in.readAll();
    const QImage picture =
        corvina::decoration::DecodePremultipliedPng(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(png.constData()), std::size_t(png.size())));
    if (picture.isNull()) {
        return Fail("not a PNG picture", argv[1]);
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed run
    // leaves an earlier OUT as it was.
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    const QByteArray pixels = corvina::decoration::EncodeReadyPixels(picture);
    // The order matters: a failed open or a short write ends the test before commit is reached.
    if (!out.open(QIODevice::WriteOnly) || out.write(pixels) != pixels.size() || !out.commit()) {
        return Fail("cannot write", argv[2]);
    }
    return 0;
}
