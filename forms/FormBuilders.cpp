#include "forms/FormBuilders.h"

#include "decoration/artwork/Artwork.h"
#include "decoration/f_BrelImageButton.h"
#include "forms/Picture.h"
#include "forms/WindowLook.h"
#include "forms/WindowTexts.h"

#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace corvina {

namespace {

void Place(QWidget* control, const char* name, const QRect& geometry) {
    control->setObjectName(QString::fromLatin1(name));
    // A rectangle is null when width and height are both zero, whatever its position, so a bare
    // position passed here is dropped too.
    if (!geometry.isNull()) {
        control->setGeometry(geometry);
    }
}

// What a title glyph does, after its face: the minimise glyph minimises, the others close.
QString GlyphCaption(const char* normal) {
    const bool minimise =
        QString::fromLatin1(normal) == QString::fromLatin1(decoration::MinimizeNormal);
    return QString::fromUtf8(minimise ? MinimiseText : CloseText);
}

} // namespace

QWidget* MakePanel(QWidget* parent, const char* name, const QRect& geometry,
                   std::optional<QColor> background) {
    auto* panel = new QWidget(parent);
    Place(panel, name, geometry);
    // Without a colour the panel's background is left untouched.
    if (background) {
        FillBackground(panel, *background);
    }
    return panel;
}

TPicture* MakePicture(QWidget* parent, const char* name, const QRect& geometry, const char* normal,
                      const char* hover, const char* pressed) {
    auto* picture = new TPicture(parent);
    Place(picture, name, geometry);
    picture->SetArtwork(normal, hover, pressed);
    return picture;
}

TPicture* MakePictureButton(QWidget* parent, const char* name, const QRect& geometry,
                            const char* caption, const char* normal, const char* hover,
                            const char* pressed) {
    TPicture* picture = MakePicture(parent, name, geometry, normal, hover, pressed);
    picture->setCursor(Qt::PointingHandCursor);
    // Gives the picture its focus policy and accessible name; without this call it answers the
    // mouse only.
    picture->SetPushButton(QString::fromUtf8(caption));
    return picture;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, const QRect& geometry,
                  int pixelSize, std::optional<QColor> color) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    Place(label, name, geometry);
    label->setFont(WindowFont(pixelSize));
    if (color) {
        // Works on a copy of the label's palette, so the other colour roles stay as they were.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *color);
        label->setPalette(palette);
    }
    return label;
}

QLabel* MakeTitleText(QWidget* parent, const char* name, const char* text, const QRect& geometry,
                      bool bold) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(WindowFont(15, bold));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Place would ignore a rectangle with zero size and lose its position, so this case is handled
    // here: the top left corner still counts and the text decides the size. One zero side is
    // enough to count as empty.
    if (geometry.size().isEmpty()) {
        label->move(geometry.topLeft());
        // Must follow setFont, since the size is measured in the font set at that moment.
        label->adjustSize();
    } else {
        label->setGeometry(geometry);
    }
    return label;
}

TPNGImageButtonEx* MakeTitleGlyph(QWidget* parent, const char* name, const char* normal,
                                  const char* hover) {
    auto* glyph = new TPNGImageButtonEx(parent);
    glyph->setObjectName(QString::fromLatin1(name));
    glyph->LoadPng(TPngFace::Img, QString::fromLatin1(normal)); // sized to the face
    glyph->LoadPng(TPngFace::Over, QString::fromLatin1(hover));
    // Needs the width the face has just given the glyph. The parent's width is read once, so the
    // parent must already have its final width: a 30 pixel glyph in a 600 pixel parent lands at
    // 570 and stays there if the parent grows.
    glyph->move(parent->width() - glyph->width(), 0);
    glyph->setCursor(Qt::PointingHandCursor);
    glyph->setAccessibleName(GlyphCaption(normal));
    return glyph;
}

} // namespace corvina
