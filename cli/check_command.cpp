/*
 * Runs `velmora-clean check`. It parses the subcommand's own line with CLI11, converts the UTF-8
 * operands to GBK, and builds a CheckRequest with any --known items split out. It then runs the
 * check under a SignalWatch and prints the CheckResult as text or as one JSON object, returning 0,
 * 1, 2 or 128+N. checkText walks kKinds and hands each kind to kindText. kindText groups missing
 * items and appends shell commands ready to paste, built through carriedWhole, shellWord and
 * shellOperands. CheckSink reports unreadable files while the job runs, in text mode only.
 */
#include "cli/check_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include "clean/request.h"
#include "clean/wrong_folder.h"
#include "cli/arguments.h"
#include "cli/clean_command.h"
#include "cli/json_lists.h"
#include "cli/language.h"
#include "cli/signal_watch.h"
#include "cli/text_report.h"
#include "sys/codepage.h"
#include "text/text_ops.h"

namespace {

// Printed after any usage error and at the head of --help; kOptions follows it only for --help.
constexpr std::string_view kUsage =
    "usage: velmora-clean check [--items-db FILE] [--monsters-db FILE] [--known ITEM]... [--json] DIRECTORY\n";
constexpr std::string_view kOptions =
    "\n"
    "Checks every .txt drop table below DIRECTORY and lists, as \"path:line: text\", grouped by kind:\n"
    "  - drop lines whose item is not in the server's item table, grouped by item (the gold is never one: the\n"
    "    server knows it by name, GoldName= of Mir200/!Setup.txt, else 金币)\n"
    "  - drop lines whose rate cannot drop: N/0, 0/M, or N above M\n"
    "  - gold lines without an amount of 2 or more (\"1/1 金币\"), which drop no gold\n"
    "  - #CHILD groups without a drop line, and groups that are incomplete (a #CHILD without its ( ... ),\n"
    "    brackets that do not pair)\n"
    "  - lines that are neither blank, a ; comment, a drop line, #CHILD, ( nor )\n"
    "  - files that do not look like drop tables (text without a drop line)\n"
    "  - drop files named after no monster of the server's monster table, which the server never reads\n"
    "Nothing is written. A directory named check is given as ./check.\n"
    "\n"
    "  --items-db FILE  the server's item table to check the items against: a Paradox table (StdItems.DB) or\n"
    "                 an Excel 97-2003 workbook (cfg_item.xls); without it one is looked for in DIRECTORY and\n"
    "                 up to five folders above it, at Mud2/DB/, DBServer/, DB/, then Mir200/Envir/Data/,\n"
    "                 Envir/Data/, Data/; without a table the items are not checked\n"
    "  --monsters-db FILE  the server's monster table (Monster.DB or cfg_monster.xls), looked for as the\n"
    "                 item table when not given; without one the files' names are not checked\n"
    "  --known ITEM   an item the server has though its table lacks it (repeat, or ITEM|ITEM): never a finding\n"
    "  --json         print the findings as one JSON object instead of the text\n"
    "  --exclude PATTERN  leave out the folders and files below DIRECTORY that match (as for a clean)\n"
    "  --help         show this help and exit\n"
    "\n"
    "Exit status: 0 nothing found, 1 something found or some files could not be read (the \"!\" lines),\n"
    "2 wrong arguments or input, 128+N stopped by signal N.\n";
constexpr std::string_view kUsageChinese =
    "用法：velmora-clean check [--items-db 文件] [--monsters-db 文件] [--known 物品]... [--json] 目录\n";
constexpr std::string_view kOptionsChinese =
    "\n"
    "检查“目录”下的每个 .txt 爆率文件，按问题分组列出，每行显示为“路径:行号: 内容”：\n"
    "  - 物品不在服务端物品库中的爆率行，按物品分组（金币从不算在内：服务端按名称识别它，\n"
    "    名称取 Mir200/!Setup.txt 的 GoldName=，没有时为“金币”）\n"
    "  - 爆率无效的行：N/0、0/M，或 N 大于 M\n"
    "  - 没有数量或数量小于 2 的金币行（“1/1 金币”），不会掉落金币\n"
    "  - 没有爆率行的 #CHILD 组，以及不完整的组（#CHILD 后没有 ( … )，括号不成对）\n"
    "  - 既不是空行、; 注释、爆率行，也不是 #CHILD、( 或 ) 的行\n"
    "  - 不像爆率文件的文件（有文字却没有一行爆率行）\n"
    "  - 文件名不是怪物库中任何怪物的爆率文件，服务端从不读取\n"
    "不写入任何文件。名为 check 的目录请写作 ./check。\n"
    "\n"
    "  --items-db 文件  用服务端的物品库核对物品：Paradox 表（StdItems.DB）或 Excel 97-2003 表格\n"
    "                 （cfg_item.xls）；不给出时，在“目录”及其上至五层目录中的 Mud2/DB/、DBServer/、DB/，\n"
    "                 再到 Mir200/Envir/Data/、Envir/Data/、Data/ 下查找；没有物品库时不核对物品\n"
    "  --monsters-db 文件  服务端的怪物库（Monster.DB 或 cfg_monster.xls），不给出时按物品库的方式查找；\n"
    "                 没有怪物库时不核对文件名\n"
    "  --known 物品   服务端有、物品库却没有的物品（可重复，或写作 物品|物品）：从不算作问题\n"
    "  --json         以一个 JSON 对象输出发现的问题，代替文字\n"
    "  --exclude 模式  不处理“目录”下与之相符的文件夹和文件（与清理相同）\n"
    "  --help         显示本帮助并退出\n"
    "\n"
    "退出状态：0 没有发现问题；1 发现问题或有文件无法读取（以“!”开头的行）；2 参数或输入有误；\n"
    "128+N 被信号 N 中断。\n";

constexpr std::string_view kNoConverter = "velmora-clean: 本系统没有 GBK（代码页 936）转换器，无法处理爆率文件。\n";
constexpr std::string_view kNoConverterEnglish =
    "velmora-clean: this system has no converter for code page 936 (GBK), so it cannot read drop tables.\n";

// The order in which checkText prints the kinds, and the keys of the JSON "counts" object. A kind
// missing here gets no heading in the text and no count in the JSON.
constexpr FindingKind kKinds[] = {FindingKind::notInItemTable, FindingKind::badRate,     FindingKind::goldWithoutAmount,
                                  FindingKind::emptyGroup,     FindingKind::brokenGroup, FindingKind::unknownLine,
                                  FindingKind::notDropTable,   FindingKind::notAMonster};

// Filled by parseCheckArguments. help short-cuts everything else, and operands holds exactly one
// entry once parsing succeeds.
struct CheckSettings {
    bool help = false;
    bool json = false;
    std::vector<std::string> exclude;  // --exclude patterns (UTF-8)
    std::string itemsDb;
    std::string monstersDb;
    std::vector<std::string> known;
    std::vector<std::string> operands;
};

// An empty reason gives the usage alone, as for a wrong operand count; otherwise a "velmora-clean
// check: " line comes first.
std::string usageError(Language language, std::string_view reason) {
    std::string message;
    if (!reason.empty()) message = "velmora-clean check: " + std::string(reason) + '\n';
    return message + std::string(inLanguage(language, kUsageChinese, kUsage));
}

// The line taken apart as the clean's is (cli/arguments.cpp): "--" ends the options, --help wins.
std::variant<CheckSettings, std::string> parseCheckArguments(const std::vector<std::string>& args, Language language) {
    CheckSettings settings;
    CLI::App app("", "velmora-clean check");
    // With no arguments, this drops CLI11's built-in help so that -h,--help is an ordinary flag;
    // its count is read after parsing, which lets help win over any error.
    app.set_help_flag();
    // Unknown options go to remaining() instead of throwing, so they can be refused with this
    // program's own "unknown option" wording.
    app.allow_extras();
    // Without this, a path such as /x could be read as a Windows-style option.
    app.allow_windows_style_options(false);
    // A repeated option keeps its last value; --known and the operands override this to keep every
    // value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* help = app.add_flag("-h,--help");
    app.add_flag("--json", settings.json);
    addExcludeOption(app, settings.exclude);
    app.add_option("--items-db", settings.itemsDb);
    app.add_option("--monsters-db", settings.monstersDb);
    // One value per occurrence, so "--known a b" leaves b as an operand.
    app.add_option("--known", settings.known)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // The operand limit is large enough to mean "any"; the count is checked after parsing instead.
    CLI::Option* operands = app.add_option("operands")->expected(1 << 20)->allow_extra_args(false);
    operands->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // CLI11's vector form of parse takes the arguments in reverse order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    std::string parseError;
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // The error is held rather than returned, so that a --help anywhere on the line still
        // wins. In Chinese a prefix is added in front of CLI11's English text.
        parseError = usageError(language, std::string(inLanguage(language, "参数有误：", "")) + e.what());
    }
    if (help->count() > 0) {
        settings.help = true;
        return settings;
    }
    if (!parseError.empty()) return parseError;
    // A leftover "--" is skipped; the first other leftover is refused.
    for (const std::string& unknown : app.remaining())
        if (unknown != "--")
            return usageError(language, std::string(inLanguage(language, "未知选项 ", "unknown option ")) + unknown);
    settings.operands = operands->results();
    // Anything but exactly one operand gives the usage alone.
    if (settings.operands.size() != 1) return usageError(language, "");
    return settings;
}

