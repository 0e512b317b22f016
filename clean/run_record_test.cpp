// Run records and undo: every run that changes files can be taken back, and only the bytes it wrote are.
#include "clean/run_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "clean/request.h"
#include "clean/summary.h"
#include "clean/undo.h"
#include "sys/codepage.h"
#include "sys/sha256.h"
#include "sys/tree.h"
#include "testsupport/gbk.h"
#include "testsupport/job_run.h"
#include "testsupport/state_folder.h"
#include "testsupport/temp_tree.h"
#include "text/text_ops.h"

namespace {

namespace fs = std::filesystem;

// A file's path as the walk shows it: the tree's root joined with the platform's separator.
std::string walkedPath(const TempTree& tree, const std::string& name) {
    return tree.root() + kPathSeparator + name;
}

// A file's bytes, mode and modification time, for telling that nothing about it changed.
struct FileState {
    std::string bytes;
    fs::perms mode;
    fs::file_time_type modified;
    bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> stateOf(const TempTree& tree) {
    std::map<std::string, FileState> state;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(fs::u8path(tree.root()), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::u8string relative = it->path().lexically_relative(fs::u8path(tree.root())).generic_u8string();
        const std::string name(relative.begin(), relative.end());
        state[name] = {tree.read(name), it->status().permissions(), it->last_write_time()};
    }
    return state;
}

// The tree's folder as the system names it, and its identity as a manifest writes it.
std::string directoryLocationOf(const std::string& path) {
    TreeError error = TreeError::none;
    return directoryLocation(openTreeRoot(gbk(path), error));
}

std::string identityText(const std::string& path) {
    TreeError error = TreeError::none;
    const FileStamp id = directoryIdentity(openTreeRoot(gbk(path), error));
    return std::to_string(id.volume) + ":" + std::to_string(id.id);
}

class RunRecordTest : public ::testing::Test {
protected:
    // A run over the tree with a record kept; gives its result.
    JobResult clean(const std::string& items, int keepRuns = 50) {
        const TypedInput typed{gbk(tree.root()), gbk(items)};
        JobOptions options;
        options.keepRecord = true;
        options.keepRuns = keepRuns;
        return runTyped(typed.directory, typed.items, options).result;
    }

    // The record's name, the last part of the folder a result names.
    static std::string runName(const std::string& folder) { return folder.substr(folder.find_last_of("/\\") + 1); }

