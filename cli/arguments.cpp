#include "cli/arguments.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "velmora_version.h"

namespace {

constexpr std::string_view kUsage =
    "usage: velmora-clean [--dry-run] [--json] [--verbose] [--no-backup] [--keep-runs N] [--jobs N] DIRECTORY "
    "ITEMS\n"
    "       velmora-clean --undo [RUN | DIRECTORY]\n"
    "       velmora-clean --list-runs\n";
constexpr std::string_view kOptions =
    "\n"
    "Removes, from every .txt drop table below DIRECTORY, each line whose item (its second field) is one\n"
    "of ITEMS, which are separated by \"|\". Drop tables are GBK; UTF-8 and UTF-16 ones are converted.\n"
    "Back up the drop tables first.\n"
    "\n"
    "  --dry-run   write nothing; list each file with lines to remove and those lines, by line number\n"
    "  --verbose   with --dry-run, list the files that would only be re-formatted too\n"
    "  --json      print the run's summary as one JSON object instead of the text\n"
    "  --no-backup keep no run record of what is replaced (the run cannot be taken back)\n"
    "  --keep-runs N  keep the newest N run records after this run (50)\n"
    "  --jobs N    rewrite N files at a time (default: $VELMORA_JOBS, else 16); output is the same for any N\n"
    "  --undo RUN  put back what the run RUN replaced, where nobody has changed it since\n"
    "  --undo DIRECTORY  the same for the latest run on DIRECTORY\n"
    "  --list-runs list the run records kept: time, tree, items, files changed, lines removed\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Run records are kept in $XDG_STATE_HOME/velmora/runs (~/.local/state/velmora/runs).\n"
    "Exit status: 0 done, 1 some files were left as they were (the \"!\" lines), 2 wrong arguments or input,\n"
    "3 no listed item matched any line, 128+N stopped by signal N.\n";

UsageError usageError(std::string_view reason) {
    std::string message;
    if (!reason.empty()) message = "velmora-clean: " + std::string(reason) + '\n';
    return {message + std::string(kUsage)};
}

// A count as strtol reads it (blanks before it and a "+" are taken), whole, within 1..most.
std::optional<int> countIn(const std::string& text, long most) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < 1 || n > most) return std::nullopt;
    return static_cast<int>(n);
}

}  // namespace

std::variant<Settings, UsageError> parseArguments(const std::vector<std::string>& args) {
    Settings settings;
    bool undo = false;
    bool listRuns = false;
    struct Count {
        const char* name;
        long most;
        int* into;
        std::string text = {};
        CLI::Option* option = nullptr;
    };
    Count counts[] = {{"--keep-runs", 100000, &settings.keepRuns}, {"--jobs", 64, &settings.workers}};
    const auto needsANumber = [](const Count& count) {
        return usageError(std::string(count.name) + " needs a number from 1 to " + std::to_string(count.most));
    };

    CLI::App app("", "velmora-clean");
    // Our own help text and messages: CLI11 only takes the line apart. Of an option given twice, the last holds.
    app.set_help_flag();
    app.allow_extras();
    // On Windows CLI11 would take "/srv" for an option: a path is an operand on every system.
    app.allow_windows_style_options(false);
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* help = app.add_flag("-h,--help");
    CLI::Option* version = app.add_flag("--version");
    app.add_flag("--dry-run", settings.dryRun);
    app.add_flag("--json", settings.json);
    app.add_flag("--verbose", settings.verbose);
    app.add_flag("!--no-backup", settings.backup);
    for (Count& count : counts)
        count.option = app.add_option(count.name, count.text);
    app.add_flag("--undo", undo);
    app.add_flag("--list-runs", listRuns);
    // Every operand, each as typed: a positional takes more only while it has fewer than it expects, or else
    // through allow_extra_args, which would split an operand like "[a,b]" at its commas.
    CLI::Option* operands = app.add_option("operands")->expected(1 << 20)->allow_extra_args(false);
    operands->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    std::optional<UsageError> parseError;
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // An option that takes a number came last, without one; else CLI11's own words ("--json=maybe").
        for (const Count& count : counts)
            if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && args.back() == count.name)
                parseError = needsANumber(count);
        if (!parseError) parseError = usageError(e.what());
    }
    // Whatever else is wrong, a request for help or the version is answered.
    if (help->count() > 0 || version->count() > 0) {
        settings.action = help->count() > 0 ? Action::help : Action::version;
        return settings;
    }
    if (parseError) return *parseError;
    // CLI11 lists "--" among the arguments it did not take.
    for (const std::string& unknown : app.remaining())
        if (unknown != "--") return usageError("unknown option " + unknown);
    for (const Count& count : counts) {
        if (count.option->count() == 0) continue;
        const std::optional<int> n = countIn(count.text, count.most);
        if (!n) return needsANumber(count);
        *count.into = *n;
    }
    settings.operands = operands->results();
    settings.action = listRuns ? Action::listRuns : undo ? Action::undo : Action::clean;
    const std::size_t wanted = listRuns ? 0 : undo ? 1 : 2;
    if (settings.operands.size() != wanted || (listRuns && undo)) return usageError("");
    return settings;
}

std::string helpText() {
    return std::string(kUsage) + std::string(kOptions);
}

std::string versionText() {
    return "velmora-clean " VELMORA_VERSION "\n";
}
