#pragma once

#include "decoration/ShadowBitmap.h"

#include <cstdint>
#include <optional>

// The picture a form's shadow window shows: (form width + 32) x (form height + 32) premultiplied
// pixels, a soft band 16 pixels wide around the form's rectangle and an opaque copy of the form's
// own picture in the middle. The band is cut from a 135 x 135 template that is blurred once per
// object; a rebuild for a new size only copies corners and repeats template pixels along the
// edges, so it costs in proportion to the perimeter.
class TShadowImage {
public:
    // Border of shadow around the form on every side.
    static constexpr int Margin = 16;

    // Colour and blur passes take effect when the template is built, which happens once.
    void SetShadowColor(TShadowRgb color) { FShadowColor = color; }
    void SetBlurPasses(int passes) { FBlurPasses = passes; }
    TShadowRgb ShadowColor() const { return FShadowColor; }
    int BlurPasses() const { return FBlurPasses; }

    // Builds the template when it does not exist yet (and marks the image dirty then).
    void EnsureTemplate();
    bool HasTemplate() const { return FTemplate.has_value(); }

    // The next BuildRect rebuilds even at an unchanged size.
    void MarkDirty() { FDirty = true; }
    bool Dirty() const { return FDirty; }

    // (Re)builds the image for a form of w x h; needs the template. Returns false and leaves the
    // image alone when it already holds a clean build of that size. Negative sizes count as 0.
    bool BuildRect(int w, int h);

    // True when the form's picture must be copied because the last copy had another size.
    bool NeedsOwnerCopy(int w, int h) const {
        return FOwnerCopy.Width != w || FOwnerCopy.Height != h;
    }

    // Takes a w x h picture of the form (3 bytes blue, green, red per pixel, rows `stride` bytes
    // apart) and paints it opaque into the middle of the image. Returns false, copying nothing,
    // when the last copy already had that size.
    bool CopyOwner(const std::uint8_t* bgr, int w, int h, std::size_t stride);

    const TBitmap32& Image() const { return FImage; }
    const TBitmap32* Template() const { return FTemplate ? &*FTemplate : nullptr; }
    int BuiltWidth() const { return FBuiltWidth; }
    int BuiltHeight() const { return FBuiltHeight; }
    // How many times BuildRect and CopyOwner changed the image.
    int BuildCount() const { return FBuildCount; }
    int CopyCount() const { return FCopyCount; }

private:
    void CutBand();
    // Paints the form's copy opaque under the form: all of it for ring 0, else only the pixels
    // within `ring` of its edges.
    void PaintOwnerCopy(int ring);
    void PaintOwnerSpan(int y, int x0, int x1);

    std::optional<TBitmap32> FTemplate;
    TBitmap32 FImage;
    TBitmap24 FOwnerCopy;
    bool FDirty = true;
    int FBuiltWidth = 0;
    int FBuiltHeight = 0;
    int FBlurPasses = 2;
    TShadowRgb FShadowColor;
    int FBuildCount = 0;
    int FCopyCount = 0;
};
