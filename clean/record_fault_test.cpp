// The run record under faults: a state folder that runs out of room, a save that fails after its bytes were
// kept, and kept bytes that someone else could still write. Whatever happens, every file the run replaced can
// be taken back byte for byte, and the record holds nothing that was not replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clean/request.h"
#include "clean/run_record.h"
#include "clean/undo.h"
#include "sys/codepage.h"
#include "testsupport/gbk.h"
#include "testsupport/job_child.h"
#include "testsupport/job_run.h"
#include "testsupport/mounted_tmpfs.h"
#include "testsupport/state_folder.h"
#include "testsupport/temp_tree.h"

namespace {

namespace fs = std::filesystem;

const std::string kItems = gbk("祝福油");

// `lines` lines, every third listed; `tag` makes the file's lines its own.
std::string table(const std::string& tag, int lines) {
    std::string bytes;
    for (int i = 0; i < lines; ++i)
        bytes += gbk(i % 3 == 0 ? "1/100 祝福油\r\n" : "1/50 苹果" + std::to_string(i) + " " + tag + "\r\n");
    return bytes;
}

JobResult cleanWithRecord(const std::string& root) {
    const TypedInput typed{gbk(root), kItems};
    JobOptions options;
    options.keepRecord = true;
    const JobResult result = runTyped(typed.directory, typed.items, options).result;
    return result;
}

std::string runName(const std::string& folder) {
    return folder.substr(folder.find_last_of('/') + 1);
}

// Every name below `root` (relative), for finding what a record holds.
std::vector<std::string> namesBelow(const std::string& root) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        names.push_back(it->path().lexically_relative(root).string());
    return names;
}

// ---- Kept bytes belong to the record alone ----

struct OthersCanWriteCase {
    const char* name;
    bool needsRoot;
    void (*prepare)(const std::string& path);
};

