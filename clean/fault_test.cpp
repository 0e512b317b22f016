// A job under failing saves, a kill, and a tree that changes while it runs: no drop table is ever cut,
// mixed or robbed of a line that was not listed.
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
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "clean/job.h"
#include "clean/pipeline.h"
#include "clean/request.h"
#include "sys/tree.h"
#include "testsupport/job_child.h"
#include "testsupport/job_run.h"
#include "testsupport/gbk.h"
#include "testsupport/job_child.h"
#include "testsupport/mounted_tmpfs.h"
#include "testsupport/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using Snapshot = std::map<std::string, std::string>;

// A drop file's bytes before and after a job with 祝福油 listed.
struct DropFile {
    std::string before;
    std::string after;
};

// `lines` lines of which every third names 祝福油; `tag` makes the file's lines its own.
DropFile dropFile(const std::string& tag, int lines) {
    DropFile f;
    for (int i = 0; i < lines; ++i) {
        if (i % 3 == 0) {
            f.before += gbk("1/100 祝福油 " + tag + "\r\n");
        } else {
            const std::string line = gbk("1/50 苹果" + std::to_string(i) + " " + tag + "\r\n");
            f.before += line;
            f.after += line;
        }
    }
    return f;
}

const std::string kItems = gbk("祝福油");

// Equal bytes, or where they first differ (drop files here are too long to print whole).
testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
    if (got == want) return testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return testing::AssertionFailure() << got.size() << " bytes instead of " << want.size() << ", first differing at "
                                       << i << ": " << hexBytes(got.substr(i, 16)) << " instead of "
                                       << hexBytes(want.substr(i, 16));
}

bool endsWithTxt(const std::string& name) {
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0;
}

// Names in the snapshot that are neither expected nor directories: temporary files left behind.
std::vector<std::string> strayNames(const Snapshot& got, const std::map<std::string, DropFile>& files) {
    std::vector<std::string> stray;
    for (const auto& [name, bytes] : got)
        if (!files.contains(name) && bytes != "<dir>") stray.push_back(name);
    return stray;
}

// ---- A save that fails part-way ----

TEST(SaveFailure, FileSizeLimitLeavesEveryFileAsItWasAndNamesIt) {
    TempTree tree;
    // The child may write files of up to 4000 bytes: small files are cleaned, big ones fail part-way.
    std::map<std::string, DropFile> files = {
        {"small.txt", dropFile("s", 6)},
        {"big.txt", dropFile("b", 600)},
        {"sub/big2.txt", dropFile("c", 800)},
        {"sub/small2.txt", dropFile("t", 3)},
    };
    files["clean-big.txt"] = {files["big.txt"].after, files["big.txt"].after};  // needs no save
    for (const auto& [name, f] : files)
        tree.write(name, f.before);

    const ChildJob job = runJobInChild(tree.root(), kItems, {[] {
                                           const rlimit limit{4000, 4000};
                                           ::setrlimit(RLIMIT_FSIZE, &limit);
                                           ::signal(SIGXFSZ, SIG_IGN);  // the write gets EFBIG instead
                                       }});
    ASSERT_TRUE(WIFEXITED(job.status)) << job.status;
    EXPECT_EQ(WEXITSTATUS(job.status), 0);
    EXPECT_EQ(job.leftAlone, (std::set<std::string>{tree.path("big.txt"), tree.path("sub/big2.txt")}));

    const Snapshot got = snapshotTree(tree.root());
    for (const auto& [name, f] : files) {
        SCOPED_TRACE(name);
        const bool fails = name.find("big") != std::string::npos && name != "clean-big.txt";
        EXPECT_TRUE(sameBytes(got.at(name), fails ? f.before : f.after));
    }
    EXPECT_EQ(strayNames(got, files), std::vector<std::string>{});
}

// Writes 4 KiB blocks to `path` until the file system refuses one.
void fillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

