// Times the shadow image work: building the 135 x 135 template, and rebuilding the image of a
// 620 x 416 and of a 3840 x 2160 form. A rebuild only copies corners and repeats edge pixels, so
// its cost should follow the perimeter of the form, not its area; the program prints both
// figures, their ratio and the perimeter and area ratios to compare it with.
//
//     shadow_bench [repetitions]

#include "decoration/ShadowBlur.h"
#include "decoration/ShadowImage.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace corvina {

namespace {

volatile unsigned GSink = 0;

// Median time of one call in microseconds, over `reps` timed batches of `batch` calls each.
double MedianMicros(int reps, int batch, const std::function<void()>& work) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> samples;
    work(); // warm-up
    for (int r = 0; r < reps; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < batch; ++i) {
            work();
        }
        const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
        samples.push_back(spent.count() / batch);
    }
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

// A rebuild at an unchanged size, forced by the dirty flag.
double RebuildMicros(int w, int h, int reps) {
    TShadowImage shadow;
    shadow.EnsureTemplate();
    shadow.BuildRect(w, h);
    return MedianMicros(reps, 200, [&] {
        shadow.MarkDirty();
        shadow.BuildRect(w, h);
        GSink = GSink + shadow.Image().Bits[std::size_t(w) * 4];
    });
}

// A rebuild after a size change, which also has to allocate and clear a new image.
double ResizeMicros(int w, int h, int reps) {
    TShadowImage shadow;
    shadow.EnsureTemplate();
    bool flip = false;
    return MedianMicros(reps, 20, [&] {
        flip = !flip;
        shadow.BuildRect(w + (flip ? 1 : 0), h);
        GSink = GSink + shadow.Image().Bits[0];
    });
}

} // namespace

int RunMain(int argc, char** argv) {
    const int reps = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;

    const double templ = MedianMicros(reps, 20, [] {
        const TBitmap32 t = BuildShadowTemplate({0, 0, 0}, 2);
        GSink = GSink + t.Pixel(65, 15)[3];
    });
    const double small = RebuildMicros(620, 416, reps);
    const double large = RebuildMicros(3840, 2160, reps);
    const double smallResize = ResizeMicros(620, 416, reps);
    const double largeResize = ResizeMicros(3840, 2160, reps);

    const double perimeterRatio = (3872.0 + 2192.0) / (652.0 + 448.0);
    const double areaRatio = (3872.0 * 2192.0) / (652.0 * 448.0);
    std::printf("template build (135 x 135, 2 passes):   %10.2f us\n", templ);
    std::printf("rebuild, 620 x 416 form:                %10.2f us\n", small);
    std::printf("rebuild, 3840 x 2160 form:              %10.2f us\n", large);
    std::printf("ratio large / small:                    %10.2f\n", large / small);
    std::printf("  perimeter ratio %.2f, area ratio %.2f\n", perimeterRatio, areaRatio);
    std::printf("  per pixel of image perimeter: %.2f ns (small), %.2f ns (large)\n",
                small * 1000.0 / (2 * (652.0 + 448.0)), large * 1000.0 / (2 * (3872.0 + 2192.0)));
    std::printf("rebuild after a size change (new image cleared):\n");
    std::printf("  620 x 416: %.2f us, 3840 x 2160: %.2f us, ratio %.2f\n", smallResize,
                largeResize, largeResize / smallResize);
    return 0;
}

} // namespace corvina

int main(int argc, char** argv) {
    return corvina::RunMain(argc, argv);
}
