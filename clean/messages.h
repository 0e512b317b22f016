#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "clean/job.h"

// Every sentence the user reads of the job, written once and readable (UTF-8). "{}" marks where a number, a
// path or an item goes. A sentence becomes GBK in gbkSentence(), where it meets the job's own GBK names; the
// CLI then shows it as UTF-8 and the windows as UTF-16.

// Checking what was typed.
constexpr std::string_view kAskDirectory = "请输入怪物目录";
constexpr std::string_view kNoDirectory = "目录不存在：{}";
constexpr std::string_view kCannotOpenDirectory = "无法打开目录：{}";
constexpr std::string_view kCheckResult = "检测结果";
constexpr std::string_view kNoItems = "没有要删除的物品。";
constexpr std::string_view kItemNotGbk = "物品中有 GBK 无法表示的字符：{}";
constexpr std::string_view kTreeBusy = "另一次清理正在处理这个目录，请等它结束后再试：{}";
constexpr std::string_view kProcessing = "正在处理第：{} / {}";
constexpr std::string_view kFinished = "处理完成：{} / {}";

// The end of a run.
constexpr std::string_view kCleaned = "清理完毕。";
constexpr std::string_view kStopped = "清理已中断。";
constexpr std::string_view kPreviewDone = "预览完毕。";
constexpr std::string_view kModeKeepFormat = "方式：只删除匹配的行，其余内容一字不改。";
constexpr std::string_view kModeNormalize = "方式：删除匹配的行，并统一空格、换行和编码。";
constexpr std::string_view kNotDropTable = "不像爆率文件";
constexpr std::string_view kNotDropTableCount = "有 {} 个文件不像爆率文件，未作改动：";
constexpr std::string_view kNothingFound = "没有找到要删除的物品：{}";
constexpr std::string_view kListSeparator = "、";
constexpr std::string_view kLeftAloneCount = "有 {} 个文件未能处理，已保持原样：";
constexpr std::string_view kMoreLeftAlone = "……";
constexpr std::string_view kFileWithReason = "{}（{}）";
constexpr std::string_view kReasonWithDetail = "{}：{}";
constexpr std::string_view kDryRun = "预览：没有写入任何文件。";
constexpr std::string_view kChecked = "共检查 {} 个文件，其中 {} 个文件删除了 {} 行。";
constexpr std::string_view kCheckedDry = "共检查 {} 个文件，其中 {} 个文件将删除 {} 行。";
constexpr std::string_view kReformatted = "另有 {} 个文件仅调整了空格、换行或编码。";
constexpr std::string_view kReformattedDry = "另有 {} 个文件将仅调整空格、换行或编码。";
constexpr std::string_view kItemRemoved = "{}：删除 {} 行";
constexpr std::string_view kItemRemovedDry = "{}：将删除 {} 行";
constexpr std::string_view kWithoutMatch = "未匹配任何行的物品：{}";
constexpr std::string_view kNotBackedUp = "备份失败：{} 个文件无法备份，已保持原样。";
constexpr std::string_view kRecord = "运行记录：{}";
// The command line that takes the run back, for the terminal; the windows have a button instead.
constexpr std::string_view kHowToUndo = "撤销本次清理：velmora-clean --undo {}";

// The run records.
constexpr std::string_view kUntrustedRecord = "运行记录不可信（不属于本用户、他人可写或是链接）：{}";

// Why a folder could not be entered, after 无法打开目录.
constexpr std::string_view kNoPermission = "没有权限";
constexpr std::string_view kTooManyOpen = "打开的文件过多";
constexpr std::string_view kNoMemory = "内存不足";
constexpr std::string_view kGone = "已不存在";
constexpr std::string_view kNotAFolder = "不是目录";

// Taking a run back.
constexpr std::string_view kNoRecord = "找不到运行记录：{}";
constexpr std::string_view kOtherDirectory = "目录已不是当时清理的目录：{}";
constexpr std::string_view kUndone = "撤销完毕。";
constexpr std::string_view kRestored = "已恢复 {} 个文件。";
constexpr std::string_view kNotRestored = "有 {} 个文件未恢复，已保持原样：";
constexpr std::string_view kAlreadyUndone = "此次已撤销，没有改动任何文件：{}";
constexpr std::string_view kAlreadyOldCount = "有 {} 个文件已是原样，无需恢复：";
constexpr std::string_view kAlreadyOld = "已是原样";
constexpr std::string_view kUndoNotRecorded = "此次撤销没有留下运行记录（状态目录已满或不可写），不能再撤销。";
constexpr std::string_view kUndoPartlyRecorded =
    "有 {} 个文件恢复时未能记入运行记录（状态目录已满或不可写），这些文件的撤销不能再撤销。";
