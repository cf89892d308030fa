#pragma once

#include "decoration/ShadowBitmap.h"

#include <cstdint>
#include <optional>

namespace corvina {

// The picture a form's shadow window shows: (form width + 32) x (form height + 32) premultiplied
// pixels, a soft band 16 pixels wide around the form's rectangle and nothing (fully transparent
// pixels) under the form, so that a shadow window out of place never shows a stale picture of its
// form. The band is cut from a 135 x 135 template that is blurred once per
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

    const TBitmap32& Image() const { return FImage; }
    const TBitmap32* Template() const { return FTemplate ? &*FTemplate : nullptr; }
    int BuiltWidth() const { return FBuiltWidth; }
    int BuiltHeight() const { return FBuiltHeight; }
    // How many times BuildRect changed the image.
    int BuildCount() const { return FBuildCount; }

private:
    void CutBand();
    void ClearUnderForm();

    std::optional<TBitmap32> FTemplate;
    TBitmap32 FImage;
    bool FDirty = true;
    int FBuiltWidth = 0;
    int FBuiltHeight = 0;
    int FBlurPasses = 2;
    TShadowRgb FShadowColor;
    int FBuildCount = 0;
};

} // namespace corvina
