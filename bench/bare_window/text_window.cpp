// The fair floor for a window that shows text: the bare window plus one label. Measuring any text
// makes Qt build its font database (fontconfig reads its configuration and scans the fonts), which
// every window with a word on it pays once and the empty window never does.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bench text window"));
    window.setMinimumWidth(560);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Pripravené."), &window));
    window.show();
    return QApplication::exec();
}
