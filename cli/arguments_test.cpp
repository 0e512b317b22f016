#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

const std::string kUsage =
    "usage: velmora-clean [--dry-run] [--json] [--verbose] [--no-backup] [--keep-runs N] [--jobs N] DIRECTORY "
    "ITEMS\n"
    "       velmora-clean --undo [RUN | DIRECTORY]\n"
    "       velmora-clean --list-runs\n";

Settings settingsOf(const std::vector<std::string>& args) {
    const auto parsed = parseArguments(args);
    if (const auto* error = std::get_if<UsageError>(&parsed)) ADD_FAILURE() << error->message;
    return std::holds_alternative<Settings>(parsed) ? std::get<Settings>(parsed) : Settings{};
}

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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Settings got = settingsOf(c.args);
        EXPECT_EQ(got.action, c.action);
        EXPECT_EQ(got.operands, c.operands);
    }
}

TEST(Arguments, SetsEachOption) {
    const Settings plain = settingsOf({"d", "i"});
    EXPECT_FALSE(plain.dryRun || plain.json || plain.verbose);
    EXPECT_TRUE(plain.backup);
    EXPECT_EQ(plain.keepRuns, 50);
    EXPECT_EQ(plain.workers, 0);
    const Settings all = settingsOf(
        {"--dry-run", "--json", "--verbose", "--no-backup", "--keep-runs", "100000", "--jobs", "64", "d", "i"});
    EXPECT_TRUE(all.dryRun && all.json && all.verbose);
    EXPECT_FALSE(all.backup);
    EXPECT_EQ(all.keepRuns, 100000);
    EXPECT_EQ(all.workers, 64);
    // Given twice, the last count holds; a count reads as strtol reads it.
    EXPECT_EQ(settingsOf({"--jobs", "3", "--jobs", "+4", "d", "i"}).workers, 4);
}

TEST(Arguments, RefusesWithTheUsage) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {"an unknown option", {"--force", "d", "i"}, "unknown option --force"},
        {"an unknown short option", {"d", "-xyz", "i"}, "unknown option -xyz"},
        {"a count of 0", {"--keep-runs", "0", "d", "i"}, "--keep-runs needs a number from 1 to 100000"},
        {"a count above the most", {"--jobs", "65", "d", "i"}, "--jobs needs a number from 1 to 64"},
        {"a count with more after it", {"--jobs", "4x", "d", "i"}, "--jobs needs a number from 1 to 64"},
        {"an option where the count goes",
         {"--keep-runs", "--json", "d", "i"},
         "--keep-runs needs a number from 1 to 100000"},
        {"no count at the end", {"d", "i", "--jobs"}, "--jobs needs a number from 1 to 64"},
        {"three operands", {"d", "i", "x"}, ""},
        {"undo without an operand", {"--undo"}, ""},
        {"undo with the run list", {"--undo", "--list-runs", "x"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseArguments(c.args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        EXPECT_EQ(std::get<UsageError>(parsed).message,
                  (c.reason.empty() ? "" : "velmora-clean: " + c.reason + "\n") + kUsage);
    }
}

}  // namespace
