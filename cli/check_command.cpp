#include "cli/check_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string_view>
#include <utility>
#include <variant>

#include "clean/wrong_folder.h"
#include "cli/arguments.h"
#include "cli/clean_command.h"
#include "cli/language.h"
#include "cli/signal_watch.h"
#include "cli/text_report.h"
#include "sys/codepage.h"

namespace {

constexpr std::string_view kUsage = "usage: velmora-clean check [--items-db FILE] [--json] DIRECTORY\n";
constexpr std::string_view kOptions =
    "\n"
    "Checks every .txt drop table below DIRECTORY and lists, as \"path:line: text\", grouped by kind:\n"
    "  - drop lines whose item is not in the server's item table, grouped by item\n"
    "  - drop lines whose rate cannot drop: N/0, 0/M, or N above M\n"
    "  - #CHILD groups without a drop line, and groups that are incomplete (a #CHILD without its ( ... ),\n"
    "    brackets that do not pair)\n"
    "  - lines that are neither blank, a ; comment, a drop line, #CHILD, ( nor )\n"
    "  - files that do not look like drop tables (text without a drop line)\n"
    "Nothing is written. A directory named check is given as ./check.\n"
    "\n"
    "  --items-db FILE  the server's items table (StdItems.DB) to check the items against; without it one is\n"
    "                 looked for at Mud2/DB/, DBServer/ or DB/ in DIRECTORY and up to five folders above it,\n"
    "                 and without a table the items are not checked\n"
    "  --json         print the findings as one JSON object instead of the text\n"
    "  --exclude PATTERN  leave out the folders and files below DIRECTORY that match (as for a clean)\n"
    "  --help         show this help and exit\n"
    "\n"
    "Exit status: 0 nothing found, 1 something found or some files could not be read (the \"!\" lines),\n"
    "2 wrong arguments or input, 128+N stopped by signal N.\n";
constexpr std::string_view kUsageChinese = "用法：velmora-clean check [--items-db 文件] [--json] 目录\n";
constexpr std::string_view kOptionsChinese =
    "\n"
    "检查“目录”下的每个 .txt 爆率文件，按问题分组列出，每行显示为“路径:行号: 内容”：\n"
    "  - 物品不在服务端物品库中的爆率行，按物品分组\n"
    "  - 爆率无效的行：N/0、0/M，或 N 大于 M\n"
    "  - 没有爆率行的 #CHILD 组，以及不完整的组（#CHILD 后没有 ( … )，括号不成对）\n"
    "  - 既不是空行、; 注释、爆率行，也不是 #CHILD、( 或 ) 的行\n"
    "  - 不像爆率文件的文件（有文字却没有一行爆率行）\n"
    "不写入任何文件。名为 check 的目录请写作 ./check。\n"
    "\n"
    "  --items-db 文件  用服务端的物品库（StdItems.DB）核对物品；不给出时，在“目录”及其上至五层目录中的\n"
    "                 Mud2/DB/、DBServer/ 或 DB/ 下查找；没有物品库时不核对物品\n"
    "  --json         以一个 JSON 对象输出发现的问题，代替文字\n"
    "  --exclude 模式  不处理“目录”下与之相符的文件夹和文件（与清理相同）\n"
    "  --help         显示本帮助并退出\n"
    "\n"
    "退出状态：0 没有发现问题；1 发现问题或有文件无法读取（以“!”开头的行）；2 参数或输入有误；\n"
    "128+N 被信号 N 中断。\n";

constexpr std::string_view kNoConverter = "velmora-clean: 本系统没有 GBK（代码页 936）转换器，无法处理爆率文件。\n";
constexpr std::string_view kNoConverterEnglish =
    "velmora-clean: this system has no converter for code page 936 (GBK), so it cannot read drop tables.\n";

constexpr FindingKind kKinds[] = {FindingKind::notInItemTable, FindingKind::badRate,     FindingKind::emptyGroup,
                                  FindingKind::brokenGroup,    FindingKind::unknownLine, FindingKind::notDropTable};

struct CheckSettings {
    bool help = false;
    bool json = false;
    std::vector<std::string> exclude;  // --exclude patterns (UTF-8)
    std::string itemsDb;
    std::vector<std::string> operands;
};

std::string usageError(Language language, std::string_view reason) {
    std::string message;
    if (!reason.empty()) message = "velmora-clean check: " + std::string(reason) + '\n';
    return message + std::string(inLanguage(language, kUsageChinese, kUsage));
}

// The line taken apart as the clean's is (cli/arguments.cpp): "--" ends the options, --help wins.
std::variant<CheckSettings, std::string> parseCheckArguments(const std::vector<std::string>& args, Language language) {
    CheckSettings settings;
    CLI::App app("", "velmora-clean check");
    app.set_help_flag();
    app.allow_extras();
    app.allow_windows_style_options(false);
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* help = app.add_flag("-h,--help");
    app.add_flag("--json", settings.json);
    addExcludeOption(app, settings.exclude);
    app.add_option("--items-db", settings.itemsDb);
    CLI::Option* operands = app.add_option("operands")->expected(1 << 20)->allow_extra_args(false);
    operands->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    std::string parseError;
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        parseError = usageError(language, std::string(inLanguage(language, "参数有误：", "")) + e.what());
    }
    if (help->count() > 0) {
        settings.help = true;
        return settings;
    }
    if (!parseError.empty()) return parseError;
    for (const std::string& unknown : app.remaining())
        if (unknown != "--")
            return usageError(language, std::string(inLanguage(language, "未知选项 ", "unknown option ")) + unknown);
    settings.operands = operands->results();
    if (settings.operands.size() != 1) return usageError(language, "");
    return settings;
}

