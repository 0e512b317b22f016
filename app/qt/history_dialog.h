#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "app/core/history_view.h"

class QPushButton;
class QTreeWidget;

// The kept runs, newest first (历史_列表, one row per run, the columns of kHistoryHeadings): modal, resizable,
// titled "历史记录". Buttons: 查看 (and a double-click) shows the run in the result dialog, as after the run,
// with its removed lines (an undo run: what it put back, in a box); 撤销 asks first, then takes the run back
// and shows what the undo did; 打开记录文件夹 opens the run's record folder (without a file manager its path
// shows in a box); 关闭 (and Escape) closes. The list is read again after each undo, its row kept selected.
class HistoryDialog : public QDialog {
    Q_OBJECT

public:
    // Opens with the run `selected` chosen and in view, else the newest.
    explicit HistoryDialog(QWidget* parent, const std::string& selected = {});
    ~HistoryDialog() override;

private:
    void refill(const std::string& selected);
    void updateButtons();
    // The row chosen, or nullptr.
    const HistoryRow* chosen() const;
    void openRun();
    void undoRun();
    void openRecordFolder();

    std::vector<HistoryRow> rows_;
    QTreeWidget* list_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* folder_ = nullptr;
};
