/*
 * Builds the list of the program's pictures and holds the code that paints them. AllPictures only
 * collects file names and closures; nothing is painted until a caller runs an entry's Draw. Each
 * drawing gets its canvas from Blank, paints on it in layout pixels and hands back the finished
 * image. The one piece of changing state is PixelsPerPoint, which Blank reads at the moment of
 * drawing. The scale must therefore be set before Draw is called, and one list can be drawn at
 * several scales. Drawing words needs a running QGuiApplication, as Qt's fonts do.
 */
#include "tools/artwork/Pictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace corvina {

namespace artwork {

namespace {

// Palette of the program: one blue family, neutral greys, and signal colours for the icons.
const QColor Blue(38, 126, 224);
const QColor BlueLight(70, 152, 240);
const QColor BlueDark(24, 98, 186);
const QColor LinkBlue(43, 123, 214);
const QColor Orange(245, 146, 35);
const QColor Red(222, 64, 52);
const QColor Yellow(247, 189, 30);
const QColor CloseSquare(218, 54, 16);
const QColor FrameGrey(127, 127, 127);

// The states a button is drawn in; AddFaces makes one file for each.
enum class TFace { Normal, Hover, Pressed };

// Device pixels per layout pixel. Blank is its only reader, so a new drawing that makes its QImage
// in another way would ignore the scale.
int PixelsPerPoint = 1;

// A transparent picture of width x height layout pixels, drawn at the current scale: painters on
// it take layout coordinates.
QImage Blank(int width, int height) {
    // At scale 2 a 30 x 27 picture gets 60 x 54 device pixels.
    QImage image(width * PixelsPerPoint, height * PixelsPerPoint,
                 QImage::Format_ARGB32_Premultiplied);
    // With this ratio set, a QPainter opened on the image scales its coordinates itself, so the
    // drawing code needs no factor of its own.
    image.setDevicePixelRatio(PixelsPerPoint);
    // A new QImage holds uninitialised memory; without this fill, the pixels a drawing leaves
    // untouched would be noise.
    image.fill(Qt::transparent);
    return image;
}

// Render hints belong to one painter and start afresh with the next, so each drawing with curves,
// slanted lines or words calls this on its own painter.
void Smooth(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont PictureFont(int pixelSize, bool bold = false) {
    QFont font(QString::fromLatin1(PictureFontFamily));
    // The size is in layout pixels: 12 here becomes glyphs 24 device pixels high at scale 2. A
    // point size would depend on the screen's resolution instead.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // Hinting would snap the glyphs to the pixel grid, differently at each scale; without it the
    // words keep the same proportions in both sizes of a picture.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The factors are percentages applied to the colour's HSV value. For Blue, whose largest channel
// is 224, hover gives about 251 and pressed about 195.
QColor Shade(const QColor& base, TFace face) {
    switch (face) {
    case TFace::Normal:
        return base;
    case TFace::Hover:
        return base.lighter(112);
    case TFace::Pressed:
        return base.darker(115);
    }
    // Reached only by a value outside the three enumerators; it also gives every path a result.
    return base;
}

// Leaves its font and pen set on the painter, so a caller that draws shapes afterwards must choose
// its pen again.
void CentredText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                 const QColor& color) {
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
}

// A flat rounded button with a faint top-to-bottom shade and centred words.
QImage FilledButton(int width, int height, const QString& words, int textPixels, TFace face) {
    QImage image = Blank(width, height);
    QPainter p(&image);
    Smooth(p);
    // The gradient, the outline and the pressed look all derive from this one colour, so a change
    // to Blue or Shade carries through to the whole button.
    const QColor base = Shade(Blue, face);
    QLinearGradient fill(0, 0, 0, height);
    // A raised button is lighter at the top. Pressed turns this round, with the plain colour on
    // top and a slightly lighter one below, so that the face looks sunk in.
    fill.setColorAt(0, face == TFace::Pressed ? base : base.lighter(108));
    fill.setColorAt(1, face == TFace::Pressed ? base.lighter(104) : base);
    // A 1-pixel outline is centred on its path. Inset by half a pixel, a 215-wide body runs from
    // 0.5 to 214.5 and its stroke covers 0 to 215 exactly, neither cut off nor smeared over two
    // pixels.
    const QRectF body(0.5, 0.5, width - 1.0, height - 1.0);
    // The corner is 6 pixels unless the button is under 14 high; then half the height less one is
    // smaller and keeps the two corners of a side from meeting. At height 12 it is 5.
    const qreal radius = std::min(height / 2.0 - 1, 6.0);
    p.setPen(QPen(base.darker(112), 1));
    p.setBrush(fill);
    p.drawRoundedRect(body, radius, radius);
    // The words move down one pixel with the pressed face, while the body stays where it is.
    const QRectF textBox = body.translated(0, face == TFace::Pressed ? 1 : 0);
    CentredText(p, textBox, words, PictureFont(textPixels, true), Qt::white);
    return image;
}

// The light grey secondary button (更改).
QImage GreyButton(int width, int height, const QString& words, int textPixels, TFace face) {
    QImage image = Blank(width, height);
    QPainter p(&image);
    Smooth(p);
    // The fill darkens in three steps, whereas the outline below has only two: hover and pressed
    // share the darker one.
    const QColor fill = face == TFace::Normal  ? QColor(246, 247, 249)
                        : face == TFace::Hover ? QColor(236, 239, 243)
                                               : QColor(222, 226, 232);
    p.setPen(QPen(face == TFace::Normal ? QColor(200, 204, 210) : QColor(170, 176, 186), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1.0, height - 1.0), 4, 4);
    CentredText(p, QRectF(0, face == TFace::Pressed ? 1 : 0, width, height), words,
                PictureFont(textPixels), QColor(80, 86, 96));
    return image;
}

// Title-bar glyphs for blue bands: white strokes, a soft highlight (or red for close) on hover.
QImage TitleGlyph(bool close, bool hover) {
    QImage image = Blank(30, 27);
    QPainter p(&image);
    Smooth(p);
    if (hover) {
        // image.rect() counts device pixels while the painter takes layout ones, so at scale 2
        // this rectangle is twice too large in each direction. The painter clips it to the image,
        // which is thus filled completely at either scale. The other fillRect calls rely on the
        // same clipping.
        p.fillRect(image.rect(), close ? QColor(232, 72, 64) : QColor(255, 255, 255, 56));
    }
    // Round caps lengthen each stroke by half the pen width, 0.8 pixels, at both ends.
    QPen pen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    if (close) {
        p.drawLine(QPointF(10.5, 8.5), QPointF(19.5, 17.5));
        p.drawLine(QPointF(19.5, 8.5), QPointF(10.5, 17.5));
    } else {
        // The bar lies at y = 14, just below the middle of the 27-pixel height, where the cross is
        // centred on y = 13.
        p.drawLine(QPointF(10, 14), QPointF(20, 14));
    }
    return image;
}

// Paints from back to front: sky, circles, badge, name, download mark. The painter's pen and brush
// carry over from one step to the next, so moving a step can change how its neighbours look.
QImage Banner() {
    const int width = 620;
    const int height = 241;
    QImage image = Blank(width, height);
    QPainter p(&image);
    Smooth(p);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(22, 94, 196));
    sky.setColorAt(1, QColor(52, 154, 240));
    p.fillRect(image.rect(), sky);

    // Large soft circles give depth without drawing attention.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 22));
    // The three circles reach past the picture's edges and are cut there. This one, with radius
    // 170 around y = 40, would start at y = -130.
    p.drawEllipse(QPointF(530, 40), 170, 170);
    p.setBrush(QColor(255, 255, 255, 16));
    p.drawEllipse(QPointF(610, 230), 120, 120);
    p.setBrush(QColor(255, 255, 255, 12));
    p.drawEllipse(QPointF(40, 260), 110, 110);

    // Welcome badge: a white pill with blue words.
    const QFont badgeFont = PictureFont(15, true);
    const QString welcome = QStringLiteral("欢迎使用");
    // The pill is sized from the measured words plus 16 pixels on each side, so other words would
    // still fit. Its corner radius of 15 is half its height of 30, which makes the ends half
    // circles.
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(welcome) + 32;
    const QRectF badge(60, 62, badgeWidth, 30);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(badge, 15, 15);
    CentredText(p, badge, welcome, badgeFont, BlueDark);

    // Product name and a short line under it.
    QFont nameFont = PictureFont(58, true);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(nameFont);
    // The name is drawn twice: first in translucent dark blue, two pixels right and down, as a
    // shadow, then in white on top. In the other order the shadow would cover the white letters.
    p.setPen(QColor(0, 40, 100, 60));
    // Given a point and not a box, drawText puts the baseline there, so 158 is the foot of the
    // capital letter and not the top of the text.
    p.drawText(QPointF(62, 158), QStringLiteral("Corvina"));
    p.setPen(Qt::white);
    p.drawText(QPointF(60, 156), QStringLiteral("Corvina"));
    p.setFont(PictureFont(16));
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QPointF(62, 190), QStringLiteral("完整安装包 · 高速下载"));