TEST(SaveFailure, FullFileSystemLeavesEveryFileAsItWas) {
    TempTree tree;
    tree.mkdir("fs");
    MountedTmpfs small(tree.path("fs"), "size=512k");
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(small.error()) << ")";
    const std::string root = tree.path("fs");
    std::map<std::string, DropFile> files = {
        {"a.txt", dropFile("a", 900)},
        {"b.txt", dropFile("b", 3)},
        {"sub/c.txt", dropFile("c", 600)},
    };
    for (const auto& [name, f] : files)
        tree.write("fs/" + name, f.before);
    fillUp(root + "/filler");

    {
        const TypedInput typed{root, kItems};
        const JobResult result = runTyped(typed.directory, typed.items).result;
        EXPECT_EQ(leftAlonePaths(result),
                  (std::set<std::string>{root + "/a.txt", root + "/b.txt", root + "/sub/c.txt"}));
    }
    Snapshot got = snapshotTree(root);
    for (const auto& [name, f] : files)
        EXPECT_TRUE(sameBytes(got.at(name), f.before)) << name;
    got.erase("filler");
    EXPECT_EQ(strayNames(got, files), std::vector<std::string>{});

    // With room again the same files are cleaned: the failed job harmed nothing.
    fs::remove(root + "/filler");
    {
        const TypedInput typed{root, kItems};
        EXPECT_EQ(leftAlonePaths(runTyped(typed.directory, typed.items).result), std::set<std::string>{});
    }
    got = snapshotTree(root);
    for (const auto& [name, f] : files)
        EXPECT_TRUE(sameBytes(got.at(name), f.after)) << name;
}

// ---- The process killed part-way ----

TEST(KilledJob, EveryFileIsWholeOldOrWholeNew) {
    TempTree tree;
    constexpr int kDirectories = 30;
    constexpr int kFilesEach = 100;
    std::map<std::string, DropFile> files;
    for (int d = 0; d < kDirectories; ++d)
        for (int i = 0; i < kFilesEach; ++i) {
            const std::string tag = std::to_string(d) + "-" + std::to_string(i);
            files["d" + std::to_string(d) + "/" + tag + ".txt"] = dropFile(tag, 40 + i % 7);
        }
    for (const auto& [name, f] : files)
        tree.write(name, f.before);

    // One progress per file rewritten: kill a third into the rewrites.
    const int total = kDirectories * kFilesEach;
    ChildJobOptions options;
    options.killAfterFiles = total / 3;
    const ChildJob job = runJobInChild(tree.root(), kItems, options);
    ASSERT_TRUE(WIFSIGNALED(job.status));
    EXPECT_EQ(WTERMSIG(job.status), SIGKILL);

    Snapshot got = snapshotTree(tree.root());
    int cleaned = 0;
    for (const auto& [name, f] : files) {
        const std::string& bytes = got.at(name);
        if (bytes == f.after) {
            ++cleaned;
        } else {
            EXPECT_TRUE(sameBytes(bytes, f.before)) << name << " is neither its old nor its new content";
        }
    }
    EXPECT_GE(cleaned, total / 3);
    EXPECT_LT(cleaned, total) << "the job ended before the kill: nothing was tested";
    // A kill leaves at most one cut temporary file for each worker that was saving.
    const std::vector<std::string> stray = strayNames(got, files);
    EXPECT_LE(stray.size(), static_cast<std::size_t>(defaultWorkerCount()));
    for (const auto& name : stray)
        EXPECT_FALSE(endsWithTxt(name)) << name;

    // A later job finishes the rest and never takes the leftover for a drop file.
    {
        const TypedInput typed{tree.root(), kItems};
        const JobResult result = runTyped(typed.directory, typed.items).result;
        EXPECT_EQ(leftAlonePaths(result), std::set<std::string>{});
        EXPECT_GT(linesRemoved(result), 0);
    }
    const Snapshot after = snapshotTree(tree.root());
    for (const auto& [name, f] : files)
        EXPECT_TRUE(sameBytes(after.at(name), f.after)) << name;
    for (const auto& name : stray)
        EXPECT_EQ(after.at(name), got.at(name)) << name;
}

// ---- The tree changing while the job runs ----

// What a change leaves: each path's content, "<gone>", "<dir>" or "<fifo>". A file's final bytes must be
// this content, or this content with the listed lines gone (`cleaned`), and nothing else.
struct ChangedTree {
    std::map<std::string, std::string> content;
    std::map<std::string, std::string> cleaned;
};

struct ChangeCase {
    const char* name;
    std::function<void(const TempTree&, ChangedTree&)> change;
};

TempTree* changingTree = nullptr;
ChangedTree* changingExpectation = nullptr;
const ChangeCase* changing = nullptr;
int callsSoFar = 0;
int changeAtCall = 0;

void changingCall() {
    if (++callsSoFar == changeAtCall) changing->change(*changingTree, *changingExpectation);
}

void setFile(const TempTree& tree, ChangedTree& t, const std::string& name, const DropFile& f) {
    tree.write(name, f.before);
    t.content[name] = f.before;
    t.cleaned[name] = f.after;
}

