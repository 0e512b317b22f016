/*
 * Holds the operations window's layout and texts as constant tables, and turns what the user typed
 * into a request and then a job. operationRequest converts the typed UTF-16 boxes to GBK and sends
 * find and check to their own request makers and every other operation to an edit request.
 * operationJob then wraps any valid request in a WindowJob that calls runFind, runCheck or
 * runClean, and passes an InputProblem through for the window to report. The removal helpers build
 * a clean request from a check's missing items, either at once or as a maker called later for a
 * preview or a run.
 */
#include "app/core/operations_view.h"

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/core/result_view.h"
#include "clean/run_clean.h"
#include "sys/codepage.h"

namespace {

using enum OperationsControlKind;

// Each row places one control in client coordinates. Controls marked true are disabled while a job
// runs, so the inputs cannot change under it. The box labels and hints carry no text here;
// kOperations holds each operation's.
constexpr OperationsControl kControls[] = {
    // id, name, kind, x, y, width, height, text, disabled during a run
    {operations_id::标签_操作, u"标签_操作", label, 8, 8, 64, 24, u"操作", false},
    {operations_id::选择框_操作, u"选择框_操作", chooser, 76, 8, 160, 24, u"", true},
    {operations_id::标签_目录, u"标签_目录", label, 8, 40, 64, 24, u"爆率目录", false},
    {operations_id::编辑框_目录, u"编辑框_目录", editBox, 76, 40, 396, 24, u"", true},
    {operations_id::标签_框1, u"标签_框1", label, 8, 72, 64, 24, u"", false},
    {operations_id::编辑框_框1, u"编辑框_框1", editBox, 76, 72, 396, 24, u"", true},
    {operations_id::标签_框1提示, u"标签_框1提示", hint, 76, 96, 396, 20, u"", false},
    {operations_id::标签_框2, u"标签_框2", label, 8, 120, 64, 24, u"", false},
    {operations_id::编辑框_框2, u"编辑框_框2", editBox, 76, 120, 396, 24, u"", true},
    {operations_id::标签_框2提示, u"标签_框2提示", hint, 76, 144, 396, 20, u"", false},
    {operations_id::按钮_操作预览, u"按钮_操作预览", pushButton, 220, 176, 80, 28, u"预览", true},
    {operations_id::按钮_操作执行, u"按钮_操作执行", pushButton, 306, 176, 80, 28, u"执行", true},
    // Stays enabled during a run: it asks the run to stop and closes the window once it has.
    {operations_id::按钮_操作关闭, u"按钮_操作关闭", pushButton, 392, 176, 80, 28, u"关闭", false},
    {operations_id::标签_进度, u"标签_进度", progress, 8, 212, 464, 20, u"", false},
};

// Shared by find and rate, whose first box may take several items.
constexpr const char16_t* kItemsHint = u"多个物品用|分割，如：祝福油|超级祝福油";

// Each operation's label and hint for both boxes; a null label marks a box the operation does not
// use. The last flag is true for exactly the three operations that operationRequest sends to
// makeEditRequest.
constexpr OperationDesign kOperations[] = {
    {Operation::find, u"查找", {{{u"物品", kItemsHint}, {nullptr, u""}}}, false},
    {Operation::rename, u"替换物品", {{{u"原物品", u""}, {u"新物品", u""}}}, true},
    {Operation::rate, u"改爆率", {{{u"物品", kItemsHint}, {u"爆率", u"1/100 设为；x10 更稀有；/2 更常见"}}}, true},
    {Operation::add, u"加爆率", {{{u"爆率行", u"1/100 物品 [数量]"}, {u"怪物", u"名称或 *骷髅*，空为全部"}}}, true},
    {Operation::check, u"检查", {{{nullptr, u""}, {nullptr, u""}}}, false},
};

std::string gbkOf(const std::u16string& text) {
    return utf16ToGbk(text, '\xFF');
}

// Only rate and add have their own kind, and everything else maps to rename; operationRequest only
// calls this for rename, rate and add, since find and check return before.
EditKind editKind(Operation operation) {
    switch (operation) {
        case Operation::rate:
            return EditKind::rate;
        case Operation::add:
            return EditKind::add;
        default:
            return EditKind::rename;
    }
}

OperationRequest removal(const std::string& directory, const std::vector<std::string>& missing, bool dryRun,
                         const std::filesystem::path& programDir) {
    std::string items;
    // The missing items are joined with a bar, the separator the items box takes: {"a", "b"} gives
    // "a|b", and an empty list gives an empty items text, which makeCleanRequest checks like a
    // typed one.
    for (const std::string& item : missing)
        items += (items.empty() ? "" : "|") + item;
    JobOptions options;
    options.dryRun = dryRun;
    // Only the dead lines go: the rest of each file stays byte for byte, as after an edit.
    options.keepFormat = true;
    // A preview writes no record, so only a real run can later be undone.
    options.keepRecord = !dryRun;
    auto request = makeCleanRequest({directory, items}, programDir, options);
    // A problem is returned as it is, and a valid request is moved into the wider
    // OperationRequest.
    if (auto* problem = std::get_if<InputProblem>(&request)) return std::move(*problem);
    return std::get<CleanRequest>(std::move(request));
}

}  // namespace