    // A stylised download mark on the right.
    const QPointF centre(470, 130);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(centre, 62, 62);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(centre, 46, 46);
    // These are the numbers of Blue written out; a change to the palette does not reach the arrow
    // by itself.
    QPen arrow(QColor(38, 126, 224), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(arrow);
    p.setBrush(Qt::NoBrush);
    p.drawLine(centre + QPointF(0, -24), centre + QPointF(0, 12));
    // The tip of the head, 13 below the centre, lies one pixel past the end of the shaft at 12, so
    // the two wide strokes merge into one shape.
    p.drawPolyline(
        QPolygonF({centre + QPointF(-15, -2), centre + QPointF(0, 13), centre + QPointF(15, -2)}));
    p.drawLine(centre + QPointF(-20, 25), centre + QPointF(20, 25));
    return image;
}

QImage GrayArrow() {
    QImage image = Blank(14, 15);
    QPainter p(&image);
    Smooth(p);
    p.setPen(QPen(QColor(141, 141, 141), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(5, 3.5), QPointF(9.5, 7.5), QPointF(5, 11.5)}));
    return image;
}

QImage ProgressTrack() {
    QImage image = Blank(551, 19);
    QPainter p(&image);
    Smooth(p);
    p.setPen(QPen(QColor(214, 219, 226), 1));
    p.setBrush(QColor(234, 237, 241));
    // With its half-pixel inset the outline fills the 551 x 19 picture, the same size as
    // ProgressFill. The radius of 9 is half the height of 18, which gives round ends.
    p.drawRoundedRect(QRectF(0.5, 0.5, 550, 18), 9, 9);
    return image;
}

// The fill is cut off at the bar's current width, so only its left end is rounded.
QImage ProgressFill() {
    QImage image = Blank(551, 19);
    QPainter p(&image);
    Smooth(p);
    QLinearGradient fill(0, 0, 0, 19);
    fill.setColorAt(0, BlueLight);
    fill.setColorAt(1, Blue);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(0, 0, 551, 19), 9.5, 9.5);
    QPainterPath square;
    // Joined with the pill, this rectangle squares off the right end. It starts at x = 10, just
    // past the 9.5-pixel corner, so the left end stays round.
    square.addRect(QRectF(10, 0, 541, 19));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(bar.united(square));
    // Fine diagonal stripes for a sense of motion.
    p.setClipPath(bar.united(square));
    p.setPen(QPen(QColor(255, 255, 255, 28), 5));
    // Each stripe rises 19 over 19 pixels, at 45 degrees, where a 5-pixel pen is about 7 wide
    // across. With a step of 14, stripes and gaps come out equal. Starting at -20 covers the left
    // end, and the last stripe, at 568, covers the right.
    for (int x = -20; x < 571; x += 14) {
        p.drawLine(QPointF(x, 19), QPointF(x + 19, 0));
    }
    return image;
}