TEST(ChangingTree, OnlyListedLinesAreEverLost) {
    // Four drop files in one folder: during the second pass the change comes while the walk holds the next name.
    const ChangeCase cases[] = {
        {"files deleted",
         [](const TempTree& tree, ChangedTree& t) {
             for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
                 fs::remove(tree.path(name));
                 t.content[name] = "<gone>";
                 t.cleaned[name] = "<gone>";
             }
         }},
        {"files added",
         [](const TempTree& tree, ChangedTree& t) {
             setFile(tree, t, "new.txt", dropFile("n", 5));
             setFile(tree, t, "sub/new2.txt", dropFile("m", 5));
         }},
        {"files replaced by directories",
         [](const TempTree& tree, ChangedTree& t) {
             for (const std::string name : {"a.txt", "b.txt", "c.txt"}) {
                 fs::remove(tree.path(name));
                 t.content[name] = "<dir>";
                 t.cleaned[name] = "<dir>";
                 setFile(tree, t, name + "/inner.txt", dropFile("i", 4));
             }
         }},
        {"files made read-only",
         [](const TempTree& tree, ChangedTree&) {
             for (const char* name : {"a.txt", "b.txt", "c.txt"})
                 ::chmod(tree.path(name).c_str(), 0444);
         }},
        {"files truncated",
         [](const TempTree& tree, ChangedTree& t) {
             fs::resize_file(tree.path("a.txt"), 0);
             t.content["a.txt"] = "";
             t.cleaned["a.txt"] = "\r\n";
             // Cut inside the second line: "1/100 祝福油 b" CR LF "1/5".
             const std::string cut = t.content["b.txt"].substr(0, t.content["b.txt"].find("\r\n") + 5);
             tree.write("b.txt", cut);
             t.content["b.txt"] = cut;
             t.cleaned["b.txt"] = "1/5\r\n";
         }},
        {"files replaced by FIFOs",
         [](const TempTree& tree, ChangedTree& t) {
             for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
                 fs::remove(tree.path(name));
                 ::mkfifo(tree.path(name).c_str(), 0644);
                 t.content[name] = "<fifo>";
                 t.cleaned[name] = "<fifo>";
             }
         }},
        {"the folder itself removed",
         [](const TempTree& tree, ChangedTree& t) {
             fs::remove_all(tree.root());
             for (auto& [name, content] : t.content)
                 content = t.cleaned[name] = "<gone>";
         }},
    };
    // Call 1 ends the counting pass of the four files; call 2 follows the first rewrite.
    for (const int call : {1, 2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (call == 1 ? ", between the passes" : ", during the second pass"));
            // The job runs in a child (a FIFO opened for reading would wait for a writer for ever); the same
            // change made to a twin tree tells what the child's tree must hold.
            TempTree tree;
            TempTree twin;
            ChangedTree t;
            for (const TempTree* each : {&tree, &twin}) {
                setFile(*each, t, "a.txt", dropFile("a", 7));
                setFile(*each, t, "b.txt", dropFile("b", 7));
                setFile(*each, t, "c.txt", dropFile("c", 7));
                setFile(*each, t, "d.txt", dropFile("d", 7));
            }
            ChangedTree inChild = t;
            changingTree = &tree;
            changingExpectation = &inChild;
            changing = &c;
            callsSoFar = 0;
            changeAtCall = call;
            ChildJobOptions options;
            options.onProgress = changingCall;
            options.workers = 1;  // the change comes between two files, not beside a save in progress
            options.deadline = std::chrono::seconds(20);
            const ChildJob job = runJobInChild(tree.root(), kItems, options);
            EXPECT_FALSE(job.timedOut) << "the job hung";
            ASSERT_TRUE(WIFEXITED(job.status)) << job.status;
            ASSERT_FALSE(job.calls.empty());
            EXPECT_NE(job.calls.back().find("清理完毕。"), std::string::npos) << job.calls.back();
            c.change(twin, t);

            const Snapshot got = snapshotTree(tree.root());
            for (const auto& [name, content] : t.content) {
                SCOPED_TRACE(name);
                const auto found = got.find(name);
                const std::string bytes = found == got.end() ? "<gone>" : found->second;
                if (bytes != t.cleaned[name]) {
                    EXPECT_TRUE(sameBytes(bytes, content));
                }
            }
            for (const auto& [name, bytes] : got)
                EXPECT_TRUE(t.content.contains(name) || bytes == "<dir>") << "stray " << name;
        }
    }
}

}  // namespace