// Tells each file that could not be read as it happens, unless the output is JSON.
class CheckSink final : public JobSink {
public:
    // Only fileLeftAlone is overridden. With JSON nothing is written, so stdout holds the single
    // JSON object; the flush shows each line as it happens.
    CheckSink(std::ostream& out, bool json) : out_(out), json_(json) {}
    void fileLeftAlone(const LeftAlone& file) override {
        if (!json_) out_ << leftAloneLine(file) << '\n' << std::flush;
    }

private:
    std::ostream& out_;
    bool json_;
};

// The values must be GBK: gbkSentence fills the GBK pattern, and the finished sentence is
// converted once.
std::string utf8Line(std::string_view pattern, std::initializer_list<std::string_view> values) {
    return gbkToUtf8(gbkSentence(pattern, values)) + '\n';
}

// A value outside the switch yields an empty heading.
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
        case FindingKind::goldWithoutAmount:
            return kCheckGoldWithoutAmount;
        case FindingKind::notAMonster:
            return kCheckNotAMonster;
    }
    return {};
}

// Whether `gbk` goes into a pasted command as one word that means exactly itself: no control character or byte
// that is no GBK text (shown escaped, it would name something else), and on Windows no '"' (it ends cmd.exe's
// quotes), '%' or '!' (cmd.exe expands %NAME% and !NAME! even inside them). An item must also not hold what
// separates ITEMS: a blank, "|" or "｜".
bool carriedWhole(std::string_view gbk, bool item) {
    // Any byte that escaped would rewrite makes the word differ from its shown form, and an empty
    // word is no word at all.
    if (gbk.empty() || escaped(gbk) != gbk) return false;
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto byte = static_cast<unsigned char>(gbk[i]);
        // A lead byte with a byte after it is taken as a pair, so a trail byte is never judged as
        // ASCII. For items, the two double-byte separators are refused. A lead byte at the very
        // end falls through to the single-byte checks.
        if (byte >= 0x81 && byte <= 0xFE && i + 1 < gbk.size()) {
            if (item && (gbk.substr(i, 2) == "\xA3\xFC" || gbk.substr(i, 2) == "\xA1\xA1")) return false;
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) return false;
        // For example, the item "a|b" is refused, while the same text as a directory passes on
        // POSIX.
        if (item && (byte == ' ' || byte == '|')) return false;
#ifdef _WIN32
        if (byte == '"' || byte == '%' || byte == '!') return false;
#endif
    }
    return true;
}

