#pragma once

#include <string>

namespace corvina {

// A control that mirrors log entries on screen. The logger treats the three kinds differently:
// a multi-line text or list box receives whole lines, a report-style list receives a caption and
// a message per item, and any other control is refused.
class TLogDisplay {
public:
    enum class TKind { TextLines, ReportList, Other };

    virtual ~TLogDisplay() = default;

    virtual TKind Kind() const = 0;
    virtual std::string ClassName() const = 0;

    // Number of lines or items held.
    virtual int Count() const = 0;
    virtual void Clear() = 0;
    virtual void ScrollLineDown() = 0;

    // TextLines: appends a line and returns its index.
    virtual int AddLine(const std::string& line) {
        (void)line;
        return -1;
    }

    // ReportList: appends an item; imageIndex is -1 for none.
    virtual void AddItem(const std::string& caption, const std::string& message, int imageIndex) {
        (void)caption;
        (void)message;
        (void)imageIndex;
    }
    virtual bool HasImageList() const { return false; }
    virtual int ImageCount() const { return 0; }
};

} // namespace corvina
