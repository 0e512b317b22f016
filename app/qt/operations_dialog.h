#pragma once

#include <QDialog>
#include <QPointer>
#include <map>
#include <memory>
#include <string>

#include "app/core/operations_view.h"
#include "app/core/window_core.h"

class QComboBox;
class QLabel;
class QLineEdit;

// The operations window (app/core/operations_view.h) drawn with Qt: modal over the main window, its controls
// at their design places under their design names. The directory starts as 编辑框1 holds it. A run goes on
// a thread of its own through WindowRun, its progress in 标签_进度, its result in the result dialog; 关闭 (or
// Escape, or the close button) during a run asks it to stop and closes the window once it has.
// A check's result that names items the item table lacks goes on from its buttons: 预览删除 previews their
// removal (the preview offers the real run), 改名… turns the window to 替换物品 with the first of them as 原物品.
class OperationsDialog : public QDialog, private WindowShell {
    Q_OBJECT

public:
    OperationsDialog(const QString& directory, QWidget* parent);
    ~OperationsDialog() override;

    bool running() const { return run_->running(); }

    void reject() override;

private:
    // Shows the boxes, captions, hints and buttons of the operation chosen.
    void showOperation();
    Operation operation() const;

    // WindowShell
    std::variant<WindowJob, InputProblem> job(bool dryRun, const std::filesystem::path& programDir) override;
    std::u16string boxText(bool directory) override;
    void enableControl(int id, bool enabled) override;
    bool ticked(int) override { return false; }
    void rememberInputs() override {}
    void setStatusText(std::u16string_view text) override;
    void showMessage(std::u16string_view text, std::u16string_view caption) override;
    bool showResult(JobResult result) override;
    void showFound(FindResult result) override;
    void showChecked(CheckResult result) override;
    void closeNow() override;
    void wake() override;

    std::map<int, QWidget*> controls_;  // by operations_id
    QComboBox* chooser_ = nullptr;
    QLabel* progress_ = nullptr;
    QPointer<QDialog> resultDialog_;
    // Last: gone first, so that a run still going ends while the window's parts are all there.
    std::unique_ptr<WindowRun> run_;
};
