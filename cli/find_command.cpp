/*
 * Runs the find subcommand: the arguments are parsed with CLI11, the system is checked for a GBK
 * converter, and the two operands are turned into GBK and handed to makeFindRequest. The resulting
 * request is run by runFind under a SignalWatch tied to a stop source. The outcome is printed
 * either as text (findText) or as one JSON object (findJson) and mapped to an exit status. During
 * a text run, FindSink prints each unreadable file as soon as it is met, while findText lists them
 * all again at the end.
 */
#include "cli/find_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string_view>
#include <variant>

#include "clean/wrong_folder.h"
#include "cli/arguments.h"
#include "cli/clean_command.h"
#include "cli/json_lists.h"
#include "cli/language.h"
#include "cli/signal_watch.h"
#include "cli/text_report.h"
#include "sys/codepage.h"

namespace {

// Each English text has a Chinese twin, and inLanguage(language, chinese, english) picks one of
// the pair, Chinese being its first argument.
constexpr std::string_view kUsage = "usage: velmora-clean find [--json] DIRECTORY ITEMS\n";
constexpr std::string_view kOptions =
    "\n"
    "Lists, from every .txt drop table below DIRECTORY, each drop line (one whose first field is a rate such as\n"
    "1/100) whose item, its second field, is one of ITEMS: grouped by item, as \"path:line: text\", with the\n"
    "lines found per item and the items found nowhere. Items are separated as for a clean. Nothing is written.\n"
    "A directory named find is given as ./find.\n"
    "\n"
    "  --json         print the matches as one JSON object instead of the text\n"
    "  --exclude PATTERN  leave out the folders and files below DIRECTORY that match (as for a clean)\n"
    "  --help         show this help and exit\n"
    "\n"
    "Exit status: 0 found, 1 some files could not be read (the \"!\" lines), 2 wrong arguments or input,\n"
    "3 no listed item was found, 128+N stopped by signal N.\n";
constexpr std::string_view kUsageChinese = "用法：velmora-clean find [--json] 目录 物品\n";
constexpr std::string_view kOptionsChinese =
    "\n"
    "在“目录”下的每个 .txt 爆率文件中，列出物品（第二个字段）是所列物品之一的爆率行（第一个字段是 1/100 这样的\n"
    "爆率的行）：按物品分组，每行显示为“路径:行号: 内容”，并给出每个物品找到的行数和没有找到的物品。物品的分隔\n"
    "与清理相同。不写入任何文件。名为 find 的目录请写作 ./find。\n"
    "\n"
    "  --json         以一个 JSON 对象输出找到的行，代替文字\n"
    "  --exclude 模式  不处理“目录”下与之相符的文件夹和文件（与清理相同）\n"
    "  --help         显示本帮助并退出\n"
    "\n"
    "退出状态：0 找到；1 有文件无法读取（以“!”开头的行）；2 参数或输入有误；3 所列物品一个也没有找到；\n"
    "128+N 被信号 N 中断。\n";

// Printed to stderr with status 2 when gbkConversionAvailable() is false; this check comes before
// any operand is converted.
constexpr std::string_view kNoConverter = "velmora-clean: 本系统没有 GBK（代码页 936）转换器，无法处理爆率文件。\n";
constexpr std::string_view kNoConverterEnglish =
    "velmora-clean: this system has no converter for code page 936 (GBK), so it cannot read drop tables.\n";

// help is set only by -h or --help; operands holds the positionals in order, and parsing accepts
// exactly two.
struct FindSettings {
    bool help = false;
    bool json = false;
    std::vector<std::string> exclude;  // --exclude patterns (UTF-8)
    std::vector<std::string> operands;
};

// With an empty reason only the usage line is given. The reason "unknown option --x" gives
// "velmora-clean find: unknown option --x\n" followed by the usage line.
std::string usageError(Language language, std::string_view reason) {
    std::string message;
    if (!reason.empty()) message = "velmora-clean find: " + std::string(reason) + '\n';
    return message + std::string(inLanguage(language, kUsageChinese, kUsage));
}

// The line taken apart as the clean's is (cli/arguments.cpp): "--" ends the options, --help wins.
std::variant<FindSettings, std::string> parseFindArguments(const std::vector<std::string>& args, Language language) {
    FindSettings settings;
    CLI::App app("", "velmora-clean find");
    app.set_help_flag();
    app.allow_extras();
    app.allow_windows_style_options(false);
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* help = app.add_flag("-h,--help");
    app.add_flag("--json", settings.json);
    addExcludeOption(app, settings.exclude);
    // One positional that expects up to 1 << 20 values, kept with TakeAll, gathers every operand,
    // so a wrong count can be reported here rather than by CLI11.
    CLI::Option* operands = app.add_option("operands")->expected(1 << 20)->allow_extra_args(false);
    operands->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // CLI11's vector form of parse takes the arguments in reverse order, so the list is reversed
    // before parsing.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    std::string parseError;
    // A parse error is only stored here, so that a --help anywhere on the line still wins over it.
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
    // allow_extras leaves unknown options in remaining(). A bare "--" left there only ends the
    // options and is not reported.
    for (const std::string& unknown : app.remaining())
        if (unknown != "--")
            return usageError(language, std::string(inLanguage(language, "未知选项 ", "unknown option ")) + unknown);
    settings.operands = operands->results();
    // For example, "find DIR" alone gives the usage with no reason line and status 2.
    if (settings.operands.size() != 2) return usageError(language, "");
    return settings;
}

// Tells each file that could not be read as it happens, unless the output is JSON.
class FindSink final : public JobSink {
public:
    // Under JSON nothing is printed here, so stdout holds only the final object. For text, each
    // line is flushed at once so it shows during a long walk.
    FindSink(std::ostream& out, bool json) : out_(out), json_(json) {}
    void fileLeftAlone(const LeftAlone& file) override {
        if (!json_) out_ << leftAloneLine(file) << '\n' << std::flush;
    }

private:
    std::ostream& out_;
    bool json_;
};

// Counts distinct paths across all items. For example, item A found in a.txt and b.txt and item B
// in a.txt gives 2. The views point into result, which outlives the vector.
int filesWithLines(const FindResult& result) {
    std::vector<std::string_view> paths;
    for (const FoundItem& item : result.items)
        for (const FoundLine& line : item.lines)
            paths.push_back(line.path);
    std::sort(paths.begin(), paths.end());
    return static_cast<int>(std::unique(paths.begin(), paths.end()) - paths.begin());
}

// The sentence patterns and values are GBK: the values are filled in first, then the whole
// sentence is converted to UTF-8 and given a line end.
std::string utf8Line(std::string_view pattern, std::initializer_list<std::string_view> values) {
    return gbkToUtf8(gbkSentence(pattern, values)) + '\n';
}

}  // namespace

