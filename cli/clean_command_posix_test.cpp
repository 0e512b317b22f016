/*
 * End-to-end tests of the built velmora-clean program on Linux, checking its output, files and
 * exit status. runBinary starts it through the shell from inside a temporary tree and gathers
 * stdout from a pipe and stderr from a file. spawnBinary forks and execs it directly with both
 * streams sent to files. Its prepare hook runs in the child before exec, and its whileRunning hook
 * runs in the parent before the wait, so tests can set limits, swap libraries, signal or kill the
 * child at a chosen moment. The later tests undo runs that were killed or cut short and compare
 * every table byte for byte.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/big_table.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"
#include "velmora_version.h"

// The built program, started through the Linux shell.
namespace {

// Exit code of the shell command, or -1 when popen failed or the program did not exit normally;
// out is stdout, err is stderr.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Compared whole against stderr for a wrong argument count under a Chinese locale, so any change
// to the usage text must be copied here.
const std::string kUsageChinese =
    "用法：velmora-clean [--dry-run] [--keep-format] [--json] [--verbose] [--no-backup] [--keep-runs N] [--jobs N]\n"
    "                    [--items-db 文件] 目录 物品\n"
    "      velmora-clean --undo [记录 | 目录]\n"
    "      velmora-clean --list-runs\n"
    "      velmora-clean find [--json] 目录 物品\n"
    "      velmora-clean check [--items-db 文件] [--json] 目录\n"
    "      velmora-clean rename [选项] 目录 原物品 新物品\n"
    "      velmora-clean rate [选项] 目录 物品 爆率\n"
    "      velmora-clean add [选项] 目录 \"N/M 物品 [数量]\" [怪物 ...]\n";

// The tests pin Chinese texts, whatever the machine's own locale.
constexpr char kChineseLocale[] = "LC_ALL=zh_CN.UTF-8";

// Run as a user would.
std::string quoted(const std::string& arg) {
    // Single quotes make the shell take every byte literally; each embedded quote becomes '\''
    // (close, escaped quote, reopen), so it's turns into 'it'\''s'.
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs velmora-clean with `arguments` (already quoted) from inside the tree, with the locale `environment`
// gives (as `env` takes it).
Result runBinary(const TempTree& tree, const std::string& arguments, const std::string& environment = kChineseLocale) {
    // popen only pipes stdout, so stderr goes to a file in this scratch tree and is read after
    // pclose.
    const TempTree scratch;
    const std::string errPath = scratch.path("stderr");
    const std::string command = "cd " + quoted(tree.root()) + " && env " + environment + " " +
                                quoted(VELMORA_CLEAN_BINARY) + " " + arguments + " 2>" + quoted(errPath);
    Result run{-1, "", ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // fread returns 0 at end of file, which comes once the command has ended or closed its stdout.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    // A death by signal is reported as -1, the same as a failed popen.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = scratch.read("stderr");
    return run;
}

// A relative folder with a trailing slash: the file in the subfolder and the upper-case .TXT are
// cleaned, and outside.txt, beside the folder, is not touched. One line each from three files
// makes 3, and the second listed item matches nothing.
TEST(CleanCommandBinary, CleansATreeGivenRelatively) {
    TempTree tree;
    tree.write("monsters/a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
    tree.write("monsters/sub/怪物.txt", "1/50 \xE8\x8B\xB9\xE6\x9E\x9C\n1/9 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\n");
    tree.write("monsters/b.TXT", gbk("1/100 祝福油\r\n"));
    tree.write("outside.txt", gbk("1/100 祝福油\r\n"));
    const Result got = runBinary(tree, "--no-backup monsters/ '祝福油|超级祝福油'");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out,
              "处理完成：3 / 3\n清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 3 个文件，其中 3 "
              "个文件删除了 3 行。\n祝福油：删除 3 行\n"
              "未匹配任何行的物品：超级祝福油\n");
    EXPECT_EQ(got.err, "");  // no terminal, no progress line
    // Comparing hex dumps shows which bytes differ; the UTF-8 file comes back as GBK and keeps its
    // LF endings.
    EXPECT_EQ(hexBytes(tree.read("monsters/a.txt")), hexBytes(gbk("1/50 苹果\r\n")));
    EXPECT_EQ(hexBytes(tree.read("monsters/sub/怪物.txt")), hexBytes(gbk("1/50 苹果\n")));
    EXPECT_EQ(tree.read("monsters/b.TXT"), "");
    EXPECT_EQ(tree.read("outside.txt"), gbk("1/100 祝福油\r\n"));
}

TEST(CleanCommandBinary, ReportsItsStatus) {
    TempTree tree;
    // The length 6 keeps the NUL byte, which a plain literal would end at; a NUL makes the program
    // leave the file as it was.
    tree.write("zero.txt", std::string("1/1 a\0", 6));
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"version", "--version", 0, "velmora-clean " VELMORA_VERSION "\n", ""},
        {"wrong arguments", "only-one", 2, "", kUsageChinese},
        {"a failed input check", "missing a", 2, "目录不存在：missing\n", ""},
        {"a file left alone", "--no-backup . a", 1,
         "! ./zero.txt (含有空字节)\n处理完成：1 / 1\n没有找到要删除的物品：a\n清理完毕。\n有 1 "
         "个文件未能处理，已保持原样：\n"
         "./zero.txt（含有空字节）\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 1 个文件，其中 0 个文件删除了 "
         "0 行。\n",
         ""},
    };
    // SCOPED_TRACE labels any failure with the case's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = runBinary(tree, c.arguments);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.err, c.err);
    }
}

// A backup copy inside the tree is left out by --exclude, for every operation: not even opened, so its FIFO
// and its unreadable file change nothing (without --exclude they are named as left alone, status 1); its bytes
// stay, and the summary names what was left out.
TEST(CleanCommandBinary, ExcludeLeavesABackupFolderOut) {
    TempTree tree;
    const std::string table = gbk("1/100 祝福油\r\n1/50 苹果\r\n");
    tree.write("a.txt", table);
    tree.write("B/a.txt", table);
    tree.write("B/locked.txt", table);
    ::chmod(tree.path("B/locked.txt").c_str(), 0);
    ASSERT_EQ(::mkfifo(tree.path("B/pipe.txt").c_str(), 0600), 0);
    tree.write("备份20240101/a.txt", table);
    tree.write("d/old/a.txt", table);
    const std::string excludes = "--exclude B --exclude '备份*' --exclude '*/old'";

    // Without --exclude the FIFO and the unreadable file are reached, so the dry run reports a
    // file left alone and exits 1.
    const Result without = runBinary(tree, "--dry-run . 祝福油");
    EXPECT_EQ(without.status, 1) << without.out;
    EXPECT_NE(without.out.find("pipe.txt"), std::string::npos);

    const Result cleaned = runBinary(tree, "--no-backup " + excludes + " . 祝福油");
    EXPECT_EQ(cleaned.status, 0) << cleaned.out;
    EXPECT_EQ(cleaned.out.find("pipe.txt"), std::string::npos) << cleaned.out;
    // Only the top-level a.txt is checked; the three excluded folders hold the other tables.
    EXPECT_NE(cleaned.out.find("共检查 1 个文件"), std::string::npos) << cleaned.out;
    EXPECT_NE(cleaned.out.find("已排除（未读取、未改动）："), std::string::npos) << cleaned.out;
    EXPECT_NE(cleaned.out.find("./B"), std::string::npos) << cleaned.out;
    EXPECT_EQ(hexBytes(tree.read("a.txt")), hexBytes(gbk("1/50 苹果\r\n")));
    EXPECT_EQ(tree.read("B/a.txt"), table);
    EXPECT_EQ(tree.read("备份20240101/a.txt"), table);
    EXPECT_EQ(tree.read("d/old/a.txt"), table);

    struct Case {
        const char* name;
        std::string arguments;
    };
    const Case cases[] = {
        {"find", "find --json " + excludes + " . 苹果"},
        {"check", "check --json " + excludes + " ."},
        {"rename", "rename --dry-run --json " + excludes + " . 苹果 金苹果"},
        {"rate", "rate --dry-run --json " + excludes + " . 苹果 x10"},
        {"add", "add --dry-run --json " + excludes + " . '1/9 金条'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = runBinary(tree, c.arguments);
        // Every command must exit 0, except check, which may also give 1.
        EXPECT_LE(got.status, 0 + (std::string(c.name) == "check")) << got.out << got.err;
        EXPECT_EQ(got.out.find("pipe.txt"), std::string::npos) << got.out;
        // Each JSON object must carry an excluded array whose first entry is a string.
        EXPECT_NE(got.out.find("\"excluded\":[\""), std::string::npos) << got.out;
    }
    // After all five commands the table in the excluded folder is still unchanged.
    EXPECT_EQ(tree.read("B/a.txt"), table);
}