// The run an undo took back: its name, when it started, what it did and its items.
constexpr std::string_view kUndidRun = "撤销的运行：{}  {}  {}  {}";

// Item names and groups.
constexpr std::string_view kItemTableUnreadable = "物品库无法读取：{}（{}）";
constexpr std::string_view kItemTableUsed = "物品库：{}（{} 个物品）";
constexpr std::string_view kServerFileUntrusted = "未采用找到的服务端文件：{}（别的账户可以改动 {}）";
constexpr std::string_view kNotInItemTable = "不在物品库中";
constexpr std::string_view kItemsNotInItemTable = "不在物品库中的物品：{}";
constexpr std::string_view kNewItemNotInItemTable = "新物品不在物品库中：{}";
constexpr std::string_view kSuggestion = "{}：是不是要找：{}？";

// Guards before a run.
constexpr std::string_view kMonItemsHere = "这里有 MonItems 文件夹，要改用它吗？{}";
constexpr std::string_view kExcluded = "已排除（未读取、未改动）：{}";
constexpr std::string_view kWarning = "提醒：{}";
constexpr std::string_view kLikelyBackup = "子文件夹 {} 中有 {} 个与上层同名的爆率文件，可能是备份";
constexpr std::string_view kUnknownItemsQuestion = "这些物品在爆率文件中没有找到：{}\n仍要开始？";
constexpr std::string_view kSuggestionAside = "（是不是要找：{}？）";
constexpr std::string_view kTableTruncated = "文件不完整";
constexpr std::string_view kTableBadHeader = "文件头无效";
constexpr std::string_view kTableBadFields = "字段描述无效";
constexpr std::string_view kTableNoNameField = "没有 Name 字段";
constexpr std::string_view kTableBadBlocks = "数据块链无效";
constexpr std::string_view kTableCountMismatch = "记录数与数据块不符";
constexpr std::string_view kTableBadWorkbook = "不是可读的 Excel 97-2003 表格";
constexpr std::string_view kMonsterTableUsed = "怪物库：{}（{} 个怪物）";
constexpr std::string_view kMonsterTableUnreadable = "怪物库无法读取：{}（{}）";
constexpr std::string_view kMonsterNotInTable = "怪物不在怪物库中：{}";
constexpr std::string_view kGroupEmptied = "组已清空";
constexpr std::string_view kEmptiedGroupCount = "有 {} 个 #CHILD 组已清空，可删除或补充：";
constexpr std::string_view kEmptiedGroupCountDry = "有 {} 个 #CHILD 组将被清空，可删除或补充：";
constexpr std::string_view kEmptiedGroup = "{}（第 {} 行）";

// The result dialog of both windows.
constexpr std::string_view kLeftAloneBelow = "有 {} 个文件未能处理，已保持原样，见下方列表。";
constexpr std::string_view kGroupCleaned = "删除了行的文件（{} 个）";
constexpr std::string_view kGroupCleanedDry = "将删除行的文件（{} 个）";
constexpr std::string_view kGroupLeftAlone = "保持原样的文件（{} 个）";
constexpr std::string_view kGroupUnmatched = "未匹配任何行的物品（{} 个）";
constexpr std::string_view kGroupNotDropTables = "不像爆率文件的文件（{} 个）";
constexpr std::string_view kCleanedFile = "{}（删除 {} 行）";
constexpr std::string_view kCleanedFileDry = "{}（将删除 {} 行）";
constexpr std::string_view kRemovedLine = "第 {} 行：{}";
constexpr std::string_view kUndoQuestion =
    "把本次清理改动过的文件恢复原样？\n清理之后又被改动过的文件保持现状，不会恢复。";

// The operations window (find, rename, rates, add, check) and its results in the result dialog.
constexpr std::string_view kGroupEdited = "修改了行的文件（{} 个）";
constexpr std::string_view kGroupEditedDry = "将修改行的文件（{} 个）";
constexpr std::string_view kEditedFile = "{}（修改 {} 行）";
constexpr std::string_view kEditedFileDry = "{}（将修改 {} 行）";
constexpr std::string_view kGroupAdded = "加入了行的文件（{} 个）";
constexpr std::string_view kGroupAddedDry = "将加入行的文件（{} 个）";
constexpr std::string_view kAddedFile = "{}（加入 {} 行）";
constexpr std::string_view kAddedFileDry = "{}（将加入 {} 行）";
constexpr std::string_view kEditedLine = "行 {}：{} → {}";
constexpr std::string_view kAddedLine = "行 {}：+ {}";
constexpr std::string_view kGroupAlreadyDropping = "已有该物品的文件（{} 个）";
constexpr std::string_view kUndoEditQuestion =
    "把本次操作改动过的文件恢复原样？\n操作之后又被改动过的文件保持现状，不会恢复。";
