/*
 * Tests parseArguments, the clean's parser, in three tables. The first checks the action and
 * operands that each command line yields. The second checks each option against its default and
 * against a line that sets all of them. The third checks refused lines, comparing the whole
 * message (the reason line, then the usage) in English and in Chinese. settingsOf unwraps a
 * Settings for the first two.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

// The English usage that every refusal ends with. Messages are compared whole, so every space of
// the aligned continuation lines counts.
const std::string kUsage =
    "usage: velmora-clean [--dry-run] [--keep-format] [--json] [--verbose] [--no-backup] [--keep-runs N] [--jobs N]\n"
    "                     [--items-db FILE] DIRECTORY ITEMS\n"
    "       velmora-clean --undo [RUN | DIRECTORY]\n"
    "       velmora-clean --list-runs\n"
    "       velmora-clean find [--json] DIRECTORY ITEMS\n"
    "       velmora-clean check [--items-db FILE] [--json] DIRECTORY\n"
    "       velmora-clean rename [OPTIONS] DIRECTORY OLD NEW\n"
    "       velmora-clean rate [OPTIONS] DIRECTORY ITEMS RATE\n"
    "       velmora-clean add [OPTIONS] DIRECTORY \"N/M ITEM [COUNT]\" [MONSTER ...]\n";
// The Chinese usage, compared whole in the same way; its continuation lines are indented one
// column less than the English ones.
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

// On a UsageError, this records a nonfatal failure showing the message and returns a default
// Settings, so the caller's checks still run and fail against the defaults.
Settings settingsOf(const std::vector<std::string>& args) {
    const auto parsed = parseArguments(args, Language::english);
    if (const auto* error = std::get_if<UsageError>(&parsed)) ADD_FAILURE() << error->message;
    return std::holds_alternative<Settings>(parsed) ? std::get<Settings>(parsed) : Settings{};
}

// "version wins over a missing count" shows that --jobs with nothing after it, which alone is
// refused, is outweighed by --version.
TEST(Arguments, TakesOptionsAndOperandsAsTyped) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        Action action;
        std::vector<std::string> operands;
    } cases[] = {
        {"options after the operands", {"/srv", "a|b", "--dry-run"}, Action::clean, {"/srv", "a|b"}},
        {"\"-\" is an operand", {"-", "a"}, Action::clean, {"-", "a"}},
        {"a path from the root is no option, on Windows either", {"/x", "/y"}, Action::clean, {"/x", "/y"}},
        {"after \"--\" everything is", {"--", "--dry-run", "--"}, Action::clean, {"--dry-run", "--"}},
        {"brackets and commas are not split", {"[a,b]", "{}"}, Action::clean, {"[a,b]", "{}"}},
        {"an empty operand stays, for the input check", {"", "a"}, Action::clean, {"", "a"}},
        {"undo takes one", {"--undo", "20200101-000000-000a"}, Action::undo, {"20200101-000000-000a"}},
        {"the run list none", {"--list-runs"}, Action::listRuns, {}},
        {"help wins over what is wrong", {"--force", "x", "--help"}, Action::help, {}},
        {"-h too", {"-h"}, Action::help, {}},
        {"version wins over a missing count", {"--version", "--jobs"}, Action::version, {}},
    };
    // SCOPED_TRACE attaches the case's name to any failure, since the loop shares one test body.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Settings got = settingsOf(c.args);
        EXPECT_EQ(got.action, c.action);
        EXPECT_EQ(got.operands, c.operands);
    }
}

// The bounds 100000 and 64 are accepted, so both ranges include their upper end. "+4" is taken as
// 4, as strtol reads it.
TEST(Arguments, SetsEachOption) {
    const Settings plain = settingsOf({"d", "i"});
    EXPECT_FALSE(plain.dryRun || plain.keepFormat || plain.json || plain.verbose);
    EXPECT_TRUE(plain.backup);
    EXPECT_EQ(plain.keepRuns, 50);
    EXPECT_EQ(plain.workers, 0);
    EXPECT_EQ(plain.itemsDb, "");
    const Settings all = settingsOf({"--dry-run", "--keep-format", "--json", "--verbose", "--no-backup", "--keep-runs",
                                     "100000", "--jobs", "64", "--items-db", "物品库.DB", "d", "i"});
    EXPECT_EQ(all.itemsDb, "物品库.DB");
    EXPECT_TRUE(all.dryRun && all.keepFormat && all.json && all.verbose);
    EXPECT_FALSE(all.backup);
    EXPECT_EQ(all.keepRuns, 100000);
    EXPECT_EQ(all.workers, 64);
    // Given twice, the last count holds; a count reads as strtol reads it.
    EXPECT_EQ(settingsOf({"--jobs", "3", "--jobs", "+4", "d", "i"}).workers, 4);
}

// An empty reason means the message is the usage alone, with no "velmora-clean:" line; wrong
// operand counts are refused that way. "-xyz" is reported as one word, not split into -x, -y and
// -z.
TEST(Arguments, RefusesWithTheUsage) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string reason;
        std::string chinese;
    } cases[] = {
        {"an unknown option", {"--force", "d", "i"}, "unknown option --force", "未知选项 --force"},
        {"an unknown short option", {"d", "-xyz", "i"}, "unknown option -xyz", "未知选项 -xyz"},
        {"a count of 0",
         {"--keep-runs", "0", "d", "i"},
         "--keep-runs needs a number from 1 to 100000",
         "--keep-runs 需要 1 到 100000 之间的数"},
        {"a count above the most",
         {"--jobs", "65", "d", "i"},
         "--jobs needs a number from 1 to 64",
         "--jobs 需要 1 到 64 之间的数"},
        {"a count with more after it",
         {"--jobs", "4x", "d", "i"},
         "--jobs needs a number from 1 to 64",
         "--jobs 需要 1 到 64 之间的数"},
        {"an option where the count goes",
         {"--keep-runs", "--json", "d", "i"},
         "--keep-runs needs a number from 1 to 100000",
         "--keep-runs 需要 1 到 100000 之间的数"},
        {"no count at the end",
         {"d", "i", "--jobs"},
         "--jobs needs a number from 1 to 64",
         "--jobs 需要 1 到 64 之间的数"},
        {"a flag given a value: CLI11's words, introduced in Chinese",
         {"--json=maybe", "d", "i"},
         "Could not convert: --json = maybe",
         "参数有误：Could not convert: --json = maybe"},
        {"three operands", {"d", "i", "x"}, "", ""},
        {"undo without an operand", {"--undo"}, "", ""},
        {"undo with the run list", {"--undo", "--list-runs", "x"}, "", ""},
    };
    // Both languages run on the same arguments; only the Chinese reason for CLI11's own error
    // gains a prefix, while CLI11's words stay English.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto english = parseArguments(c.args, Language::english);
        ASSERT_TRUE(std::holds_alternative<UsageError>(english));
        // The expected text is "velmora-clean: " + reason + "\n" + usage, or the usage alone when
        // the reason is empty.
        EXPECT_EQ(std::get<UsageError>(english).message,
                  (c.reason.empty() ? "" : "velmora-clean: " + c.reason + "\n") + kUsage);
        const auto chinese = parseArguments(c.args, Language::chinese);
        ASSERT_TRUE(std::holds_alternative<UsageError>(chinese));
        EXPECT_EQ(std::get<UsageError>(chinese).message,
                  (c.chinese.empty() ? "" : "velmora-clean: " + c.chinese + "\n") + kUsageChinese);
    }
}

}  // namespace
