// The yardstick of the desktop-scale test: a plain Qt window of 300 x 100 pixels with the
// application's default font and nothing set of its own, shown at the top left until it is
// killed.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("plain-qt-window");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("计算单元 plain Qt window"));
    layout->addWidget(new QPushButton("按钮"));
    window.setFixedSize(300, 100);
    window.move(0, 0);
    window.show();
    return app.exec();
}
