/*
 * Turns the command line into Settings or a UsageError, and holds the usage, help and version
 * texts in English and Chinese, both for a clean and for the rename, rate and add edits.
 * parseArguments lets CLI11 only split the line and then applies its own rules in order. Help or
 * version wins first, then CLI11's parse error, then unknown options, then the two counted
 * options, and last the operand count the action needs. An edit passed as `edit` gets
 * --monsters-db but not --keep-format, --undo or --list-runs, and each error carries the usage of
 * the command it belongs to.
 */
#include "cli/arguments.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "cli/language.h"
#include "sys/codepage.h"
#include "velmora_version.h"

namespace {

// Printed under the reason of a clean's usage error, and before kOptions as the help.
// kUsageChinese is its Chinese counterpart.
constexpr std::string_view kUsage =
    "usage: velmora-clean [--dry-run] [--keep-format] [--json] [--verbose] [--no-backup] [--keep-runs N] [--jobs N]\n"
    "                     [--items-db FILE] DIRECTORY ITEMS\n"
    "       velmora-clean --undo [RUN | DIRECTORY]\n"
    "       velmora-clean --list-runs\n"
    "       velmora-clean find [--json] DIRECTORY ITEMS\n"
    "       velmora-clean check [--items-db FILE] [--json] DIRECTORY\n"
    "       velmora-clean rename [OPTIONS] DIRECTORY OLD NEW\n"
    "       velmora-clean rate [OPTIONS] DIRECTORY ITEMS RATE\n"
    "       velmora-clean add [OPTIONS] DIRECTORY \"N/M ITEM [COUNT]\" [MONSTER ...]\n";
// parseArguments sets neither of the defaults stated here, 50 records and 16 jobs. It only checks
// that a count actually given lies in 1..100000 or 1..64.
constexpr std::string_view kOptions =
    "\n"
    "Removes, from every .txt drop table below DIRECTORY, each drop line (one whose first field is a rate such\n"
    "as 1/100) whose item, its second field, is one of ITEMS. Items are separated by \"|\", \"\xEF\xBD\x9C\", blanks "
    "or\n"
    "line breaks. Drop tables are GBK; UTF-8 and UTF-16 ones are converted. A .txt file with text but no drop\n"
    "line is left as it is. Back up the drop tables first.\n"
    "\n"
    "  --dry-run      write nothing; list each file with lines to remove and those lines, by line number\n"
    "  --keep-format  only cut the matching lines out; no other byte of any file changes, and files that lose\n"
    "                 no line are not written\n"
    "  --verbose      with --dry-run, list the files that would only be re-formatted, and those that are no\n"
    "                 drop tables, too\n"
    "  --json         print the run's summary as one JSON object instead of the text\n"
    "  --no-backup    keep no run record of what is replaced (the run cannot be taken back)\n"
    "  --keep-runs N  keep the newest N run records after this run (50)\n"
    "  --jobs N       rewrite N files at a time (default: $VELMORA_JOBS, else 16); output is the same for any N\n"
    "  --items-db FILE  the server's items table (StdItems.DB) to check the items against; without it one is\n"
    "                 looked for at Mud2/DB/, DBServer/ or DB/ in DIRECTORY and up to five folders above it.\n"
    "                 Items that neither a drop line nor the table names are reported; a FILE that cannot be\n"
    "                 read is an input error, a table found that cannot be read only a warning\n"
    "  --exclude PATTERN  leave out the folders and files whose path below DIRECTORY matches PATTERN (\"*\" any\n"
    "                 characters within one folder name, \"?\" one; letters without case): B, '备份*', '*/old'.\n"
    "                 They are not read, written or even opened; the summary names them. May be repeated;\n"
    "                 find, check, rename, rate and add take it too\n"
    "  --undo RUN     put back what the run RUN replaced, where nobody has changed it since\n"
    "  --undo DIRECTORY  the same for the latest run on DIRECTORY\n"
    "  --list-runs    list the run records kept: time, what it did, tree, items, files changed, lines removed,\n"
    "                 and its state (done, interrupted, undone, partly undone); with --json as one array\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Run records are kept in $XDG_STATE_HOME/velmora/runs (~/.local/state/velmora/runs).\n"
    "Exit status: 0 done, 1 some files were left as they were (the \"!\" lines), 2 wrong arguments or input,\n"
    "3 no listed item matched any line, 128+N stopped by signal N.\n"
    "The language follows LC_ALL, LC_MESSAGES or LANG: Chinese for zh_*, English otherwise.\n";

constexpr std::string_view kUsageChinese =
    "用法：velmora-clean [--dry-run] [--keep-format] [--json] [--verbose] [--no-backup] [--keep-runs N] [--jobs N]\n"
    "                    [--items-db 文件] 目录 物品\n"
    "      velmora-clean --undo [记录 | 目录]\n"
    "      velmora-clean --list-runs\n"
    "      velmora-clean find [--json] 目录 物品\n"
    "      velmora-clean check [--items-db 文件] [--json] 目录\n"
    "      velmora-clean rename [选项] 目录 原物品 新物品\n"
    "      velmora-clean rate [选项] 目录 物品 爆率\n"
    "      velmora-clean add [选项] 目录 \"N/M 物品 [数量]\" [怪物 ...]\n";
constexpr std::string_view kOptionsChinese =
    "\n"
    "在“目录”下的每个 .txt 爆率文件中，删除物品（第二个字段）是所列物品之一的爆率行（第一个字段是 1/100 这样的\n"
    "爆率的行）。物品之间用“|”“｜”、空格或换行分隔。爆率文件是 GBK 编码；UTF-8 和 UTF-16 的文件会转换为 GBK。\n"
    "有文字却没有一行爆率行的 .txt 文件保持原样。请先备份爆率文件。\n"
    "\n"
    "  --dry-run      不写入任何文件；列出每个要删除行的文件和这些行（带行号）\n"
    "  --keep-format  只删除匹配的行：文件的其余字节一概不变，没有删去任何行的文件不写入\n"
    "  --verbose      与 --dry-run 同用时，同时列出只会调整格式的文件和不像爆率文件的文件\n"
    "  --json         以一个 JSON 对象输出本次运行的汇总，代替文字\n"
    "  --no-backup    不保留运行记录（本次运行无法撤销）\n"
    "  --keep-runs N  本次运行后保留最新的 N 份运行记录（50）\n"
    "  --jobs N       同时改写 N 个文件（默认：$VELMORA_JOBS，否则 16）；N 不影响输出\n"
    "  --items-db 文件  用服务端的物品库（StdItems.DB）核对物品；不给出时，在“目录”及其上至五层目录中的\n"
    "                 Mud2/DB/、DBServer/ 或 DB/ 下查找。既没有爆率行提到、物品库中也没有的物品会列出；\n"
    "                 给出的文件无法读取是输入错误，找到的物品库无法读取只作提醒\n"
    "  --exclude 模式  不处理“目录”下路径与“模式”相符的文件夹和文件（“*”为一个文件夹名内的任意字符，“?”为\n"
    "                 一个字符，不分大小写）：B、'备份*'、'*/old'。它们不会被读取、写入，也不会被打开；汇总中会\n"
    "                 列出。可以给出多次；find、check、rename、rate 和 add 也接受\n"
    "  --undo 记录    恢复该次运行替换过、之后无人改动过的文件\n"
    "  --undo 目录    同上，针对该目录最近的一次运行\n"
    "  --list-runs    列出保留的运行记录：时间、操作、目录、物品、改动的文件数、删除的行数及状态\n"
    "                 （完成、中断、已撤销、部分撤销）；与 --json 一起用时输出一个数组\n"
    "  --help         显示本帮助并退出\n"
    "  --version      显示版本并退出\n"
    "\n"
    "运行记录保存在 $XDG_STATE_HOME/velmora/runs（~/.local/state/velmora/runs）。\n"
    "退出状态：0 完成；1 有文件保持原样未能处理（以“!”开头的行）；2 参数或输入有误；\n"
    "3 所列物品没有匹配任何行；128+N 被信号 N 中断。\n"
    "语言取决于 LC_ALL、LC_MESSAGES 或 LANG：zh_* 为中文，其他为英文。\n";

// Each edit's usage and what it does, in English and in Chinese; the options are a clean's (kEditOptions).
struct EditHelp {
    // Usage alone goes with a usage error, while usage, then about, then kEditOptions make up the
    // help. The Chinese fields replace the English ones when the language is Chinese.
    std::string_view usage, about, usageChinese, aboutChinese;
};

constexpr EditHelp kRenameHelp{
    "usage: velmora-clean rename [OPTIONS] DIRECTORY OLD NEW\n",
    "\n"
    "In every drop line (one whose first field is a rate such as 1/100) of the .txt drop tables below DIRECTORY\n"
    "whose item is OLD, the item becomes NEW. No other byte of any file changes; files without such a line are\n"
    "not written. NEW is one field (no blanks). A file that already drops NEW is named.\n"
    "Example: velmora-clean rename --dry-run /srv/MonItems 祝福油 新祝福油\n",
    "用法：velmora-clean rename [选项] 目录 原物品 新物品\n",
    "\n"
    "在“目录”下的 .txt 爆率文件中，把物品是“原物品”的每一行爆率行（第一个字段是 1/100 这样的爆率的行）的物品\n"
    "改为“新物品”。文件的其余字节一概不变，没有这样的行的文件不写入。新物品是一个字段（不含空格）。已经有\n"
    "新物品的文件会列出。\n"
    "例如：velmora-clean rename --dry-run /srv/MonItems 祝福油 新祝福油\n"};

constexpr EditHelp kRateHelp{
    "usage: velmora-clean rate [OPTIONS] DIRECTORY ITEMS RATE\n",
    "\n"
    "Changes the rate of every drop line of ITEMS (separated as for a clean) in the .txt drop tables below\n"
    "DIRECTORY. RATE is N/M (the new rate), xK (K times rarer: N/M becomes N/(M*K)) or /K (K times commoner:\n"
    "N/M becomes N/round(M/K), never below N/N). No other byte of any file changes.\n"
    "Example: velmora-clean rate /srv/MonItems '祝福油|超级祝福油' x10\n",
    "用法：velmora-clean rate [选项] 目录 物品 爆率\n",
    "\n"
    "修改“目录”下 .txt 爆率文件中所列物品（分隔方式与清理相同）的每一行爆率行的爆率。“爆率”可以是 N/M（设为\n"
    "该爆率）、xK（稀有 K 倍：N/M 变为 N/(M×K)）或 /K（常见 K 倍：N/M 变为 N/round(M/K)，不低于 N/N）。\n"
    "文件的其余字节一概不变。\n"
    "例如：velmora-clean rate /srv/MonItems '祝福油|超级祝福油' x10\n"};

constexpr EditHelp kAddHelp{
    "usage: velmora-clean add [OPTIONS] DIRECTORY \"N/M ITEM [COUNT]\" [MONSTER ...]\n",
    "\n"
    "Adds the drop line to the end of the drop tables of the MONSTERs (file names without .txt, or patterns\n"
    "with * and ?, such as '*骷髅*'; none: every drop table below DIRECTORY), in each file's own encoding and\n"
    "line ends. Tables that already drop ITEM are left as they are and named.\n"
    "Example: velmora-clean add /srv/MonItems '1/500 祝福油' '*骷髅*' 沃玛教主\n",
    "用法：velmora-clean add [选项] 目录 \"N/M 物品 [数量]\" [怪物 ...]\n",
    "\n"
    "在所列怪物（文件名去掉 .txt，或含 * 和 ? 的名称，如 '*骷髅*'；不写则为“目录”下所有爆率文件）的爆率文件\n"
    "末尾加上这一行爆率行，保持每个文件自己的编码和换行。已经有该物品的文件保持原样并列出。\n"
    "例如：velmora-clean add /srv/MonItems '1/500 祝福油' '*骷髅*' 沃玛教主\n"};

constexpr std::string_view kEditOptions =
    "\n"
    "  --dry-run      write nothing; list each file and its lines as they are and as they would become\n"
    "  --json         print the run's summary as one JSON object instead of the text\n"
    "  --no-backup    keep no run record of what is replaced (the run cannot be taken back)\n"
    "  --keep-runs N  keep the newest N run records after this run (50)\n"
    "  --jobs N       rewrite N files at a time\n"
    "  --items-db FILE  the server's items table to check the items against (as for a clean)\n"
    "  --monsters-db FILE  the server's monster table (Monster.DB or cfg_monster.xls; looked for as the items\n"
    "                 table when not given): an add refuses a monster name it lacks, which the server never reads\n"
    "  --exclude PATTERN  leave out the folders and files below DIRECTORY that match (as for a clean)\n"
    "  --help         show this help and exit\n"
    "\n"
    "The run is recorded as a clean is: velmora-clean --undo takes it back. Exit status: 0 done, 1 some files\n"
    "or lines were left as they were (a rate that cannot drop or is too long is never changed), 2 wrong\n"
    "arguments or input, 3 no line was found, 128+N stopped by signal N.\n";

constexpr std::string_view kEditOptionsChinese =
    "\n"
    "  --dry-run      不写入任何文件；列出每个文件及其中的行现在的样子和将变成的样子\n"
    "  --json         以一个 JSON 对象输出本次运行的汇总，代替文字\n"
    "  --no-backup    不保留运行记录（本次运行无法撤销）\n"
    "  --keep-runs N  本次运行后保留最新的 N 份运行记录（50）\n"
    "  --jobs N       同时改写 N 个文件\n"
    "  --items-db 文件  用服务端的物品库核对物品（与清理相同）\n"
    "  --monsters-db 文件  服务端的怪物库（Monster.DB 或 cfg_monster.xls；不给出时按物品库的方式查找）：\n"
    "                 加爆率时拒绝怪物库中没有的怪物名，服务端从不读取它们\n"
    "  --exclude 模式  不处理“目录”下与之相符的文件夹和文件（与清理相同）\n"
    "  --help         显示本帮助并退出\n"
    "\n"
    "本次运行与清理一样留下运行记录：velmora-clean --undo 可以撤销。退出状态：0 完成；1 有文件或行保持原样未能\n"
    "处理（无效或过长的爆率从不修改）；2 参数或输入有误；3 没有找到任何行；128+N 被信号 N 中断。\n";

// byEditKind picks in the order rename, rate, add, the same order editCommandName uses, so each
// kind gets its own help.
const EditHelp& editHelp(EditKind kind) {
    return *byEditKind(kind, &kRenameHelp, &kRateHelp, &kAddHelp);
}

// The program's name leads the reason as the system's own tools print it, in either language.
UsageError usageError(Language language, std::string_view reason, std::optional<EditKind> edit = std::nullopt) {
    // With an empty reason only the usage is returned. Otherwise a line such as "velmora-clean
    // rate: unknown option --x" comes first, and an edit's error shows that edit's usage rather
    // than the clean's.
    std::string message;
    if (!reason.empty()) {
        message = "velmora-clean";
        if (edit) message += " " + std::string(editCommandName(*edit));
        message += ": " + std::string(reason) + '\n';
    }
    if (edit) return {message + std::string(inLanguage(language, editHelp(*edit).usageChinese, editHelp(*edit).usage))};
    return {message + std::string(inLanguage(language, kUsageChinese, kUsage))};
}

// A count as strtol reads it (blanks before it and a "+" are taken), whole, within 1..most.
std::optional<int> countIn(const std::string& text, long most) {
    // strtol stops at the first byte it cannot read, so "5x" leaves end at "x" and is refused,
    // while "+5" and " 5" give 5. "0", or "65" for --jobs, falls outside 1..most, and an overflow
    // saturates to LONG_MAX, which fails the same check.
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < 1 || n > most) return std::nullopt;
    return static_cast<int>(n);
}

}  // namespace

