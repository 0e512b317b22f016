#include "cli/clean_command.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string_view>
#include <variant>

#include "clean/edit_request.h"
#include "clean/job.h"
#include "clean/likely_backup.h"
#include "clean/messages.h"
#include "clean/request.h"
#include "clean/run_clean.h"
#include "clean/run_record.h"
#include "clean/undo.h"
#include "clean/wrong_folder.h"
#include "cli/arguments.h"
#include "cli/check_command.h"
#include "cli/find_command.h"
#include "cli/json_report.h"
#include "cli/language.h"
#include "cli/signal_watch.h"
#include "cli/text_report.h"
#include "sys/codepage.h"

// Lock-free, so a signal handler may set it while the watch thread reads it.
std::atomic<int> stopSignal{0};

namespace {

constexpr std::string_view kNoConverter = "velmora-clean: 本系统没有 GBK（代码页 936）转换器，无法处理爆率文件。\n";
constexpr std::string_view kNoConverterEnglish =
    "velmora-clean: this system has no converter for code page 936 (GBK), so it cannot read drop tables.\n";
constexpr std::string_view kEraseLine = "\r\x1b[K";

#ifdef SIGPIPE
constexpr int kOutputClosed = SIGPIPE;
#else
constexpr int kOutputClosed = 13;  // Windows has no SIGPIPE: the same status as on Linux
#endif

// "正在处理第：N / M" or "处理完成：N / M" (GBK).
std::string statusLine(std::string_view pattern, std::int32_t done, std::int32_t total) {
    return gbkSentence(pattern, {std::to_string(done), std::to_string(total)});
}

// A status sentence of two numbers as UTF-8, its words converted once: it is drawn after every file.
class StatusFormat {
public:
    explicit StatusFormat(std::string_view pattern) {
        const std::string marked = gbkToUtf8(gbkSentence(pattern, {"\x01", "\x02"}));
        const std::size_t first = marked.find('\x01');
        const std::size_t second = marked.find('\x02');
        before_ = marked.substr(0, first);
        between_ = marked.substr(first + 1, second - first - 1);
        after_ = marked.substr(second + 1);
    }
    std::string operator()(std::int32_t done, std::int32_t total) const {
        return before_ + std::to_string(done) + between_ + std::to_string(total) + after_;
    }

private:
    std::string before_, between_, after_;
};

// The listing of what happens to single files, and the progress line, as the job tells them.
class TerminalSink final : public JobSink {
public:
    TerminalSink(const Settings& settings, std::ostream& out, std::ostream& err, bool progress, std::stop_source& stop)
        : settings_(settings), out_(out), err_(err), progress_(progress), stop_(stop) {}

