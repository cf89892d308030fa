#include "decoration/artwork/Artwork.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterArtworkQrc() { Q_INIT_RESOURCE(artwork); }

void Artwork::InitResources() {
    static const bool registered = (RegisterArtworkQrc(), true);
    (void)registered;
}
