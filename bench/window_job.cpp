// The real program doing one cleaning job, driven as a user would: window_job DIRECTORY ITEMS types both
// boxes, clicks 开始清理, closes the result dialog with 确定 and then the window. Prints the final status
// text, how often the progress pane was painted, so the cost of the window's progress shows, and when the result
// dialog came up: after the last progress paint (the job's end with its record synced, and the dialog), and from
// its first event (building and showing it).
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/core/main_window.h"
#include "app/qt/main_window.h"
#include "app/simulated_user.h"

namespace {

QString directory;
QString items;
int exitStatus = 0;

QElapsedTimer clock;
qint64 dialogBegun = -1;  // ms on the clock at the result dialog's first event, while it is being built
qint64 dialogShown = -1;  // ms on the clock, once the result dialog is up

// Counts the paint events of one widget and notes the last one before the result dialog.
class PaintCounter : public QObject {
public:
    int paints = 0;
    qint64 lastPaint = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (dialogShown < 0) lastPaint = clock.elapsed();
        }
        return false;
    }
};

// Notes when the result dialog is being built (its first child comes with an event) and when it is shown.
class DialogWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (dialogShown < 0 && watched->objectName() == QStringLiteral("结果")) {
            if (dialogBegun < 0) dialogBegun = clock.elapsed();
            if (event->type() == QEvent::Show) dialogShown = clock.elapsed();
        }
        return false;
    }
};

void drive(MainWindow& window) {
    replaceBoxText(window, "编辑框1", directory);
    replaceBoxText(window, "编辑框2", items);
    QLabel* pane = statusPane(window, 0);
    PaintCounter counter;
    DialogWatch watch;
    clock.start();
    pane->installEventFilter(&counter);
    QCoreApplication::instance()->installEventFilter(&watch);
    // The job runs on its own thread; the window's loop turns until it and the result dialog are over.
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    while (window.running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::instance()->removeEventFilter(&watch);
    pane->removeEventFilter(&counter);
    const QString status = pane->text();
    std::printf("%s\nprogress pane painted %d times\n", status.toUtf8().constData(), counter.paints);
    if (dialogShown >= 0)
        std::printf("result dialog shown %lld ms after the last progress paint, built and shown in %lld ms\n",
                    static_cast<long long>(dialogShown - counter.lastPaint),
                    static_cast<long long>(dialogShown - dialogBegun));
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