QImage HorizontalBand(int width, int height, const QColor& from, const QColor& to) {
    QImage image = Blank(width, height);
    QPainter p(&image);
    QLinearGradient band(0, 0, width, 0);
    band.setColorAt(0, from);
    band.setColorAt(1, to);
    p.fillRect(image.rect(), band);
    return image;
}

QImage VerticalBand(int width, int height, const QColor& from, const QColor& to) {
    QImage image = Blank(width, height);
    QPainter p(&image);
    QLinearGradient band(0, 0, 0, height);
    band.setColorAt(0, from);
    band.setColorAt(1, to);
    p.fillRect(image.rect(), band);
    return image;
}

QImage Flat(int width, int height, const QColor& color) {
    // Blank is used here for its size and pixel ratio only; the fill replaces every transparent
    // pixel, so no painter is needed.
    QImage image = Blank(width, height);
    image.fill(color);
    return image;
}

// A disc with a soft top light, the common body of the round signs.
void Disc(QPainter& p, const QPointF& centre, qreal radius, const QColor& color) {
    // The light sits half a radius above the centre and reaches 1.6 radii, just beyond the bottom
    // edge at 1.5. With radius 21 that is 33.6 against 31.5, so the disc fades almost to its plain
    // colour at the bottom.
    QRadialGradient light(centre - QPointF(0, radius * 0.5), radius * 1.6);
    light.setColorAt(0, color.lighter(118));
    light.setColorAt(1, color);
    p.setPen(Qt::NoPen);
    p.setBrush(light);
    p.drawEllipse(centre, radius, radius);
}