// Sections in order: warnings, each item's group, the done or stopped line, the counts (files
// searched, files with lines, lines), items found nowhere, excluded paths, and the unreadable
// files.
std::string findText(const FindResult& result) {
    std::string text;
    for (const std::string& warning : result.warnings)
        text += utf8Line(kWarning, {escaped(warning)});
    for (const FoundItem& item : result.items) {
        // Items without lines get no group here; they appear instead in the found-nowhere line
        // below.
        if (item.lines.empty()) continue;
        text += utf8Line(kFoundOfItem, {escaped(item.item), std::to_string(item.lines.size())});
        for (const FoundLine& line : item.lines)
            text += shownName(line.path) + ':' + std::to_string(line.number) + ": " + shownName(line.text) + '\n';
    }
    text += utf8Line(result.stopped ? kFindStopped : kFindDone, {});
    text += utf8Line(kFindChecked, {std::to_string(result.fileDone), std::to_string(filesWithLines(result)),
                                    std::to_string(linesFound(result))});
    // Only a tree looked through whole tells which items it lacks.
    if (!result.stopped) {
        std::string nowhere;
        for (const std::string& item : itemsFoundNowhere(result))
            nowhere += (nowhere.empty() ? "" : gbkSentence(kListSeparator)) + escaped(item);
        if (!nowhere.empty()) text += utf8Line(kFoundNowhere, {nowhere});
    }
    if (!result.excluded.empty()) {
        std::string excluded;
        for (const std::string& path : result.excluded)
            excluded += (excluded.empty() ? "" : gbkSentence(kListSeparator)) + escaped(path);
        text += utf8Line(kExcluded, {excluded});
    }
    if (!result.leftAlone.empty()) {
        text += utf8Line(kFindLeftAloneCount, {std::to_string(result.leftAlone.size())});
        for (const LeftAlone& file : result.leftAlone)
            text += "  " + utf8Line(kFileWithReason, {escaped(file.path), leftAloneText(file)});
    }
    return text;
}

