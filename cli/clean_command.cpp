#include "cli/clean_command.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "clean/job.h"
#include "clean/job_state.h"
#include "clean/run_record.h"
#include "clean/start.h"
#include "clean/undo.h"
#include "clean/window_ops.h"
#include "cli/text_report.h"
#include "sys/codepage.h"
#include "velmora_version.h"

volatile std::sig_atomic_t stopSignal = 0;

namespace {

constexpr std::string_view kUsage =
    "usage: velmora-clean [--dry-run] [--json] [--verbose] [--no-backup] [--keep-runs N] [--jobs N] DIRECTORY "
    "ITEMS\n"
    "       velmora-clean --undo [RUN | DIRECTORY]\n"
    "       velmora-clean --list-runs\n";
constexpr std::string_view kHelp =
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
constexpr std::string_view kNoConverter =
    "velmora-clean: 本系统没有 GBK（代码页 936）转换器，无法处理爆率文件。"
    " This system has no converter for code page 936 (GBK).\n";
constexpr std::string_view kEraseLine = "\r\x1b[K";

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += {'\\', c};
        } else if (b < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonSummary(const JobResult& result) {
    std::string json = "{\"dryRun\":" + std::string(result.dryRun ? "true" : "false") +
                       ",\"stopped\":" + std::string(result.stopped ? "true" : "false") +
                       ",\"filesChecked\":" + std::to_string(result.fileDone) +
                       ",\"filesWithLinesRemoved\":" + std::to_string(result.cleaned.size()) +
                       ",\"linesRemoved\":" + std::to_string(linesRemoved(result)) +
                       ",\"filesOnlyReformatted\":" + std::to_string(result.filesOnlyReformatted) +
                       ",\"runFolder\":" + jsonString(gbkToUtf8(result.recordFolder)) + ",\"leftAlone\":[";
    for (std::size_t i = 0; i < result.leftAlone.size(); ++i)
        json += (i ? "," : "") + std::string("{\"path\":") + jsonString(gbkToUtf8(result.leftAlone[i].path)) +
                ",\"reason\":" + jsonString(gbkToUtf8(leftAloneText(result.leftAlone[i]))) + "}";
    json += "],\"linesRemovedPerItem\":{";
    for (std::size_t i = 0; i < result.items.size(); ++i)
        json += (i ? "," : "") + jsonString(gbkToUtf8(result.items[i])) + ":" +
                std::to_string(result.linesRemovedPerItem[i]);
    json += "},\"itemsWithoutMatch\":[";
    const std::vector<std::string> unmatched = itemsWithoutMatch(result);
    for (std::size_t i = 0; i < unmatched.size(); ++i)
        json += (i ? "," : "") + jsonString(gbkToUtf8(unmatched[i]));
    return json + "]}\n";
}

struct Settings {
    bool dryRun = false;
    bool json = false;
    bool verbose = false;
    bool backup = true;
    int keepRuns = 50;
    int workers = 0;
};

#ifdef SIGPIPE
constexpr int kOutputClosed = SIGPIPE;
#else
constexpr int kOutputClosed = 13;  // Windows has no SIGPIPE: the same status as on Linux
#endif

// The window's operations on a terminal, and the listing of what happens to single files.
class TerminalWindow final : public WindowOps, public JobObserver {
public:
    TerminalWindow(std::string directory, std::string items, const Settings& settings, std::ostream& out,
                   std::ostream& err, bool progress)
        : directory_(std::move(directory)),
          items_(std::move(items)),
          settings_(settings),
          out_(out),
          err_(err),
          progress_(progress) {}

    std::string editBoxText(Control box) override { return box == Control::编辑框1 ? directory_ : items_; }
    void setDisabled(Control, bool) override {}

    void setStatusText(int pane, std::string_view text) override {
        if (pane != 0) return;
        status_ = text;
        if (!progress_) return;
        err_ << kEraseLine << gbkToUtf8(text) << std::flush;
        progressShown_ = true;
    }

    // An input check's message: the job's end is printed from its result instead.
    void messageBox(std::string_view text, std::string_view) override {
        eraseProgress();
        (settings_.json ? err_ : out_) << gbkToUtf8(text) << '\n' << std::flush;
    }

    bool closeRequested() override {
        // The output was closed (its reader is gone): stop as for Ctrl+C, and tell the status as SIGPIPE would.
        if (stopSignal == 0 && !out_) stopSignal = kOutputClosed;
        return stopSignal != 0;
    }

    void fileLeftAlone(const LeftAlone& file) override {
        if (!settings_.json) printLine(leftAloneLine(file));
    }
    void fileCleaned(const CleanedFile& file) override {
        if (!settings_.dryRun || settings_.json) return;
        eraseProgress();
        out_ << cleanedFileLines(file) << std::flush;
    }
    void fileReformatted(std::string_view path) override {
        if (settings_.dryRun && settings_.verbose && !settings_.json) printLine(reformattedLine(path));
    }

    // Prints how the run ended, from its result.
    void finish(const JobResult& result) {
        eraseProgress();
        if (settings_.json) {
            out_ << jsonSummary(result) << std::flush;
            return;
        }
        out_ << runEndText(result, status_) << std::flush;
    }

private:
    // Output lines would run into the progress line on a shared terminal: clear it first.
    void eraseProgress() {
        if (!progressShown_) return;
        err_ << kEraseLine << std::flush;
        progressShown_ = false;
    }
    // Each line is flushed, so that a reader that went away is seen at the next file.
    void printLine(const std::string& line) {
        eraseProgress();
        out_ << line << '\n' << std::flush;
    }

    std::string directory_;
    std::string items_;
    const Settings& settings_;
    std::ostream& out_;
    std::ostream& err_;
    bool progress_;
    bool progressShown_ = false;
    std::string status_;
};

int listRuns(std::ostream& out, std::ostream& err) {
    std::string refused;
    const std::vector<RunManifest> runs = listRunManifests(&refused);
    if (!refused.empty()) {
        err << gbkToUtf8(escaped(refused)) << '\n';
        return 2;
    }
    if (runs.empty()) {
        out << "没有运行记录：" << gbkToUtf8(escaped(runsFolderText())) << '\n';
        return 0;
    }
    for (const RunManifest& run : runs) {
        std::string items;
        for (const auto& item : run.items)
            items += (items.empty() ? "" : "|") + gbkToUtf8(escaped(item));
        out << run.name << "  " << run.started << "  " << gbkToUtf8(escaped(run.tree)) << "  " << items << "  "
            << run.files.size() << " 个文件  " << run.linesRemoved << " 行";
        if (!run.undoOf.empty()) out << "  撤销 " << run.undoOf;
        out << '\n';
    }
    return 0;
}

// --undo RUN or --undo DIRECTORY (its latest run). 0 when every file came back, 1 when some were left as they
// were, 2 when there is nothing to take back.
int undo(const std::string& operand, const Settings& settings, std::ostream& out, std::ostream& err) {
    std::string run = operand;
    std::string directory;
    if (!isRunName(operand)) {
        directory = utf8ToGbk(operand, '\xFF');
        const std::optional<std::string> latest = latestRunOn(directory);
        std::string refused;
        if (!latest) listRunManifests(&refused);
        if (!refused.empty()) {
            err << gbkToUtf8(escaped(refused)) << '\n';
            return 2;
        }
        if (!latest) {
            err << "没有可撤销的运行记录：" << gbkToUtf8(escaped(directory)) << '\n';
            return 2;
        }
        run = *latest;
    }
    const UndoResult result = undoRun(run, settings.backup, settings.keepRuns, directory);
    for (const LeftAlone& file : result.leftAlone)
        out << leftAloneLine(file) << '\n';
    (result.ran ? out : err) << undoText(result) << std::flush;
    if (!result.ran) return 2;
    return result.leftAlone.empty() ? 0 : 1;
}

int exitStatus(const JobResult& result) {
    if (!result.ran) return 2;
    if (result.stopped) return 128 + stopSignal;
    if (!result.leftAlone.empty()) return 1;
    return linesRemoved(result) == 0 ? 3 : 0;
}

}  // namespace

int runCleanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    Settings settings;
    bool optionsEnded = false;
    bool undoing = false;
    bool listing = false;
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            out << kUsage << kHelp;
            return 0;
        } else if (arg == "--version") {
            out << "velmora-clean " VELMORA_VERSION "\n";
            return 0;
        } else if (arg == "--dry-run") {
            settings.dryRun = true;
        } else if (arg == "--json") {
            settings.json = true;
        } else if (arg == "--verbose") {
            settings.verbose = true;
        } else if (arg == "--no-backup") {
            settings.backup = false;
        } else if ((arg == "--keep-runs" || arg == "--jobs") && i + 1 < args.size()) {
            const bool jobs = arg == "--jobs";
            const long most = jobs ? 64 : 100000;
            const std::string& count = args[++i];
            char* end = nullptr;
            const long n = std::strtol(count.c_str(), &end, 10);
            if (count.empty() || *end != '\0' || n < 1 || n > most) {
                err << "velmora-clean: " << arg << " needs a number from 1 to " << most << '\n' << kUsage;
                return 2;
            }
            (jobs ? settings.workers : settings.keepRuns) = static_cast<int>(n);
        } else if (arg == "--undo") {
            undoing = true;
        } else if (arg == "--list-runs") {
            listing = true;
        } else {
            err << "velmora-clean: unknown option " << arg << '\n' << kUsage;
            return 2;
        }
    }
    const std::size_t wanted = listing ? 0 : undoing ? 1 : 2;
    if (operands.size() != wanted || (listing && undoing)) {
        err << kUsage;
        return 2;
    }
    if (!gbkConversionAvailable()) {
        err << kNoConverter;
        return 2;
    }
    if (listing) return listRuns(out, err);
    if (undoing) return undo(operands[0], settings, out, err);
    if (!createItemKeys()) {
        err << "velmora-clean: out of memory\n";
        return 2;
    }
    // What GBK cannot hold becomes FF, which no GBK text holds: a directory with it names nothing, and an
    // item with it is refused by the job rather than turned into "?".
    TerminalWindow window(utf8ToGbk(operands[0], '\xFF'), utf8ToGbk(operands[1], '\xFF'), settings, out, err,
                          errIsTerminal);
    const JobResult result =
        onStartClicked(window, {settings.dryRun, &window, false, settings.backup, settings.keepRuns, settings.workers});
    if (result.ran) window.finish(result);
    releaseItemKeys();
    out << std::flush;
    return exitStatus(result);
}