// The language comes from the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
TEST(CleanCommandBinary, SpeaksTheLanguageOfTheLocale) {
    TempTree tree;
    tree.write("zero.txt", std::string("1/1 a\0", 6));
    // env -u removes all three variables first, so each case sets only what it lists.
    const std::string unset = "-u LC_ALL -u LC_MESSAGES -u LANG";
    // An empty LC_ALL is skipped in favour of LC_MESSAGES; LC_ALL=C wins over LANG and gives
    // English, and so does having none of the three.
    const struct {
        std::string environment;
        bool chinese;
    } cases[] = {
        {unset + " LC_ALL=zh_CN.UTF-8", true},
        {unset + " LANG=zh_TW.Big5", true},
        {unset + " LC_ALL= LC_MESSAGES=zh_CN.GB18030 LANG=en_US.UTF-8", true},
        {unset + " LC_ALL=C LANG=zh_CN.UTF-8", false},
        {unset + " LC_MESSAGES=en_GB.UTF-8 LANG=zh_CN.UTF-8", false},
        {unset + " LANG=de_DE.UTF-8", false},
        {unset, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const Result run = runBinary(tree, "--no-backup . a", c.environment);
        EXPECT_TRUE(run.out.starts_with(c.chinese ? "! ./zero.txt (含有空字节)\n处理完成：1 / 1\n"
                                                  : "! ./zero.txt (holds a NUL byte)\nProcessed: 1 / 1\n"))
            << run.out;
        // The usage error on stderr is in the same language as the job's lines.
        EXPECT_TRUE(runBinary(tree, "only-one", c.environment).err.starts_with(c.chinese ? "用法：" : "usage: "));
    }
}

// ---- The program under limits, signals and a system without the code page ----

struct Spawned {
    // The raw status from waitpid, to be read with WIFEXITED, WEXITSTATUS, WIFSIGNALED and
    // WTERMSIG.
    int status = -1;  // the wait status
    std::string out;
    std::string err;
};

// Starts velmora-clean with `args`; `prepare` runs in the child just before the program (limits, environment),
// `whileRunning` in the parent once it has started (it may signal the child). Output goes through files, so a
// program stopped part-way cannot block on a full pipe.
Spawned spawnBinary(const std::vector<std::string>& args, const std::function<void()>& prepare = {},
                    const std::function<void(pid_t)>& whileRunning = {}) {
    const TempTree scratch;
    const std::string outPath = scratch.path("out");
    const std::string errPath = scratch.path("err");
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child exits with 120 without running the program when it cannot send its output to
        // the files.
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(120);
        ::setenv("LC_ALL", "zh_CN.UTF-8", 1);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (prepare) prepare();
        // argv[0] is the binary's path; the pointers into args stay valid because the child's copy
        // of args lives until execv replaces it.
        std::vector<char*> argv{const_cast<char*>(VELMORA_CLEAN_BINARY)};
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(VELMORA_CLEAN_BINARY, argv.data());
        ::_exit(121);
    }
    // The hook runs before waitpid, so it can time a signal against the running child.
    if (whileRunning) whileRunning(child);
    Spawned run;
    ::waitpid(child, &run.status, 0);
    run.out = scratch.read("out");
    run.err = scratch.read("err");
    return run;
}

