/*
 * Shows one of five PNG pictures as the button's face and turns Qt events into signals. Pointer
 * and enabling events pick the face by pointing FCurrentPng at an element of FPngs, then ask for a
 * repaint; paintEvent later draws that face with the arrow, icon and focus mark over it. Changes
 * to a picture come back through its OnChange hook to PictureChanged, which keeps size, current
 * face and sharp drawing in step. Signal handlers may delete or disable the button, so code that
 * goes on after a click or double click signal checks for that first.
 */
#include "decoration/f_BrelImageButton.h"

#include "decoration/SharpDrawing.h"
#include "decoration/f_BrelImageButtonPaint.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace corvina {

namespace {

// The enumerators' values 0 to 4 index both FPngs and FSharp, so a new face needs both arrays
// enlarged.
constexpr int FaceIndex(TPngFace face) {
    return static_cast<int>(face);
}

// The drawing of the picture at `path` at twice the resolution, where the screens are scaled by
// two or more and it exists; null otherwise.
QImage LoadSharpDrawing(const QString& path) {
    const QString sharpPath = decoration::SharpDrawingPath(path);
    TPNGObject sharp;
    if (sharpPath.isEmpty() || !sharp.LoadFromFile(sharpPath)) {
        return {};
    }
    QImage image = sharp.ToImage();
    // With a ratio of 2, an image of 100 by 60 pixels counts as 50 by 30 in widget units.
    image.setDevicePixelRatio(2);
    return image;
}

// Clears a flag when the scope ends, also by an exception.
struct TFlagReset {
    bool& Flag;
    ~TFlagReset() { Flag = false; }
};

} // namespace

// Each hook captures the button and its face, so one handler serves all five pictures. The 50 by
// 50 size holds until a picture or the owner changes it.
TPNGImageButton::TPNGImageButton(QWidget* parent) : QWidget(parent) {
    for (TPngFace face :
         {TPngFace::Img, TPngFace::Over, TPngFace::Down, TPngFace::Up, TPngFace::Disabled}) {
        OwnPng(face).OnChange = [this, face] { PictureChanged(face); };
    }
    setMouseTracking(true);       // moves are reported without a button held, too
    setFocusPolicy(Qt::TabFocus); // reached with Tab; a click leaves the focus where it is
    resize(50, 50);
}

// The hooks capture this, so they are removed before the pictures are destroyed; no late change
// can then call into a half-destroyed button.
TPNGImageButton::~TPNGImageButton() {
    FCurrentPng = nullptr;
    for (TPNGObject& png : FPngs) {
        png.OnChange = nullptr;
    }
}

const TPNGObject& TPNGImageButton::Png(TPngFace face) const {
    return FPngs[FaceIndex(face)];
}
TPNGObject& TPNGImageButton::OwnPng(TPngFace face) {
    return FPngs[FaceIndex(face)];
}

void TPNGImageButton::SetPng(TPngFace face, const TPNGObject* picture) {
    OwnPng(face).Assign(picture);
    if (face == TPngFace::Img && FAutoSize && picture) {
        resize(picture->Width(), picture->Height());
    }
    update();
}

// The result tells only about the face itself. Without a sharp drawing a null image is stored, and
// painting falls back to the face.
bool TPNGImageButton::LoadPng(TPngFace face, const QString& path) {
    if (!OwnPng(face).LoadFromFile(path)) {
        return false;
    }
    FSharp[FaceIndex(face)] = LoadSharpDrawing(path); // after the change above dropped the old one
    update();
    return true;
}

void TPNGImageButton::SetIcon(const QImage& icon) {
    FIcon = icon;
    update();
}

void TPNGImageButton::SetPopupArrow(const QImage& arrow) {
    FPopupArrow = arrow;
    update();
}

// The menu is not owned. Once it is destroyed elsewhere the QPointer reads null, and the button
// behaves as if it had no menu.
void TPNGImageButton::SetPopupMenu(QMenu* menu) {
    FPopupMenu = menu;
    if (menu) {
        update();
    }
}

// Leaves the repaint to the caller, which can skip it when nothing changed.
bool TPNGImageButton::MakeCurrentIfNew(TPngFace face) {
    if (!Usable(Png(face)) || IsCurrent(face)) {
        return false;
    }
    MakeCurrent(face);
    return true;
}