// A word carriedWhole for the system's shell. POSIX sh: single-quoted, where nothing is special but "'" itself,
// which is closed, escaped and reopened: a'b → 'a'\''b'. Windows: double-quoted, where cmd.exe takes & | < > ^ ( )
// as they are; backslashes right before the closing quote are doubled, so that the program's own reading of
// its command line does not take that quote as part of the word: C:\a\ → "C:\a\\". A word that starts with
// "-" follows "--" (see shellCommand).
std::string shellWord(std::string_view gbk) {
#ifdef _WIN32
    // Walked by character: a GBK character may end in byte 5C and is no backslash.
    std::size_t trailing = 0;
    // Counts the backslashes that end the word. A double-byte character resets the count, since
    // its trail byte may be 5C.
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto byte = static_cast<unsigned char>(gbk[i]);
        if (byte >= 0x81 && byte <= 0xFE && i + 1 < gbk.size()) {
            trailing = 0;
            ++i;
        } else {
            trailing = gbk[i] == '\\' ? trailing + 1 : 0;
        }
    }
    return '"' + std::string(gbk) + std::string(trailing, '\\') + '"';
#else
    // For example, a'b gives 'a'\''b'.
    std::string word = "'";
    for (const char c : gbk)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
#endif
}

// The operands of a pasted command, each a shellWord, after "--" when one of them starts with "-".
std::string shellOperands(std::initializer_list<std::string_view> words) {
    // A single word starting with "-" is enough to put "--" before them all; later matches only
    // set it again.
    std::string operands;
    for (const std::string_view word : words)
        if (word.starts_with('-')) operands = "-- ";
    for (const std::string_view word : words)
        operands += (operands.empty() || operands == "-- " ? "" : " ") + shellWord(word);
    return operands;
}