// Splits on newlines; a final newline adds no empty entry.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

// Names below the tree that a save leaves behind when it is cut short.
std::vector<std::string> temporaryNames(const TempTree& tree, const std::vector<std::string>& folders) {
    std::vector<std::string> found;
    for (const auto& folder : folders)
        for (const auto& name : lines(tree.listing(folder)))
            if (name.find(".velmora-") != std::string::npos) found.push_back(folder + "/" + name);
    return found;
}

TEST(CleanCommandLimits, AFileSizeLimitFailsOneSaveAndTheRunGoesOn) {
    TempTree tree;
    const std::string small = gbk("1/100 祝福油\r\n1/50 苹果\r\n");
    tree.write("a/small.txt", small);
    tree.write("big.txt", bigTable(1));
    tree.write("z/small.txt", small);
    // The kernel's signal for a file grown past the limit is left as the program found it: by default it kills.
    const Spawned run = spawnBinary({tree.root(), "祝福油"}, [] {
        // 64 << 10 is 65536 bytes, so saving the big table fails while the small ones fit.
        const rlimit limit{64 << 10, 64 << 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    });
    // The run must end by exiting, not by the file-size signal, for its status to be 1.
    ASSERT_TRUE(WIFEXITED(run.status)) << "killed by signal " << WTERMSIG(run.status);
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_NE(run.out.find("! " + tree.path("big.txt") + " ("), std::string::npos) << run.out;
    EXPECT_TRUE(tree.read("big.txt") == bigTable(1));
    EXPECT_EQ(tree.read("a/small.txt"), gbk("1/50 苹果\r\n"));
    EXPECT_EQ(tree.read("z/small.txt"), gbk("1/50 苹果\r\n"));
    // The failed save leaves neither a changed big.txt nor a temporary file in any of the three
    // folders.
    EXPECT_EQ(temporaryNames(tree, {"", "a", "z"}), std::vector<std::string>{});
}

TEST(CleanCommandSignals, ASignalEndsTheRunAfterTheSaveInProgressAndLeavesNoTemporaryFile) {
    const std::string table = bigTable(24);
    const std::string small = gbk("1/100 祝福油\r\n1/50 苹果\r\n");
    // Each signal is tested on a fresh tree of one big table and twenty small ones.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempTree tree;
        tree.write("big.txt", table);
        for (int i = 0; i < 20; ++i)
            tree.write("d/" + std::to_string(i) + ".txt", small);
        // The signal comes the moment the save of the big file creates its temporary file.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // Only the root is watched; the small tables sit in d, so the first creation seen in the
        // root is made while big.txt is being saved.
        ASSERT_GE(::inotify_add_watch(watch, tree.root().c_str(), IN_CREATE), 0);
        const Spawned run = spawnBinary({tree.root(), "祝福油"}, {}, [&](pid_t child) {
            pollfd p{watch, POLLIN, 0};
            // After 60 seconds with no creation no signal is sent, and the test then fails on the
            // exit status.
            if (::poll(&p, 1, 60000) == 1) ::kill(child, signal);
        });
        ::close(watch);
        ASSERT_TRUE(WIFEXITED(run.status)) << "killed by signal " << WTERMSIG(run.status);
        // The program exits with 128 plus the signal's number instead of being killed by it.
        EXPECT_EQ(WEXITSTATUS(run.status), 128 + signal);
        EXPECT_EQ(temporaryNames(tree, {"", "d"}), std::vector<std::string>{});
        const std::string big = tree.read("big.txt");
        // The interrupted save leaves the whole old file or the whole new one, never a mix.
        EXPECT_TRUE(big == table || big == cleaned(table)) << "the big file is neither old nor new";
        EXPECT_NE(run.out.find("清理已中断。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 "),
                  std::string::npos)
            << run.out;
    }
}

