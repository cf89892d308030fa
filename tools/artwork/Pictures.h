#pragma once

// Every picture of the program, drawn with QPainter. Each entry names its file below the artwork
// folder ("main/banner.png") and draws itself on demand.

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

namespace corvina {

namespace artwork {

struct TPicture {
    QString File;
    std::function<QImage()> Draw;
};

// The family used for every text drawn into the pictures.
inline constexpr const char* PictureFontFamily = "WenQuanYi Micro Hei";

std::vector<TPicture> AllPictures();

// Pictures drawn from now on have `scale` device pixels per layout pixel (1 or 2).
void SetPictureScale(int scale);

} // namespace artwork

} // namespace corvina
