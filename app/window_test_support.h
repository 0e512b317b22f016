#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <ostream>
#include <vector>

#include "app/qt/main_window.h"
#include "app/qt/result_dialog.h"
#include "testsupport/state_folder.h"
#include "testsupport/temp_tree.h"

// Failures show texts as texts, not as lists of QChar.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// One message box as the user saw it.
struct ShownBox {
    QString title;
    QString text;
    QStringList buttons;  // their texts, in the box's order
    bool onlyOk = false;  // one button, OK
    bool noIcon = false;
    bool noOwner = false;       // no parent window
    bool programModal = false;  // application-modal and the one window that takes input
};

// Plays the user in front of message boxes: each box that shows is recorded and closed with its first button
// of the role `answer`: OK, or a question's own yes (AcceptRole), or Cancel (RejectRole).
class ModalBoxCloser {
public:
    explicit ModalBoxCloser(QMessageBox::ButtonRole answer = QMessageBox::AcceptRole);
    const std::vector<ShownBox>& boxes() const { return boxes_; }

private:
    void closeShownBox();

    QMessageBox::ButtonRole answer_;
    QTimer timer_;
    std::vector<ShownBox> boxes_;
};

// One result dialog as the user saw it with every file opened.
struct ShownDialog {
    QString title;
    QString summary;
    QStringList rows;     // the list, depth first, each row indented by two spaces a level
    QStringList redRows;  // those shown in red, as in `rows`
    QStringList buttons;  // the visible buttons' texts, a disabled one as "(text)"
};

// What `dialog` shows now, after opening every file in its list as a user would, one by one.
ShownDialog seeDialog(ResultDialog& dialog);

// Clicks the dialog's button named `name` (按钮_确定, 按钮_开始清理, 按钮_撤销 ...).
void clickDialogButton(ResultDialog& dialog, const char* name);

// Plays the user in front of the result dialog: each one that shows is recorded with seeDialog(), then `act`
// runs on it; by default it is closed with 确定.
class ResultDialogPlayer {
public:
    explicit ResultDialogPlayer(std::function<void(ResultDialog&)> act = {});
    const std::vector<ShownDialog>& dialogs() const { return dialogs_; }

private:
    void playShownDialog();

    std::function<void(ResultDialog&)> act_;
    QTimer timer_;
    std::vector<ShownDialog> dialogs_;
};

// Replaces the box's content as a user does: Ctrl+A, then keys for ASCII and the input method's commit for
// Chinese (key events cannot carry it).
void typeInto(QLineEdit* box, const QString& text);

// Lets `window`'s event loop run until its run (preview or cleaning, with the dialogs that follow) is over,
// calling `eachTurn` between two turns of the loop while the run goes on. Fails the test after a minute.
void waitForRun(MainWindow& window, const std::function<void()>& eachTurn = {});

// A fresh main window, shown and active, for one test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;

    QLineEdit* editBox(const char* name) { return window.findChild<QLineEdit*>(QString::fromUtf8(name)); }
    QPushButton* button(const char* name = "按钮1") { return window.findChild<QPushButton*>(QString::fromUtf8(name)); }
    // The status bar's pane 0 or 1.
    QLabel* pane(int index);

    // Each test's own run records, made before its window: a run one test leaves interrupted is no notice in
    // another's status bar when the tests share a process.
    TempTree state_;
    StateFolder stateFolder_{state_.root()};
    MainWindow window;
};