// Tells each file that could not be read as it happens, unless the output is JSON.
class CheckSink final : public JobSink {
public:
    CheckSink(std::ostream& out, bool json) : out_(out), json_(json) {}
    void fileLeftAlone(const LeftAlone& file) override {
        if (!json_) out_ << leftAloneLine(file) << '\n' << std::flush;
    }

private:
    std::ostream& out_;
    bool json_;
};

std::string utf8Line(std::string_view pattern, std::initializer_list<std::string_view> values) {
    return gbkToUtf8(gbkSentence(pattern, values)) + '\n';
}

std::string_view headingOf(FindingKind kind) {
    switch (kind) {
        case FindingKind::notInItemTable:
            return kCheckNotInItemTable;
        case FindingKind::badRate:
            return kCheckBadRate;
        case FindingKind::emptyGroup:
            return kCheckEmptyGroup;
        case FindingKind::brokenGroup:
            return kCheckBrokenGroup;
        case FindingKind::unknownLine:
            return kCheckUnknownLine;
        case FindingKind::notDropTable:
            return kCheckNotDropTable;
    }
    return {};
}

// A word for the system's shell, its control characters shown escaped so that it stays one line. POSIX: single-
// quoted with every "'" closed, escaped and reopened, a'b → 'a'\''b'. Windows: double-quoted, as cmd.exe and
// PowerShell both take it (a file name holds no '"').
std::string shellWord(std::string_view gbk) {
#ifdef _WIN32
    return '"' + escaped(gbk) + '"';
#endif
    std::string word = "'";
    for (const char c : escaped(gbk))
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string findingLine(const Finding& finding) {
    if (finding.line == 0) return shownName(finding.path) + '\n';
    return shownName(finding.path) + ':' + std::to_string(finding.line) + ": " + shownName(finding.text) + '\n';
}

// The findings of one kind; those not in the item table grouped by item, in the order the items were first met.
std::string kindText(const CheckResult& result, FindingKind kind, int count) {
    std::string text = utf8Line(headingOf(kind), {std::to_string(count)});
    if (kind != FindingKind::notInItemTable) {
        for (const Finding& finding : result.findings)
            if (finding.kind == kind) text += findingLine(finding);
        return text;
    }
    std::vector<std::pair<std::string_view, std::vector<const Finding*>>> items;
    for (const Finding& finding : result.findings) {
        if (finding.kind != kind) continue;
        auto item = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == finding.item; });
        if (item == items.end()) item = items.insert(items.end(), {finding.item, {}});
        item->second.push_back(&finding);
    }
    std::string listed;
    for (const auto& [item, findings] : items) {
        text += utf8Line(kCheckItemLines, {escaped(item), std::to_string(findings.size())});
        for (const Finding* finding : findings)
            text += findingLine(*finding);
        listed += (listed.empty() ? "" : "|") + std::string(item);
    }
    // One removal, or one rename, fixes every line of an item: the commands that preview them, ready to paste.
    text += utf8Line(kCheckRemoveHint, {shellWord(result.directory), shellWord(listed)});
    text += utf8Line(kCheckRenameHint, {shellWord(result.directory), shellWord(items.front().first)});
    return text;
}

}  // namespace

std::string_view findingKindName(FindingKind kind) {
    switch (kind) {
        case FindingKind::notInItemTable:
            return "notInItemTable";
        case FindingKind::badRate:
            return "badRate";
        case FindingKind::emptyGroup:
            return "emptyGroup";
        case FindingKind::brokenGroup:
            return "brokenGroup";
        case FindingKind::unknownLine:
            return "unknownLine";
        case FindingKind::notDropTable:
            return "notDropTable";
    }
    return {};
}