std::variant<Settings, UsageError> parseArguments(const std::vector<std::string>& args, Language language,
                                                  std::optional<EditKind> edit) {
    Settings settings;
    bool undo = false;
    bool listRuns = false;
    // Holds one counted option. Its raw text is kept as a string and checked by countIn after the
    // parse, so a bad value gets needsANumber's message in the user's language rather than
    // CLI11's. `into` is written only when the option was given.
    struct Count {
        const char* name;
        long most;
        int* into;
        std::string text = {};
        CLI::Option* option = nullptr;
    };
    // --keep-runs accepts 1..100000 and --jobs 1..64. A valid value goes into settings.keepRuns or
    // settings.workers; otherwise those keep whatever Settings starts with.
    Count counts[] = {{"--keep-runs", 100000, &settings.keepRuns}, {"--jobs", 64, &settings.workers}};
    // Builds, for example, "--jobs needs a number from 1 to 64", or the Chinese wording, with the
    // usage of the clean or of `edit` below it.
    const auto needsANumber = [language, edit](const Count& count) {
        const std::string most = std::to_string(count.most);
        return usageError(
            language,
            std::string(count.name) + (language == Language::chinese ? " 需要 1 到 " + most + " 之间的数"
                                                                     : " needs a number from 1 to " + most),
            edit);
    };

    CLI::App app("", "velmora-clean");
    // Our own help text and messages: CLI11 only takes the line apart. Of an option given twice, the last holds.
    app.set_help_flag();
    // Unknown options are collected instead of thrown, so help and version can still win, and the
    // first unknown one can be named in our own words after the parse.
    app.allow_extras();
    // On Windows CLI11 would take "/srv" for an option: a path is an operand on every system.
    app.allow_windows_style_options(false);
    // With TakeLast, "--jobs 4 --jobs 8" leaves 8. --exclude and the operands set TakeAll for
    // themselves.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // These are kept as options and their counts are read after the parse, so a request for help
    // or version is answered even when the rest of the line is wrong.
    CLI::Option* help = app.add_flag("-h,--help");
    CLI::Option* version = app.add_flag("--version");
    app.add_flag("--dry-run", settings.dryRun);
    if (!edit) app.add_flag("--keep-format", settings.keepFormat);
    app.add_flag("--json", settings.json);
    app.add_flag("--verbose", settings.verbose);
    app.add_option("--items-db", settings.itemsDb);
    if (edit) app.add_option("--monsters-db", settings.monstersDb);
    addExcludeOption(app, settings.exclude);
    // The "!" prefix makes the flag store false: --no-backup sets settings.backup to false, and
    // without it backup is not written.
    app.add_flag("!--no-backup", settings.backup);
    // Each count is read into its own text field rather than its int, so CLI11 converts nothing
    // itself.
    for (Count& count : counts)
        count.option = app.add_option(count.name, count.text);
    if (!edit) {
        app.add_flag("--undo", undo);
        app.add_flag("--list-runs", listRuns);
    }
    // Every operand, each as typed: a positional takes more only while it has fewer than it expects, or else
    // through allow_extra_args, which would split an operand like "[a,b]" at its commas.
    CLI::Option* operands = app.add_option("operands")->expected(1 << 20)->allow_extra_args(false);
    // TakeAll keeps every operand in order, so results() later gives them exactly as typed, commas
    // and brackets included.
    operands->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

    // CLI11's parse of a vector takes its arguments in reverse order, popping from the back, so
    // args is reversed first; passed as typed, the line would be read backwards.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // For "DIR ITEMS --keep-runs" with nothing after it, the catch sets needsANumber's message for
    // --keep-runs. Any other parse error keeps CLI11's English text, led by "参数有误：" in Chinese.
    std::optional<UsageError> parseError;
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // An option that takes a number came last, without one; else CLI11's own words ("--json=maybe").
        for (const Count& count : counts)
            if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && args.back() == count.name)
                parseError = needsANumber(count);
        // CLI11 words its own errors in English.
        if (!parseError)
            parseError = usageError(language, std::string(inLanguage(language, "参数有误：", "")) + e.what(), edit);
    }
    // Whatever else is wrong, a request for help or the version is answered.
    if (help->count() > 0 || version->count() > 0) {
        // When both are given, help wins over version.
        settings.action = help->count() > 0 ? Action::help : Action::version;
        return settings;
    }
    // "--help --json=maybe" prints the help, while "--json=maybe" alone ends here with this error.
    if (parseError) return *parseError;
    // CLI11 lists "--" among the arguments it did not take.
    for (const std::string& unknown : app.remaining())
        if (unknown != "--")
            return usageError(language, std::string(inLanguage(language, "未知选项 ", "unknown option ")) + unknown,
                              edit);
    // A count reaching here was accepted by CLI11 only as text, so "--jobs 0" or "--jobs=abc"
    // fails countIn at this point. The first bad one, in the order --keep-runs then --jobs, is
    // reported.
    for (const Count& count : counts) {
        if (count.option->count() == 0) continue;
        const std::optional<int> n = countIn(count.text, count.most);
        if (!n) return needsANumber(count);
        *count.into = *n;
    }
    // The checks below depend only on how many operands there are, not on what they hold.
    settings.operands = operands->results();
    if (edit) {
        const std::size_t given = settings.operands.size();
        // add needs the directory and the drop line, then takes any number of monsters, so it
        // needs two or more operands; rename and rate need exactly three. A wrong count shows only
        // the edit's usage, with no reason line.
        if (*edit == EditKind::add ? given < 2 : given != 3) return usageError(language, "", edit);
        return settings;
    }
    // --list-runs takes precedence over --undo in picking the action, but giving both is refused
    // by the check below anyway.
    settings.action = listRuns ? Action::listRuns : undo ? Action::undo : Action::clean;
    // --list-runs takes no operand, --undo takes one run name or directory, and a clean takes the
    // directory and the items. So "velmora-clean --undo" with nothing after it is a usage error.
    const std::size_t wanted = listRuns ? 0 : undo ? 1 : 2;
    if (settings.operands.size() != wanted || (listRuns && undo)) return usageError(language, "");
    return settings;
}

