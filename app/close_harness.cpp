// The real program, closed from inside by a simulated user, so that tests can see how the process ends.
//   app_close_harness escape                 presses Escape as soon as the window is up
//   app_close_harness job DIRECTORY ITEMS    types both boxes, starts the job and presses Escape while the
//                                            third drop file is being processed
//   app_close_harness term DIRECTORY ITEMS   the same, but the process gets SIGTERM instead of the Escape
//   app_close_harness int|hup DIRECTORY ITEMS   the same with SIGINT or SIGHUP
// It reports on standard output: the current directory once the window is up, the title and text of every
// message box (each closed with OK), and one line from an exit action added after the program's own.
#include <signal.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/exit_actions.h"
#include "app/main_window.h"
#include "app/qt/event_pump.h"
#include "app/qt/main_window.h"
#include "app/simulated_user.h"
#include "clean/job_state.h"
#include "sys/event_pump.h"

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

void reportExit() {
    say(QStringLiteral("exit action ran, itemKeys %1").arg(itemKeys ? "kept" : "released"));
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

void pumpAndEscapeOnThirdFile() {
    if (!escapeSent && statusPane(*window, 0)->text().startsWith(QStringLiteral("正在处理第：3 /"))) {
        escapeSent = true;
        if (signalled()) {
            ::raise(mode == "term" ? SIGTERM : mode == "int" ? SIGINT : SIGHUP);
        } else {
            pressEscape();
        }
    }
    pumpQtEvents();
}

void drive(MainWindow& shown) {
    window = &shown;
    addExitAction(reportExit);
    std::error_code error;
    say(QStringLiteral("current directory: %1").arg(QString::fromStdString(std::filesystem::current_path(error))));
    if (mode == "job" || signalled()) {
        setEventPump(pumpAndEscapeOnThirdFile);
        replaceBoxText(shown, "编辑框1", directory);
        replaceBoxText(shown, "编辑框2", items);
        QTest::mouseClick(shown.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
        say(QStringLiteral("job returned"));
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
    return runProgram(1, argv);
}