void TPNGImageButton::PictureChanged(TPngFace face) {
    FSharp[FaceIndex(face)] = QImage();
    const TPNGObject& picture = Png(face);
    // An emptied picture must not stay current; with null here, the next paint starts again from
    // the Img face.
    if ((picture.IsEmpty() || picture.Width() <= 0) && FCurrentPng == &picture) {
        FCurrentPng = nullptr;
    } else if (FAutoSize) {
        // Img sets the size outright, while other faces can only enlarge the button. At 50 by 50,
        // a 60 by 40 Over face gives 60 by 50, but the same picture as Img gives 60 by 40.
        const bool dictates = face == TPngFace::Img;
        const int w = dictates || picture.Width() > width() ? picture.Width() : width();
        const int h = dictates || picture.Height() > height() ? picture.Height() : height();
        resize(w, h);
    }
    update();
    emit OnPictureChange(this);
}

// Face rules.

void TPNGImageButton::PointerEntered() {
    if (!PngOver().IsEmpty()) {
        MakeCurrent(TPngFace::Over);
        update();
    }
    emit OnMouseEnter(this);
}

void TPNGImageButton::PointerLeft() {
    if (PngImg().Width() > 0 && !IsCurrent(TPngFace::Img)) {
        MakeCurrent(TPngFace::Img);
    }
    update();
    emit OnMouseLeave(this);
}

// The signal comes last because its handler may delete the button; no member is touched after it.
void TPNGImageButton::LeftPressed(Qt::KeyboardModifiers shift, int x, int y) {
    if (!PngDown().IsEmpty() && !IsCurrent(TPngFace::Down)) {
        MakeCurrent(TPngFace::Down);
        update();
    }
    emit OnMouseDown(this, Qt::LeftButton, shift, x, y);
}

// With Img, Over and Down faces, a press shows Down and the release goes to Over. Without a Down
// face, Over is still current at the release, so it is skipped and Img is shown.
void TPNGImageButton::LeftReleased(Qt::KeyboardModifiers shift, int x, int y) {
    // A candidate already showing is skipped, so a hover face falls back to the normal one.
    for (TPngFace face : {TPngFace::Up, TPngFace::Over, TPngFace::Img}) {
        if (MakeCurrentIfNew(face)) {
            update();
            break;
        }
    }
    emit OnMouseUp(this, Qt::LeftButton, shift, x, y);
}

void TPNGImageButton::Click() {
    if (isEnabled()) {
        emit OnClick(this);
    }
}

// Platform events.

void TPNGImageButton::keyPressEvent(QKeyEvent* event) {
    if (!decoration::IsButtonPressKey(*event)) {
        QWidget::keyPressEvent(event); // on to the window
        return;
    }
    event->accept();
    Click();
}

// Any reason other than the mouse marks the focus, so the mark also appears when the window is
// activated again.
void TPNGImageButton::focusInEvent(QFocusEvent* event) {
    FFocusMarked = event->reason() != Qt::MouseFocusReason;
    update();
    QWidget::focusInEvent(event);
}

// FFocusMarked keeps its value here; painting tests hasFocus as well, so the mark still
// disappears.
void TPNGImageButton::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void TPNGImageButton::enterEvent(QEnterEvent*) {
    if (isEnabled()) {
        PointerEntered();
    }
}

void TPNGImageButton::leaveEvent(QEvent*) {
    if (isEnabled()) {
        PointerLeft();
    }
}

// Every press is taken here, so that none of them reaches the parent (a title band would start
// a window move); only the left button does anything.
void TPNGImageButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        return;
    }
    // A press only arms the click; the release decides whether it counts.
    FClickArmed = true;
    const QPoint at = event->position().toPoint();
    LeftPressed(event->modifiers(), at.x(), at.y());
}

void TPNGImageButton::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        return;
    }
    FClickArmed = false; // the release of a double click is no click
    // Qt sends press, release, double click, release, so a double click gives one OnClick and one
    // OnDblClick. The handler may delete the button, hence the guarded pointer before LeftPressed
    // is called.
    QPointer<TPNGImageButton> alive(this);
    emit OnDblClick(this);
    if (!alive) {
        return;
    }
    const QPoint at = event->position().toPoint();
    LeftPressed(event->modifiers(), at.x(), at.y());
}

void TPNGImageButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        return;
    }
    const QPoint at = event->position().toPoint();
    // The exchange disarms even when the release is outside, so each press can give one click at
    // most. In a button 50 wide, x from 0 to 49 is inside.
    const bool clicked = std::exchange(FClickArmed, false) && rect().contains(at);
    if (clicked) {
        QPointer<TPNGImageButton> alive(this);
        emit OnClick(this);
        // If the handler disabled the button, changeEvent has already chosen the disabled face;
        // going on would replace it and emit OnMouseUp.
        if (!alive || !isEnabled()) {
            return;
        }
    }
    LeftReleased(event->modifiers(), at.x(), at.y());
}

