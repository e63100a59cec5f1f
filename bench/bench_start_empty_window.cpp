// The yardstick of `bench_start`: an empty Qt window, started and shown the same way as the
// program's main window, and reported the same way; it quits once shown.

#include "bench/start_milestones.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("MainWindow"));
    window.resize(800, 600);
    lw::bench::ShownReporter shown(QStringLiteral("MainWindow"), [] { QApplication::quit(); });
    window.show();
    return QApplication::exec();
}
