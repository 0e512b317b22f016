#pragma once

#include <QWidget>
#include <string>
#include <string_view>

#include "clean/window_ops.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class MainWindow;

// The window as the job sees it. Texts cross here: GBK for the job, UTF-16 for Qt.
class MainWindowOps final : public WindowOps {
public:
    explicit MainWindowOps(MainWindow& window) : window_(window) {}
    // 编辑框1 or 编辑框2; 按钮1 has no content and gives "".
    std::string editBoxText(Control box) override;
    void setDisabled(Control control, bool disabled) override;
    void setStatusText(int pane, std::string_view text) override;
    // Does nothing once a close has been asked for: the window is about to go and nobody would see it.
    void messageBox(std::string_view text, std::string_view caption) override;
    bool closeRequested() override;

private:
    MainWindow& window_;
};

// The one window: two labelled edit boxes, two hint lines, the start button with its warning, and the
// two-pane status bar 状态条1, every control at its design place under its design name.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // Moves the frame's top-left corner to centredPosition() of the primary screen's full size.
    void placeCentred();
    // The operations the job uses on this window.
    WindowOps& windowOps() { return ops_; }

protected:
    // While a job runs the close is held back: the job is told and stops after the file in progress, and
    // the window closes when the job's handler has returned. Otherwise the window closes at once.
    void closeEvent(QCloseEvent* event) override;

private:
    friend class MainWindowOps;

    void startJob();
    QWidget* control(Control control) const;

    QLineEdit* 编辑框1_ = nullptr;
    QLineEdit* 编辑框2_ = nullptr;
    QPushButton* 按钮1_ = nullptr;
    QCheckBox* 备份_ = nullptr;  // 标签_提示2
    QStatusBar* 状态条1_ = nullptr;
    QLabel* panes_[2] = {nullptr, nullptr};
    MainWindowOps ops_{*this};
    bool jobRunning_ = false;
    bool closeRequested_ = false;
};

// A box with `text`, one OK button and no icon, owned by no window and modal for the whole program,
// titled `title` or "信息：" when `title` is empty. Returns when the user has closed it.
void showMessageBox(const QString& text, const QString& title);
