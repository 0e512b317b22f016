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
#include "testsupport/local_zone.h"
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

// An undo of a run already taken back changes nothing and says so; once that undo is itself taken back, the
// run can be taken back again.
TEST_F(RunRecordTest, AnUndoneRunIsNotUndoneTwice) {
    writeTree();
    const std::string name = runName(gbkToUtf8(clean("祝福油").recordFolder));
    const UndoResult first = undoRun(name);
    ASSERT_EQ(first.restored.size(), 4u);
    const auto undone = stateOf(tree);
    const UndoResult second = undoRun(name);
    EXPECT_FALSE(second.ran);
    EXPECT_TRUE(second.restored.empty());
    EXPECT_NE(gbkToUtf8(undoMessage(second)).find("此次已撤销"), std::string::npos) << gbkToUtf8(undoMessage(second));
    EXPECT_EQ(stateOf(tree), undone);
    EXPECT_EQ(listRunNames().size(), 2u) << "a second undo left a record";

    ASSERT_EQ(undoRun(first.recordName).restored.size(), 4u);
    EXPECT_EQ(undoRun(name).restored.size(), 4u);
    for (const auto& [file, state] : undone)
        EXPECT_EQ(tree.read(file), state.bytes) << file;
}

// A file the run never replaced (a kill between keeping and replacing it), or put back by hand since, is already
// as it was: named so, and not counted as restored.
TEST_F(RunRecordTest, AFileAlreadyAtItsOldBytesIsNamedNotCounted) {
    writeTree();
    const auto before = stateOf(tree);
    const JobResult run = clean("祝福油");
    tree.write("a.txt", before.at("a.txt").bytes);
    const UndoResult undone = undoRun(runName(gbkToUtf8(run.recordFolder)));
    EXPECT_EQ(undone.restored.size(), 3u);
    EXPECT_EQ(undone.alreadyOld.size(), 1u);
    const std::string message = gbkToUtf8(undoMessage(undone));
    EXPECT_NE(message.find("已恢复 3 个文件。"), std::string::npos) << message;
    EXPECT_NE(message.find("a.txt（已是原样）"), std::string::npos) << message;
    // Every file of the run is back: the run is undone whole.
    EXPECT_EQ(runHistory().back().state, RunState::undone);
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

// A person reads a run's start in local time with its offset; machines get UTC.
TEST(RunTimes, LocalWithItsOffsetForPeopleUtcForMachines) {
    const struct {
        const char* zone;  // POSIX form: the offset west of UTC
        const char* name;
        const char* local;
    } cases[] = {
        {"CST-8", "20261213-220900.123Z-a3f9c2", "2026-12-14 06:09 (UTC+8)"},
        {"UTC0", "20261213-220900.123Z-a3f9c2", "2026-12-13 22:09 (UTC+0)"},
        {"IST-5:30", "20261231-220900.000Z-000001", "2027-01-01 03:39 (UTC+5:30)"},
        {"NST3:30", "20260301-020000.000Z-000001", "2026-02-28 22:30 (UTC-3:30)"},
        {"CST-8", "20261212-171530-123a", "2026-12-12 17:15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.name);
        RunManifest run;
        run.name = c.name;
        run.started = "2026-12-12 17:15:30";
        const LocalZone zone(c.zone);
        EXPECT_EQ(localRunTime(run), c.local);
    }
    RunManifest run;
    run.name = "20261213-220900.123Z-a3f9c2";
    EXPECT_EQ(utcRunTime(run), "2026-12-13T22:09:00.123Z");
}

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

// The states of the history, from the records alone: how each run ended, and what the undos still in effect
// put back of it.
TEST(RunStates, FollowTheRunsEndAndItsUndos) {
    const auto run = [](std::string name, std::string ended, std::vector<std::string> files, std::string undoOf = {}) {
        RunManifest m;
        m.name = std::move(name);
        m.ended = std::move(ended);
        m.undoOf = std::move(undoOf);
        for (const std::string& file : files)
            m.files.push_back({{file}, file, 0644, "", "", 1});
        return m;
    };
    using enum RunState;
    const struct {
        const char* name;
        std::vector<RunManifest> newestFirst;
        std::vector<RunState> want;
    } cases[] = {
        {"a run that went to its end", {run("r", "complete", {"a"})}, {complete}},
        {"a run stopped by a close or a signal", {run("r", "stopped", {"a"})}, {stopped}},
        {"a run without an end line was killed", {run("r", "", {"a"})}, {killed}},
        {"an undo of every file",
         {run("u", "complete", {"a", "b"}, "r"), run("r", "complete", {"a", "b"})},
         {complete, undone}},
        {"an undo of some files (the rest changed since)",
         {run("u", "complete", {"a"}, "r"), run("r", "complete", {"a", "b"})},
         {complete, partlyUndone}},
        {"two undos together put back every file",
         {run("u2", "complete", {"b"}, "r"), run("u1", "stopped", {"a"}, "r"), run("r", "complete", {"a", "b"})},
         {complete, stopped, undone}},
        {"an undo taken back puts nothing back any more",
         {run("v", "complete", {"a", "b"}, "u"), run("u", "complete", {"a", "b"}, "r"),
          run("r", "complete", {"a", "b"})},
         {complete, undone, complete}},
        {"an undo taken back in part leaves the rest put back",
         {run("v", "complete", {"a"}, "u"), run("u", "complete", {"a", "b"}, "r"), run("r", "complete", {"a", "b"})},
         {complete, partlyUndone, partlyUndone}},
        {"undone wins over how the run ended",
         {run("u", "complete", {"a"}, "r"), run("r", "", {"a"})},
         {complete, undone}},
        {"an undo of another run, of a file of the same name",
         {run("u", "complete", {"a"}, "x"), run("r", "complete", {"a"})},
         {complete, complete}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RunState> states;
        for (const RunHistoryEntry& entry : runStates(c.newestFirst))
            states.push_back(entry.state);
        EXPECT_EQ(states, c.want);
    }
}

// The window names the newest cleaning run at its start only when that run was interrupted and nothing of it
// was taken back; an undo is never the run it names.
TEST(RunStates, TheInterruptedLastRunIsTheNewestCleaningOne) {
    const auto entry = [](std::string name, RunState state, std::string undoOf = {}) {
        RunHistoryEntry e;
        e.manifest.name = std::move(name);
        e.manifest.undoOf = std::move(undoOf);
        e.state = state;
        return e;
    };
    using enum RunState;
    const struct {
        const char* name;
        std::vector<RunHistoryEntry> history;
        std::string want;  // "" for none
    } cases[] = {
        {"stopped", {entry("r", stopped)}, "r"},
        {"killed", {entry("r", killed)}, "r"},
        {"complete", {entry("r", complete)}, ""},
        {"a later run went to its end", {entry("r2", complete), entry("r1", stopped)}, ""},
        {"an undo after it is passed over", {entry("u", stopped, "x"), entry("r", killed)}, "r"},
        {"taken back in part", {entry("u", complete, "r"), entry("r", partlyUndone)}, ""},
        {"no run at all", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunHistoryEntry* found = interruptedLastRun(c.history);
        EXPECT_EQ(found ? found->manifest.name : "", c.want);
    }
}

// How far a run got is in its manifest: records written before it said so still read, a run killed before its
// end knows its total only when its head does, and the state's text says what is known.
TEST_F(RunRecordTest, TheManifestTellsHowFarTheRunGot) {
    tree.write("a.txt", gbk("1/50 苹果\r\n"));
    const std::string head = "velmora-run-record\t1\ntree\t" + tree.root() + "\ntree-location\t" +
                             hexOf(directoryLocationOf(tree.root())) + "\ntree-identity\t" + identityText(tree.root()) +
                             "\nstarted\t2026-12-12 17:15:30\nundo-of\t\nitem\t祝福油\n";
    const std::string file = "file\t" + hexOf(systemNameOf("a.txt")) + "\t0644\t" + std::string(64, '0') + "\t" +
                             std::string(64, '1') + "\t1\ta.txt\n";
    const struct {
        const char* name;
        std::string headTail;
        std::string tail;
        std::int32_t done, total;
        RunState state;
        std::string stateText;
    } cases[] = {
        {"written before the progress line", "", "end\tcomplete\n", -1, -1, RunState::complete, "完成"},
        {"complete", "total\t3\n", "progress\t3\t3\nend\tcomplete\n", 3, 3, RunState::complete, "完成"},
        {"stopped", "total\t31350\n", "progress\t5303\t31350\nend\tstopped\n", 5303, 31350, RunState::stopped,
         "中断（已处理 5303 / 31350）"},
        {"killed, its total in the head", "total\t31350\n", "", -1, 31350, RunState::killed, "中断"},
        {"killed by an old version", "", "", -1, -1, RunState::killed, "中断"},
        {"a damaged count is not taken", "", "progress\t5x\t-3\nend\tstopped\n", -1, -1, RunState::stopped, "中断"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "20200101-00000" + std::to_string(n++) + "-000a";
        state.write("velmora/runs/" + name + "/manifest.txt", head + c.headTail + file + c.tail);
        const std::optional<RunManifest> read = readRunManifest(name);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->filesDone, c.done);
        EXPECT_EQ(read->filesTotal, c.total);
        EXPECT_EQ(read->files.size(), 1u);
        const std::vector<RunHistoryEntry> history = runStates({*read});
        EXPECT_EQ(history[0].state, c.state);
        EXPECT_EQ(gbkToUtf8(runStateMessage(history[0])), c.stateText);
    }
}

// A real run writes how far it got, stopped or not, and its mode; undoing it, wholly or in part, shows in the
// history.
TEST_F(RunRecordTest, TheHistoryFollowsRealRunsAndUndos) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        tree.write(name, gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
    JobOptions options;
    options.keepRecord = true;
    options.workers = 1;
    const TypedRun stopped = runTyped(gbk(tree.root()), gbk("祝福油"), options, 1);
    ASSERT_TRUE(stopped.result.stopped);
    ASSERT_FALSE(stopped.result.recordName.empty());
    std::optional<RunManifest> manifest = readRunManifest(stopped.result.recordName);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->ended, "stopped");
    EXPECT_EQ(manifest->filesDone, stopped.result.fileDone);
    EXPECT_EQ(manifest->filesTotal, 3);
    EXPECT_FALSE(manifest->keepFormat);

    options.keepFormat = true;
    const TypedRun rest = runTyped(gbk(tree.root()), gbk("祝福油"), options);
    ASSERT_FALSE(rest.result.recordName.empty());
    manifest = readRunManifest(rest.result.recordName);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->filesDone, 3);
    EXPECT_EQ(manifest->filesTotal, 3);
    EXPECT_TRUE(manifest->keepFormat);
    const std::size_t restFiles = manifest->files.size();
    ASSERT_GE(restFiles, 2u);

    const auto stateOfRun = [](const std::string& name) {
        for (const RunHistoryEntry& entry : runHistory())
            if (entry.manifest.name == name) return entry.state;
        ADD_FAILURE() << "no run " << name;
        return RunState::complete;
    };
    EXPECT_EQ(stateOfRun(stopped.result.recordName), RunState::stopped);
    EXPECT_EQ(stateOfRun(rest.result.recordName), RunState::complete);

    // One file of the second run changed since: its undo leaves that one, so it is undone in part; the first,
    // whose one file comes back, wholly.
    std::string changedName;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        if (manifest->files[0].path == gbk(walkedPath(tree, name))) changedName = name;
    ASSERT_FALSE(changedName.empty());
    tree.write(changedName, gbk("1/50 苹果\r\n1/9 金条\r\n"));
    const UndoResult partly = undoRun(rest.result.recordName);
    EXPECT_EQ(partly.restored.size(), restFiles - 1);
    const std::optional<RunManifest> undoManifest = readRunManifest(partly.recordName);
    ASSERT_TRUE(undoManifest);
    EXPECT_EQ(undoManifest->undoOf, rest.result.recordName);
    EXPECT_EQ(undoManifest->ended, "complete");
    EXPECT_EQ(undoManifest->filesDone, static_cast<std::int32_t>(restFiles)) << "every file of the run looked at";
    EXPECT_EQ(undoManifest->filesTotal, static_cast<std::int32_t>(restFiles));
    EXPECT_EQ(stateOfRun(rest.result.recordName), RunState::partlyUndone);
    ASSERT_TRUE(undoRun(stopped.result.recordName).ran);
    EXPECT_EQ(stateOfRun(stopped.result.recordName), RunState::undone);
}

// An undo stopped after its first file says so in its record, and leaves the run undone in part.
TEST_F(RunRecordTest, AStoppedUndoLeavesTheRunUndoneInPart) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        tree.write(name, gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
    const JobResult run = clean("祝福油");
    std::stop_source stop;
    StopAtFirstFile sink(stop);
    JobOptions options;
    options.keepRecord = true;
    const UndoResult first = runUndo({run.recordName, "", options}, sink, stop.get_token());
    ASSERT_TRUE(first.stopped);
    const std::optional<RunManifest> manifest = readRunManifest(first.recordName);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->ended, "stopped");
    EXPECT_EQ(manifest->filesDone, 1);
    EXPECT_EQ(manifest->filesTotal, 3);
    const std::vector<RunHistoryEntry> history = runHistory();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].state, RunState::stopped);
    EXPECT_EQ(history[1].state, RunState::partlyUndone);
}

