#include "forms/MainWindowWarmup.h"

#include "decoration/Fonts.h"
#include "decoration/artwork/Artwork.h"

namespace corvina {

TMainWindowWarmup::TMainWindowWarmup()
    : FPictures({decoration::MainBanner, decoration::DownloadNowNormal}), FWorker([this] {
          FPictures.DecodeAll();
          decoration::LoadFontConfiguration();
      }) {}

TMainWindowWarmup::~TMainWindowWarmup() = default;

} // namespace corvina