// "--exclude a b" takes only a as a pattern and leaves b an operand. "--exclude a --exclude b"
// keeps both, unlike the TakeLast default that parseArguments sets for the other options.
void addExcludeOption(CLI::App& app, std::vector<std::string>& into) {
    // One pattern an occurrence, never the operands after it; every occurrence counts.
    app.add_option("--exclude", into)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Converts each pattern from UTF-8 to GBK, keeping their order and their count.
std::vector<std::string> excludePatterns(const std::vector<std::string>& utf8Patterns) {
    std::vector<std::string> patterns;
    for (const std::string& pattern : utf8Patterns)
        patterns.push_back(utf8ToGbk(pattern, '\xFF'));
    return patterns;
}

// The full help for a clean: the usage first, then the options, in Chinese or in English.
std::string helpText(Language language) {
    if (language == Language::chinese) return std::string(kUsageChinese) + std::string(kOptionsChinese);
    return std::string(kUsage) + std::string(kOptions);
}

// Also the word usageError puts after "velmora-clean" in an edit's messages.
std::string_view editCommandName(EditKind kind) {
    return byEditKind<std::string_view>(kind, "rename", "rate", "add");
}

// An edit's help: its usage, then what it does, then the options every edit shares.
std::string editHelpText(EditKind kind, Language language) {
    const EditHelp& help = editHelp(kind);
    if (language == Language::chinese)
        return std::string(help.usageChinese) + std::string(help.aboutChinese) + std::string(kEditOptionsChinese);
    return std::string(help.usage) + std::string(help.about) + std::string(kEditOptions);
}

// VELMORA_VERSION must be a string literal, since it is joined to the literals around it by
// adjacent-literal concatenation.
std::string versionText() {
    return "velmora-clean " VELMORA_VERSION "\n";
}
