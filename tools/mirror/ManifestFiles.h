#pragma once

#include "tools/mirror/MirrorOptions.h"

#include <string>

namespace corvina {

namespace mirror {

// A text a mirror serves as it is, with its content type.
struct TServedText {
    std::string Body;
    std::string Type;
};

// The package's manifest and its signature, served beside the package at <path>.meta4 and
// <path>.meta4.minisig, as given or spoiled as the options say.
class TManifestFiles {
public:
    // Reads the files the options name; false with error set when one cannot be read.
    bool Load(const TMirrorOptions& options, std::string& error);
    // What is served at a request's path; null where these files are not (the request goes on
    // to the package, or to 404).
    const TServedText* Find(const std::string& path) const;

private:
    std::string FManifestPath;
    std::string FSignaturePath;
    TServedText FManifest;
    TServedText FSignature;
    bool FHasManifest = false;
    bool FHasSignature = false;
};

} // namespace mirror

} // namespace corvina
