// The run record against another account (nobody) while root runs the job and its undo: a state folder that
// nobody else could have written, a record that names nothing outside its tree, and an undo that gives a
// file back no more than it had.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "clean/request.h"
#include "testsupport/intruder.h"
#include "testsupport/job_child.h"
#include "clean/run_record.h"
#include "testsupport/job_run.h"
#include "clean/undo.h"
#include "sys/codepage.h"
#include "sys/sha256.h"
#include "testsupport/gbk.h"
#include "testsupport/intruder.h"
#include "testsupport/job_child.h"
#include "testsupport/state_folder.h"
#include "testsupport/temp_tree.h"
#include "text/text_ops.h"

namespace {

namespace fs = std::filesystem;

const std::string kListed = gbk("1/100 祝福油\r\n");
const std::string kKept = gbk("1/50 苹果\r\n");
// A passwd-like file outside the tree, and what an attacker would like it to hold.
const std::string kPasswd = "root:x:0:0:root:/root:/bin/bash\n";
const std::string kForged = "root::0:0:root:/root:/bin/bash\n";

struct stat statOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// A manifest as a run writes it, for one file at the names `relative` below the tree at `location`.
std::string manifestText(const std::string& location, const struct stat& identity,
                         const std::vector<std::string>& relative, const std::string& oldBytes,
                         const std::string& newBytes) {
    std::string names;
    for (const std::string& part : relative)
        names += (names.empty() ? "" : "/") + hexOf(part);
    return "velmora-run-record\t1\ntree\t" + location + "\ntree-location\t" + hexOf(location) + "\ntree-identity\t" +
           std::to_string(identity.st_dev) + ":" + std::to_string(identity.st_ino) +
           "\nstarted\t2026-01-01 00:00:00\nundo-of\t\nitem\t祝福油\nlines-removed\t1\nfile\t" + names + "\t0644\t" +
           sha256Hex(oldBytes) + "\t" + sha256Hex(newBytes) + "\t1\tx\n";
}

// Writes a record `name` below the state folder `state` (its XDG_STATE_HOME): the manifest and the kept copy
// of the file `relative` with `kept` bytes, where the system would find it by those names (a name is cut at
// its 00, as the system cuts it). True when it could (as nobody, when run in asNobody).
bool plantRecord(const std::string& state, const std::string& name, const std::string& manifest,
                 const std::vector<std::string>& relative, const std::string& kept) {
    std::error_code ec;
    const fs::path folder = fs::path(state) / "velmora" / "runs" / name;
    fs::create_directories(folder / "files", ec);
    std::ofstream(folder / "manifest.txt", std::ios::binary) << manifest;
    fs::path copy = folder / "files";
    for (const std::string& part : relative) {
        copy /= part.substr(0, part.find('\0'));
        if (&part != &relative.back()) fs::create_directory(copy, ec);
    }
    copy = copy.lexically_normal();
    fs::create_directories(copy.parent_path(), ec);
    std::ofstream(copy, std::ios::binary) << kept;
    return fs::exists(folder / "manifest.txt");
}

class RecordAttack : public ::testing::Test {
protected:
    void SetUp() override {
        if (!canSwitchUsers()) GTEST_SKIP() << "needs root, to run the job as root and the attacker as nobody";
        outside.write("passwd.txt", kPasswd);
        ::chmod(outside.path("passwd.txt").c_str(), 0644);
        tree.write("a.txt", kListed + kKept);
    }
    void TearDown() override {
        if (!canSwitchUsers()) return;
        EXPECT_EQ(outside.read("passwd.txt"), kPasswd) << "a file outside the tree changed";
    }

    TypedRun clean(const TypedInput& typed) {
        JobOptions options;
        options.keepRecord = true;
        return runTyped(typed.directory, typed.items, options);
    }

