#include "cli/clean_command.h"

#include <string_view>

#include "clean/job_state.h"
#include "clean/start.h"
#include "clean/window_ops.h"
#include "sys/codepage.h"
#include "velmora_version.h"

namespace {

constexpr std::string_view kUsage = "usage: velmora-clean [--dry-run] DIRECTORY ITEMS\n";
constexpr std::string_view kHelp =
    "\n"
    "Removes, from every .txt drop table below DIRECTORY, each line whose item (its second field) is one\n"
    "of ITEMS, which are separated by \"|\". Drop tables are GBK; UTF-8 and UTF-16 ones are converted.\n"
    "Back up the drop tables first.\n"
    "\n"
    "  --dry-run   write nothing; list each file that would change and the lines that would go\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 some files were left as they were (the \"!\" lines), 2 wrong arguments or input.\n";
constexpr std::string_view kEraseLine = "\r\x1b[K";

// The window's operations on a terminal, and the listing of what happened to single files.
class TerminalWindow final : public WindowOps, public JobObserver {
public:
    TerminalWindow(std::string directory, std::string items, std::ostream& out, std::ostream& err, bool progress)
        : directory_(std::move(directory)), items_(std::move(items)), out_(out), err_(err), progress_(progress) {}

    std::string editBoxText(Control box) override { return box == Control::编辑框1 ? directory_ : items_; }

    // The button is disabled exactly when the job has passed its input checks.
    void setDisabled(Control, bool disabled) override { jobRan_ = jobRan_ || disabled; }

    void setStatusText(int pane, std::string_view text) override {
        if (pane != 0) return;
        status_ = text;
        if (!progress_) return;
        err_ << kEraseLine << gbkToUtf8(text) << std::flush;
        progressShown_ = true;
    }

    void messageBox(std::string_view text, std::string_view) override {
        eraseProgress();
        if (!status_.empty()) out_ << gbkToUtf8(status_) << '\n';
        out_ << gbkToUtf8(text) << '\n' << std::flush;
    }

    void fileLeftAlone(std::string_view path, LeftAloneReason reason) override {
        ++leftAlone_;
        printLine("! " + gbkToUtf8(path) + " (" + gbkToUtf8(leftAloneReasonText(reason)) + ")");
    }
    void fileWouldChange(std::string_view path) override { printLine(gbkToUtf8(path)); }
    void lineWouldGo(std::string_view, std::string_view line) override { printLine("- " + gbkToUtf8(line)); }

    int exitStatus() const { return !jobRan_ ? 2 : leftAlone_ > 0 ? 1 : 0; }

private:
    // Output lines would run into the progress line on a shared terminal: clear it first.
    void eraseProgress() {
        if (!progressShown_) return;
        err_ << kEraseLine << std::flush;
        progressShown_ = false;
    }
    void printLine(const std::string& line) {
        eraseProgress();
        out_ << line << '\n';
    }

    std::string directory_;
    std::string items_;
    std::ostream& out_;
    std::ostream& err_;
    bool progress_;
    bool progressShown_ = false;
    bool jobRan_ = false;
    int leftAlone_ = 0;
    std::string status_;
};

// FF never occurs in GBK, so a directory holding it names nothing. Each FF is doubled: a lone one at the
// end would be trimmed away as a cut-off character, and the job would clean the parent directory instead.
std::string directoryAsGbk(std::string_view utf8) {
    std::string gbk;
    for (char c : utf8ToGbk(utf8, '\xFF'))
        gbk.append(c == '\xFF' ? 2 : 1, c);
    return gbk;
}

}  // namespace

int runCleanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    bool dryRun = false;
    bool optionsEnded = false;
    std::vector<std::string> operands;
    for (const auto& arg : args) {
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
            dryRun = true;
        } else {
            err << "velmora-clean: unknown option " << arg << '\n' << kUsage;
            return 2;
        }
    }
    if (operands.size() != 2) {
        err << kUsage;
        return 2;
    }
    if (!createItemKeys()) {
        err << "velmora-clean: out of memory\n";
        return 2;
    }
    TerminalWindow window(directoryAsGbk(operands[0]), utf8ToGbk(operands[1], '?'), out, err, errIsTerminal);
    onStartClicked(window, {dryRun, &window});
    releaseItemKeys();
    out << std::flush;
    return window.exitStatus();
}