// The letter i made of a dot and a rounded stem, scaled to the disc.
void LetterI(QPainter& p, const QPointF& centre, qreal radius) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal dot = radius * 0.14;
    // Measured in radii from the centre, the dot spans 0.58 to 0.30 above, and the stem runs from
    // 0.20 above to 0.52 below. For radius 24 the gap between them is 2.4 pixels.
    p.drawEllipse(centre + QPointF(0, -radius * 0.44), dot, dot);
    const qreal stem = radius * 0.22;
    p.drawRoundedRect(QRectF(centre.x() - stem / 2, centre.y() - radius * 0.2, stem, radius * 0.72),
                      stem / 2, stem / 2);
}

// An exclamation mark: the letter i upside down.
void Exclamation(QPainter& p, const QPointF& centre, qreal height, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const qreal stem = height * 0.2;
    // The stem takes the upper 62 percent of the height and the dot the lowest 22, so together
    // they fill exactly the height given. At 26 the stem is 16.12 long, the dot 5.72 across and
    // the gap 4.16.
    p.drawRoundedRect(QRectF(centre.x() - stem / 2, centre.y() - height / 2, stem, height * 0.62),
                      stem / 2, stem / 2);
    const qreal dot = height * 0.11;
    p.drawEllipse(QPointF(centre.x(), centre.y() + height / 2 - dot), dot, dot);
}

QImage InfoSign() {
    QImage image = Blank(60, 54);
    QPainter p(&image);
    Smooth(p);
    const QPointF centre(30, 27);
    Disc(p, centre, 24, Orange);
    LetterI(p, centre, 24);
    return image;
}

// The mark is painted after the disc with the same painter and receives the disc's centre. It must
// be callable, and it must set its own pen, since Disc leaves none.
QImage RoundIcon(const QColor& color, const std::function<void(QPainter&, QPointF)>& mark) {
    QImage image = Blank(48, 48);
    QPainter p(&image);
    Smooth(p);
    const QPointF centre(24, 24);
    Disc(p, centre, 21, color);
    mark(p, centre);
    return image;
}

