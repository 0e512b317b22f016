#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "app/qt/main_window.h"

// A user played from inside the real program, for the harnesses that start it and watch how it ends.

// The status bar's pane 0 or 1 of `window`.
QLabel* statusPane(QWidget& window, int index);

// Replaces the text of the edit box named `name`.
void replaceBoxText(MainWindow& window, const char* name, const QString& text);

// To be called while the program builds its QApplication: from then on every message box is shown to
// `seeBox` (when given) and closed with OK, every result dialog is closed with 确定, the user's settings are
// kept in a temporary folder, and `drive` runs once the main window is up and active.
void playUser(void (*drive)(MainWindow&), void (*seeBox)(const QMessageBox&) = nullptr);