std::string findingLine(const Finding& finding) {
    // For a notAMonster finding, item holds the nearby monster name, which gets its own sentence.
    if (finding.kind == FindingKind::notAMonster && !finding.item.empty())
        return utf8Line(kCheckNearMonster, {escaped(finding.path), escaped(finding.item)});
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
    // Grouped through a map of each item to its place: linear in the findings however many items there are.
    std::vector<std::pair<std::string_view, std::vector<const Finding*>>> items;
    // try_emplace yields the existing index or records a new one, so each item keeps the place
    // where it was first met. The string_views point into result.findings, which must outlive this
    // call.
    std::unordered_map<std::string_view, std::size_t> placeOf;
    for (const Finding& finding : result.findings) {
        if (finding.kind != kind) continue;
        const auto [place, isNew] = placeOf.try_emplace(finding.item, items.size());
        if (isNew) items.push_back({finding.item, {}});
        items[place->second].second.push_back(&finding);
    }
    std::string listed;
    std::string first;
    std::vector<std::string_view> uncarried;
    for (const auto& [item, findings] : items) {
        text += utf8Line(kCheckItemLines, {escaped(item), std::to_string(findings.size())});
        for (const Finding* finding : findings)
            text += findingLine(*finding);
        // Items that cannot be pasted whole are set aside and left out of the commands.
        if (!carriedWhole(item, true)) {
            uncarried.push_back(item);
            continue;
        }
        // The rename hint shows only the first item that can be pasted.
        if (first.empty()) first = item;
        listed += (listed.empty() ? "" : "|") + std::string(item);
    }
    // One removal, or one rename, fixes every line of an item: the commands that preview them, ready to paste,
    // with only what a shell takes as it is; the other items one per line, to copy into the items box.
    if (!listed.empty() && carriedWhole(result.directory, false)) {
        text += utf8Line(kCheckRemoveHint, {shellOperands({result.directory, listed})});
        text += utf8Line(kCheckRenameHint, {shellOperands({result.directory, first})});
    } else {
        uncarried.clear();
        for (const auto& [item, findings] : items)
            uncarried.push_back(item);
    }
    if (!uncarried.empty()) {
        text += utf8Line(kCheckItemsNotInCommand, {});
        for (const std::string_view item : uncarried)
            text += gbkToUtf8(escaped(item)) + '\n';
    }
    return text;
}

}  // namespace

// These names appear as the JSON "kind" of each finding and as the keys of "counts"; a value
// outside the switch gives an empty name.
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
        case FindingKind::goldWithoutAmount:
            return "goldWithoutAmount";
        case FindingKind::notAMonster:
            return "notAMonster";
    }
    return {};
}

