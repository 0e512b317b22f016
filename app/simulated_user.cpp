/*
 * Plays a user from inside the running program. playUser stores the two callbacks in file-level
 * pointers and points every QSettings format and scope at a temporary folder that is deleted with
 * the application. It then starts a 5 ms timer that closes whatever modal window is active, and
 * schedules driveOnceUp, which polls until a MainWindow is active and hands it to the drive
 * callback once. statusPane and replaceBoxText are helpers for that callback, to read the status
 * bar and to type into edit boxes.
 */
#include "app/simulated_user.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "app/qt/result_dialog.h"

namespace {

// Set by playUser; driveOnceUp calls driveUser directly, so playUser must have run before it.
void (*driveUser)(MainWindow&) = nullptr;
void (*seeMessageBox)(const QMessageBox&) = nullptr;

// Message boxes are closed with OK (a question with its way on), the result dialog with 确定.
void closeModalWindow() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (seeMessageBox) seeMessageBox(*box);
        // OK is clicked first; without it, the first button in AcceptRole is clicked. A box with
        // neither stays up, and the timer looks at it again 5 ms later.
        QAbstractButton* on = box->button(QMessageBox::Ok);
        for (QAbstractButton* button : box->buttons())
            if (!on && box->buttonRole(button) == QMessageBox::AcceptRole) on = button;
        if (on) on->click();
    } else if (auto* dialog = qobject_cast<ResultDialog*>(modal)) {
        dialog->findChild<QPushButton*>(QStringLiteral("按钮_确定"))->click();
    }
}

void driveOnceUp() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget); window && window->isActiveWindow()) {
            driveUser(*window);
            return;
        }
    }
    // No active main window yet, so this polls again in 5 ms; the callback therefore runs exactly
    // once, after the window is active.
    QTimer::singleShot(5, driveOnceUp);
}

}  // namespace

QLabel* statusPane(QWidget& window, int index) {
    auto panes = window.findChild<QStatusBar*>(QStringLiteral("状态条1"))->findChildren<QLabel*>();
    // The panes are ordered by x, so the index counts from the left whatever the child order is;
    // an index past the end gives nullptr through value().
    std::sort(panes.begin(), panes.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    return panes.value(index);
}

void replaceBoxText(MainWindow& window, const char* name, const QString& text) {
    auto* box = window.findChild<QLineEdit*>(QString::fromUtf8(name));
    box->setFocus();
    // Selecting all first makes the insert replace the whole text, as typing over it would.
    box->selectAll();
    box->insert(text);
}

void playUser(void (*drive)(MainWindow&), void (*seeBox)(const QMessageBox&)) {
    driveUser = drive;
    seeMessageBox = seeBox;
    // The program keeps the user's last inputs: here in a folder of its own, gone with the program.
    auto* settings = new QTemporaryDir;
    // The temporary folder is deleted when the application object is destroyed.
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [settings] { delete settings; });
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, settings->path());
    auto* boxWatch = new QTimer(QCoreApplication::instance());
    QObject::connect(boxWatch, &QTimer::timeout, closeModalWindow);
    // The timer is parented to the application, so it keeps closing boxes for the program's whole
    // life.
    boxWatch->start(5);
    QTimer::singleShot(0, driveOnceUp);
}