    void writeTree() {
        tree.write("a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
        tree.write("sub/u8.txt", "1/100 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\n1/50 \xE8\x8B\xB9\xE6\x9E\x9C\n");
        tree.write("sub/u16.txt", "\xFF\xFE" + utf16le(u"1/100 祝福油\r\n1/50 苹果\r\n"));
        tree.write("sub/clean.txt", gbk("1/50 苹果\r\n"));
        tree.write("ro.txt", gbk("1/100 祝福油\r\n"));
        tree.write("blanks.txt", gbk("1/50   苹果\r\n"));
        fs::permissions(fs::u8path(tree.path("ro.txt")), fs::perms::owner_write, fs::perm_options::remove);
        // Old times, so that a rewrite of an untouched file would show.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
        for (const auto& [name, state] : stateOf(tree))
            fs::last_write_time(fs::u8path(tree.path(name)), old);
    }

    TempTree state;
    StateFolder stateFolder{state.root()};
    TempTree tree;
};

// Asks the stop at the first file an undo looks at.
class StopAtFirstFile final : public JobSink {
public:
    explicit StopAtFirstFile(std::stop_source& stop) : stop_(stop) {}
    void progress(std::int32_t done, std::int32_t total) override {
        progress_.push_back(std::to_string(done) + " / " + std::to_string(total));
        stop_.request_stop();
    }
    std::vector<std::string> progress_;

private:
    std::stop_source& stop_;
};

// An undo stops between two files when asked, like a run; what it did not reach a later undo takes back.
TEST_F(RunRecordTest, AnUndoStopsBetweenFilesWhenAsked) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        tree.write(name, gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
    const JobResult run = clean("祝福油");
    ASSERT_EQ(run.cleaned.size(), 3u);
    std::stop_source stop;
    StopAtFirstFile sink(stop);
    JobOptions options;
    options.keepRecord = false;
    const UndoResult first = runUndo({run.recordName, "", options}, sink, stop.get_token());
    EXPECT_TRUE(first.stopped);
    EXPECT_EQ(first.restored.size(), 1u);
    EXPECT_EQ(sink.progress_, std::vector<std::string>{"1 / 3"});
    int restored = 0;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        restored += tree.read(name) == gbk("1/100 祝福油\r\n1/50 苹果\r\n");
    EXPECT_EQ(restored, 1);
    const UndoResult rest = undoRun(run.recordName, false);
    EXPECT_FALSE(rest.stopped);
    EXPECT_TRUE(rest.leftAlone.empty());
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(tree.read(name), gbk("1/100 祝福油\r\n1/50 苹果\r\n")) << name;
}

TEST_F(RunRecordTest, RunThenUndoGivesBackTheTreeByteForByte) {
    writeTree();
    const auto before = stateOf(tree);
    const JobResult run = clean("祝福油");
    ASSERT_FALSE(run.recordFolder.empty());
    // Only the file its owner may not write stays as it was: every other one was kept and replaced.
    ASSERT_EQ(run.leftAlone.size(), 1u) << gbkToUtf8(leftAloneText(run.leftAlone[0]));
    EXPECT_EQ(run.leftAlone[0].reason, LeftAloneReason::readOnly);
    EXPECT_EQ(tree.read("a.txt"), gbk("1/50 苹果\r\n"));
    EXPECT_EQ(tree.read("sub/u16.txt"), gbk("1/50 苹果\r\n"));
    // The record keeps the old bytes outside the tree, mirrored, and a readable list of what went.
    const std::string folder = gbkToUtf8(run.recordFolder);
    EXPECT_EQ(folder.rfind(state.root(), 0), 0u) << folder;
    EXPECT_TRUE(fs::exists(fs::u8path(folder + "/files/a.txt")));
    EXPECT_TRUE(fs::exists(fs::u8path(folder + "/manifest.txt")));
    std::ifstream lines(fs::u8path(folder + "/removed-lines.txt"), std::ios::binary);
    const std::string removed((std::istreambuf_iterator<char>(lines)), {});
#ifdef _WIN32
    EXPECT_TRUE(removed.starts_with("\xEF\xBB\xBF")) << removed;
    EXPECT_NE(removed.find(walkedPath(tree, "a.txt") + "\r\n    1: 1/100 祝福油\r\n"), std::string::npos) << removed;
#else
    EXPECT_NE(removed.find(walkedPath(tree, "a.txt") + "\n    1: 1/100 祝福油\n"), std::string::npos) << removed;
#endif
    for (const auto& [name, bytes] : stateOf(tree))
        EXPECT_FALSE(name.find("velmora") != std::string::npos) << "the record is never inside the tree: " << name;

    const UndoResult undone = undoRun(runName(folder));
    ASSERT_TRUE(undone.ran) << gbkToUtf8(undone.refusal);
    EXPECT_EQ(undone.restored.size(), 4u);  // a, u8, u16, blanks
    EXPECT_TRUE(undone.leftAlone.empty());
    auto after = stateOf(tree);
    for (const auto& [name, was] : before) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(after.contains(name));
        EXPECT_EQ(hexBytes(after[name].bytes), hexBytes(was.bytes));
        EXPECT_EQ(after[name].mode, was.mode);
        // Files the run never touched keep their time too.
        if (name == "ro.txt" || name == "sub/clean.txt") {
            EXPECT_TRUE(after[name].modified == was.modified);
        }
    }
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(RunRecordTest, UndoLeavesAFileChangedSinceAndRestoresTheOthers) {
    writeTree();
    const JobResult run = clean("祝福油");
    const std::string edited = gbk("1/50 苹果\r\n1/9 新的一行\r\n");
    tree.write("a.txt", edited);
    fs::remove(fs::u8path(tree.path("blanks.txt")));
    const UndoResult undone = undoRun(runName(gbkToUtf8(run.recordFolder)));
    ASSERT_TRUE(undone.ran);
    EXPECT_EQ(tree.read("a.txt"), edited) << "someone's later work is kept";
    ASSERT_EQ(undone.leftAlone.size(), 1u);
    EXPECT_EQ(gbkToUtf8(undone.leftAlone[0].path), walkedPath(tree, "a.txt"));
    EXPECT_EQ(undone.leftAlone[0].reason, LeftAloneReason::changedSinceRun);
    EXPECT_EQ(hexBytes(tree.read("sub/u16.txt")), hexBytes("\xFF\xFE" + utf16le(u"1/100 祝福油\r\n1/50 苹果\r\n")));
    EXPECT_EQ(tree.read("blanks.txt"), gbk("1/50   苹果\r\n")) << "a file gone is made again in its folder";
    EXPECT_NE(gbkToUtf8(undoMessage(undone)).find("a.txt（清理后已被改动）"), std::string::npos);
}

TEST_F(RunRecordTest, AnUndoCanBeUndone) {
    writeTree();
    const JobResult run = clean("祝福油");
    const auto cleaned = stateOf(tree);
    const UndoResult undone = undoRun(runName(gbkToUtf8(run.recordFolder)));
    ASSERT_FALSE(undone.recordFolder.empty());
    const UndoResult redone = undoRun(runName(gbkToUtf8(undone.recordFolder)));
    ASSERT_TRUE(redone.ran);
    EXPECT_EQ(redone.restored.size(), 4u);
    for (const auto& [name, state] : cleaned)
        EXPECT_EQ(hexBytes(tree.read(name)), hexBytes(state.bytes)) << name;
    // An undo is never the latest run on the tree; the run whose undo was undone is in effect again.
    EXPECT_EQ(latestRunOn(gbk(tree.root())), runName(gbkToUtf8(run.recordFolder)));
}

TEST_F(RunRecordTest, WithoutARecordNothingIsReplaced) {
    writeTree();
    const auto before = stateOf(tree);
    // A state directory below a plain file can never be made, not even by root.
    state.write("file", "x");
    const StateFolder unusable(state.path("file/state"));
    const JobResult run = clean("祝福油");
    EXPECT_TRUE(run.recordFolder.empty());
    EXPECT_EQ(stateOf(tree), before);
    int backupFailed = 0;
    for (const LeftAlone& file : run.leftAlone)
        backupFailed += file.reason == LeftAloneReason::backupFailed;
    EXPECT_EQ(backupFailed, 4);
    EXPECT_NE(gbkToUtf8(finalMessage(run)).find("备份失败：4 个文件无法备份，已保持原样。"), std::string::npos);
}

TEST_F(RunRecordTest, ARunThatChangesNothingLeavesNoRecord) {
    tree.write("a.txt", gbk("1/50 苹果\r\n"));
    EXPECT_TRUE(clean("祝福油").recordFolder.empty());
    EXPECT_TRUE(listRunManifests().empty());
}

TEST_F(RunRecordTest, PruningKeepsTheNewestOfEachTree) {
    // Runs on two trees in turn: the records of one never push out those of the other.
    TempTree other;
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        const TempTree& on = i % 2 == 0 ? tree : other;
        on.write("a.txt", gbk("1/100 祝福油\r\n1/50 苹果" + std::to_string(i) + "\r\n"));
        const TypedInput typed{gbk(on.root()), gbk("祝福油")};
        JobOptions options;
        options.keepRecord = true;
        options.keepRuns = 2;
        names.push_back(runTyped(typed.directory, typed.items, options).result.recordName);
    }
    std::vector<std::string> kept;
    for (const RunManifest& manifest : listRunManifests())
        kept.push_back(manifest.name);
    EXPECT_EQ(kept, (std::vector<std::string>{names[4], names[3], names[2], names[1]}));
}

#ifndef _WIN32
TEST_F(RunRecordTest, RecordNamesAreInUtcWhateverTheLocalZone) {
    // Far from UTC, so that a name in local time would sort among other days' records.
    const char* zone = std::getenv("TZ");
    const std::string previous = zone ? zone : "";
    ::setenv("TZ", "XYZ-14", 1);
    ::tzset();
    tree.write("a.txt", gbk("1/100 祝福油\r\n"));
    const std::time_t before = std::time(nullptr);
    const std::string name = clean("祝福油").recordName;
    zone ? ::setenv("TZ", previous.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
    ASSERT_TRUE(isRunName(name)) << name;
    std::tm utc{};
    gmtime_r(&before, &utc);
    char expected[16];
    std::strftime(expected, sizeof expected, "%Y%m%d-%H", &utc);
    EXPECT_EQ(name.substr(0, 11), expected) << name;
    EXPECT_TRUE(isRunName("20261212-171530-123a")) << "records named before stay readable";
}
#endif

TEST_F(RunRecordTest, TheStateFolderInsideTheTreeIsNeverWalked) {
    // A careless XDG_STATE_HOME: the records live below the tree they keep copies of.
    const StateFolder inside(tree.path("state"));
    const std::string old = gbk("1/100 祝福油\r\n1/50\t苹果\n");
    tree.write("a.txt", old);
    const JobResult first = clean("祝福油");
    ASSERT_FALSE(first.recordName.empty());
    tree.write("b.txt", gbk("1/100 祝福油\r\n"));
    const JobResult second = clean("祝福油");
    EXPECT_EQ(second.fileTotal, 2) << "only a.txt and b.txt";
    EXPECT_EQ(second.cleaned.size(), 1u);
    const UndoResult undone = undoRun(first.recordName);
    ASSERT_TRUE(undone.ran) << gbkToUtf8(undone.refusal);
    EXPECT_TRUE(undone.leftAlone.empty());
    EXPECT_EQ(hexBytes(tree.read("a.txt")), hexBytes(old));
}

TEST_F(RunRecordTest, ARecordWrittenBeforeOwnersWereKeptIsStillTakenBack) {
    // A record in the older form: named in local time, its file lines without owner and group.
    const std::string old = gbk("1/100 祝福油\r\n1/50 苹果\r\n");
    const std::string now = gbk("1/50 苹果\r\n");
    tree.write("a.txt", now);
    const std::string root = directoryLocationOf(tree.root());
    const std::string manifest = "velmora-run-record\t1\ntree\t" + tree.root() + "\ntree-location\t" + hexOf(root) +
                                 "\ntree-identity\t" + identityText(tree.root()) +
                                 "\nstarted\t2020-01-01 00:00:00\nundo-of\t\nitem\t祝福油\nlines-removed\t1\nfile\t" +
                                 hexOf(systemNameOf("a.txt")) + "\t0644\t" + sha256Hex(old) + "\t" + sha256Hex(now) +
                                 "\t1\ta.txt\n";
    const std::string name = "20200101-000000-000a";
    state.write("velmora/runs/" + name + "/manifest.txt", manifest);
    state.write("velmora/runs/" + name + "/files/a.txt", old);
    const UndoResult undone = undoRun(name);
    ASSERT_TRUE(undone.ran) << gbkToUtf8(undone.refusal);
    EXPECT_EQ(undone.restored.size(), 1u);
    EXPECT_EQ(tree.read("a.txt"), old);
}

TEST_F(RunRecordTest, UndoTouchesOnlyTheTreeTheRunWasMadeOn) {
    tree.write("a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
    const JobResult run = clean("祝福油");
    // The tree moved away, and another folder put at its path with the same files.
    TempTree elsewhere;
    fs::rename(fs::u8path(tree.root()), fs::u8path(elsewhere.path("moved")));
    fs::create_directory(fs::u8path(tree.root()));
    tree.write("a.txt", gbk("1/50 苹果\r\n"));
    const UndoResult undone = undoRun(runName(gbkToUtf8(run.recordFolder)));
    EXPECT_FALSE(undone.ran);
    EXPECT_EQ(gbkToUtf8(undone.refusal), "目录已不是当时清理的目录：" + tree.root());
    EXPECT_EQ(tree.read("a.txt"), gbk("1/50 苹果\r\n"));
    EXPECT_EQ(elsewhere.read("moved/a.txt"), gbk("1/50 苹果\r\n"));
    EXPECT_FALSE(undoRun("20260101-000000-0000").ran);
}

// What a person reads in the record: on Windows a byte-order mark and CR LF, or the Notepad of an older server
// shows one long line of mojibake; elsewhere plain lines.
TEST(RemovedLinesText, EndsItsLinesAsThePlatformReadsThem) {
    JobResult result;
    result.cleaned = {{gbk("怪物\\a.txt"), {{1, 0, gbk("1/100 祝福油")}, {7, 0, gbk("1/9\t祝福油 2")}}},
                      {gbk("b.txt"), {{3, 0, ""}}}};
    const std::string lines[] = {"怪物\\a.txt", "    1: 1/100 祝福油", "    7: 1/9\t祝福油 2", "b.txt", "    3: "};
    std::string posix;
    std::string windows = "\xEF\xBB\xBF";
    for (const std::string& line : lines) {
        posix += line + "\n";
        windows += line + "\r\n";
    }
    EXPECT_EQ(removedLinesText(result, false), posix);
    EXPECT_EQ(hexBytes(removedLinesText(result, true)), hexBytes(windows));
    EXPECT_EQ(removedLinesText(JobResult{}, true), "\xEF\xBB\xBF");
}

}  // namespace
