#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QString>
#include <QTimer>
#include <vector>

#include "app/qt/main_window.h"

// One message box as the user saw it.
struct ShownBox {
    QString title;
    QString text;
    bool onlyOk = false;  // one button, OK
    bool noIcon = false;
    bool noOwner = false;       // no parent window
    bool programModal = false;  // application-modal and the one window that takes input
};

// Plays the user in front of message boxes: each box that shows is recorded and closed with its OK button.
class ModalBoxCloser {
public:
    ModalBoxCloser();
    const std::vector<ShownBox>& boxes() const { return boxes_; }

private:
    void closeShownBox();

    QTimer timer_;
    std::vector<ShownBox> boxes_;
};

// Replaces the box's content as a user does: Ctrl+A, then keys for ASCII and the input method's commit for
// Chinese (key events cannot carry it).
void typeInto(QLineEdit* box, const QString& text);

// A fresh main window, shown and active, for one test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;

    QLineEdit* editBox(const char* name) { return window.findChild<QLineEdit*>(QString::fromUtf8(name)); }
    QPushButton* button() { return window.findChild<QPushButton*>(QStringLiteral("按钮1")); }
    // The status bar's pane 0 or 1.
    QLabel* pane(int index);

    MainWindow window;
};