constexpr std::string_view kFoundRow = "{}:{}: {}";
constexpr std::string_view kGroupFoundNowhere = "没有找到的物品（{} 个）";
constexpr std::string_view kGroupUnread = "无法读取的文件（{} 个）";
constexpr std::string_view kCheckGroupNotInItemTable = "不在物品库中：{}（{} 行）";

// The history of runs.
constexpr std::string_view kRunCleaned = "清理";
constexpr std::string_view kRunUndid = "撤销";
constexpr std::string_view kRunComplete = "完成";
constexpr std::string_view kRunInterrupted = "中断";
constexpr std::string_view kRunUndone = "已撤销";
constexpr std::string_view kRunPartlyUndone = "部分撤销";
constexpr std::string_view kRunHowFar = "已处理 {} / {}";
constexpr std::string_view kRunFiles = "{} 个文件";
constexpr std::string_view kRunLines = "{} 行";
constexpr std::string_view kNoRuns = "没有运行记录：{}";
constexpr std::string_view kLastRunInterrupted = "上次清理被中断：已处理 {} / {} 个文件";
// A run killed before it could tell how far it got: what it changed is known.
constexpr std::string_view kLastRunCutShort = "上次清理被中断：已改动 {} 个文件";
// On the window's status pane while it names an interrupted last run.
constexpr std::string_view kNoticeTip = "点击在历史记录中查看";
constexpr std::string_view kUndoRunQuestion =
    "把这次清理改动过的文件恢复原样？\n{}\n清理之后又被改动过的文件保持现状，不会恢复。";
// The same of an edit (rename, rate, add), which is no cleaning.
constexpr std::string_view kLastEditInterrupted = "上次操作被中断：已处理 {} / {} 个文件";
constexpr std::string_view kLastEditCutShort = "上次操作被中断：已改动 {} 个文件";
constexpr std::string_view kUndoEditRunQuestion =
    "把这次操作改动过的文件恢复原样？\n{}\n操作之后又被改动过的文件保持现状，不会恢复。";

// Finding the drop lines of items (a look: nothing is written).
constexpr std::string_view kNoItemsToFind = "没有要查找的物品。";
constexpr std::string_view kFindDone = "查找完毕。";
constexpr std::string_view kFindStopped = "查找已中断。";
constexpr std::string_view kFoundOfItem = "{}：找到 {} 行";
constexpr std::string_view kFindChecked = "共查找 {} 个文件，其中 {} 个文件有 {} 行。";
constexpr std::string_view kFoundNowhere = "没有找到的物品：{}";
constexpr std::string_view kFindLeftAloneCount = "有 {} 个文件无法读取，未查找：";

// The health check of the drop tables.
constexpr std::string_view kCheckNotInItemTable = "不在物品库中：{} 行";
constexpr std::string_view kCheckItemLines = "{}：{} 行";
constexpr std::string_view kCheckBadRate = "爆率无效：{} 行";
constexpr std::string_view kCheckGoldWithoutAmount = "金币数量无效：{} 行";
constexpr std::string_view kCheckNotAMonster = "不是怪物：{} 个文件";
constexpr std::string_view kCheckNearMonster = "{}（怪物库中有：{}）";
constexpr std::string_view kCheckKnownItems = "已知物品：{}";
constexpr std::string_view kCheckEmptyGroup = "组为空：{} 处";
constexpr std::string_view kCheckBrokenGroup = "组不完整：{} 处";
constexpr std::string_view kCheckUnknownLine = "无法识别的行：{} 行";
constexpr std::string_view kCheckNotDropTable = "不像爆率文件：{} 个文件";
constexpr std::string_view kCheckDone = "检查完毕。";
constexpr std::string_view kCheckStopped = "检查已中断。";
constexpr std::string_view kCheckCounts = "共检查 {} 个文件，发现 {} 个问题。";
constexpr std::string_view kCheckNoItemTable = "没有找到物品库，未检查物品。";
constexpr std::string_view kCheckLeftAloneCount = "有 {} 个文件无法读取，未检查：";
// The fixes the check offers for drop lines of items the table lacks: a preview of their removal, or a rename.
constexpr std::string_view kCheckRemoveHint = "先预览删除这些行：velmora-clean --dry-run {}";
constexpr std::string_view kCheckRenameHint = "或改名（先预览）：velmora-clean rename --dry-run {} 新物品名";
constexpr std::string_view kCheckItemsNotInCommand = "以下物品无法安全地写进可粘贴的命令，每行一个：";