TEST(KeptBytes, AWriterOfTheOldFileCannotChangeWhatUndoPutsBack) {
    const OthersCanWriteCase cases[] = {
        {"writable by others", false, [](const std::string& path) { ::chmod(path.c_str(), 0666); }},
        {"writable by the group", false, [](const std::string& path) { ::chmod(path.c_str(), 0664); }},
        {"another account's", true, [](const std::string& path) { (void)::chown(path.c_str(), 65534, 65534); }},
        // One name, writable by its owner alone: still open in a writer that appends later.
        {"the owner's alone", false, [](const std::string& path) { ::chmod(path.c_str(), 0644); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;
        TempTree state;
        const StateFolder stateFolder(state.root());
        TempTree tree;
        const std::string old = table("a", 9);
        tree.write("a.txt", old);
        c.prepare(tree.path("a.txt"));
        // Opened before the run, as a writer that keeps its file open would: it still holds the old file after
        // the replace, and writes into it.
        const int writer = ::open(tree.path("a.txt").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(writer, 0);
        const JobResult run = cleanWithRecord(tree.root());
        ASSERT_FALSE(run.recordFolder.empty());
        ASSERT_EQ(::write(writer, "XXXX", 4), 4);
        ::close(writer);

        const UndoResult undone = undoRun(runName(gbkToUtf8(run.recordFolder)), false);
        ASSERT_TRUE(undone.ran);
        EXPECT_TRUE(undone.leftAlone.empty()) << gbkToUtf8(undoMessage(undone));
        EXPECT_EQ(tree.read("a.txt"), old);
    }
}

// ---- Keep, then fail ----

TEST(KeptBytes, AFileWhoseSaveFailedLeavesNothingInTheRecord) {
    TempTree state;
    const StateFolder stateFolder(state.root());
    TempTree tree;
    const std::string big = table("big", 600);
    tree.write("small.txt", table("s", 6));
    tree.write("big.txt", big);
    // The child may write files of up to 4000 bytes: the big file is kept (a link, no byte written), then its
    // save fails part-way.
    ChildJobOptions options;
    options.keepRecord = true;
    options.prepare = [] {
        const rlimit limit{4000, 4000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
    };
    const ChildJob job = runJobInChild(tree.root(), kItems, options);
    ASSERT_TRUE(WIFEXITED(job.status)) << job.status;
    EXPECT_EQ(job.leftAlone, std::set<std::string>{tree.path("big.txt")});
    EXPECT_EQ(tree.read("big.txt"), big);

    struct stat st {};
    ASSERT_EQ(::stat(tree.path("big.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "the record still holds a second name of the live file";
    const std::vector<RunManifest> runs = listRunManifests();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].files.size(), 1u);
    EXPECT_EQ(gbkToUtf8(runs[0].files[0].path), tree.path("small.txt"));
    for (const std::string& name : namesBelow(gbkToUtf8(runsFolderText())))
        EXPECT_EQ(name.find("big.txt"), std::string::npos) << name;
}

// ---- A state folder without room ----

TEST(RecordWithoutRoom, EveryReplacedFileCanBeTakenBackAndNoOtherIsReplaced) {
    // Each count of free inodes fails the record at another step: its folders, the manifest, each kept copy.
    for (int inodes = 2; inodes <= 9; ++inodes) {
        SCOPED_TRACE("inodes " + std::to_string(inodes));
        TempTree state;
        // Room for `inodes` files and folders, the mount's own folder among them.
        MountedTmpfs tiny(state.root(), "size=4m,mode=0700,nr_inodes=" + std::to_string(inodes));
        if (!tiny.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(tiny.error()) << ")";
        const StateFolder stateFolder(state.root());
        TempTree tree;
        std::map<std::string, std::string> before;
        for (const char* name : {"a.txt", "b.txt", "sub/c.txt", "sub/d.txt", "e.txt"}) {
            before[name] = table(name, 12);
            tree.write(name, before[name]);
        }
        const JobResult run = cleanWithRecord(tree.root());

        int replaced = 0;
        for (const auto& [name, bytes] : before)
            replaced += tree.read(name) != bytes;
        EXPECT_EQ(run.leftAlone.size() + static_cast<std::size_t>(replaced), before.size());
        for (const LeftAlone& file : run.leftAlone)
            EXPECT_EQ(file.reason, LeftAloneReason::backupFailed) << gbkToUtf8(file.path);
        if (replaced == 0) {
            EXPECT_TRUE(run.recordFolder.empty()) << "a record that holds nothing is announced";
            continue;
        }
        ASSERT_FALSE(run.recordFolder.empty()) << replaced << " files replaced without a record";
        EXPECT_TRUE(fs::exists(gbkToUtf8(run.recordFolder) + "/manifest.txt"));
        const UndoResult undone = undoRun(runName(gbkToUtf8(run.recordFolder)), false);
        ASSERT_TRUE(undone.ran) << gbkToUtf8(undone.refusal);
        EXPECT_EQ(undone.restored.size(), static_cast<std::size_t>(replaced));
        for (const auto& [name, bytes] : before)
            EXPECT_EQ(tree.read(name), bytes) << name;
    }
}

// ---- An undo that needs no room ----

// Files until the file system refuses another: a state folder with no inode left.
void fillUp(const std::string& folder) {
    for (int i = 0; i < 100000; ++i) {
        const int fd = ::open((folder + "/filler" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) return;
        ::close(fd);
    }
}

TEST(RecordWithoutRoom, AnUndoOnAFullStateFolderRestoresEveryFileTheRunWrote) {
    TempTree state;
    MountedTmpfs tiny(state.root(), "size=4m,mode=0700,nr_inodes=64");
    if (!tiny.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(tiny.error()) << ")";
    const StateFolder stateFolder(state.root());
    TempTree tree;
    std::map<std::string, std::string> before;
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt"}) {
        before[name] = table(name, 12);
        tree.write(name, before[name]);
    }
    const JobResult run = cleanWithRecord(tree.root());
    ASSERT_TRUE(run.leftAlone.empty());
    fillUp(state.root());

    const UndoResult undone = undoRun(runName(gbkToUtf8(run.recordFolder)), true);
    ASSERT_TRUE(undone.ran) << gbkToUtf8(undone.refusal);
    EXPECT_TRUE(undone.leftAlone.empty()) << gbkToUtf8(undoMessage(undone));
    EXPECT_EQ(undone.restored.size(), before.size());
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(tree.read(name), bytes) << name;
    // What could not be written is said, never passed over.
    EXPECT_TRUE(undone.recordFolder.empty());
    EXPECT_NE(gbkToUtf8(undoMessage(undone)).find("没有留下运行记录"), std::string::npos)
        << gbkToUtf8(undoMessage(undone));
}

// ---- A run killed, taken back, and run again ----

std::size_t linksOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_nlink : 0;
}

TEST(KilledRun, UndoneItLeavesNoFileSharedWithTheRecordAndTheNextRunCleansEveryFile) {
    // Kills at several points of the rewrites, between keeping a file and replacing it among them.
    for (const int killAt : {5, 37, 170, 300}) {
        SCOPED_TRACE("killed after " + std::to_string(killAt) + " files");
        TempTree state;
        const StateFolder stateFolder(state.root());
        TempTree tree;
        std::map<std::string, std::string> before;
        for (int d = 0; d < 6; ++d)
            for (int i = 0; i < 100; ++i) {
                const std::string name = "d" + std::to_string(d) + "/" + std::to_string(i) + ".txt";
                before[name] = table(name, 6 + i % 5);
                tree.write(name, before[name]);
            }
        ChildJobOptions options;
        options.keepRecord = true;
        options.killAfterFiles = killAt;
        const ChildJob job = runJobInChild(tree.root(), kItems, options);
        ASSERT_TRUE(WIFSIGNALED(job.status)) << "the run ended before the kill: nothing was tested";
        std::size_t replaced = 0;
        for (const auto& [name, bytes] : before)
            replaced += tree.read(name) != bytes;
        const std::vector<std::string> names = listRunNames();
        ASSERT_EQ(names.size(), 1u);

        // What it did, as the history shows it: interrupted, each replaced file with the lines it lost.
        const std::optional<RunManifest> manifest = readRunManifest(names[0]);
        ASSERT_TRUE(manifest);
        const JobResult shown = recordedResult(*manifest, readRemovedLines(names[0]));
        EXPECT_TRUE(shown.stopped);
        std::size_t withLines = 0;
        for (const CleanedFile& file : shown.cleaned) {
            const std::string name = gbkToUtf8(file.path).substr(tree.root().size() + 1);
            if (tree.read(name) == before.at(name)) continue;
            ++withLines;
            const int lines = 6 + std::stoi(name.substr(name.find('/') + 1)) % 5;
            EXPECT_EQ(file.lines.size(), static_cast<std::size_t>((lines + 2) / 3)) << name;
            for (const RemovedLine& line : file.lines)
                EXPECT_EQ(line.text, gbk("1/100 祝福油")) << name;
        }
        EXPECT_EQ(withLines, replaced);

        const UndoResult undone = undoRun(names[0]);
        ASSERT_TRUE(undone.ran) << gbkToUtf8(undone.refusal);
        EXPECT_TRUE(undone.leftAlone.empty()) << gbkToUtf8(undoMessage(undone));
        EXPECT_EQ(undone.restored.size(), replaced) << "only the files the undo replaced are counted";
        for (const auto& [name, bytes] : before) {
            EXPECT_EQ(tree.read(name), bytes) << name;
            EXPECT_EQ(linksOf(tree.path(name)), 1u) << name << " still shares its bytes with the record";
        }
        const std::vector<RunHistoryEntry> history = runHistory();
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(history[1].state, RunState::undone) << gbkToUtf8(runStateMessage(history[1]));

        const JobResult again = cleanWithRecord(tree.root());
        EXPECT_TRUE(again.leftAlone.empty())
            << again.leftAlone.size() << " left alone, the first "
            << (again.leftAlone.empty() ? "" : gbkToUtf8(leftAloneText(again.leftAlone[0])));
        for (const auto& [name, bytes] : before)
            EXPECT_NE(tree.read(name), bytes) << name << " was not cleaned";
    }
}

// A record left by an earlier version may hold the live file itself as its copy: that second name is the
// record's, and neither a run nor an undo takes the file for one shared with someone else.
TEST(KeptBytes, ALiveFileLinkedIntoARecordIsNotShared) {
    for (const bool undoFirst : {true, false}) {
        SCOPED_TRACE(undoFirst ? "an undo" : "a run");
        TempTree state;
        const StateFolder stateFolder(state.root());
        TempTree tree;
        const std::string old = table("a", 9);
        tree.write("a.txt", old);
        const JobResult run = cleanWithRecord(tree.root());
        const std::string name = runName(gbkToUtf8(run.recordFolder));
        ASSERT_EQ(undoRun(name, false).restored.size(), 1u);
        // As an earlier version kept it: the live file's own inode, under the record's name for its copy.
        const std::string copy = gbkToUtf8(run.recordFolder) + "/files/a.txt";
        ASSERT_EQ(::unlink(copy.c_str()), 0);
        ASSERT_EQ(::link(tree.path("a.txt").c_str(), copy.c_str()), 0);
        if (undoFirst) {
            const UndoResult undone = undoRun(name, false);
            ASSERT_TRUE(undone.ran);
            EXPECT_TRUE(undone.restored.empty());
            EXPECT_NE(gbkToUtf8(undoMessage(undone)).find("已是原样"), std::string::npos)
                << gbkToUtf8(undoMessage(undone));
            EXPECT_EQ(linksOf(tree.path("a.txt")), 1u);
            EXPECT_EQ(tree.read("a.txt"), old);
        } else {
            const JobResult again = cleanWithRecord(tree.root());
            EXPECT_TRUE(again.leftAlone.empty());
            EXPECT_NE(tree.read("a.txt"), old);
            EXPECT_EQ(linksOf(tree.path("a.txt")), 1u);
        }
    }
}

}  // namespace
