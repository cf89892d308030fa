#pragma once

// The window layer's own texts, in one table: the pages' labels and captions, the notices and
// the dialogs, the desktop's texts and the log's entries. No window writes a text of its own
// inline (the client library's failure texts come from public/face/FailureTexts.h); a translation
// replaces this table. A "...Pattern" text takes its values where it says %1, %2
// (QString::arg); a "...Lead" text is followed by a value.

namespace corvina {

// The main window's pages: the start page, the progress page, the folder page.
inline constexpr char CustomDownloadText[] = "自定义下载";
inline constexpr char DownloadNowText[] = "立即下载";
inline constexpr char ProgressStartText[] = "正在下载（0%）";
inline constexpr char ProgressName[] = "下载进度";
inline constexpr char InstallNowText[] = "立即安装";
inline constexpr char SaveFolderText[] = "保存路径：";
inline constexpr char ChangeFolderText[] = "更改";
inline constexpr char BackText[] = "<<返回";
inline constexpr char ChooseFolderTitle[] = "请选择目录";
// The names of the two default lines (their captions have pictures of their own).
inline constexpr char TelecomLineName[] = "电信";
inline constexpr char UnicomLineName[] = "联通";
// The title glyphs, as assistive technology names them.
inline constexpr char MinimiseText[] = "最小化";
inline constexpr char CloseText[] = "关闭";

// The progress page while the download runs: the percentage, or the bytes received where the
// length is not known; the speed, with the remaining time where it can be estimated.
inline constexpr char PercentPattern[] = "正在下载(%1%)";
inline constexpr char ReceivedPattern[] = "正在下载(%1)";
inline constexpr char SpeedPattern[] = "速度：%1";
inline constexpr char SpeedRemainingPattern[] = "速度：%1    剩余时间：%2";
// While the lines are asked about the package and nothing has arrived yet.
inline constexpr char ConnectingText[] = "正在连接…";
inline constexpr char WaitingForNetworkText[] = "网络已断开，恢复后自动继续";
// Every line answered with a web page, or the system says the network wants a sign-in: the wait,
// and the link that opens the sign-in page in the browser.
inline constexpr char WaitingForSignInText[] = "当前网络需要登录，请在浏览器中登录后自动继续";
inline constexpr char OpenSignInPageText[] = "打开登录页面";
// The speed line of the finished page: the package's size and the time the download took.
inline constexpr char CompletedPattern[] = "下载完成：%1    用时：%2";

// The notices, and the questions of the main window.
inline constexpr char ChooseSaveFolderNotice[] = "请选择保存路径。";
inline constexpr char NoLineUrlNotice[] = "找不到下载文件。";
inline constexpr char NoFileNameNotice[] = "不存在下载文件！";
inline constexpr char NetworkDownNotice[] = "网络异常，请检查网络后重试！";
inline constexpr char NoBrowserNoticeLead[] = "无法打开浏览器，请在浏览器中打开："; // the URL
inline constexpr char PackageCheckFailedNotice[] = "安装包校验失败，请重新下载。";
inline constexpr char OpenFailedNotice[] = "无法自动打开下载的文件。";
inline constexpr char PackageSavedNoticeLead[] = "安装包已保存在：";      // the path
inline constexpr char ReplaceQuestionTail[] = "已存在，需要重新下载吗？"; // after the target
inline constexpr char CloseQuestion[] =
    "当前下载还没有完成，如果关闭软件，需要重新下载，确定关闭软件吗？";

// The failure dialog: its usual text (the download went wrong), the text where no manifest
// signed with the build's key could be used, its title and the names of its two buttons.
inline constexpr char InfoDownloadFailedText[] =
    "在线下载异常，您可以选择重新下载或直接下载安装包安装";
inline constexpr char UnverifiedPackageText[] = "无法验证安装包";
inline constexpr char BrowserButtonName[] = "点击下载安装包";
inline constexpr char RetryButtonName[] = "重新下载";

// The message dialog: the title of each kind (the notice's is also the failure dialog's), the
// detail box and the buttons.
inline constexpr char NoticeTitle[] = "提示信息";
inline constexpr char ErrorTitle[] = "错误信息";
inline constexpr char WarningTitle[] = "警告信息";
inline constexpr char ConfirmTitle[] = "确认信息";
inline constexpr char PlainTitle[] = "标题";
inline constexpr char DetailCaption[] = " 详细信息";
inline constexpr char OkButton[] = "确定(&O)";
inline constexpr char CancelButton[] = "取消";
inline constexpr char YesButton[] = "是(&Y)";
inline constexpr char NoButton[] = "否(&N)";
inline constexpr char ShowDetailButton[] = "显示详细信息";
inline constexpr char HideDetailButton[] = "隐藏详细信息";

// The desktop: the notifications' summaries, and why the system is kept awake.
inline constexpr char DownloadCompleteText[] = "安装包下载完成";
inline constexpr char DownloadFailedText[] = "安装包下载失败";
inline constexpr char KeepAwakeReason[] = "正在下载安装包";

// The log's entries, each followed by what it is about: manifests (one not used: its line, URL
// and why follow; one used that nobody signed: its line and URL follow), a failed download's
// details, a notice on the way, the failure reports, a package that failed its check.
inline constexpr char ManifestRefusedEntry[] = "安装包清单不可用： ";
inline constexpr char ManifestUnsignedEntry[] = "安装包清单未签名： ";
inline constexpr char FailureDetailsEntry[] = "下载失败详情： ";
inline constexpr char NoticeEntry[] = "下载提示： ";
inline constexpr char FailEntry[] = "下载失败dsFail： ";
inline constexpr char ErrorEntry[] = "下载失败dsError: ";
inline constexpr char PackageCheckFailedEntry[] = "安装包校验失败: ";
// The fields of those entries: "线路=NAME URL=URL 已下载=N字节 HTTP状态=S 版本=V", " 原因=WHY".
inline constexpr char LineField[] = "线路=";
inline constexpr char UrlField[] = " URL=";
inline constexpr char ProxyField[] = " 代理=";
inline constexpr char DirectProxy[] = "直连"; // the proxy field of a line that went direct
inline constexpr char ReceivedField[] = " 已下载=";
inline constexpr char BytesUnit[] = "字节";
inline constexpr char HttpStatusField[] = " HTTP状态=";
inline constexpr char VersionField[] = " 版本=";
inline constexpr char ReasonField[] = " 原因=";

} // namespace corvina