    TempTree outside;
    TempTree tree;
    TempTree state;
};

TEST_F(RecordAttack, ARecordPlantedWhereOthersCanWriteIsNeverTrusted) {
    // A shared state folder: nobody may add a record that names root's passwd as a "tree".
    const std::string shared = state.path("shared");
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    const StateFolder stateFolder(shared);
    const std::string name = "20260101-000000-000a";
    const std::string manifest = manifestText(outside.root(), statOf(outside.root()), {"passwd.txt"}, kForged, kPasswd);
    ASSERT_TRUE(asNobody([&] { return plantRecord(shared, name, manifest, {"passwd.txt"}, kForged); }));

    const UndoResult undone = undoRun(name);
    EXPECT_FALSE(undone.ran);
    EXPECT_EQ(gbkToUtf8(undone.refusal), "运行记录不可信（不属于本用户、他人可写或是链接）：" + shared);
    std::string refused;
    EXPECT_TRUE(listRunManifests(&refused).empty());
    EXPECT_EQ(gbkToUtf8(refused), gbkToUtf8(undone.refusal));
}

TEST_F(RecordAttack, AStateFolderThatIsNotTheUsersOwnStopsTheRunBeforeItStarts) {
    // Each shape of state folder, made below `state` (root's, 0755): the folder named in the refusal.
    struct Case {
        const char* name;
        std::string xdg;      // XDG_STATE_HOME
        std::string refused;  // the folder named, or "" when the state folder is fine
        std::function<void()> make;
    };
    const std::string s = state.root();
    const auto folder = [](const std::string& path, mode_t mode, uid_t owner) {
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
        ::lchown(path.c_str(), owner, owner);
    };
    const Case cases[] = {
        {"owned by another account", s + "/a", s + "/a", [&] { folder(s + "/a", 0700, kNobody); }},
        {"writable by others", s + "/b", s + "/b", [&] { folder(s + "/b", 0777, 0); }},
        {"writable by the group", s + "/c", s + "/c", [&] { folder(s + "/c", 0770, 0); }},
        {"below a folder others can write", s + "/d/state", s + "/d",
         [&] {
             folder(s + "/d/state", 0700, 0);
             ::chmod((s + "/d").c_str(), 0777);
         }},
        {"its velmora folder planted by another account", s + "/e", s + "/e/velmora",
         [&] {
             folder(s + "/e", 0700, 0);
             folder(s + "/e/velmora", 0700, kNobody);
         }},
        {"a link", s + "/f", s + "/f",
         [&] {
             folder(s + "/f-real", 0700, 0);
             fs::create_directory_symlink(s + "/f-real", s + "/f");
         }},
        {"its runs folder a link", s + "/g", s + "/g/velmora/runs",
         [&] {
             folder(s + "/g/velmora", 0700, 0);
             folder(s + "/g-elsewhere", 0700, 0);
             fs::create_directory_symlink(s + "/g-elsewhere", s + "/g/velmora/runs");
         }},
        {"below a sticky folder of root, like /tmp", s + "/h/state", "",
         [&] {
             folder(s + "/h/state", 0700, 0);
             ::chmod((s + "/h").c_str(), 01777);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        tree.write("a.txt", kListed + kKept);
        const StateFolder stateFolder(c.xdg);
        const TypedRun run = clean({gbk(tree.root()), gbk("祝福油")});
        const JobResult& result = run.result;
        if (c.refused.empty()) {
            EXPECT_TRUE(result.ran);
            EXPECT_FALSE(result.recordName.empty());
            EXPECT_EQ(tree.read("a.txt"), kKept);
            continue;
        }
        EXPECT_FALSE(result.ran);
        EXPECT_EQ(tree.read("a.txt"), kListed + kKept) << "the run must not start";
        EXPECT_NE(run.problem.find("运行记录不可信（不属于本用户、他人可写或是链接）：" + c.refused), std::string::npos)
            << run.problem;
    }
}

TEST_F(RecordAttack, ARecordFolderOrManifestOfAnotherAccountIsRefusedWhole) {
    const StateFolder stateFolder(state.root());
    tree.write("a.txt", kListed + kKept);
    const JobResult run = clean({gbk(tree.root()), gbk("祝福油")}).result;
    ASSERT_FALSE(run.recordName.empty());
    const std::string folder = state.path("velmora/runs/" + run.recordName);
    for (const std::string& given : {folder + "/manifest.txt", folder}) {
        SCOPED_TRACE(given);
        ::lchown(given.c_str(), kNobody, kNobody);
        const UndoResult undone = undoRun(run.recordName);
        EXPECT_FALSE(undone.ran);
        EXPECT_EQ(gbkToUtf8(undone.refusal), "运行记录不可信（不属于本用户、他人可写或是链接）：" + given);
        EXPECT_EQ(tree.read("a.txt"), kKept);
        ::lchown(given.c_str(), 0, 0);
    }
    EXPECT_TRUE(undoRun(run.recordName).ran) << "the same record, the user's own again";
}

TEST_F(RecordAttack, AnUndoNeverLeavesTheTreeTheRecordNames) {
    // A record of root's own whose names would lead out of the tree: each entry is refused and named.
    const StateFolder stateFolder(state.root());
    fs::create_directory(fs::path(tree.root()) / "sub");
    const std::string outsideName = fs::path(outside.root()).filename().string();
    const struct {
        const char* name;
        std::vector<std::string> relative;
    } cases[] = {
        {"up and over", {"..", outsideName, "passwd.txt"}},
        {"up, hidden behind a 00", {std::string("..\0x", 4), outsideName, "passwd.txt"}},
        {"from a subfolder, behind a 00",
         {"sub", std::string("..\0", 3), std::string("..\0", 3), outsideName, "passwd.txt"}},
        {"a separator inside a name", {"../" + outsideName, "passwd.txt"}},
        {"the folder itself", {"."}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "20260101-000000-00" + std::to_string(n++) + "a";
        const std::string manifest = manifestText(tree.root(), statOf(tree.root()), c.relative, kForged, kPasswd);
        // The kept copy where the same names lead from the record's own folder, so that only the names stop it.
        ASSERT_TRUE(plantRecord(state.root(), name, manifest, c.relative, kForged));
        const UndoResult undone = undoRun(name, false);
        ASSERT_TRUE(undone.ran) << gbkToUtf8(undone.refusal);
        EXPECT_TRUE(undone.restored.empty());
        ASSERT_EQ(undone.leftAlone.size(), 1u);
        EXPECT_EQ(undone.leftAlone[0].reason, LeftAloneReason::recordPathRefused);
        EXPECT_EQ(outside.read("passwd.txt"), kPasswd);
    }
}

TEST_F(RecordAttack, UndoGivesAFileBackItsOwnerAndItsSetIdBitsOnlyWithIt) {
    const StateFolder stateFolder(state.root());
    tree.write("gone.txt", kListed + kKept);
    tree.write("kept.txt", kListed + kKept);
    for (const char* name : {"gone.txt", "kept.txt"}) {
        ::chown(tree.path(name).c_str(), kNobody, kNobody);
        ::chmod(tree.path(name).c_str(), 06755);
    }
    const JobResult run = clean({gbk(tree.root()), gbk("祝福油")}).result;
    ASSERT_FALSE(run.recordName.empty());
    // After the run: one file deleted, the other given to root by someone with the right to.
    fs::remove(tree.path("gone.txt"));
    ::chown(tree.path("kept.txt").c_str(), 0, 0);
    ::chmod(tree.path("kept.txt").c_str(), 0644);
    const UndoResult undone = undoRun(run.recordName);
    ASSERT_TRUE(undone.ran);
    EXPECT_EQ(undone.restored.size(), 3u);
    for (const char* name : {"gone.txt", "kept.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(tree.read(name), kListed + kKept);
        const struct stat st = statOf(tree.path(name));
        EXPECT_EQ(st.st_uid, kNobody) << "not root's: the account it belonged to";
        EXPECT_EQ(st.st_gid, kNobody);
        EXPECT_EQ(st.st_mode & 07777, 06755u);
    }
}

TEST_F(RecordAttack, ARunThatCannotKeepAFilesOwnerLeavesItAlone) {
    // A shared tree: root's file that nobody may write, and nobody's own.
    tree.write("root.txt", kListed + kKept);
    tree.write("own.txt", kListed + kKept);
    ::chmod(tree.root().c_str(), 0777);
    ::chmod(tree.path("root.txt").c_str(), 04666);
    ::chown(tree.path("own.txt").c_str(), kNobody, kNobody);
    ChildJobOptions options;
    options.prepare = [] {
        if (!becomeNobody()) ::_exit(99);
    };
    const ChildJob job = runJobInChild(tree.root(), gbk("祝福油"), options);
    ASSERT_TRUE(WIFEXITED(job.status) && WEXITSTATUS(job.status) != 99);
    EXPECT_TRUE(job.leftAlone.contains(tree.path("root.txt")));
    EXPECT_EQ(tree.read("root.txt"), kListed + kKept);
    const struct stat st = statOf(tree.path("root.txt"));
    EXPECT_EQ(st.st_uid, 0u) << "never taken over";
    EXPECT_EQ(st.st_mode & 07777, 04666u);
    EXPECT_EQ(tree.read("own.txt"), kKept);
    bool said = false;
    for (const std::string& call : job.calls)
        said = said || call.find("无法保留文件所有者") != std::string::npos;
    EXPECT_TRUE(said) << "the reason is told";
}

}  // namespace