// Why a file was left alone (clean/job.h), in a few words: LeftAloneReason::readOnly → "文件只读".
std::string_view reasonMessage(LeftAloneReason reason);

// `pattern` in GBK, each "{}" replaced in turn by the next of `values`, which are GBK already (names, items)
// or ASCII (numbers) and go in as they are. A "{}" beyond the values stays. ("共检查 {} 个文件", {"3"}) →
// B9 B2 BC EC B2 E9 " 3 " B8 F6 CE C4 BC FE.
std::string gbkSentence(std::string_view pattern, std::initializer_list<std::string_view> values = {});

// The language gbkSentence gives the sentences above in: Chinese, as written, unless a front end asks for
// English (the command line does under a locale that is not Chinese; the windows never ask). Each sentence's
// English has its "{}" places in the same order, and is ASCII, so that it passes through GBK unchanged.
enum class Language { chinese, english };
void setMessageLanguage(Language language);
Language messageLanguage();

// The English of a sentence above or of a reason's text, found by its Chinese; "" for any other text.
// englishOf(kCleaned) → "Cleaning finished."; englishOf("文件只读") → "read-only".
std::string_view englishOf(std::string_view chinese);

// gbkSentence in the given language rather than the one set: a text that has no English stays Chinese.
std::string gbkSentenceIn(Language language, std::string_view pattern,
                          std::initializer_list<std::string_view> values = {});

// Edits: rename, rate, add.
constexpr std::string_view kNoItemsToEdit = "没有要修改的物品。";
constexpr std::string_view kOneOldItem = "替换物品时只能填一个原物品：{}";
constexpr std::string_view kNoNewName = "请输入新物品名。";
constexpr std::string_view kNewNameNotOneField = "新物品名必须是一个名称，不能含有空格、|或换行：{}";
constexpr std::string_view kNewNameSame = "新物品名与原物品相同：{}";
constexpr std::string_view kBadRate = "爆率格式不对：{}（可用 1/100 设为该爆率、x10 改为十分之一、/2 改为两倍）";
constexpr std::string_view kBadDropLine = "爆率行格式不对：{}（应为 爆率 物品 [数量]，如 1/100 祝福油 1）";
constexpr std::string_view kRenamed = "替换完毕。";
constexpr std::string_view kRateChanged = "改爆率完毕。";
constexpr std::string_view kDropAdded = "加爆率完毕。";
constexpr std::string_view kRenameStopped = "替换物品已中断。";
constexpr std::string_view kRateStopped = "改爆率已中断。";
constexpr std::string_view kAddStopped = "加爆率已中断。";
constexpr std::string_view kNothingToEdit = "没有找到要修改的物品：{}";
constexpr std::string_view kRateUnchangeable = "爆率无效，未修改：{} 行";
constexpr std::string_view kNothingAdded = "没有文件加入这一行：{}";
constexpr std::string_view kModeEdit = "方式：只修改匹配的行，其余内容一字不改。";
constexpr std::string_view kModeAdd = "方式：只在文件末尾加入一行，其余内容一字不改。";
constexpr std::string_view kEditRename = "替换物品：{} → {}";
constexpr std::string_view kEditRate = "改爆率：{}";
constexpr std::string_view kEditAdd = "加爆率：{}";
constexpr std::string_view kEditChecked = "共检查 {} 个文件，其中 {} 个文件修改了 {} 行。";
constexpr std::string_view kEditCheckedDry = "共检查 {} 个文件，其中 {} 个文件将修改 {} 行。";
constexpr std::string_view kAddChecked = "共检查 {} 个文件，其中 {} 个文件加入了 {} 行。";
constexpr std::string_view kAddCheckedDry = "共检查 {} 个文件，其中 {} 个文件将加入 {} 行。";
constexpr std::string_view kItemEdited = "{}：修改 {} 行";
constexpr std::string_view kItemEditedDry = "{}：将修改 {} 行";
constexpr std::string_view kAlreadyDroppingAdd = "有 {} 个文件已有该物品，未加入：";
constexpr std::string_view kAlreadyDroppingRename = "有 {} 个文件已有该物品，替换后该物品出现两次：";
constexpr std::string_view kRunRenamed = "替换物品";
constexpr std::string_view kRunRateChanged = "改爆率";
constexpr std::string_view kRunDropAdded = "加爆率";
