// The English of every sentence in clean/messages.h, for the command line under a locale that is not Chinese.
// Counts are written as "label: number", so that no sentence needs a plural of its own.
#include <atomic>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "clean/messages.h"

namespace {

// Read by messageLanguage and written by setMessageLanguage. It is atomic so that a front end may
// set it on one thread while others build sentences, without a data race. It starts as Chinese,
// which is what gbkSentence gives until setMessageLanguage is called.
std::atomic<Language> language{Language::chinese};

// Each pair holds a Chinese text and its English. englishOf matches on the characters of the key,
// so the literal reason texts below must equal reasonMessage's strings byte for byte, or those
// reasons stay Chinese. The outOfMemory reason shares its text "内存不足" with kNoMemory, so it gets
// "out of memory" from the kNoMemory pair. A text with no pair here makes englishOf return an
// empty view, which gbkSentenceIn reads as "keep the Chinese".
constexpr std::pair<std::string_view, std::string_view> kEnglish[] = {
    {kAskDirectory, "Enter the monster directory"},
    {kNoDirectory, "No such directory: {}"},
    {kCannotOpenDirectory, "Cannot open the directory: {}"},
    {kCheckResult, "Check result"},
    {kNoItems, "No items to remove."},
    {kItemNotGbk, "An item holds a character that GBK cannot represent: {}"},
    {kTreeBusy, "Another run is working on this directory; try again once it has finished: {}"},
    {kProcessing, "Processing: {} / {}"},
    {kFinished, "Processed: {} / {}"},

    {kCleaned, "Cleaning finished."},
    {kStopped, "Cleaning was interrupted."},
    {kPreviewDone, "Preview finished."},
    {kModeKeepFormat, "Mode: only the matching lines are cut out; nothing else changes."},
    {kModeNormalize, "Mode: the matching lines are removed, and blanks, line ends and encoding are made uniform."},
    {kNotDropTable, "not a drop table"},
    {kNotDropTableCount, "Files that do not look like drop tables, left unchanged: {}"},
    {kNothingFound, "No line of these items was found: {}"},
    {kListSeparator, ", "},
    {kLeftAloneCount, "Files that could not be processed, left as they were: {}"},
    {kMoreLeftAlone, "..."},
    {kFileWithReason, "{} ({})"},
    {kReasonWithDetail, "{}: {}"},
    {kDryRun, "Preview: no file was written."},
    {kChecked, "Files checked: {}, with lines removed: {}, lines removed: {}."},
    {kCheckedDry, "Files checked: {}, with lines to remove: {}, lines to remove: {}."},
    {kReformatted, "Files only re-formatted (blanks, line ends or encoding): {}."},
    {kReformattedDry, "Files that would only be re-formatted (blanks, line ends or encoding): {}."},
    {kItemRemoved, "{}: lines removed: {}"},
    {kItemRemovedDry, "{}: lines to remove: {}"},
    {kWithoutMatch, "Items that matched no line: {}"},
    {kNotBackedUp, "Backup failed: files that could not be backed up, left as they were: {}."},
    {kRecord, "Run record: {}"},
    {kHowToUndo, "To take this run back: velmora-clean --undo {}"},

    {kUntrustedRecord, "Run record not trusted (not this user's, writable by others, or a link): {}"},

    {kNoPermission, "permission denied"},
    {kTooManyOpen, "too many open files"},
    {kNoMemory, "out of memory"},
    {kGone, "no longer there"},
    {kNotAFolder, "not a directory"},

    {kNoRecord, "No such run record: {}"},
    {kOtherDirectory, "The directory is no longer the one that was cleaned: {}"},
    {kUndone, "Undo finished."},
    {kRestored, "Files restored: {}."},
    {kNotRestored, "Files not restored, left as they are: {}"},
    {kAlreadyUndone, "This run was already taken back; no file was changed: {}"},
    {kAlreadyOldCount, "Files already as they were, nothing to put back: {}"},
    {kAlreadyOld, "already as it was"},
    {kUndoNotRecorded,
     "This undo left no run record (the state folder is full or not writable): it cannot be taken back."},
    {kUndoPartlyRecorded,
     "Files restored without an entry in the run record (the state folder is full or not writable), whose undo cannot "
     "be taken back: {}"},
    {kUndidRun, "Run taken back: {}  {}  {}  {}"},

    {kItemTableUnreadable, "The items table cannot be read: {} ({})"},
    {kItemTableUsed, "Items table: {} (items: {})"},
    {kNotInItemTable, "not in the items table"},
    {kItemsNotInItemTable, "Items not in the items table: {}"},
    {kNewItemNotInItemTable, "The new item is not in the items table: {}"},
    {kTableTruncated, "the file is cut short"},
    {kTableBadHeader, "bad header"},
    {kTableBadFields, "bad field descriptors"},
    {kTableNoNameField, "no Name field"},
    {kTableBadBlocks, "bad chain of data blocks"},
    {kTableCountMismatch, "the record count does not match the data blocks"},
    {kGroupEmptied, "group emptied"},
    {kEmptiedGroupCount, "#CHILD groups left empty, to remove or refill: {}"},
    {kEmptiedGroupCountDry, "#CHILD groups that would be left empty, to remove or refill: {}"},
    {kEmptiedGroup, "{} (line {})"},

    {kLeftAloneBelow, "Files that could not be processed, left as they were (listed below): {}."},
    {kGroupCleaned, "Files with lines removed ({})"},
    {kGroupCleanedDry, "Files with lines to remove ({})"},
    {kGroupLeftAlone, "Files left as they were ({})"},
    {kGroupUnmatched, "Items that matched no line ({})"},
    {kGroupNotDropTables, "Files that do not look like drop tables ({})"},
    {kCleanedFile, "{} (lines removed: {})"},
    {kCleanedFileDry, "{} (lines to remove: {})"},
    {kRemovedLine, "line {}: {}"},
    {kUndoQuestion,
     "Put back the files this run changed?\nFiles changed again since the run stay as they are and are not put "
     "back."},

    // The reasons a file is left alone, as reasonMessage gives them.
    {"无法读取", "cannot be read"},
    {"含有空字节", "holds a NUL byte"},
    {"UTF-16 编码有误", "bad UTF-16"},
    {"UTF-8 编码有误", "bad UTF-8"},
    {"含有 GBK 无法表示的字符", "holds a character that GBK cannot represent"},
    {"文件只读", "read-only"},
    {"无法保存", "cannot be saved"},
    {"处理期间被改动", "changed during the run"},
    {"无法保留文件属性", "its attributes cannot be kept"},
    {"文件过大", "too big"},
    {"符号链接，未跟随", "symbolic link, not followed"},
    {"不是普通文件", "not a regular file"},
    {"无法打开目录", "cannot open the directory"},
    {"无法备份", "cannot be backed up"},
    {"清理后已被改动", "changed since the run"},
    {"所在目录已不存在", "its directory is no longer there"},
    {"备份缺失或已损坏", "backup missing or damaged"},
    {"无法保留文件所有者", "its owner cannot be kept"},
    {"记录中的路径不可信", "path in the record not trusted"},
    {"有多个硬链接", "has more than one hard link"},
    {"改动后编码会被误判", "the edit would make its encoding read as another"},
    {"处理期间被移动", "moved during the run"},

    {kGroupEdited, "Files with lines changed ({})"},
    {kGroupEditedDry, "Files whose lines would change ({})"},
    {kEditedFile, "{} ({} lines changed)"},
    {kEditedFileDry, "{} ({} lines would change)"},
    {kGroupAdded, "Files with the line added ({})"},
    {kGroupAddedDry, "Files that would gain the line ({})"},
    {kAddedFile, "{} ({} lines added)"},
    {kAddedFileDry, "{} ({} lines would be added)"},
    {kEditedLine, "line {}: {} -> {}"},
    {kAddedLine, "line {}: + {}"},
    {kGroupAlreadyDropping, "Files that already drop the item ({})"},
    {kUndoEditQuestion,
     "Put back the files this operation changed?\nFiles changed again since the operation stay as they are."},
    {kFoundRow, "{}:{}: {}"},
    {kGroupFoundNowhere, "Items found nowhere ({})"},
    {kGroupUnread, "Files that could not be read ({})"},
    {kCheckGroupNotInItemTable, "Not in the item table: {} ({} lines)"},

    {kRunCleaned, "clean"},
    {kRunUndid, "undo"},
    {kRunComplete, "complete"},
    {kRunInterrupted, "interrupted"},
    {kRunUndone, "undone"},
    {kRunPartlyUndone, "partly undone"},
    {kRunHowFar, "processed {} / {}"},
    {kRunFiles, "{} files"},
    {kRunLines, "{} lines"},
    {kNoRuns, "No run records: {}"},
    {kLastRunInterrupted, "The last cleaning was interrupted: processed {} / {} files"},
    {kLastRunCutShort, "The last cleaning was interrupted: files changed: {}"},
    {kNoticeTip, "Click to see it in the history"},
    {kUndoRunQuestion,
     "Put back the files this cleaning changed?\n{}\nFiles changed again since the cleaning stay as they are."},
    {kLastEditInterrupted, "The last operation was interrupted: processed {} / {} files"},
    {kLastEditCutShort, "The last operation was interrupted: files changed: {}"},
    {kUndoEditRunQuestion,
     "Put back the files this operation changed?\n{}\nFiles changed again since the operation stay as they are."},
    {kNoItemsToFind, "No items to find."},
    {kFindDone, "Search finished."},
    {kFindStopped, "Search was interrupted."},
    {kFoundOfItem, "{}: lines found: {}"},
    {kFindChecked, "Files searched: {}, with lines found: {}, lines found: {}."},
    {kFoundNowhere, "Items found nowhere: {}"},
    {kFindLeftAloneCount, "Files that could not be read, not searched: {}"},

    // Edits: rename, rate, add.
    {kNoItemsToEdit, "No items to edit."},
    {kOneOldItem, "A rename takes exactly one old item: {}"},
    {kNoNewName, "Enter the new item name."},
    {kNewNameNotOneField, "The new item name must be one name, without blanks, | or line breaks: {}"},
    {kNewNameSame, "The new item name is the old one: {}"},
    {kBadRate, "Bad rate: {} (1/100 sets that rate, x10 makes it 10 times rarer, /2 twice as common)"},
    {kBadDropLine, "Bad drop line: {} (rate item [count], such as 1/100 item 1)"},
    {kRenamed, "Rename finished."},
    {kRenameStopped, "Rename was interrupted."},
    {kRateStopped, "Rate change was interrupted."},
    {kAddStopped, "Adding the drop was interrupted."},
    {kRateChanged, "Rate change finished."},
    {kDropAdded, "Adding the drop finished."},
    {kNothingToEdit, "No line of these items was found: {}"},
    {kNothingAdded, "No file gained the line: {}"},
    {kModeEdit, "Mode: only the matching lines are edited; nothing else changes."},
    {kModeAdd, "Mode: one line is added at the end of a file; nothing else changes."},
    {kEditRename, "Rename: {} -> {}"},
    {kEditRate, "Rate change: {}"},
    {kEditAdd, "Added drop: {}"},
    {kEditChecked, "Files checked: {}, with lines edited: {}, lines edited: {}."},
    {kEditCheckedDry, "Files checked: {}, with lines to edit: {}, lines to edit: {}."},
    {kAddChecked, "Files checked: {}, with the line added: {}, lines added: {}."},
    {kAddCheckedDry, "Files checked: {}, to gain the line: {}, lines to add: {}."},
    {kItemEdited, "{}: lines edited: {}"},
    {kItemEditedDry, "{}: lines to edit: {}"},
    {kAlreadyDroppingAdd, "Files that drop the item already, left without the line: {}"},
    {kAlreadyDroppingRename, "Files that dropped the new item already, now dropping it twice: {}"},
    {kRunRenamed, "rename"},
    {kRunRateChanged, "rate change"},
    {kRunDropAdded, "add drop"},

    // The health check of the drop tables.
    {kCheckNotInItemTable, "Lines whose item is not in the item table: {}"},
    {kCheckItemLines, "{}: lines: {}"},
    {kCheckBadRate, "Lines with an impossible rate: {}"},
    {kCheckEmptyGroup, "Groups without a drop line: {}"},
    {kCheckBrokenGroup, "Incomplete groups: {}"},
    {kCheckUnknownLine, "Lines not recognised: {}"},
    {kCheckNotDropTable, "Files that do not look like drop tables: {}"},
    {kCheckDone, "Check finished."},
    {kCheckStopped, "Check was interrupted."},
    {kCheckCounts, "Files checked: {}, problems found: {}."},
    {kCheckNoItemTable, "No item table found; the items were not checked."},
    {kCheckLeftAloneCount, "Files that could not be read, not checked: {}"},
    {kCheckRemoveHint, "To preview removing these lines: velmora-clean --dry-run {} {}"},
    {kCheckRenameHint, "Or to preview a rename: velmora-clean rename --dry-run {} {} NEW-NAME"},
};

}  // namespace

// Takes effect for every gbkSentence call made after it, on any thread.
void setMessageLanguage(Language wanted) {
    language = wanted;
}

// Gbksentence calls this for each sentence, so a change applies from the next sentence on.
Language messageLanguage() {
    return language;
}

// Looks up by the whole text, so it only finds an unfilled pattern or a bare reason. A sentence
// with its values already put in matches no key.
std::string_view englishOf(std::string_view chinese) {
    // Built from the pairs above on the first call only; C++ makes the initialisation of a
    // function-local static thread-safe. Where two pairs share a Chinese key, the range
    // constructor keeps the first and skips the later one.
    static const std::unordered_map<std::string_view, std::string_view> table(std::begin(kEnglish), std::end(kEnglish));
    // Hashing a string_view hashes its characters, not its address, so the argument need not point
    // into the constants of messages.h.
    const auto found = table.find(chinese);
    // The empty view for a miss is what gbkSentenceIn tests with empty() before replacing the
    // pattern.
    return found == table.end() ? std::string_view() : found->second;
}
