#include "tools/mirror/ManifestFiles.h"

#include <fstream>
#include <sstream>

namespace corvina {

namespace mirror {

namespace {

constexpr const char* ManifestType = "application/metalink4+xml";
constexpr const char* SignatureType = "text/plain";
// What a captive portal or a hijacked line answers in place of the file.
constexpr const char* PortalPage =
    "<!DOCTYPE html>\n<html><head><title>Login</title></head>"
    "<body><p>Please log in to use this network.</p></body></html>\n";

bool ReadWhole(const std::filesystem::path& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    if (!in) {
        error = "cannot read " + path.string();
        return false;
    }
    text = all.str();
    return true;
}

// The manifest with one hex digit of the whole file's hash changed, as a forger who serves
// other bytes would change it; the last byte where there is no such hash.
std::string Tampered(std::string text) {
    const std::string hash = "type=\"sha-256\">";
    std::size_t at = text.find(hash);
    at = at == std::string::npos ? text.size() - 1 : at + hash.size();
    if (at < text.size()) {
        text[at] = text[at] == '0' ? '1' : '0';
    }
    return text;
}

} // namespace

bool TManifestFiles::Load(const TMirrorOptions& options, std::string& error) {
    FManifestPath = options.UrlPath + ".meta4";
    FSignaturePath = FManifestPath + ".minisig";
    if (options.ManifestFault == TManifestFault::Missing) {
        return true;
    }
    if (options.ManifestFault == TManifestFault::Html) {
        FManifest = FSignature = {PortalPage, "text/html"};
        FHasManifest = FHasSignature = true;
        return true;
    }
    FManifest.Type = ManifestType;
    FSignature.Type = SignatureType;
    FHasManifest = !options.ManifestFile.empty();
    FHasSignature = !options.SignatureFile.empty();
    if ((FHasManifest && !ReadWhole(options.ManifestFile, FManifest.Body, error)) ||
        (FHasSignature && !ReadWhole(options.SignatureFile, FSignature.Body, error))) {
        return false;
    }
    if (options.ManifestFault == TManifestFault::Tampered) {
        FManifest.Body = Tampered(std::move(FManifest.Body));
    }
    return true;
}

const TServedText* TManifestFiles::Find(const std::string& path) const {
    if (FHasManifest && path == FManifestPath) {
        return &FManifest;
    }
    if (FHasSignature && path == FSignaturePath) {
        return &FSignature;
    }
    return nullptr;
}

} // namespace mirror

} // namespace corvina
