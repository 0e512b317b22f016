#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/window_design.h"
#include "clean/check.h"
#include "clean/find.h"
#include "clean/job.h"
#include "clean/undo.h"

// The result dialog of both windows as data, made from the job's result: the shells only draw it. Texts are
// UTF-16; paths, lines and items come from GBK.

// A run with this many files with lines removed, or fewer, shows every removed line at once; a bigger one
// opens a file at a time, and makes its lines only then (a run of 10,000 files opens at once).
constexpr std::size_t kFilesOpenedAtStart = 10;

// One row of the result list.
struct ResultRow {
    std::u16string text;
    std::optional<DesignColour> colour;  // kRed for the items that matched nothing; else the list's own
    // A file with lines removed: its index in JobResult::cleaned. It opens to resultLineRows() of that file.
    std::optional<std::size_t> cleanedFile;
};

// A group of the list: its heading row, "删除了行的文件（2 个）", and its members below it.
struct ResultGroupRows {
    ResultRow heading;
    std::vector<ResultRow> members;
};

// Which of the dialog's buttons show, and which of those can be pressed. 确定 always shows. A preview has no
// record to open or take back; only a preview offers the real run (开始清理).
struct ResultButtons {
    bool openRecordShown = false;
    bool openRecordEnabled = false;  // a record was kept
    bool undoShown = false;
    bool undoEnabled = false;  // the record has a name to take back
    bool startCleaningShown = false;
    // A check that found items the item table lacks offers their removal, previewed first, and a rename of the
    // first of them.
    bool previewRemovalShown = false;
    bool renameShown = false;
    const char16_t* startText = kStartCleaningText;  // kRunEditText in an edit's preview
    const char16_t* undoText = kUndoText;            // kUndoEditText after an edit
};

// The check's fixes, on buttons of the result dialog named 按钮_预览删除 and 按钮_改名.
constexpr const char16_t* kPreviewRemovalText = u"预览删除";
constexpr const char16_t* kRenameText = u"改名…";

// How the user left the result dialog: 确定 (or Escape, or the close box), or one of the buttons that go on.
enum class ResultChoice { close, startCleaning, previewRemoval, rename };

struct ResultModel {
    const char16_t* title = nullptr;  // kResultTitle, or kPreviewTitle for a dry run
    // Lines joined by "\n": "没有找到要删除的物品：…" first when no line was removed (so that it never reads as
    // success), "清理完毕。" ("预览完毕。" after a preview, which cleaned nothing), the run's counts, mode and
    // record folder (clean/summary.h), and last, next to the list it points to, how many files were left as
    // they were, when any.
    std::u16string summary;
    // Only the groups with members, in this order: the files with lines removed ("将删除行的文件" in a
    // preview), each with its count, "/srv/a.txt（删除 2 行）"; the files left as they were with their reasons,
    // "/srv/b.txt（文件只读）"; the files that are no drop tables, "/srv/说明.txt", in the list's own colour
    // (nothing went wrong with them); the items that matched nothing, heading and members in kRed.
    std::vector<ResultGroupRows> groups;
    bool filesOpenAtStart = false;  // every file with lines removed shows its lines at once: kFilesOpenedAtStart
    ResultButtons buttons;
};

// After an edit (JobResult::edit) the title is kEditResultTitle, the summary starts "替换完毕。" (改爆率完毕。,
// 加爆率完毕。), the files are "修改了行的文件" ("/srv/a.txt（修改 2 行）"; an add's "加入了行的文件"), the files
// already dropping the item brought in follow them, and a preview's button runs the edit (执行).
ResultModel resultModel(const JobResult& result);

// What a look found (查找结果): the summary ("查找完毕。", the counts, the items found nowhere, how many files
// could not be read); a group per item found, "祝福油：找到 2 行", of rows "鸡:12: 1/100 祝福油"; the items found
// nowhere, heading and members in kRed; the files that could not be read and those that are no drop tables.
// Only 确定.
ResultModel resultModel(const FindResult& result);

// What a check found (检查结果): the summary ("检查完毕。", the files and findings counted, the item table or why
// none was read); the lines of a missing item grouped by item, "不在物品库中：祝福由（3 行）", the others by kind
// in FindingKind's order, "爆率无效：1 行", each of rows "鸡:12: 1/0 祝福油" (a whole file: its path); the
// files that could not be read. 确定, and when an item is missing 预览删除 and 改名….
ResultModel resultModel(const CheckResult& result);

// The items a check found the item table lacks (notInItemTable), each once, in the order they are first met.
std::vector<std::string> missingItems(const CheckResult& result);

// The removed lines of a file, each with its number in the file: "第 12 行：1/100 祝福油". After an edit
// (`edit`): "行 12：1/100 祝福油 → 1/100 超级祝福油", an added line "行 13：+ 1/100 祝福油".
std::vector<std::u16string> resultLineRows(const CleanedFile& file, bool edit = false);

// A text of the job (GBK) for the window.
std::u16string windowText(std::string_view gbk);

// What 打开记录文件夹 shows when no file manager could be opened: kRecordFolderNotOpened, then the folder
// on a line of its own, so that the user can go there by hand.
std::u16string recordFolderNotOpened(const JobResult& result);

// The question before an undo from the dialog, of a cleaning or of an edit (`edit`).
std::u16string undoQuestion(bool edit = false);

// What an undo did, or why it did not run, lines joined by "\n", in place of the summary.
std::u16string undoSummary(const UndoResult& result);