QImage WarningIcon() {
    QImage image = Blank(48, 48);
    QPainter p(&image);
    Smooth(p);
    QPainterPath triangle;
    triangle.moveTo(24, 4);
    triangle.lineTo(45, 42);
    triangle.lineTo(3, 42);
    triangle.closeSubpath();
    // The wide pen with round joins is what rounds the triangle's corners. It adds 2 pixels all
    // round, so the shape spans 1 to 47 across and 2 to 44 down and stays inside the 48-pixel
    // picture.
    p.setPen(QPen(Yellow.darker(104), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Yellow);
    p.drawPath(triangle);
    // The mark sits at y = 28, below the picture's middle, because the triangle is too narrow
    // higher up. It spans 17.5 to 38.5.
    Exclamation(p, QPointF(24, 28), 21, QColor(70, 52, 10));
    return image;
}

QImage CrossMark(int side, bool square) {
    QImage image = Blank(side, side);
    QPainter p(&image);
    Smooth(p);
    if (square) {
        p.fillRect(image.rect(), CloseSquare);
    }
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    // The arms keep 32 percent of the side clear at each edge: for side 26 they run from 8.32 to
    // 17.68.
    const qreal a = side * 0.32;
    const qreal b = side - a;
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(b, a), QPointF(a, b));
    return image;
}

// 点击下载安装包 with a small download arrow in front, blue like a link; underlined on hover.
QImage UseIeLink(bool hover) {
    QImage image = Blank(105, 17);
    QPainter p(&image);
    Smooth(p);
    const QColor color = hover ? LinkBlue.darker(120) : LinkBlue;
    QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(QPointF(7, 2.5), QPointF(7, 10));
    p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(7, 10.5), QPointF(10.5, 7)}));
    p.drawLine(QPointF(2.5, 14), QPointF(11.5, 14));
    QFont font = PictureFont(12);
    font.setUnderline(hover);
    p.setFont(font);
    // Replaces the 1.5-pixel pen of the arrow by the plain colour for the words.
    p.setPen(color);
    // The box starts at 16, right of the arrow that ends near 12, and its width of 89 reaches the
    // edge at 105.
    p.drawText(QRectF(16, 0, 89, 17), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("点击下载安装包"));
    return image;
}

// A download line's caption as the line button draws it: black 11-pixel words at the left of its
// 33 x 17 caption box, vertically centred, on the start page's white. Drawn on the white, not on
// transparency, so that the words are blended exactly as text drawn there is.
QImage LineCaption(const QString& words) {
    QImage image = Blank(33, 17);
    image.fill(Qt::white);
    QPainter p(&image);
    Smooth(p);
    p.setFont(PictureFont(11));
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, 33, 17), Qt::AlignLeft | Qt::AlignVCenter, words);
    return image;
}

// Adds the entries stem_normal.png, stem_hover.png and stem_pressed.png. Each closure holds its
// own copy of draw, because it runs long after this call and its arguments are gone. For the same
// reason draw must not hold references to locals of its caller.
void AddFaces(std::vector<TPicture>& list, const QString& stem,
              const std::function<QImage(TFace)>& draw) {
    list.push_back({stem + QStringLiteral("_normal.png"), [draw] { return draw(TFace::Normal); }});
    list.push_back({stem + QStringLiteral("_hover.png"), [draw] { return draw(TFace::Hover); }});
    list.push_back(
        {stem + QStringLiteral("_pressed.png"), [draw] { return draw(TFace::Pressed); }});
}

// The main window's pictures.
void AddMainWindowPictures(std::vector<TPicture>& list) {
    list.push_back({QStringLiteral("main/banner.png"), Banner});
    const QString download = QStringLiteral("立即下载");
    AddFaces(list, QStringLiteral("main/download_now"),
             [download](TFace f) { return FilledButton(215, 57, download, 22, f); });
    AddFaces(list, QStringLiteral("main/download"),
             [download](TFace f) { return FilledButton(196, 50, download, 20, f); });
    AddFaces(list, QStringLiteral("main/change"),
             [](TFace f) { return GreyButton(70, 26, QStringLiteral("更改"), 13, f); });
    AddFaces(list, QStringLiteral("main/install"),
             [](TFace f) { return FilledButton(194, 48, QStringLiteral("立即安装"), 20, f); });
    list.push_back({QStringLiteral("main/gray_arrow.png"), GrayArrow});
    list.push_back({QStringLiteral("main/line_telecom.png"),
                    [] { return LineCaption(QStringLiteral("电信")); }});
    list.push_back({QStringLiteral("main/line_unicom.png"),
                    [] { return LineCaption(QStringLiteral("联通")); }});
    list.push_back({QStringLiteral("main/progress_track.png"), ProgressTrack});
    list.push_back({QStringLiteral("main/progress_fill.png"), ProgressFill});
}

} // namespace