TEST(CleanCommandOutput, NamesCannotForgeLines) {
    TempTree tree;
    // The file name carries newlines, an escape sequence that clears the line, and a carriage
    // return, to look like report lines.
    const std::string forged = "a\n! forged.txt (文件只读)\n处理完成：9 / 9\n清理完毕。\x1b[2K\r.txt";
    tree.write(forged, gbk("1/100 祝福油\r\n"));
    const Spawned run = spawnBinary({"--dry-run", tree.root(), "祝福油"});
    ASSERT_TRUE(WIFEXITED(run.status));
    int finished = 0;
    // No output line may equal the forged one or contain ESC or CR, and only one line may begin
    // the finished count.
    for (const auto& line : lines(run.out)) {
        EXPECT_NE(line, "! forged.txt (文件只读)");
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        finished += line.starts_with("处理完成：") ? 1 : 0;
    }
    EXPECT_EQ(finished, 1) << run.out;
    // The name must appear in its escaped form, with every control character written out.
    EXPECT_NE(run.out.find("a\\n! forged.txt (文件只读)\\n处理完成：9 / 9\\n清理完毕。\\x1b[2K\\r.txt"),
              std::string::npos)
        << run.out;
}

TEST(CleanCommandSystem, WithoutACodePage936ConverterItRefusesToStart) {
    TempTree tree;
    tree.write("a.txt", gbk("1/100 祝福油\r\n"));
    const Spawned run = spawnBinary({tree.root(), "祝福油"}, [] {
        ::setenv("LD_PRELOAD", VELMORA_NO_GBK_LIBRARY, 1);
        // A sanitizer runtime would insist on coming first.
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 2);
    EXPECT_EQ(run.out, "");
    // The program refuses with exit 2, writes nothing to stdout, leaves the table as it was and
    // names the code page on stderr.
    EXPECT_NE(run.err.find("936"), std::string::npos) << run.err;
    EXPECT_EQ(tree.read("a.txt"), gbk("1/100 祝福油\r\n"));
}

// ---- The run record when the run dies ----

// `count` drop tables in folders of a hundred, each with listed lines, by relative path.
std::map<std::string, std::string> manyTables(int count) {
    std::map<std::string, std::string> tables;
    for (int i = 0; i < count; ++i) {
        const std::string tag = std::to_string(i);
        // Tables are grouped a hundred to a folder by index, e.g. 257 goes to d2/257.txt; two 祝福油
        // lines make every file change, and the tags make each file's bytes differ.
        tables["d" + std::to_string(i / 100) + "/" + tag + ".txt"] =
            gbk("1/100 祝福油\r\n1/50 苹果" + tag + "\r\n1/9 祝福油\r\n1/7 金币 " + tag + "\r\n");
    }
    return tables;
}

void writeTables(const TempTree& tree, const std::map<std::string, std::string>& tables) {
    for (const auto& [name, bytes] : tables)
        tree.write(name, bytes);
}

// The names whose bytes are not those of `tables`.
std::vector<std::string> changedTables(const TempTree& tree, const std::map<std::string, std::string>& tables) {
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : tables)
        if (tree.read(name) != bytes) changed.push_back(name);
    return changed;
}

