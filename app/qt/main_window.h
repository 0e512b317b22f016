#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/core/window_core.h"

class QCheckBox;
class ItemCompleter;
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

// The folder picker of 按钮_浏览: gives the folder chosen, starting from `start`, or "" when none was.
using FolderPicker = QString (*)(QWidget* parent, const QString& start);

// Replaces the picker (QFileDialog::getExistingDirectory) for the rest of the program; nullptr restores it.
// A native dialog cannot be driven offscreen, so tests put their own here.
void setFolderPicker(FolderPicker picker);

// The one window, built from the design table (app/core/window_design.h): two labelled edit boxes, the folder
// button, two hint lines, 预览 and 开始清理 with the backup switch, the row of 选择框1, 更多操作… (the operations
// window, app/qt/operations_dialog.h) and 历史记录 (the kept runs, app/qt/history_dialog.h), and the two-pane status
// bar 状态条1, every control at its design place under its design name. At start, a last cleaning run that was
// interrupted and not taken back is named in pane 0 (interruptedNotice) until a run's text replaces it; a click there
// opens the history on that run. A folder dropped anywhere on it fills 编辑框1; the boxes and 选择框1 start with the
// last inputs of a run (QSettings "Velmora"), else the design's. A column pasted into 编辑框2 keeps its line breaks,
// which separate items as "|" does.
class MainWindow : public QWidget, private WindowShell {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // Moves the frame's top-left corner to centredPosition() of the primary screen's full size.
    void placeCentred();
    // Whether a run (its job on its own thread) is going on.
    bool running() const { return run_->running(); }

protected:
    // While a run goes on the close is held back: the job is asked to stop after the files in progress, and
    // the window closes when it has. Otherwise the window closes at once, and an open result dialog with it.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Files and folders dragged over the edit boxes are the window's, not text for the box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startJob(bool dryRun);
    void pickFolder();
    // The history, on the run `selected` (else the newest); nothing during a run.
    void openHistory(const std::string& selected);
    // The operations window (app/qt/operations_dialog.h), its directory taken from 编辑框1; nothing during a run.
    void openOperations();
    // Names the interrupted last run in pane 0, or takes the notice back once that run is no longer one.
    void showNotice();
    // Puts `directory` into 编辑框1, caret at its end; nothing during a run.
    void fillDirectory(const QString& directory);
    // The first local folder the drag carries, or "".
    static QString droppedFolder(const QMimeData* data);

    // WindowShell
    std::u16string boxText(bool directory) override;
    void enableControl(int id, bool enabled) override;
    bool ticked(int id) override;
    void rememberInputs() override;
    void setStatusText(std::u16string_view text) override;
    void showMessage(std::u16string_view text, std::u16string_view caption) override;
    int ask(std::u16string_view text, std::u16string_view caption, const std::vector<std::u16string>& buttons) override;
    void setDirectoryText(std::u16string_view text) override;
    bool showResult(JobResult result) override;
    void closeNow() override;
    void wake() override;

    std::map<int, QWidget*> controls_;  // by control_id
    QLineEdit* 编辑框1_ = nullptr;
    QLineEdit* 编辑框2_ = nullptr;
    QPushButton* 按钮1_ = nullptr;
    QCheckBox* 选择框1_ = nullptr;
    ItemCompleter* itemCompleter_ = nullptr;  // offers the tree's items under 编辑框2
    QLabel* panes_[2] = {nullptr, nullptr};
    QPointer<QWidget> focusBeforeRun_;    // given back when the run's controls are enabled again
    QPointer<QDialog> resultDialog_;      // while the result dialog is open
    QPointer<QDialog> historyDialog_;     // while the history is open
    QPointer<QDialog> operationsDialog_;  // while the operations window is open
    std::string noticeRun_;               // the run pane 0 names, until a run starts
    // Last: gone first, so that a run still going ends while the window's parts are all there.
    std::unique_ptr<WindowRun> run_;
};

// A box with `text`, one OK button and no icon, owned by no window and modal for the whole program,
// titled `title` or "信息：" when `title` is empty. Returns when the user has closed it.
void showMessageBox(const QString& text, const QString& title);

// A design text (app/core/window_design.h) for Qt.
inline QString designText(const char16_t* text) {
    return QString::fromUtf16(text);
}
