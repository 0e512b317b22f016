#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>

#include "app/window_core.h"
#include "clean/window_ops.h"

class QCheckBox;
class QCloseEvent;
class QDialog;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QEvent;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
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

// The folder picker of 按钮_浏览: gives the folder chosen, starting from `start`, or "" when none was.
using FolderPicker = QString (*)(QWidget* parent, const QString& start);

// Replaces the picker (QFileDialog::getExistingDirectory) for the rest of the program; nullptr restores it.
// A native dialog cannot be driven offscreen, so tests put their own here.
void setFolderPicker(FolderPicker picker);

// The one window, built from the design table (app/window_design.h): two labelled edit boxes, the folder
// button, two hint lines, 预览 and 开始清理 with the backup switch, and the two-pane status bar 状态条1, every
// control at its design place under its design name. A folder dropped anywhere on it fills 编辑框1; the boxes
// start with the last inputs of a run (QSettings "Velmora"), else the design's texts.
class MainWindow : public QWidget, private WindowShell {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // Moves the frame's top-left corner to centredPosition() of the primary screen's full size.
    void placeCentred();
    // The operations the job uses on this window.
    WindowOps& windowOps() override { return ops_; }

protected:
    // While a job runs the close is held back: the job is told and stops after the file in progress, and
    // the window closes when the job's handler has returned. Otherwise the window closes at once, and an
    // open result dialog with it.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Files and folders dragged over the edit boxes are the window's, not text for the box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MainWindowOps;

    void startJob(bool dryRun);
    void pickFolder();
    // Puts `directory` into 编辑框1, caret at its end; nothing during a run.
    void fillDirectory(const QString& directory);
    // The first local folder the drag carries, or "".
    static QString droppedFolder(const QMimeData* data);
    QWidget* control(Control control) const;

    // WindowShell
    void enableControl(int id, bool enabled) override;
    bool keepRecord() override;
    void rememberInputs() override;
    bool showResult(JobResult result) override;
    void closeNow() override;

    std::map<int, QWidget*> controls_;  // by control_id
    QLineEdit* 编辑框1_ = nullptr;
    QLineEdit* 编辑框2_ = nullptr;
    QPushButton* 按钮1_ = nullptr;
    QCheckBox* 备份_ = nullptr;  // 标签_提示2
    QLabel* panes_[2] = {nullptr, nullptr};
    MainWindowOps ops_{*this};
    WindowJobState jobState_;
    QPointer<QWidget> focusBeforeRun_;  // given back when the run's controls are enabled again
    QPointer<QDialog> resultDialog_;    // while the result dialog is open
};

// A box with `text`, one OK button and no icon, owned by no window and modal for the whole program,
// titled `title` or "信息：" when `title` is empty. Returns when the user has closed it.
void showMessageBox(const QString& text, const QString& title);

// A design text (app/window_design.h) for Qt.
inline QString designText(const char16_t* text) {
    return QString::fromUtf16(text);
}
