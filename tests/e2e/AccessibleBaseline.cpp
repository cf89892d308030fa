// Stock Qt widgets, as assistive tools see them: the baseline that the accessibility test holds
// the program's own controls against. Shows a main window with a push button, a radio button, a
// label and a progress bar at 40 %, a dialog and a message box, until it is ended.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("BaselineFrame"));
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new QPushButton(QStringLiteral("BaselineButton"), central));
    layout->addWidget(new QRadioButton(QStringLiteral("BaselineRadio"), central));
    layout->addWidget(new QLabel(QStringLiteral("BaselineLabel"), central));
    auto* bar = new QProgressBar(central);
    bar->setValue(40);
    layout->addWidget(bar);
    window.setCentralWidget(central);
    window.show();
    QDialog dialog(&window);
    dialog.setWindowTitle(QStringLiteral("BaselineDialog"));
    dialog.show();
    QMessageBox box(QMessageBox::Question, QStringLiteral("BaselineAlert"),
                    QStringLiteral("BaselineQuestion"), QMessageBox::Ok | QMessageBox::Cancel);
    box.show();
    return QApplication::exec();
}
