// The real program, closed from inside by a simulated user, so that tests can see how the process ends.
//   app_close_harness escape                 presses Escape as soon as the window is up
//   app_close_harness job DIRECTORY ITEMS    types both boxes, starts the job and presses Escape while the
//                                            third drop file is being processed
//   app_close_harness term DIRECTORY ITEMS   the same, but the process gets SIGTERM instead of the Escape
//   app_close_harness int|hup DIRECTORY ITEMS   the same with SIGINT or SIGHUP
// It reports on standard output: the current directory once the window is up, the title and text of every
// message box (each closed with OK), and "program ended" when the program has returned.
#include <signal.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/core/main_window.h"
#include "app/qt/main_window.h"
#include "app/simulated_user.h"

namespace {

std::string mode;
QString directory;
QString items;
MainWindow* window = nullptr;
bool escapeSent = false;

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void reportMessageBox(const QMessageBox& box) {
    say(QStringLiteral("message box: %1: %2").arg(box.windowTitle(), box.text()));
}

bool signalled() {
    return mode == "term" || mode == "int" || mode == "hup";
}

void pressEscape() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

// Looks at the status bar as the user would, and closes once it shows the third file or a later one.
void closeOnceAtTheThirdFile() {
    const QString prefix = QStringLiteral("正在处理第：");
    const QString text = statusPane(*window, 0)->text();
    if (escapeSent || !text.startsWith(prefix) || text.mid(prefix.size()).section(QLatin1Char(' '), 0, 0).toInt() < 3)
        return;
    escapeSent = true;
    if (signalled()) {
        ::raise(mode == "term" ? SIGTERM : mode == "int" ? SIGINT : SIGHUP);
    } else {
        pressEscape();
    }
}

void drive(MainWindow& shown) {
    window = &shown;
    std::error_code error;
    say(QStringLiteral("current directory: %1").arg(QString::fromStdString(std::filesystem::current_path(error))));
    if (mode == "job" || signalled()) {
        auto* watch = new QTimer(&shown);
        QObject::connect(watch, &QTimer::timeout, closeOnceAtTheThirdFile);
        watch->start(1);
        replaceBoxText(shown, "编辑框1", directory);
        replaceBoxText(shown, "编辑框2", items);
        QTest::mouseClick(shown.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
        say(QStringLiteral("job started"));
    } else {
        pressEscape();
    }
}

// Runs while runProgram builds its QApplication, before the window exists.
void prepare() {
    playUser(drive, reportMessageBox);
}
Q_COREAPP_STARTUP_FUNCTION(prepare)

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) mode = argv[1];
    if ((mode == "job" || signalled()) && argc == 4) {
        directory = QString::fromUtf8(argv[2]);
        items = QString::fromUtf8(argv[3]);
    } else if (mode != "escape") {
        std::fputs("usage: app_close_harness escape | job|term|int|hup DIRECTORY ITEMS\n", stderr);
        return 2;
    }
    const int status = runProgram(1, argv);
    say(QStringLiteral("program ended"));
    return status;
}
