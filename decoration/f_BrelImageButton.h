#pragma once

// Buttons drawn entirely from PNG faces. A button is a plain child widget without a native
// window: it paints over whatever its parent has painted beneath it, so transparent face pixels
// show the parent through.
//
// Events are Qt signals carrying the button as sender, for example
//   connect(btnClose, &TPNGImageButton::OnClick, this, [this](TPNGImageButton*) { close(); });

#include "decoration/PngObject.h"

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPainter;

namespace corvina {

// The five faces a button can hold.
enum class TPngFace { Img, Over, Down, Up, Disabled };

class TPNGImageButton : public QWidget {
    Q_OBJECT

public:
    explicit TPNGImageButton(QWidget* parent = nullptr);
    ~TPNGImageButton() override;

    // Faces. The setters copy the given picture into the button's own one; null clears it.
    // Setting PngImg with AutoSize on also sizes the button to the picture.
    const TPNGObject& Png(TPngFace face) const;
    void SetPng(TPngFace face, const TPNGObject* picture);
    // Loads a face from a PNG file or a Qt resource (":/artwork/..."); false when it cannot be
    // read or decoded (the face is then unchanged). On screens scaled by two or more, the face's
    // drawing at twice the resolution beside it (decoration::SharpDrawingPath) is loaded too and
    // painted in the face's place wherever the face is drawn at its own size; any other change of
    // the face drops it.
    bool LoadPng(TPngFace face, const QString& path);
    const TPNGObject& PngImg() const { return Png(TPngFace::Img); }
    const TPNGObject& PngOver() const { return Png(TPngFace::Over); }
    const TPNGObject& PngDown() const { return Png(TPngFace::Down); }
    const TPNGObject& PngUp() const { return Png(TPngFace::Up); }
    const TPNGObject& PngDisabled() const { return Png(TPngFace::Disabled); }
    void SetPngImg(const TPNGObject* picture) { SetPng(TPngFace::Img, picture); }
    void SetPngOver(const TPNGObject* picture) { SetPng(TPngFace::Over, picture); }
    void SetPngDown(const TPNGObject* picture) { SetPng(TPngFace::Down, picture); }
    void SetPngUp(const TPNGObject* picture) { SetPng(TPngFace::Up, picture); }
    void SetPngDisabled(const TPNGObject* picture) { SetPng(TPngFace::Disabled, picture); }

    // The face shown while enabled (null before the first paint or after it was cleared).
    const TPNGObject* CurrentPng() const { return FCurrentPng; }

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value) { FAutoSize = value; }

    // Drawn at its own size over the face, centred, shifted by the offsets; a null image clears.
    const QImage& Icon() const { return FIcon; }
    void SetIcon(const QImage& icon);
    int IconOffsetX() const { return FIconOffsetX; }
    int IconOffsetY() const { return FIconOffsetY; }
    void SetIconOffsetX(int value) { StoreAndRepaint(FIconOffsetX, value); }
    void SetIconOffsetY(int value) { StoreAndRepaint(FIconOffsetY, value); }

    // Drawn 5 pixels from the right edge, vertically centred, while enabled with a popup menu.
    const QImage& PopupArrow() const { return FPopupArrow; }
    void SetPopupArrow(const QImage& arrow);
    int PopupArrowOffsetX() const { return FPopupArrowOffsetX; }
    int PopupArrowOffsetY() const { return FPopupArrowOffsetY; }
    void SetPopupArrowOffsetX(int value) { StoreAndRepaint(FPopupArrowOffsetX, value); }
    void SetPopupArrowOffsetY(int value) { StoreAndRepaint(FPopupArrowOffsetY, value); }

    // The context menu of the button; it also governs the popup arrow.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* menu);

    // Bands kept unscaled by Stretch: top and bottom FixedHeight rows, left and right FixedWidth
    // columns. Negative values are stored as 0.
    int FixedHeight() const { return FFixedHeight; }
    int FixedWidth() const { return FFixedWidth; }
    void SetFixedHeight(int value) { StoreAndRepaint(FFixedHeight, value < 0 ? 0 : value); }
    void SetFixedWidth(int value) { StoreAndRepaint(FFixedWidth, value < 0 ? 0 : value); }

    bool Stretch() const { return FStretch; }
    void SetStretch(bool value) { StoreAndRepaint(FStretch, value); }
    // Repeats the face (flattened to opaque) over the button; wins over Stretch.
    bool Tile() const { return FTile; }
    void SetTile(bool value) { StoreAndRepaint(FTile, value); }

    // Kept for the window's use; becomes null when that widget is destroyed.
    QWidget* FocusControl() const { return FFocusControl; }
    void SetFocusControl(QWidget* control) { FFocusControl = control; }