// A kept run shows again as it did after the run: its files, their lines and the count of each item, read
// back from its record.
TEST_F(RunRecordTest, AKeptRunGivesBackItsResult) {
    tree.write("a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n1/9  金条\r\n"));
    tree.write("sub/b.txt", gbk("1/100 祝福油\r\n"));
    tree.write("c.txt", gbk("1/50   苹果\r\n"));
    const JobResult run = clean("金条|祝福油|银条");
    ASSERT_FALSE(run.recordName.empty());
    const std::optional<RunManifest> manifest = readRunManifest(run.recordName);
    ASSERT_TRUE(manifest);
    const JobResult shown = recordedResult(*manifest, readRemovedLines(run.recordName));
    ASSERT_EQ(shown.cleaned.size(), run.cleaned.size());
    for (std::size_t i = 0; i < run.cleaned.size(); ++i) {
        EXPECT_EQ(shown.cleaned[i].path, run.cleaned[i].path);
        ASSERT_EQ(shown.cleaned[i].lines.size(), run.cleaned[i].lines.size());
        for (std::size_t j = 0; j < run.cleaned[i].lines.size(); ++j) {
            EXPECT_EQ(shown.cleaned[i].lines[j].number, run.cleaned[i].lines[j].number);
            EXPECT_EQ(shown.cleaned[i].lines[j].text, run.cleaned[i].lines[j].text);
            EXPECT_EQ(shown.cleaned[i].lines[j].item, run.cleaned[i].lines[j].item);
        }
    }
    EXPECT_EQ(shown.items, run.items);
    EXPECT_EQ(shown.linesRemovedPerItem, run.linesRemovedPerItem);
    EXPECT_EQ(shown.filesOnlyReformatted, run.filesOnlyReformatted);
    EXPECT_EQ(shown.fileDone, run.fileDone);
    EXPECT_EQ(shown.recordName, run.recordName);
    EXPECT_EQ(shown.recordFolder, run.recordFolder);
    EXPECT_FALSE(shown.stopped);

    // Killed before its end: no removed lines, its files from the manifest.
    const JobResult cut = recordedResult(*manifest, std::nullopt);
    EXPECT_EQ(cut.cleaned.size(), run.cleaned.size());
}

// removed-lines.txt read back, as either platform writes it.
TEST(RemovedLinesText, ReadsBackAsWritten) {
    JobResult result;
    result.cleaned = {{gbk("/srv/祝.txt"), {{1, 0, gbk("1/100 祝福油")}, {12, 0, gbk("1/9  金条")}}},
                      {"/srv/b.txt", {{3, 0, "1/5 x: y"}}}};
    for (const bool forWindows : {false, true}) {
        SCOPED_TRACE(forWindows ? "Windows" : "elsewhere");
        const std::vector<CleanedFile> read = removedLinesOf(removedLinesText(result, forWindows));
        ASSERT_EQ(read.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(read[i].path, result.cleaned[i].path);
            ASSERT_EQ(read[i].lines.size(), result.cleaned[i].lines.size());
            for (std::size_t j = 0; j < read[i].lines.size(); ++j) {
                EXPECT_EQ(read[i].lines[j].number, result.cleaned[i].lines[j].number);
                EXPECT_EQ(read[i].lines[j].text, result.cleaned[i].lines[j].text);
            }
        }
    }
}