// ordered_json keeps keys in insertion order, which gives the documented key order.
std::string findJson(const FindResult& result) {
    using Json = nlohmann::ordered_json;
    Json matches = Json::array();
    Json perItem = Json::object();
    for (const FoundItem& item : result.items) {
        const std::string name = gbkToUtf8(item.item);
        // Unlike the text, an item with no lines still gets an entry here, with a count of 0.
        perItem[name] = item.lines.size();
        for (const FoundLine& line : item.lines)
            matches.push_back({{"path", gbkToUtf8(line.path)},
                               {"monster", gbkToUtf8(line.monster)},
                               {"line", line.number},
                               {"item", name},
                               {"rate", line.rate},
                               {"text", gbkToUtf8(line.text)}});
    }
    Json nowhere = utf8Array(itemsFoundNowhere(result));
    Json excluded = utf8Array(result.excluded);
    Json warnings = utf8Array(result.warnings);
    Json leftAlone = Json::array();
    for (const LeftAlone& file : result.leftAlone)
        leftAlone.push_back({{"path", gbkToUtf8(file.path)}, {"reason", gbkToUtf8(leftAloneText(file))}});
    Json notDropTables = Json::array();
    for (const std::string& path : result.notDropTables)
        notDropTables.push_back(gbkToUtf8(path));
    const Json report = {
        {"stopped", result.stopped},
        {"filesSearched", result.fileDone},
        {"matches", std::move(matches)},
        {"linesPerItem", std::move(perItem)},
        {"itemsWithoutMatch", std::move(nowhere)},
        {"leftAlone", std::move(leftAlone)},
        {"notDropTables", std::move(notDropTables)},
        {"excluded", std::move(excluded)},
        {"warnings", std::move(warnings)},
    };
    // A dump with -1 gives one line; ensure_ascii false leaves UTF-8 unescaped, and the replace
    // handler substitutes invalid UTF-8 rather than throwing.
    return report.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

// The order of steps is parse, help, converter check, request, run, then report; every refusal
// before the run returns 2 without printing any report.
int runFindCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Language language) {
    const auto parsed = parseFindArguments(args, language);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        err << *error;
        return 2;
    }
    const FindSettings& settings = std::get<FindSettings>(parsed);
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
    // The operands are converted to GBK because the request and the tables work in GBK.
    const TypedInput typed{utf8ToGbk(settings.operands[0], '\xFF'), utf8ToGbk(settings.operands[1], '\xFF')};
    auto request = makeFindRequest(typed, {});
    FindSink sink(out, settings.json);
    // Under JSON a refusal goes to stderr, so stdout never gets anything but the JSON object; in
    // text mode it goes to stdout with the rest.
    const auto refused = [&](const InputProblem& problem) {
        (settings.json ? err : out) << gbkToUtf8(problem.message) << '\n' << std::flush;
        return 2;
    };
    if (const auto* problem = std::get_if<InputProblem>(&request)) return refused(*problem);
    FindRequest& ready = std::get<FindRequest>(request);
    ready.exclude = excludePatterns(settings.exclude);
    // The warning is computed before the run and appended to the result afterwards, so both
    // reports carry it.
    const std::string warning = wrongFolderWarning(ready.location, ready.directory);
    std::stop_source stop;
    FindResult result;
    {
        // The watch lives only as long as runFind, so a signal during the run requests a stop
        // through the token.
        const SignalWatch watch(stop);
        result = runFind(ready, sink, stop.get_token());
    }
    if (!warning.empty()) result.warnings.push_back(warning);
    if (!result.ran) return refused(result.problem);
    out << (settings.json ? findJson(result) : findText(result)) << std::flush;
    // Precedence: a stop beats unreadable files, which beat "nothing found". A stopped run with
    // unreadable files therefore returns 128 + stopSignal.
    if (result.stopped) return 128 + stopSignal;
    if (!result.leftAlone.empty()) return 1;
    return linesFound(result) == 0 ? 3 : 0;
}