void TPNGImageButton::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPoint at = event->position().toPoint();
    emit OnMouseMove(this, event->modifiers(), at.x(), at.y());
}

void TPNGImageButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled()) {
            MakeCurrentIfNew(TPngFace::Img);
        } else {
            // Without a Disabled picture of its own, the button derives a fainter copy of Img and
            // keeps it in that slot. It must be filled before it becomes current.
            if (!Usable(PngDisabled())) {
                decoration::MakeDisabledPng(PngImg(), OwnPng(TPngFace::Disabled));
            }
            MakeCurrent(TPngFace::Disabled);
        }
        repaint();
    }
    QWidget::changeEvent(event);
}

void TPNGImageButton::contextMenuEvent(QContextMenuEvent* event) {
    // An ignored context menu event travels on to the parent, which may show its own menu.
    if (!FPopupMenu) {
        event->ignore();
        return;
    }
    FPopupMenu->popup(event->globalPos());
    event->accept();
}

// Painting.

void TPNGImageButton::paintEvent(QPaintEvent*) {
    // A repaint requested from inside painting would enter here again, and a second painter on the
    // same widget is not allowed.
    if (FPainting) {
        return;
    }
    FPainting = true;
    // Declared before the painter and so destroyed after it: the flag falls only when painting has
    // ended. If an exception left it set, the button would not be painted again.
    TFlagReset reset{FPainting};
    QPainter painter(this);
    PaintContent(painter);
    // Drawn after PaintContent, so the mark also lies over what a derived class adds there.
    if (hasFocus() && FFocusMarked) {
        decoration::DrawFocusMark(painter, rect());
    }
}

void TPNGImageButton::PaintContent(QPainter& painter) {
    PaintFace(painter);
}

// While disabled, a Disabled picture wins over whatever face is current.
const TPNGObject* TPNGImageButton::FaceToPaint() const {
    if (!isEnabled() && PngDisabled().Width() != 0) {
        return &PngDisabled();
    }
    return FCurrentPng;
}

void TPNGImageButton::PaintFace(QPainter& painter) {
    if (!FCurrentPng || FCurrentPng->Width() < 1) {
        MakeCurrent(TPngFace::Img);
    }
    const TPNGObject* face = FaceToPaint();
    const QSize client = size();
    // Img may be empty too, so the fallback above does not guarantee a face. The icon and arrow
    // are left out with the outline.
    if (!face || face->IsEmpty()) {
        decoration::DrawDashedOutline(painter, client);
        return;
    }
    if (FTile) {
        // The face is flattened: partial transparency is lost in this mode.
        painter.save();
        painter.setBrushOrigin(0, 0);
        painter.fillRect(rect(), QBrush(face->ToOpaqueImage()));
        painter.restore();
    } else if (FStretch) {
        // BandStretch may leave an axis at the face's own length; drawing into the whole rectangle
        // covers the rest.
        decoration::BandStretch(*face, client, FFixedHeight, FFixedWidth).Draw(painter, rect());
    } else {
        const QRect target =
            decoration::CentredTarget(client, QSize(face->Width(), face->Height()));
        // FaceToPaint returns an element of FPngs, so the pointer difference is the face's index
        // and finds its sharp drawing.
        const QImage& sharp = FSharp[face - FPngs];
        if (sharp.isNull()) {
            face->Draw(painter, target);
        } else {
            painter.drawImage(target, sharp);
        }
    }
    // At width 100, an arrow 8 wide starts at x = 100 - 8 - 5 = 87 before the offset.
    if (isEnabled() && FPopupMenu && !FPopupArrow.isNull()) {
        painter.drawImage(QPoint(width() - FPopupArrow.width() - 5 + FPopupArrowOffsetX,
                                 (height() - FPopupArrow.height()) / 2 + FPopupArrowOffsetY),
                          FPopupArrow);
    }
    // Drawn after the arrow, so it covers the arrow where they overlap; unlike the arrow it is
    // also shown while disabled.
    if (!FIcon.isNull()) {
        painter.drawImage(QPoint((width() - FIcon.width()) / 2 + FIconOffsetX,
                                 (height() - FIcon.height()) / 2 + FIconOffsetY),
                          FIcon);
    }
}

} // namespace corvina
