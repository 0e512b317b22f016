// The real program doing one cleaning job, driven as a user would: window_job DIRECTORY ITEMS types both
// boxes, clicks 开始清理, closes the final message box with OK and then the window. Prints the final status
// text and how often the progress pane was painted, so the cost of the window's progress shows.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/main_window.h"
#include "app/qt/main_window.h"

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

void closeMessageBox() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        box->button(QMessageBox::Ok)->click();
}

void typeInto(MainWindow& window, const char* name, const QString& text) {
    auto* box = window.findChild<QLineEdit*>(QString::fromUtf8(name));
    box->setFocus();
    box->selectAll();
    box->insert(text);
}

QLabel* progressPane(MainWindow& window) {
    auto panes = window.findChild<QStatusBar*>(QStringLiteral("状态条1"))->findChildren<QLabel*>();
    std::sort(panes.begin(), panes.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    return panes.value(0);
}

void drive() {
    MainWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<MainWindow*>(widget); main && main->isVisible()) window = main;
    }
    if (!window) {
        QTimer::singleShot(1, drive);
        return;
    }
    typeInto(*window, "编辑框1", directory);
    typeInto(*window, "编辑框2", items);
    QLabel* pane = progressPane(*window);
    PaintCounter counter;
    pane->installEventFilter(&counter);
    // The job runs inside the click, with the final message box; both are over when it returns.
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    pane->removeEventFilter(&counter);
    const QString status = pane->text();
    std::printf("%s\nprogress pane painted %d times\n", status.toUtf8().constData(), counter.paints);
    std::fflush(stdout);
    if (!status.startsWith(QStringLiteral("处理完成："))) exitStatus = 1;
    window->close();
}

// Runs while runProgram builds its QApplication, before the window exists.
void prepare() {
    auto* boxWatch = new QTimer(QCoreApplication::instance());
    QObject::connect(boxWatch, &QTimer::timeout, closeMessageBox);
    boxWatch->start(5);
    QTimer::singleShot(0, drive);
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
