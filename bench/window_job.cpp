// The real program doing one cleaning job, driven as a user would: window_job DIRECTORY ITEMS types both
// boxes, clicks 开始清理, closes the result dialog with 确定 and then the window. Prints the final status
// text and how often the progress pane was painted, so the cost of the window's progress shows.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/main_window.h"
#include "app/qt/main_window.h"
#include "app/simulated_user.h"

namespace {

QString directory;
QString items;
int exitStatus = 0;

// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void drive(MainWindow& window) {
    replaceBoxText(window, "编辑框1", directory);
    replaceBoxText(window, "编辑框2", items);
    QLabel* pane = statusPane(window, 0);
    PaintCounter counter;
    pane->installEventFilter(&counter);
    // The job runs inside the click, with the final message box; both are over when it returns.
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    pane->removeEventFilter(&counter);
    const QString status = pane->text();
    std::printf("%s\nprogress pane painted %d times\n", status.toUtf8().constData(), counter.paints);
    std::fflush(stdout);
    if (!status.startsWith(QStringLiteral("处理完成："))) exitStatus = 1;
    window.close();
}

// Runs while runProgram builds its QApplication, before the window exists.
void prepare() {
    playUser(drive);
}
Q_COREAPP_STARTUP_FUNCTION(prepare)

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: window_job DIRECTORY ITEMS\n", stderr);
        return 2;
    }
    directory = QString::fromUtf8(argv[1]);
    items = QString::fromUtf8(argv[2]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int status = runProgram(1, argv);
    return status != 0 ? status : exitStatus;
}