// Runs velmora-clean with its records in `state`.
Spawned spawnWithState(const std::vector<std::string>& args, const std::string& state,
                       const std::function<void(pid_t)>& whileRunning = {}) {
    // state is captured by reference, which holds because spawnBinary waits for the child before
    // returning.
    return spawnBinary(
        args, [&state] { ::setenv("XDG_STATE_HOME", state.c_str(), 1); }, whileRunning);
}

TEST(CleanCommandRecord, ARunKilledAnywhereCanBeTakenBackByteForByte) {
    const std::map<std::string, std::string> tables = manyTables(2000);
    // How long a whole run takes here, so that the kills fall anywhere in it, the counting pass included.
    std::chrono::nanoseconds whole{};
    {
        TempTree tree;
        TempTree state;
        writeTables(tree, tables);
        const auto start = std::chrono::steady_clock::now();
        const Spawned run = spawnWithState({tree.root(), "祝福油"}, state.root());
        whole = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(WIFEXITED(run.status));
        ASSERT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
    }
    // A fixed seed makes the kill delays the same on every run.
    std::mt19937 random(20261213);
    // Delays spread evenly from 0 to the length of the whole timed run, in microseconds.
    std::uniform_int_distribution<long long> at(0,
                                                std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
    int cutShort = 0;
    for (int trial = 0; trial < 20; ++trial) {
        const auto delay = std::chrono::microseconds(at(random));
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        TempTree tree;
        TempTree state;
        writeTables(tree, tables);
        const Spawned run = spawnWithState({tree.root(), "祝福油"}, state.root(), [delay](pid_t child) {
            std::this_thread::sleep_for(delay);
            ::kill(child, SIGKILL);
        });
        // Runs that ended before their kill still go through undo and the byte check.
        const bool killed = WIFSIGNALED(run.status);
        cutShort += killed;
        const bool replacedAny = !changedTables(tree, tables).empty();
        // --undo is given the tree's folder and finds the run's record in the same state folder.
        const Spawned undo = spawnWithState({"--undo", tree.root()}, state.root());
        ASSERT_TRUE(WIFEXITED(undo.status));
        // Without a file replaced there may be no record (2), or one whose files are all as they were (0).
        if (replacedAny) {
            EXPECT_EQ(WEXITSTATUS(undo.status), 0) << undo.out << undo.err;
        }
        // After undo every table must match its original bytes, however far the killed run got.
        EXPECT_EQ(changedTables(tree, tables), std::vector<std::string>{}) << undo.out << undo.err;
    }
    // More than 10 of the 20 runs must really have been cut short.
    EXPECT_GT(cutShort, 10) << "most runs ended before their kill: the kills were not tested";
}

TEST(CleanCommandRecord, AClosedOutputStopsTheRunWithItsRecordKept) {
    TempTree tree;
    TempTree state;
    const std::map<std::string, std::string> tables = manyTables(600);
    writeTables(tree, tables);
    // Read-only tables are named as the run goes: the first name written meets the closed output.
    for (int i = 0; i < 600; i += 7)
        ::chmod(tree.path("d" + std::to_string(i / 100) + "/" + std::to_string(i) + ".txt").c_str(), 0444);
    const Spawned run = spawnBinary({tree.root(), "祝福油"}, [&state] {
        ::setenv("XDG_STATE_HOME", state.root().c_str(), 1);
        // `velmora-clean ... | head -1`, once head has gone.
        int closed[2];
        // The pipe's read end is closed at once, so the first write to stdout meets a reader that
        // has gone; the child exits with 122 if this cannot be set up.
        if (::pipe(closed) != 0 || ::dup2(closed[1], 1) < 0) ::_exit(122);
        ::close(closed[0]);
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << "killed by signal " << WTERMSIG(run.status);
    // The run ends by exiting with 128 plus SIGPIPE, not by being killed by it.
    EXPECT_EQ(WEXITSTATUS(run.status), 128 + SIGPIPE);
    const Spawned undo = spawnWithState({"--undo", tree.root()}, state.root());
    ASSERT_TRUE(WIFEXITED(undo.status));
    // Undo brings every table back byte for byte, so the record of the stopped run was kept.
    EXPECT_EQ(changedTables(tree, tables), std::vector<std::string>{}) << undo.out << undo.err;
}

}  // namespace
