#include "forms/DownloadLines.h"

#include "forms/WindowTexts.h"

#include <string_view>

namespace corvina {

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool ParseEntry(std::string_view entry, TDownloadLine& line) {
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    const std::string_view name = Trimmed(entry.substr(0, equals));
    const std::string_view host = Trimmed(entry.substr(equals + 1));
    // The host is pasted unescaped between the scheme and PackagePath, so an inner blank or a
    // slash is refused; a port such as host:8080 passes.
    if (name.empty() || host.empty() || host.find_first_of(" \t/") != std::string_view::npos) {
        return false;
    }
    line = {std::string(name), "http://" + std::string(host) + PackagePath};
    return true;
}

} // namespace

bool ParseDownloadLines(const std::string& setting, std::vector<TDownloadLine>& lines) {
    lines.clear();
    std::string_view rest = setting;
    // "a=h1;b=h2;" gives two lines, since only an empty rest follows the last semicolon.
    // "a=h1;;b=h2" gives none, because the middle piece has no equals sign.
    while (!Trimmed(rest).empty()) {
        const auto cut = rest.find(';');
        TDownloadLine line;
        if (!ParseEntry(rest.substr(0, cut), line)) {
            lines.clear();
            return false;
        }
        lines.push_back(std::move(line));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    return !lines.empty();
}

TDownloadLines LinesFromSetting(const std::string& setting, const std::string& packageSha256,
                                TLineUse use) {
    TDownloadLines lines;
    ParseDownloadLines(setting, lines.Lines);
    lines.PackageSha256 = packageSha256;
    lines.Use = use;
    return lines;
}

TDownloadLines MakeDownloadLines(const std::string& primaryHost, const std::string& secondaryHost,
                                 const std::string& packageSha256) {
    const std::string setting = std::string(TelecomLineName) + "=" + primaryHost + ";" +
                                UnicomLineName + "=" + secondaryHost;
    return LinesFromSetting(setting, packageSha256);
}

} // namespace corvina