std::string checkText(const CheckResult& result) {
    std::string text;
    for (const std::string& warning : result.warnings)
        text += utf8Line(kWarning, {escaped(warning)});
    for (const FindingKind kind : kKinds)
        if (const int count = findingsOf(result, kind); count > 0) text += kindText(result, kind, count);
    text += utf8Line(result.stopped ? kCheckStopped : kCheckDone, {});
    text += utf8Line(kCheckCounts, {std::to_string(result.fileDone), std::to_string(result.findings.size())});
    if (!result.itemTableProblem.empty()) {
        text += gbkToUtf8(result.itemTableProblem) + '\n';
    } else if (!result.itemTable.empty()) {
        text += utf8Line(kItemTableUsed, {escaped(result.itemTable), std::to_string(result.itemTableNames)});
    } else {
        text += utf8Line(kCheckNoItemTable, {});
    }
    if (!result.excluded.empty()) {
        std::string excluded;
        for (const std::string& path : result.excluded)
            excluded += (excluded.empty() ? "" : gbkSentence(kListSeparator)) + escaped(path);
        text += utf8Line(kExcluded, {excluded});
    }
    if (!result.leftAlone.empty()) {
        text += utf8Line(kCheckLeftAloneCount, {std::to_string(result.leftAlone.size())});
        for (const LeftAlone& file : result.leftAlone)
            text += "  " + utf8Line(kFileWithReason, {escaped(file.path), leftAloneText(file)});
    }
    return text;
}

std::string checkJson(const CheckResult& result) {
    using Json = nlohmann::ordered_json;
    Json findings = Json::array();
    for (const Finding& finding : result.findings) {
        Json entry = {{"kind", findingKindName(finding.kind)},
                      {"path", gbkToUtf8(finding.path)},
                      {"line", finding.line},
                      {"text", gbkToUtf8(finding.text)}};
        if (!finding.item.empty()) entry["item"] = gbkToUtf8(finding.item);
        findings.push_back(std::move(entry));
    }
    Json counts = Json::object();
    for (const FindingKind kind : kKinds)
        counts[std::string(findingKindName(kind))] = findingsOf(result, kind);
    Json excluded = Json::array();
    for (const std::string& path : result.excluded)
        excluded.push_back(gbkToUtf8(path));
    Json warnings = Json::array();
    for (const std::string& warning : result.warnings)
        warnings.push_back(gbkToUtf8(warning));
    Json leftAlone = Json::array();
    for (const LeftAlone& file : result.leftAlone)
        leftAlone.push_back({{"path", gbkToUtf8(file.path)}, {"reason", gbkToUtf8(leftAloneText(file))}});
    const Json report = {
        {"stopped", result.stopped},
        {"filesChecked", result.fileDone},
        {"findings", std::move(findings)},
        {"counts", std::move(counts)},
        {"leftAlone", std::move(leftAlone)},
        {"itemTable", gbkToUtf8(result.itemTable)},
        {"itemTableNames", result.itemTableNames},
        {"itemTableProblem", gbkToUtf8(result.itemTableProblem)},
        {"excluded", std::move(excluded)},
        {"warnings", std::move(warnings)},
    };
    return report.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

int runCheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Language language) {
    const auto parsed = parseCheckArguments(args, language);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        err << *error;
        return 2;
    }
    const CheckSettings& settings = std::get<CheckSettings>(parsed);
    if (settings.help) {
        out << inLanguage(language, kUsageChinese, kUsage) << inLanguage(language, kOptionsChinese, kOptions);
        return 0;
    }
    if (!gbkConversionAvailable()) {
        err << inLanguage(language, kNoConverter, kNoConverterEnglish);
        return 2;
    }
    // A JSON report's reasons stay Chinese under any locale, for scripts, as a clean's do.
    setMessageLanguage(settings.json ? Language::chinese : language);
    TypedInput typed;
    typed.directory = utf8ToGbk(settings.operands[0], '\xFF');
    typed.itemTable = utf8ToGbk(settings.itemsDb, '\xFF');
    auto request = makeCheckRequest(typed, {});
    CheckSink sink(out, settings.json);
    const auto refused = [&](const InputProblem& problem) {
        (settings.json ? err : out) << gbkToUtf8(problem.message) << '\n' << std::flush;
        return 2;
    };
    if (const auto* problem = std::get_if<InputProblem>(&request)) return refused(*problem);
    CheckRequest& ready = std::get<CheckRequest>(request);
    ready.exclude = excludePatterns(settings.exclude);
    const std::string warning = wrongFolderWarning(ready.location, ready.directory);
    std::stop_source stop;
    CheckResult result;
    {
        const SignalWatch watch(stop);
        result = runCheck(ready, sink, stop.get_token());
    }
    if (!warning.empty()) result.warnings.push_back(warning);
    if (!result.ran) return refused(result.problem);
    out << (settings.json ? checkJson(result) : checkText(result)) << std::flush;
    if (result.stopped) return 128 + stopSignal;
    return result.findings.empty() && result.leftAlone.empty() ? 0 : 1;
}
