#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <variant>

#include "app/core/window_core.h"
#include "app/core/window_design.h"
#include "clean/check.h"
#include "clean/edit_request.h"
#include "clean/find.h"
#include "clean/request.h"

// The operations window that 按钮_更多操作 opens, as data for both shells: one chooser of the operation, the
// directory (taken from 编辑框1 when it opens, and editable), up to two boxes with their captions and hints,
// and 预览 / 执行 / 关闭 with the run's progress below them. Modal: one per main window, and nothing else of the
// program runs while it is open. Texts are UTF-16.

enum class Operation { find, rename, rate, add, check };

// The numbers Windows identifies its child windows by; the Qt window gives each its name as object name.
namespace operations_id {
enum : int {
    标签_操作 = 301,
    选择框_操作,
    标签_目录,
    编辑框_目录,
    标签_框1,
    编辑框_框1,
    标签_框1提示,
    标签_框2,
    编辑框_框2,
    标签_框2提示,
    按钮_操作预览,
    按钮_操作执行,
    按钮_操作关闭,
    标签_进度,
};
}  // namespace operations_id

enum class OperationsControlKind { label, hint, editBox, chooser, pushButton, progress };

// One control of the window, in creation order, which is also the Tab order of all but the labels.
struct OperationsControl {
    int id;                // operations_id
    const char16_t* name;  // as object name
    OperationsControlKind kind;
    int x, y, width, height;  // in the client area, in pixels
    const char16_t* text;     // caption at start (a box's caption and hint change with the operation)
    bool disabledDuringRun;
};

std::span<const OperationsControl> operationsControls();

constexpr const char16_t* kOperationsTitle = u"更多操作";
constexpr int kOperationsWidth = 480;
constexpr int kOperationsHeight = 240;

// A box an operation needs: its caption and the hint below it ("" for none).
struct OperationBox {
    const char16_t* caption;
    const char16_t* hint;
};

// What an operation shows. A box without a caption (nullptr) is hidden with its caption and hint. 执行 shows
// only for the operations that write; 查找 and 检查 only read, and their 预览 is the whole run.
struct OperationDesign {
    Operation operation;
    const char16_t* name;  // in the chooser
    std::array<OperationBox, 2> boxes;
    bool writes;
};

// Every operation, in the chooser's order: 查找, 替换物品, 改爆率, 加爆率, 检查.
std::span<const OperationDesign> operationDesigns();

const OperationDesign& operationDesign(Operation operation);

// Where `operation` stands in the chooser (operationDesigns()).
std::size_t operationIndex(Operation operation);

// What the window holds when 预览 or 执行 is clicked.
struct OperationInput {
    Operation operation = Operation::find;
    std::u16string directory;
    std::array<std::u16string, 2> boxes;  // as typed; a hidden box's text is not read
};

// The edit the boxes type for 替换物品 (原物品 → items, 新物品 → value), 改爆率 (物品 → items, 爆率 → value) and
// 加爆率 (爆率行 → value, 怪物 → monsters), in GBK; a character GBK lacks becomes FF, which the request refuses.
TypedEdit typedEdit(const OperationInput& input);

// The request a click asks for: a look (查找: the box is the item list), a check, or an edit run by the
// cleaning job, a preview (`dryRun`) writing nothing and the real run keeping a record so that it can be
// taken back; or the problem that stops it. A relative directory is taken below `programDir`.
using OperationRequest = std::variant<FindRequest, CleanRequest, CheckRequest, InputProblem>;
OperationRequest operationRequest(const OperationInput& input, bool dryRun, const std::filesystem::path& programDir);

// The request's run for WindowRun, or its problem.
std::variant<WindowJob, InputProblem> operationJob(OperationRequest request);

// The removal a check's result offers (预览删除): a cleaning of the checked tree that takes out the lines of every
// item the item table lacks (missingItems) and keeps every other byte (keepFormat), a preview (`dryRun`) writing
// nothing and the real run keeping a record so that it can be taken back; or the problem that stops it (no item
// missing: 没有要删除的物品。). The tree is the check's as the user typed it, a relative one below `programDir`.
OperationRequest removalRequest(const CheckResult& result, bool dryRun, const std::filesystem::path& programDir);

// The runs of that removal for WindowRun: its preview, and the real run the preview offers.
WindowJobMaker removalJobs(const CheckResult& result);
