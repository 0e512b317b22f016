#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "clean/messages.h"
#include "droptext/drop_edit.h"

// What a command line asks velmora-clean to do.
enum class Action { clean, undo, listRuns, help, version };

// A command line that can run: its options, and its operands as typed (UTF-8).
struct Settings {
    Action action = Action::clean;
    bool dryRun = false;
    bool keepFormat = false;  // cut the matching lines out and change no other byte
    bool json = false;
    bool verbose = false;
    bool backup = true;
    int keepRuns = 50;
    int workers = 0;                    // 0: $VELMORA_JOBS, else the job's default
    std::string itemsDb;                // the items table named (UTF-8), or "": look for one
    std::string monstersDb;             // an edit's monster table named (UTF-8), or "": look for one
    std::vector<std::string> exclude;   // --exclude patterns (UTF-8), in the order given
    std::vector<std::string> operands;  // DIRECTORY ITEMS for a clean, RUN or DIRECTORY for an undo, none else;
                                        // an edit's (parseArguments with `edit`)
};

// A command line that cannot run: the whole text for stderr in the terminal's language, which ends with the
// usage; the status is 2.
struct UsageError {
    std::string message;
};

// Parses `args` (without the program name). "--" ends the options and "-" is an operand; --help (-h) and
// --version win over anything wrong on the line. A clean takes two operands, --undo one, --list-runs none;
// --keep-runs takes 1 to 100000, --jobs 1 to 64.
// {"--dry-run", "/srv", "a|b"} → a dry-run clean of /srv; {"--force"} → "velmora-clean: unknown option --force"
// ("velmora-clean: 未知选项 --force" in Chinese). CLI11's own reasons ("--json=maybe") stay English.
// With `edit`, the line is what follows the subcommand (rename, rate, add) and takes a clean's options but
// --keep-format (an edit always keeps every other byte), --undo and --list-runs; rename and rate take three
// operands (DIRECTORY OLD NEW, DIRECTORY ITEMS RATE), add two or more (DIRECTORY LINE [MONSTER ...]), and a
// usage error ends with the subcommand's usage.
std::variant<Settings, UsageError> parseArguments(const std::vector<std::string>& args, Language language,
                                                  std::optional<EditKind> edit = std::nullopt);

// Adds --exclude PATTERN, which may be given again and again, each time taking one pattern into `into`.
namespace CLI {
class App;
}
void addExcludeOption(CLI::App& app, std::vector<std::string>& into);

// The --exclude patterns as the job takes them (GBK; a character GBK lacks is FF, which matches no name).
std::vector<std::string> excludePatterns(const std::vector<std::string>& utf8Patterns);

// The subcommand's name on the command line: rename, rate, add; the JSON reports name the operation so too.
std::string_view editCommandName(EditKind kind);

// What `velmora-clean rename --help` (rate, add) prints in `language`: its usage, then what it does and its options.
std::string editHelpText(EditKind kind, Language language);

// What --help prints in `language`: the usage, then every option.
std::string helpText(Language language);

// What --version prints: "velmora-clean 1.0.0" and a line end.
std::string versionText();
