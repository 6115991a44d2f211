// One empty top-level window and the event loop: what every Qt Widgets program pays at least.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bench bare window"));
    window.setMinimumWidth(560);
    window.show();
    return QApplication::exec();
}
