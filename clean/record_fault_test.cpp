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
#include <string>
#include <vector>

#include "clean/request.h"
#include "testsupport/job_child.h"
#include "clean/run_record.h"
#include "testsupport/job_run.h"
#include "clean/undo.h"
#include "sys/codepage.h"
#include "testsupport/gbk.h"
#include "testsupport/job_child.h"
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
        const int writer = ::open(tree.path("a.txt").c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        const JobResult run = cleanWithRecord(tree.root());
        ASSERT_FALSE(run.recordFolder.empty());
        ASSERT_EQ(::pwrite(writer, "XXXX", 4, 0), 4);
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

}  // namespace