    // Fires OnClick as a left click does, while enabled: the press of the keyboard (Space or Enter
    // while the button has the focus, which Tab gives it) and of assistive tools.
    void Click();

signals:
    // Left button pressed on the button and released inside it; before OnMouseUp of that release.
    void OnClick(TPNGImageButton* sender);
    void OnDblClick(TPNGImageButton* sender);
    // Left button only; x and y are in the button's coordinates.
    void OnMouseDown(TPNGImageButton* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                     int x, int y);
    void OnMouseUp(TPNGImageButton* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                   int x, int y);
    void OnMouseEnter(TPNGImageButton* sender);
    void OnMouseLeave(TPNGImageButton* sender);
    // Every pointer move over the button, and beyond it while the left button is held on it.
    void OnMouseMove(TPNGImageButton* sender, Qt::KeyboardModifiers shift, int x, int y);
    // After any of the five faces was set, loaded or cleared.
    void OnPictureChange(TPNGImageButton* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // Face rules; TPNGImageButtonEx replaces some of them. Each runs only while enabled.
    virtual void PointerEntered();
    virtual void PointerLeft();
    virtual void LeftPressed(Qt::KeyboardModifiers shift, int x, int y);
    virtual void LeftReleased(Qt::KeyboardModifiers shift, int x, int y);
    // Everything drawn inside one paint, the re-entrancy guard already taken.
    virtual void PaintContent(QPainter& painter);
    // The face, the popup arrow and the icon (or the dashed outline without a face).
    void PaintFace(QPainter& painter);

    static bool Usable(const TPNGObject& picture) {
        return !picture.IsEmpty() && picture.Width() > 0;
    }
    TPNGObject& OwnPng(TPngFace face);
    bool IsCurrent(TPngFace face) const { return FCurrentPng == &Png(face); }
    void MakeCurrent(TPngFace face) { FCurrentPng = &OwnPng(face); }
    // Makes face current when it is usable and not current yet; true when it changed.
    bool MakeCurrentIfNew(TPngFace face);

    template <typename T> void StoreAndRepaint(T& field, T value) {
        if (field != value) {
            field = value;
            update();
        }
    }

private:
    void PictureChanged(TPngFace face);
    const TPNGObject* FaceToPaint() const;

    TPNGObject FPngs[5];
    QImage FSharp[5]; // each face's drawing at twice the resolution, or null
    TPNGObject* FCurrentPng = nullptr;
    bool FPainting = false;
    bool FClickArmed = false; // a left press began on the button (not the second of a double click)
    bool FFocusMarked = false; // the focus came by keyboard or program, not by the mouse
    bool FAutoSize = true;
    bool FStretch = false;
    bool FTile = false;
    int FFixedHeight = 0;
    int FFixedWidth = 0;
    QImage FIcon;
    int FIconOffsetX = 0;
    int FIconOffsetY = 0;
    QImage FPopupArrow;
    int FPopupArrowOffsetX = 0;
    int FPopupArrowOffsetY = 0;
    QPointer<QMenu> FPopupMenu;
    QPointer<QWidget> FFocusControl;
};

// Horizontal placement of a caption.
enum class TCaptionAlignment { Left = 0, Right = 1, Centre = 2 };

// Adds a caption and a down state that latches within a group of buttons.
class TPNGImageButtonEx : public TPNGImageButton {
    Q_OBJECT

public:
    explicit TPNGImageButtonEx(QWidget* parent = nullptr);

    // The caption's font is the widget's font (QWidget::font / setFont); its colour is kept here.
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& color) { StoreAndRepaint(FFontColor, color); }
    // Kept for the window; painting does not use it.
    int FontSpace() const { return FFontSpace; }
    void SetFontSpace(int value) { StoreAndRepaint(FFontSpace, value); }

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption) { StoreAndRepaint(FCaption, caption); }
    TCaptionAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TCaptionAlignment value) { StoreAndRepaint(FAlignment, value); }
    int CaptionOffsetX() const { return FCaptionOffsetX; }
    int CaptionOffsetY() const { return FCaptionOffsetY; }
    void SetCaptionOffsetX(int value) { StoreAndRepaint(FCaptionOffsetX, value); }
    void SetCaptionOffsetY(int value) { StoreAndRepaint(FCaptionOffsetY, value); }

    // A down button ignores left-button releases. Setting it True with a group releases the
    // group's other buttons; the face is left as it is.
    bool Down() const { return FDown; }
    void SetDown(bool value);
    // 0: no group.
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value) { FGroupIndex = value; }

    // Sets Down False on the other buttons of this group under the same parent and shows their
    // normal face. Only while this button is down.
    void ReleaseGroup();

protected:
    void PointerEntered() override;
    void PointerLeft() override;
    void LeftPressed(Qt::KeyboardModifiers shift, int x, int y) override;
    void LeftReleased(Qt::KeyboardModifiers shift, int x, int y) override;
    void PaintContent(QPainter& painter) override;

private:
    QColor FFontColor = Qt::black;
    int FFontSpace = 0;
    QString FCaption;
    TCaptionAlignment FAlignment = TCaptionAlignment::Centre;
    int FCaptionOffsetX = 0;
    int FCaptionOffsetY = 0;
    bool FDown = false;
    int FGroupIndex = 0;
};

} // namespace corvina
