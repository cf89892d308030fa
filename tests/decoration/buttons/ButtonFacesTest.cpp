// Which face a button shows, driven by real mouse events.

#include "tests/decoration/buttons/ButtonFixture.h"
#include "tests/decoration/buttons/PngFixtures.h"

#include <optional>
#include <string>
#include <vector>

namespace corvina {

namespace {

// A ReleaseOutside step stands for two actions, a drag off the button and the release there; the
// others are one action each.
enum class TStep { Enter, Leave, Press, ReleaseInside, ReleaseOutside };
// Bit i must match entry i of the order array in GiveFaces: Over is 2, which is 1 << 1, and
// TPngFace::Over is at index 1.
enum TFaces : unsigned { Img = 1, Over = 2, Down = 4, Up = 8 };

// Steps must not be empty, because the test takes the last entry to decide which colour should be
// painted.
struct TFaceCase {
    const char* Name;
    unsigned Faces;
    std::vector<std::pair<TStep, TPngFace>> Steps; // each step and the face current after it
};

// Indexed in two ways: by bit number in GiveFaces and by the numeric value of TPngFace in the
// final pixel check. Both must run Img, Over, Down, Up from zero. The disabled face has no entry,
// so a case must not end on it.
const QColor FaceColour[] = {Qt::red, Qt::green, Qt::yellow, Qt::cyan};

// Sets just the faces whose bit is present and leaves the others untouched. For Img | Over, which
// is 3, the loop acts on i = 0 and 1 and gives a red and a green picture. The sizes are equal, so
// a change of face does not resize the button.
void GiveFaces(TPNGImageButton& button, unsigned faces) {
    const TPngFace order[] = {TPngFace::Img, TPngFace::Over, TPngFace::Down, TPngFace::Up};
    for (int i = 0; i < 4; ++i) {
        if (faces & (1u << i)) {
            const TPNGObject face = SolidPng(30, 27, FaceColour[i]);
            button.SetPng(order[i], &face);
        }
    }
}

// Compares addresses, not pixels, so two faces with the same picture would still be told apart.
// The result is empty when there is no current face or when it is none of the five, and an empty
// result equals no expected face.
std::optional<TPngFace> CurrentFace(const TPNGImageButton& button) {
    for (TPngFace face :
         {TPngFace::Img, TPngFace::Over, TPngFace::Down, TPngFace::Up, TPngFace::Disabled}) {
        if (button.CurrentPng() == &button.Png(face)) {
            return face;
        }
    }
    return std::nullopt;
}

class FaceTransitions : public ButtonWindow, public ::testing::WithParamInterface<TFaceCase> {};

// Replays the steps of a case on one button, so each expectation depends on the state left by the
// steps before it.
TEST_P(FaceTransitions, FollowTheFaceRules) {
    const TFaceCase& c = GetParam();
    auto* button = new TPNGImageButton(Window.get());
    button->move(20, 20);
    GiveFaces(*button, c.Faces);
    button->show();
    Snapshot(); // the first paint makes the normal face current
    // Puts the pointer outside, so that a leading Enter step is a real entry.
    MoveAway();
    int step = 0;
    for (const auto& [action, expected] : c.Steps) {
        switch (action) {
        case TStep::Enter:
            MoveTo(button, {5, 5});
            break;
        case TStep::Leave:
            MoveAway();
            break;
        case TStep::Press:
            Press(button, {5, 5});
            break;
        case TStep::ReleaseInside:
            Release(button, {5, 5});
            break;
        case TStep::ReleaseOutside:
            // Moves while the button is still held, so the press made earlier decides who gets the
            // release. The face is read after the release and the leave have both been handled.
            MoveTo(button, {60, 60});
            Release(button, {60, 60});
            break;
        }
        // Stops at the first wrong face, since later steps would then start from the wrong state.
        // Steps count from zero.
        ASSERT_EQ(CurrentFace(*button), expected) << "after step " << step;
        ++step;
    }
    // What is painted is the current face.
    const QColor last = FaceColour[static_cast<int>(c.Steps.back().second)];
    // 15, 13 is the middle of the 30 x 27 face. Reading it also proves that a face change reaches
    // the screen and not just the CurrentPng() pointer.
    EXPECT_EQ(PixelOf(button, 15, 13), last.rgb());
}

using S = TStep;
using F = TPngFace;

// Together the cases fix the release rule: PngUp if it is set, otherwise the hover face when a
// down face was given, otherwise the normal face. A press without a down face changes nothing, and
// a leave ends on the normal face whatever was shown.
INSTANTIATE_TEST_SUITE_P(
    Buttons, FaceTransitions,
    ::testing::Values(
        // The title-bar configuration: a release falls back to the normal face although the
        // pointer is still over the button; the hover face returns with the next entry.
        TFaceCase{"NormalAndHover",
                  Img | Over,
                  {{S::Enter, F::Over},
                   {S::Press, F::Over},
                   {S::ReleaseInside, F::Img},
                   {S::Leave, F::Img},
                   {S::Enter, F::Over}}},
        TFaceCase{"AllFaces",
                  Img | Over | Down | Up,
                  {{S::Enter, F::Over},
                   {S::Press, F::Down},
                   {S::ReleaseInside, F::Up},
                   {S::Leave, F::Img}}},
        TFaceCase{"DownWithoutUpFallsBackToHover",
                  Img | Over | Down,
                  {{S::Enter, F::Over}, {S::Press, F::Down}, {S::ReleaseInside, F::Over}}},
        // Released outside: the release rule shows PngUp, then the leave that Qt delivers after
        // the release brings back the normal face.
        TFaceCase{"ReleaseOutside",
                  Img | Over | Down | Up,
                  {{S::Enter, F::Over}, {S::Press, F::Down}, {S::ReleaseOutside, F::Img}}},
        TFaceCase{"OnlyNormal",
                  Img,
                  {{S::Enter, F::Img},
                   {S::Press, F::Img},
                   {S::ReleaseInside, F::Img},
                   {S::Leave, F::Img}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ButtonWindow, DisablingShowsAFadedCopyAndEnablingTheNormalFace) {
    auto* button = new TPNGImageButton(Window.get());
    const TPNGObject red = SolidPng(30, 27, Qt::red);
    button->SetPngImg(&red);
    button->show();
    button->setEnabled(false);
    // The alpha row read below needs a picture that is not empty, so the test stops here if no
    // disabled copy was made.
    ASSERT_FALSE(button->PngDisabled().IsEmpty());
    EXPECT_EQ(button->CurrentPng(), &button->PngDisabled());
    // One third of full opacity: 255 / 3 = 85.
    EXPECT_EQ(button->PngDisabled().AlphaScanline(0)[0], 85);
    const QColor faded = QColor::fromRgb(PixelOf(button, 15, 13));
    // Over blue the red part is 255 * 85 / 255 = 85 and the blue part 255 * 170 / 255 = 170. The
    // tolerance of 2 allows for rounding in the blend.
    EXPECT_NEAR(faded.red(), 85, 2); // one third red over the blue background
    EXPECT_NEAR(faded.blue(), 170, 2);

    button->setEnabled(true);
    // Checked before the next grab, so the normal face must become current through setEnabled
    // itself and not through a paint.
    EXPECT_EQ(button->CurrentPng(), &button->PngImg());
    EXPECT_EQ(PixelOf(button, 15, 13), qRgb(255, 0, 0));
}

// A palette picture keeps its colour type when copied and is not faded, so the disabled button
// still shows full red instead of the blend seen with a true-colour face.
TEST_F(ButtonWindow, DisabledCopyOfAPaletteFaceStaysUnfaded) {
    auto* button = new TPNGImageButton(Window.get());
    const TPNGObject red = PalettePng(30, 27, Qt::red);
    button->SetPngImg(&red);
    button->show();
    button->setEnabled(false);
    EXPECT_EQ(button->PngDisabled().ColorType(), TPngColorType::Palette);
    EXPECT_EQ(PixelOf(button, 15, 13), qRgb(255, 0, 0));
}

// The copy is made at the first disabling and reused afterwards. Enabling in between makes the
// last call a real change of state; a copy taken anew from the green face would have a red part of
// 0.
TEST_F(ButtonWindow, DisabledCopyIsKeptWhenTheNormalFaceChanges) {
    auto* button = new TPNGImageButton(Window.get());
    const TPNGObject red = SolidPng(30, 27, Qt::red);
    const TPNGObject green = SolidPng(30, 27, Qt::green);
    button->SetPngImg(&red);
    button->setEnabled(false);
    button->setEnabled(true);
    button->SetPngImg(&green);
    button->setEnabled(false);
    EXPECT_EQ(qRed(button->PngDisabled().Pixel(0, 0)), 255);
}

// The normal face sets the size outright, another face can only raise it. The 40 x 10 hover face
// turns 30 x 27 into 40 x 27, the larger value on each axis; the 20 x 20 normal face then shrinks
// it to 20 x 20 although the wider hover face is still set.
TEST_F(ButtonWindow, AutoSizeFollowsTheNormalFaceWhileOtherFacesOnlyEnlarge) {
    auto* button = new TPNGImageButton(Window.get());
    EXPECT_EQ(button->size(), QSize(50, 50));
    const TPNGObject normal = SolidPng(30, 27, Qt::red);
    const TPNGObject wide = SolidPng(40, 10, Qt::green);
    const TPNGObject small = SolidPng(20, 20, Qt::green);
    button->SetPngImg(&normal);
    EXPECT_EQ(button->size(), QSize(30, 27));
    button->SetPngOver(&wide);
    EXPECT_EQ(button->size(), QSize(40, 27));
    button->SetPngImg(&small);
    EXPECT_EQ(button->size(), QSize(20, 20));
    button->SetPngImg(nullptr); // not current: the cleared normal face still dictates
    EXPECT_EQ(button->size(), QSize(0, 0));
}

TEST_F(ButtonWindow, ClearingTheCurrentFaceLeavesNoCurrentFace) {
    auto* button = new TPNGImageButton(Window.get());
    const TPNGObject normal = SolidPng(30, 27, Qt::red);
    const TPNGObject hover = SolidPng(30, 27, Qt::green);
    button->SetPngImg(&normal);
    button->SetPngOver(&hover);
    button->show();
    MoveTo(button, {5, 5});
    ASSERT_EQ(button->CurrentPng(), &button->PngOver());
    // Connected after the setup, so the count covers the clearing alone and not the earlier face
    // changes.
    int changes = 0;
    QObject::connect(button, &TPNGImageButton::OnPictureChange,
                     [&](TPNGImageButton*) { ++changes; });
    button->SetPngOver(nullptr);
    // Must be read before PixelOf, whose grab paints the button and makes the normal face current
    // again.
    EXPECT_EQ(button->CurrentPng(), nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(button->size(), QSize(30, 27));
    EXPECT_EQ(PixelOf(button, 15, 13), qRgb(255, 0, 0)); // the next paint takes the normal face
}

} // namespace

} // namespace corvina
