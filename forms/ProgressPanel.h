#pragma once

#include <QWidget>

namespace corvina {

// The panel that holds the download's bar, its track and the speed line. It keeps the
// percentage the bar shows, so that assistive tools read it as a progress bar's value.
class TProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit TProgressPanel(QWidget* parent = nullptr);

    // The percentage shown, 0 to 100, or Busy while the length is unknown.
    static constexpr int Busy = -1;
    int Value() const { return FValue; }
    void SetValue(int percent);

private:
    int FValue = 0;
};

} // namespace corvina
