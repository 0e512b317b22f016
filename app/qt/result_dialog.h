#pragma once

#include <QDialog>

#include "app/core/result_view.h"
#include "clean/job.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Hands `folder` to the file manager; false when none could be started.
using FolderOpener = bool (*)(const QString& folder);

// Replaces the opener of 打开记录文件夹 (QDesktopServices::openUrl) for the rest of the program; nullptr
// restores it. Tests put one here that fails, as a desktop without a file manager does.
void setFolderOpener(FolderOpener opener);

// Hands `folder` to the opener set, else to QDesktopServices; false when no file manager could be started.
bool openInFileManager(const QString& folder);

// What a run did, in place of the final message box: modal, resizable, titled "清理结果" ("预览" for a dry
// run). At the top the summary (结果_摘要); below it the list (结果_列表) of the files with lines removed, each
// opening to its removed lines, the files left as they were with their reasons, the files that are no drop
// tables, and the items that matched nothing, in red. Buttons: 确定 (Enter and Escape close too); after a real
// run 打开记录文件夹 (disabled without a record; without a file manager it shows the folder's path in a box)
// and 撤销本次清理, which asks first and then shows what the undo did; in a preview 开始清理, which closes the
// dialog to run the real job. An edit's shows its lines before and after, 执行 in its preview and 撤销本次操作
// after it; a look's or a check's (查找结果, 检查结果) has its rows at once and only 确定, but for a check that
// found items the item table lacks: 预览删除 and 改名…, which close the dialog for the operations window to go on.
class ResultDialog : public QDialog {
    Q_OBJECT

public:
    ResultDialog(JobResult result, QWidget* parent);
    // A look's or a check's: nothing to open later, no record.
    ResultDialog(const ResultModel& model, QWidget* parent);
    ~ResultDialog() override;

    // True once the user chose 开始清理 in a preview.
    bool startCleaningChosen() const { return choice_ == ResultChoice::startCleaning; }
    // The button that closed the dialog.
    ResultChoice choice() const { return choice_; }

private:
    void build(const ResultModel& model);
    // A file's removed lines are made when it is first opened: a run of 10,000 files opens at once.
    void fillFile(QTreeWidgetItem* item);
    void openRecordFolder();
    void undo();

    JobResult result_;
    QLabel* summary_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* undo_ = nullptr;
    ResultChoice choice_ = ResultChoice::close;
};