// The scale must be at least 1, since zero would give Blank an image without pixels. Images
// already drawn keep their size.
void SetPictureScale(int scale) {
    PixelsPerPoint = scale;
}

// The order here is the order in which the generator draws the files and lists them as resources.
// Each File must be unique, as a second entry of the same name would overwrite the first picture,
// and must end in .png, since the double-size name is formed by replacing what follows the last
// dot.
std::vector<TPicture> AllPictures() {
    std::vector<TPicture> list;
    list.push_back(
        {QStringLiteral("common/minimize_normal.png"), [] { return TitleGlyph(false, false); }});
    list.push_back(
        {QStringLiteral("common/minimize_hover.png"), [] { return TitleGlyph(false, true); }});
    list.push_back(
        {QStringLiteral("common/close_normal.png"), [] { return TitleGlyph(true, false); }});
    list.push_back(
        {QStringLiteral("common/close_hover.png"), [] { return TitleGlyph(true, true); }});

    AddMainWindowPictures(list);

    list.push_back({QStringLiteral("info/title_bar.png"), [] {
                        return HorizontalBand(737, 26, QColor(24, 98, 196), QColor(52, 150, 236));
                    }});
    list.push_back({QStringLiteral("info/info_sign.png"), InfoSign});
    list.push_back({QStringLiteral("info/use_ie_normal.png"), [] { return UseIeLink(false); }});
    list.push_back({QStringLiteral("info/use_ie_hover.png"), [] { return UseIeLink(true); }});
    AddFaces(list, QStringLiteral("info/reload"),
             [](TFace f) { return FilledButton(66, 27, QStringLiteral("重新下载"), 12, f); });

    list.push_back({QStringLiteral("msgdlg/frame.png"), [] { return Flat(340, 303, FrameGrey); }});
    list.push_back({QStringLiteral("msgdlg/title.png"), [] {
                        // The same two colours as in info/title_bar.png, written out again; change
                        // both to keep the bands alike.
                        return HorizontalBand(338, 35, QColor(24, 98, 196), QColor(52, 150, 236));
                    }});
    list.push_back(
        {QStringLiteral("msgdlg/close_normal.png"), [] { return CrossMark(26, false); }});
    list.push_back({QStringLiteral("msgdlg/close_hover.png"), [] { return CrossMark(26, true); }});
    list.push_back({QStringLiteral("msgdlg/icon_info.png"), [] {
                        // The 21 repeats the disc radius inside RoundIcon, which the mark is not
                        // told; the two must stay equal for the letter to keep its proportions.
                        return RoundIcon(Blue, [](QPainter& p, QPointF c) { LetterI(p, c, 21); });
                    }});
    list.push_back({QStringLiteral("msgdlg/icon_error.png"), [] {
                        return RoundIcon(Red, [](QPainter& p, QPointF c) {
                            p.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap));
                            p.drawLine(c + QPointF(-8, -8), c + QPointF(8, 8));
                            p.drawLine(c + QPointF(8, -8), c + QPointF(-8, 8));
                        });
                    }});
    list.push_back({QStringLiteral("msgdlg/icon_warning.png"), WarningIcon});
    list.push_back({QStringLiteral("msgdlg/icon_confirm.png"), [] {
                        return RoundIcon(
                            Blue, [](QPainter& p, QPointF c) { Exclamation(p, c, 26, Qt::white); });
                    }});
    list.push_back({QStringLiteral("msgdlg/button_bar.png"), [] {
                        return VerticalBand(338, 46, QColor(248, 250, 252), QColor(232, 237, 243));
                    }});
    return list;
}

} // namespace artwork

} // namespace corvina
