// The yardstick of `bench_start`: an empty Qt window, started and shown the same way as the
// program's main window, and reported the same way; it quits once shown. With "--text" the
// window holds one line of text in the default font, the least a window that shows words does
// (the font database and a font engine).

#include "bench/start_milestones.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("MainWindow"));
    window.resize(800, 600);
    if (argc > 1 && qstrcmp(argv[1], "--text") == 0)
        new QLabel(QStringLiteral("Larkwell"), &window);
    lw::bench::ShownReporter shown(QStringLiteral("MainWindow"), [] { QApplication::quit(); });
    window.show();
    return QApplication::exec();
}
