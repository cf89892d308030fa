// Shows a 620 x 416 white borderless window with its shadow over a grey backdrop, for looking at
// the shadow on a real display:   shadow_demo [seconds]   (without seconds it runs until closed).

#include "tests/decoration/ShadowedForm.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

namespace corvina {

int RunMain(int argc, char** argv) {
    QApplication app(argc, argv);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    TBackdrop backdrop(screen);
    backdrop.show();

    TShadowedForm form;
    form.move(screen.center() - QPoint(310, 208));
    form.show();

    if (argc > 1) {
        QTimer::singleShot(QString::fromLocal8Bit(argv[1]).toInt() * 1000, &app,
                           &QApplication::quit);
    }
    return app.exec();
}

} // namespace corvina

int main(int argc, char** argv) {
    return corvina::RunMain(argc, argv);
}
