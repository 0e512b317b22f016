#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "droptext/drop_edit.h"

// What the cleaning job's parts and its front ends share: the options of a run, what it tells as it goes,
// and the result it ends with. Texts are GBK.

// Why a drop file, or a folder, was left exactly as it was.
enum class LeftAloneReason {
    notLoaded,          // 无法读取: vanished or unreadable
    holdsNul,           // 含有空字节: a 00 byte in its text would cut its lines
    badUtf16,           // UTF-16 编码有误: odd length or a lone surrogate
    badUtf8,            // UTF-8 编码有误: does not decode to its end
    notInGbk,           // 含有 GBK 无法表示的字符: decoded, it holds a character GBK lacks (detail: U+XXXX)
    readOnly,           // 文件只读: its owner may not write it
    saveFailed,         // 无法保存: the write failed (a full disk, a size limit), nothing was changed
    changedDuringRun,   // 处理期间被改动: someone else changed it between its read and its replacement
    attributesNotKept,  // 无法保留文件属性: an extended attribute or ACL could not be carried over
    outOfMemory,        // 内存不足: too big for the memory at hand
    tooBig,             // 文件过大: more than kLargestDropFile bytes, never read (real tables are a few hundred KB)
    link,               // 符号链接，未跟随: a link named like a drop file, or to a folder, never followed
    notRegularFile,     // 不是普通文件: a FIFO, socket or device named like a drop file
    folderNotOpened,  // 无法打开目录 (detail: 没有权限, 打开的文件过多 ...): a folder the walk could not enter
    backupFailed,     // 无法备份: its old bytes could not be kept in the run record, so it was not changed
    changedSinceRun,  // 清理后已被改动: an undo finds other bytes than the run wrote, and keeps them
    folderGone,       // 所在目录已不存在: an undo finds the file's folder gone
    backupMissing,    // 备份缺失或已损坏: an undo finds the run's copy missing or not what was kept
    ownerNotKept,  // 无法保留文件所有者: not root, and the file is another account's (or group's): never taken over
    recordPathRefused,  // 记录中的路径不可信: a record names a path outside its tree (.., a separator, 00)
    hardLinks,          // 有多个硬链接: the file has other names, which a replace would leave on the old bytes
    movedDuringRun,     // 处理期间被移动: its folder left the tree (or was swapped) while the run worked on it
    encodingWouldChange,  // 改动后编码会被误判: an edit's new bytes would be taken for another encoding than the file's
};

// Short Chinese description of a reason, for listings.
std::string_view leftAloneReasonText(LeftAloneReason reason);

struct LeftAlone {
    std::string path;
    LeftAloneReason reason;
    std::string detail;  // more of the why, or ""
};

// The reason's text with its detail: "无法打开目录：没有权限".
std::string leftAloneText(const LeftAlone& file);

struct RemovedLine {
    int number;        // of the physical line in the file, from 1, after decoding
    int item;          // index into JobResult::items of the item it counts for
    std::string text;  // as it stands in the file after decoding, blanks not collapsed, without its end
    // After an edit (JobResult::edit): the line as the edit left it ("" when it went); an added line has `text` "".
    std::string after = {};
};

// A drop file from which lines were removed (or, in a dry run, would be).
struct CleanedFile {
    std::string path;
    std::vector<RemovedLine> lines;
};

// A #CHILD group whose lines the run removed every one of (or would, in a dry run): the server finds
// nothing left to drop there, so the administrator may remove or refill it.
struct EmptiedGroup {
    std::string path;
    int line;  // of its #CHILD line, from 1
};

// What a run did, for the front ends to show; they never infer it from the calls made on their window.
// Why a job did not start: the message the user reads (GBK) and the caption of its box ("" for the default).
struct InputProblem {
    std::string message;
    std::string caption;
};

// The names nearest a listed item that no drop line names (clean/suggest.h).
struct ItemSuggestion {
    std::string item;
    std::vector<std::string> names;  // most likely first
};