std::span<const OperationsControl> operationsControls() {
    return kControls;
}

std::span<const OperationDesign> operationDesigns() {
    return kOperations;
}

const OperationDesign& operationDesign(Operation operation) {
    for (const OperationDesign& design : kOperations)
        if (design.operation == operation) return design;
    // Fails in a debug build; without assertions an operation with no row falls back to the first
    // design.
    assert(false && "every operation has its row");
    return kOperations[0];
}

std::size_t operationIndex(Operation operation) {
    for (std::size_t i = 0; i < std::size(kOperations); ++i)
        if (kOperations[i].operation == operation) return i;
    assert(false && "every operation has its row");
    return 0;
}

TypedEdit typedEdit(const OperationInput& input) {
    TypedEdit typed;
    typed.kind = editKind(input.operation);
    typed.directory = gbkOf(input.directory);
    // Add's boxes hold the drop line and then the monsters; the other edits take items and then a
    // value, in the order of the box labels in kOperations.
    if (input.operation == Operation::add) {
        typed.value = gbkOf(input.boxes[0]);
        typed.monsters = gbkOf(input.boxes[1]);
    } else {
        typed.items = gbkOf(input.boxes[0]);
        typed.value = gbkOf(input.boxes[1]);
    }
    return typed;
}

OperationRequest operationRequest(const OperationInput& input, bool dryRun, const std::filesystem::path& programDir) {
    // Turns whichever variant a request maker returns into an OperationRequest, keeping the
    // alternative it held.
    const auto widened = [](auto request) {
        return std::visit([](auto r) { return OperationRequest(std::move(r)); }, std::move(request));
    };
    switch (input.operation) {
        case Operation::find:
            return widened(makeFindRequest({gbkOf(input.directory), gbkOf(input.boxes[0])}, programDir));
        case Operation::check:
            // Check uses only the directory, so its items text is empty.
            return widened(makeCheckRequest({gbkOf(input.directory), ""}, programDir));
        default:
            break;
    }
    JobOptions options;
    options.dryRun = dryRun;
    // The edits keep every byte but the edited ones whatever the option says; the record is what 撤销 takes back.
    options.keepFormat = true;
    options.keepRecord = !dryRun;
    return widened(makeEditRequest(typedEdit(input), programDir, options));
}

std::variant<WindowJob, InputProblem> operationJob(OperationRequest request) {
    return std::visit(
        [](auto request) -> std::variant<WindowJob, InputProblem> {
            using Request = decltype(request);
            if constexpr (std::is_same_v<Request, InputProblem>) {
                return request;
            } else {
                // The request is moved into the job, which owns it from then on; the sink and stop
                // token arrive when the job runs. The if constexpr chain picks the runner by the
                // request's type at compile time, with runClean taking each type that is neither
                // find nor check.
                return WindowJob([request = std::move(request)](JobSink& sink, std::stop_token stop) {
                    if constexpr (std::is_same_v<Request, FindRequest>)
                        return WindowResult(runFind(request, sink, stop));
                    else if constexpr (std::is_same_v<Request, CheckRequest>)
                        return WindowResult(runCheck(request, sink, stop));
                    else
                        return WindowResult(runClean(request, sink, stop));
                });
            }
        },
        std::move(request));
}

OperationRequest removalRequest(const CheckResult& result, bool dryRun, const std::filesystem::path& programDir) {
    return removal(result.directory, missingItems(result), dryRun, programDir);
}

WindowJobMaker removalJobs(const CheckResult& result) {
    // The directory and missing items are copied out of the result now, so the maker does not
    // depend on the CheckResult staying alive; each call builds a fresh request for a preview or a
    // real run.
    return [directory = result.directory, items = missingItems(result)](bool dryRun,
                                                                        const std::filesystem::path& programDir) {
        return operationJob(removal(directory, items, dryRun, programDir));
    };
}