// The order is: warnings, each kind that has findings, stopped or done, then the files and total
// findings. Next comes the item table line (its problem, the table used with its name count, or
// the note that none was found). The monster table gets a line only for a problem or a table used.
// Known items are joined by "|", excluded paths by the list separator, and unread files are
// indented under their count.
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
    if (!result.monsterTableProblem.empty()) {
        text += gbkToUtf8(result.monsterTableProblem) + '\n';
    } else if (!result.monsterTable.empty()) {
        text += utf8Line(kMonsterTableUsed, {escaped(result.monsterTable), std::to_string(result.monsterTableNames)});
    }
    if (!result.knownItems.empty()) {
        std::string known;
        for (const std::string& item : result.knownItems)
            known += (known.empty() ? "" : "|") + item;
        text += utf8Line(kCheckKnownItems, {escaped(known)});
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

// ordered_json keeps the keys in the order written. "counts" lists every kind in kKinds, even at
// 0, while "findings" holds every finding. dump(-1) writes one line, and the replace handler
// substitutes invalid UTF-8 instead of throwing.
std::string checkJson(const CheckResult& result) {
    using Json = nlohmann::ordered_json;
    Json findings = Json::array();
    for (const Finding& finding : result.findings) {
        Json entry = {{"kind", findingKindName(finding.kind)},
                      {"path", gbkToUtf8(finding.path)},
                      {"line", finding.line},
                      {"text", gbkToUtf8(finding.text)}};
        if (!finding.item.empty())
            entry[finding.kind == FindingKind::notAMonster ? "nearMonster" : "item"] = gbkToUtf8(finding.item);
        findings.push_back(std::move(entry));
    }
    Json counts = Json::object();
    for (const FindingKind kind : kKinds)
        counts[std::string(findingKindName(kind))] = findingsOf(result, kind);
    Json excluded = utf8Array(result.excluded);
    Json warnings = utf8Array(result.warnings);
    Json leftAlone = Json::array();
    for (const LeftAlone& file : result.leftAlone)
        leftAlone.push_back({{"path", gbkToUtf8(file.path)}, {"reason", gbkToUtf8(leftAloneText(file))}});
    Json known = utf8Array(result.knownItems);
    const Json report = {
        {"stopped", result.stopped},
        {"filesChecked", result.fileDone},
        {"findings", std::move(findings)},
        {"counts", std::move(counts)},
        {"leftAlone", std::move(leftAlone)},
        {"itemTable", gbkToUtf8(result.itemTable)},
        {"itemTableNames", result.itemTableNames},
        {"itemTableProblem", gbkToUtf8(result.itemTableProblem)},
        {"monsterTable", gbkToUtf8(result.monsterTable)},
        {"monsterTableNames", result.monsterTableNames},
        {"monsterTableProblem", gbkToUtf8(result.monsterTableProblem)},
        {"knownItems", std::move(known)},
        {"excluded", std::move(excluded)},
        {"warnings", std::move(warnings)},
    };
    return report.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

int runCheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Language language) {
    const auto parsed = parseCheckArguments(args, language);
    // Exit status 2 for a wrong line, after --help has been given its chance in parsing.
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        err << *error;
        return 2;
    }
    const CheckSettings& settings = std::get<CheckSettings>(parsed);
    if (settings.help) {
        out << inLanguage(language, kUsageChinese, kUsage) << inLanguage(language, kOptionsChinese, kOptions);
        return 0;
    }
    // Without a GBK converter no drop table can be read; this is checked after --help, so help
    // still works.
    if (!gbkConversionAvailable()) {
        err << inLanguage(language, kNoConverter, kNoConverterEnglish);
        return 2;
    }
    // A JSON report's reasons stay Chinese under any locale, for scripts, as a clean's do.
    setMessageLanguage(settings.json ? Language::chinese : language);
    TypedInput typed;
    // A character GBK lacks becomes FF, the same substitute that excludePatterns uses.
    typed.directory = utf8ToGbk(settings.operands[0], '\xFF');
    typed.itemTable = utf8ToGbk(settings.itemsDb, '\xFF');
    typed.monsterTable = utf8ToGbk(settings.monstersDb, '\xFF');
    auto request = makeCheckRequest(typed, {});
    // Known items are added only when the request is ready. "a|b" and repeated options are both
    // split into members, and members that are blank after trimming are dropped.
    if (auto* check = std::get_if<CheckRequest>(&request)) {
        // Split as the item box is: "a|b", or the option given again.
        for (const std::string& known : settings.known)
            for (const std::string& member : itemMembers(utf8ToGbk(known, '\xFF')))
                if (std::string item = trimSpaces(member); !item.empty()) check->knownItems.push_back(std::move(item));
    }
    CheckSink sink(out, settings.json);
    // In JSON mode the refusal goes to stderr, so stdout carries nothing but JSON.
    const auto refused = [&](const InputProblem& problem) {
        (settings.json ? err : out) << gbkToUtf8(problem.message) << '\n' << std::flush;
        return 2;
    };
    if (const auto* problem = std::get_if<InputProblem>(&request)) return refused(*problem);
    CheckRequest& ready = std::get<CheckRequest>(request);
    ready.exclude = excludePatterns(settings.exclude);
    // Computed before the run but appended after it, so the warning joins the result's own
    // warnings.
    const std::string warning = wrongFolderWarning(ready.location, ready.directory);
    std::stop_source stop;
    CheckResult result;
    {
        // The watch lives only in this block, so signals are caught just while runCheck runs.
        const SignalWatch watch(stop);
        result = runCheck(ready, sink, stop.get_token());
    }
    if (!warning.empty()) result.warnings.push_back(warning);
    // A check that could not start exits 2 with its problem, printed as a refusal.
    if (!result.ran) return refused(result.problem);
    out << (settings.json ? checkJson(result) : checkText(result)) << std::flush;
    if (result.stopped) return 128 + stopSignal;
    // Unreadable files count as a result: status 1 even without findings.
    return result.findings.empty() && result.leftAlone.empty() ? 0 : 1;
}