struct JobResult {
    bool ran = false;                      // the input checks passed and the tree was walked
    InputProblem problem;                  // when it did not run: why (the tree is gone, held, or the record
                                           // folder is not to be trusted)
    bool dryRun = false;                   // nothing was written; every count says what a real run would do
    bool stopped = false;                  // a close request or a signal ended the walk early
    std::int32_t fileTotal = 0;            // drop files the counting pass found
    std::int32_t fileDone = 0;             // drop files the processing pass took, each checked once
    std::vector<std::string> items;        // accepted items as typed, trimmed, each once, in input order
    std::vector<int> linesRemovedPerItem;  // beside `items`
    std::vector<CleanedFile> cleaned;      // files with lines removed, in walk order
    int filesOnlyReformatted = 0;          // rewritten for blanks, line ends or encoding alone
    std::vector<std::string> notDropTables;  // text files without a single drop line, never touched, in walk order
    bool keepFormat = false;               // the run cut the removed lines out and changed no other byte
    std::vector<LeftAlone> leftAlone;      // in walk order
    std::string recordFolder;              // where this run keeps what it replaced, or ""
    std::string recordName;                // that record's name, for taking the run back (clean/undo.h)
    std::vector<EmptiedGroup> emptiedGroups;  // in walk order, each file's by line
    std::string itemTable;                    // the items table the items were checked against, or "": none
    std::string itemTableProblem;             // why that table could not be read (a warning), or ""
    // The accepted items, in input order, that no drop line of the tree named and the items table lacks:
    // misspelt, most likely. Empty without a readable table, and after a stop (the tree was not seen whole).
    std::vector<std::string> itemsNotInItemTable;
    std::size_t itemTableNames = 0;  // the names the table gave
    // For the accepted items no drop line named, in input order, the names of the tree and the items table one
    // character away ("是不是要找：祝福油？"); none after a stop, nor for an add.
    std::vector<ItemSuggestion> suggestions;
    // The entries the request's patterns left out (clean/exclusion.h), by path as shown, in walk order.
    std::vector<std::string> excluded;
    // What a front end warned of before the run (a folder that holds MonItems, a likely backup inside the tree).
    std::vector<std::string> warnings;
    // A rename's new name or an added drop's item when the table read does not know it (its drop lines would be
    // skipped by the server), or "".
    std::string newItemNotInItemTable;
    // The run's edit, or none for a removal. After an edit, `cleaned` holds the files with lines changed or
    // added (each line's `after` set), `linesRemovedPerItem` the lines edited per item, and the run kept every
    // byte but the edited ones.
    std::optional<DropEdit> edit;
    // The files where a drop line already names the item the edit brings in (in walk order): a rename renamed
    // there all the same (the file now drops the item twice); an add left them as they were.
    std::vector<std::string> alreadyDropping;
    // A rate edit's lines of listed items that it found and left as they were, since their rate cannot drop or
    // passes 2^32 (the check's 爆率无效): by file in walk order, each line's `after` "". Found, so no item of
    // theirs is one without a match.
    std::vector<CleanedFile> unchangeable;
};

int linesRemoved(const JobResult& result);
// The accepted items no line matched, in input order.
std::vector<std::string> itemsWithoutMatch(const JobResult& result);

// What a front end hears as the job goes, on the thread that runs it, in walk order. Each call comes between
// two files; a sink that is slow holds the walk up (a window posts and returns).
class JobSink {
public:
    // The counting pass found `total` drop files; the processing pass starts.
    virtual void counted(std::int32_t total) { (void)total; }
    // The processing pass took back its `done`-th drop file of `total` (the counting pass's figure).
    virtual void progress(std::int32_t done, std::int32_t total) { (void)done, (void)total; }
    virtual void fileLeftAlone(const LeftAlone& file) { (void)file; }
    // Lines were removed from the file (or would be, in a dry run).
    virtual void fileCleaned(const CleanedFile& file) { (void)file; }
    // The file was rewritten (or would be) without losing a line.
    virtual void fileReformatted(std::string_view path) { (void)path; }
    // The file holds text but not one drop line: it was left exactly as it was, and is no failure.
    virtual void fileNotDropTable(std::string_view path) { (void)path; }

protected:
    ~JobSink() = default;
};

struct JobOptions {
    bool dryRun = false;     // judge every file, write none
    bool keepFormat = false;  // write only files that lose a line, and change nothing in them but that line
    bool keepRecord = false;  // keep what is replaced in a run record (clean/run_record.h)
    int keepRuns = 50;       // with a record: how many records stay after the run, the newest
    int workers = 0;         // threads that rewrite drop files; 0: defaultWorkerCount()
    // Edit the drop lines of the listed items (droptext/drop_edit.h) instead of removing them: every byte but the
    // edited ones is kept, as with keepFormat. Made by makeEditRequest (clean/edit_request.h).
    std::optional<DropEdit> edit = {};
};
