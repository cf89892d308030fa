#pragma once

namespace corvina {

// The main window's texts that tests compare and that more than one place shows.
inline constexpr char DownloadCompleteText[] = "安装包下载完成";
inline constexpr char DownloadFailedText[] = "安装包下载失败";
// The failure dialog's text where no manifest signed with the build's key could be used.
inline constexpr char UnverifiedPackageText[] = "无法验证安装包";
// The log's entries on manifests: one not used (its line, URL and why follow), one used that
// nobody signed (its line and URL follow).
inline constexpr char ManifestRefusedEntry[] = "安装包清单不可用： ";
inline constexpr char ManifestUnsignedEntry[] = "安装包清单未签名： ";
// While the lines are asked about the package and nothing has arrived yet.
inline constexpr char ConnectingText[] = "正在连接…";
inline constexpr char WaitingForNetworkText[] = "网络已断开，恢复后自动继续";
// The speed line of the finished page: the package's size and the time the download took.
inline constexpr char CompletedPattern[] = "下载完成：%1    用时：%2";

} // namespace corvina