    void progress(std::int32_t done, std::int32_t total) override {
        done_ = done;
        total_ = total;
        // The output was closed (its reader is gone): stop as for Ctrl+C, and tell the status as SIGPIPE would.
        if (!out_ && !stop_.stop_requested()) {
            if (stopSignal == 0) stopSignal = kOutputClosed;
            stop_.request_stop();
        }
        if (!progress_) return;
        err_ << kEraseLine << processing_(done, total) << std::flush;
        progressShown_ = true;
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
    void fileNotDropTable(std::string_view path) override {
        if (settings_.dryRun && settings_.verbose && !settings_.json) printLine(notDropTableLine(path));
    }

    // Prints why the job did not start: on stdout as the window's message box would say it, on stderr beside
    // a JSON object.
    void refused(const InputProblem& problem) {
        eraseProgress();
        (settings_.json ? err_ : out_) << gbkToUtf8(problem.message) << '\n' << std::flush;
    }

    // Prints how the run ended, from its result.
    void finish(const JobResult& result) {
        // The status bar's last text: where a stopped run got to, or its end.
        std::string status;
        if (!result.stopped) {
            status = statusLine(kFinished, result.fileDone, result.fileTotal);
            if (progress_) err_ << kEraseLine << gbkToUtf8(status) << std::flush;
            progressShown_ = progress_;
        } else if (done_ > 0) {
            status = statusLine(kProcessing, done_, total_);
        }
        eraseProgress();
        if (settings_.json) {
            out_ << jsonReport(result) << std::flush;
            return;
        }
        out_ << runEndText(result, status) << std::flush;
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

    const Settings& settings_;
    std::ostream& out_;
    std::ostream& err_;
    bool progress_;
    std::stop_source& stop_;
    bool progressShown_ = false;
    const StatusFormat processing_{kProcessing};
    std::int32_t done_ = 0;  // the last progress told
    std::int32_t total_ = 0;
};

// The state's key in --list-runs --json.
const char* stateKey(RunState state) {
    switch (state) {
        case RunState::complete:
            return "complete";
        case RunState::stopped:
            return "stopped";
        case RunState::killed:
            return "killed";
        case RunState::undone:
            return "undone";
        case RunState::partlyUndone:
            return "partlyUndone";
    }
    return "";
}

// What a run did, as --list-runs --json names it.
std::string_view actionKey(const RunManifest& run) {
    if (!run.undoOf.empty()) return "undo";
    return run.edit ? editCommandName(run.edit->kind) : "clean";
}

// The runs as one line of JSON, newest first: [{name, started, tree, action ("clean", "undo", "rename", "rate",
// "add"), undoOf, items,
// files, linesRemoved, state, filesDone, filesTotal (null when the record does not say)}].
std::string runsJson(const std::vector<RunHistoryEntry>& history) {
    using Json = nlohmann::ordered_json;
    Json runs = Json::array();
    const auto count = [](std::int32_t n) { return n < 0 ? Json(nullptr) : Json(n); };
    for (const RunHistoryEntry& entry : history) {
        const RunManifest& run = entry.manifest;
        Json items = Json::array();
        for (const std::string& item : run.items)
            items.push_back(gbkToUtf8(item));
        runs.push_back({{"name", run.name},
                        {"started", utcRunTime(run)},
                        {"tree", gbkToUtf8(run.tree)},
                        {"action", actionKey(run)},
                        {"undoOf", run.undoOf},
                        {"items", items},
                        {"files", run.files.size()},
                        {"linesRemoved", run.linesRemoved},
                        {"state", stateKey(entry.state)},
                        {"filesDone", count(run.filesDone)},
                        {"filesTotal", count(run.filesTotal)}});
    }
    return runs.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

int listRuns(std::ostream& out, std::ostream& err, bool json, Language language) {
    std::string refused;
    const std::vector<RunHistoryEntry> history = runHistory(&refused);
    if (!refused.empty()) {
        err << gbkToUtf8(escaped(refused)) << '\n';
        return 2;
    }
    if (json) {
        out << runsJson(history);
        return 0;
    }
    if (history.empty()) {
        out << gbkToUtf8(escaped(gbkSentence(kNoRuns, {runsFolderText()}))) << '\n';
        return 0;
    }
    for (const RunHistoryEntry& entry : history) {
        const RunManifest& run = entry.manifest;
        const std::string line =
            run.name + "  " + localRunTime(run) + "  " + runActionMessage(entry) + "  " + escaped(run.tree) + "  " +
            escaped(runItemsMessage(run)) + "  " + gbkSentence(kRunFiles, {std::to_string(run.files.size())}) + "  " +
            gbkSentence(kRunLines, {std::to_string(run.linesRemoved)}) + "  " + runStateMessage(entry);
        out << gbkToUtf8(line);
        if (!run.undoOf.empty()) out << inLanguage(language, "  撤销 ", "  undoes ") << run.undoOf;
        out << '\n';
        // An interrupted run, still in effect: each file it replaced, with the lines it lost there.
        if (entry.state != RunState::stopped && entry.state != RunState::killed) continue;
        const std::string_view each = !run.edit                         ? kCleanedFile
                                      : run.edit->kind == EditKind::add ? kAddedFile
                                                                        : kEditedFile;
        for (const RecordedFile& file : run.files)
            out << "    " << gbkToUtf8(gbkSentence(each, {escaped(file.path), std::to_string(file.linesRemoved)}))
                << '\n';
    }
    return 0;
}

// --undo RUN or --undo DIRECTORY (its latest run). 0 when every file came back, 1 when some were left as they
// were, 2 when there is nothing to take back.
int undo(const std::string& operand, const Settings& settings, std::ostream& out, std::ostream& err,
         Language language) {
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
            err << inLanguage(language, "没有可撤销的运行记录：", "No run to take back on: ")
                << gbkToUtf8(escaped(directory)) << '\n';
            return 2;
        }
        run = *latest;
    }

    JobOptions options;
    options.keepRecord = settings.backup;
    options.keepRuns = settings.keepRuns;
    std::stop_source stop;
    TerminalSink sink(settings, out, err, false, stop);
    UndoResult result;
    {
        const SignalWatch watch(stop);
        result = runUndo({run, directory, options}, sink, stop.get_token());
    }
    (result.ran ? out : err) << undoText(result);
    // The run found for a folder is named, so that no one wonders which one was taken back.
    if (result.ran && !directory.empty())
        if (const std::optional<RunManifest> manifest = readRunManifest(run)) {
            const RunHistoryEntry entry{*manifest, RunState::complete};
            out << gbkToUtf8(gbkSentence(kUndidRun, {run, localRunTime(*manifest), runActionMessage(entry),
                                                     escaped(runItemsMessage(*manifest))}))
                << '\n';
        }
    out << std::flush;
    if (!result.ran) return 2;
    if (result.stopped) return 128 + stopSignal;
    return result.leftAlone.empty() ? 0 : 1;
}

int exitStatus(const JobResult& result) {
    if (!result.ran) return 2;
    if (result.stopped) return 128 + stopSignal;
    if (!result.leftAlone.empty() || !result.unchangeable.empty()) return 1;
    return linesRemoved(result) == 0 ? 3 : 0;
}

}  // namespace

JobOptions jobOptionsOf(const Settings& settings) {
    return {.dryRun = settings.dryRun,
            .keepFormat = settings.keepFormat,
            .keepRecord = settings.backup,
            .keepRuns = settings.keepRuns,
            .workers = settings.workers};
}

namespace {

// The edit a subcommand names, if the line starts with one.
std::optional<EditKind> editCommand(const std::vector<std::string>& args) {
    if (args.empty()) return std::nullopt;
    for (const EditKind kind : {EditKind::rename, EditKind::rate, EditKind::add})
        if (args[0] == editCommandName(kind)) return kind;
    return std::nullopt;
}

// What the operands of an edit's line hold, as the operations window's boxes would (GBK; FF for what GBK lacks).
TypedEdit typedEdit(EditKind kind, const Settings& settings) {
    const auto gbk = [](const std::string& utf8) { return utf8ToGbk(utf8, '\xFF'); };
    const std::vector<std::string>& operands = settings.operands;
    TypedEdit typed{.kind = kind,
                    .directory = gbk(operands[0]),
                    .itemTable = gbk(settings.itemsDb),
                    .monsterTable = gbk(settings.monstersDb)};
    if (kind == EditKind::add) {
        typed.value = gbk(operands[1]);
        // Each monster operand is one name or pattern: "|" joins them as the item box's members are joined.
        for (std::size_t i = 2; i < operands.size(); ++i)
            typed.monsters += (i > 2 ? "|" : "") + gbk(operands[i]);
    } else {
        typed.items = gbk(operands[1]);
        typed.value = gbk(operands[2]);
    }
    return typed;
}

// Runs the request the line made, printing as it goes and at its end; gives the exit status.
int runRequest(std::variant<CleanRequest, InputProblem> request, const Settings& settings, std::ostream& out,
               std::ostream& err, bool errIsTerminal) {
    std::stop_source stop;
    TerminalSink sink(settings, out, err, errIsTerminal, stop);
    if (const auto* problem = std::get_if<InputProblem>(&request)) {
        sink.refused(*problem);
        return 2;
    }
    CleanRequest& ready = std::get<CleanRequest>(request);
    ready.exclude = excludePatterns(settings.exclude);
    // One folder too high is only a warning: the run goes as asked, its exit status unchanged.
    std::vector<std::string> warnings;
    if (std::string warning = wrongFolderWarning(ready.location, ready.directory); !warning.empty())
        warnings.push_back(std::move(warning));
    // A backup copy inside the tree is edited along with the live tables unless it is excluded.
    for (const LikelyBackup& backup : likelyBackups(ready.location, ready.exclude))
        warnings.push_back(likelyBackupWarning(backup));
    JobResult result;
    {
        const SignalWatch watch(stop);
        result = runClean(ready, sink, stop.get_token());
    }
    result.warnings = std::move(warnings);
    if (result.ran) {
        sink.finish(result);
    } else {
        sink.refused(result.problem);
    }
    out << std::flush;
    return exitStatus(result);
}

}  // namespace

int runCleanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal,
                    Language language) {
    // A subcommand leads the line; a folder of that name is given as ./find (./rename ...).
    if (!args.empty() && args[0] == "find") return runFindCommand({args.begin() + 1, args.end()}, out, err, language);
    if (!args.empty() && args[0] == "check") return runCheckCommand({args.begin() + 1, args.end()}, out, err, language);
    const std::optional<EditKind> edit = editCommand(args);
    const std::variant<Settings, UsageError> parsed =
        edit ? parseArguments({args.begin() + 1, args.end()}, language, edit) : parseArguments(args, language);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        err << error->message;
        return 2;
    }
    const Settings& settings = std::get<Settings>(parsed);
    if (settings.action == Action::help) {
        out << (edit ? editHelpText(*edit, language) : helpText(language));
        return 0;
    }
    if (settings.action == Action::version) {
        out << versionText();
        return 0;
    }
    const std::vector<std::string>& operands = settings.operands;
    if (!gbkConversionAvailable()) {
        err << inLanguage(language, kNoConverter, kNoConverterEnglish);
        return 2;
    }
    // The job's sentences: a JSON report's values (the reasons) stay Chinese under any locale, for scripts.
    setMessageLanguage(settings.json ? Language::chinese : language);
    if (edit)
        return runRequest(makeEditRequest(typedEdit(*edit, settings), {}, jobOptionsOf(settings)), settings, out, err,
                          errIsTerminal);
    if (settings.action == Action::listRuns) return listRuns(out, err, settings.json, language);
    if (settings.action == Action::undo) return undo(operands[0], settings, out, err, language);
    // What GBK cannot hold becomes FF, which no GBK text holds: a directory with it names nothing, and an
    // item with it is refused rather than turned into "?".
    const TypedInput typed{utf8ToGbk(operands[0], '\xFF'), utf8ToGbk(operands[1], '\xFF'),
                           utf8ToGbk(settings.itemsDb, '\xFF')};
    return runRequest(makeCleanRequest(typed, {}, jobOptionsOf(settings)), settings, out, err, errIsTerminal);
}
