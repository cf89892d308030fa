// Draws every picture of the program into the artwork folder, also at twice the resolution for
// screens scaled by two ("<name>@2x.png"), and writes the resource list, then the program's
// icons into the icon folder.
//   corvina_artwork_gen [artwork folder [icon folder]]
//   (defaults: decoration/artwork and shell/desktop/icons of this source tree)

#include "tools/artwork/Icons.h"
#include "tools/artwork/Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

namespace corvina {

namespace {

const char* const FontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

bool FontAvailable() {
    QFontDatabase::addApplicationFont(QString::fromLatin1(FontFile));
    return QFontDatabase::families().contains(QString::fromLatin1(artwork::PictureFontFamily));
}

// Every picture is stored as RGBA, so the buttons' faces all carry an alpha channel.
bool SavePicture(const QImage& picture, const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    return picture.convertToFormat(QImage::Format_ARGB32).save(path, "PNG");
}

// The name of the drawing at twice the resolution: "main/banner@2x.png".
QString DoubleName(const QString& file) {
    return file.left(file.lastIndexOf(QLatin1Char('.'))) + QStringLiteral("@2x.png");
}

bool WriteResourceList(const QString& folder, const std::vector<artwork::TPicture>& pictures) {
    QFile file(folder + QStringLiteral("/artwork.qrc"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        return false;
    }
    QTextStream out(&file);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/artwork\">\n";
    for (const artwork::TPicture& picture : pictures) {
        out << "    <file>" << picture.File << "</file>\n";
        out << "    <file>" << DoubleName(picture.File) << "</file>\n";
    }
    out << "  </qresource>\n</RCC>\n";
    return out.status() == QTextStream::Ok;
}

} // namespace

int RunMain(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    const QString folder = args.size() > 1 ? args.at(1) : QStringLiteral(CORVINA_ARTWORK_DIR);
    if (!FontAvailable()) {
        std::fprintf(stderr, "font %s is missing (package fonts-wqy-microhei)\n",
                     artwork::PictureFontFamily);
        return 1;
    }
    const std::vector<artwork::TPicture> pictures = artwork::AllPictures();
    for (int scale : {1, 2}) {
        artwork::SetPictureScale(scale);
        for (const artwork::TPicture& picture : pictures) {
            const QString file = scale == 1 ? picture.File : DoubleName(picture.File);
            const QString path = folder + QLatin1Char('/') + file;
            if (!SavePicture(picture.Draw(), path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            std::printf("%s\n", qPrintable(path));
        }
    }
    if (!WriteResourceList(folder, pictures)) {
        std::fprintf(stderr, "cannot write the resource list in %s\n", qPrintable(folder));
        return 1;
    }
    const QString icons = args.size() > 2 ? args.at(2) : QStringLiteral(CORVINA_ICON_DIR);
    return artwork::WriteAppIcons(icons) ? 0 : 1;
}

} // namespace corvina

int main(int argc, char** argv) {
    return corvina::RunMain(argc, argv);
}
