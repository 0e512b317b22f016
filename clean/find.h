#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "clean/job.h"
#include "clean/request.h"

// A look for drop lines, ready to go: the checks on what was typed have passed. Texts are GBK.
struct FindRequest {
    std::string directory;           // as the user sees it (CleanRequest::directory)
    std::string location;            // what is opened
    std::vector<std::string> items;  // trimmed, each once, in input order
    // Patterns of the entries left out (clean/exclusion.h).
    std::vector<std::string> exclude = {};
};

// A drop line of a listed item, where it stands.
struct FoundLine {
    std::string path;     // of its file, as shown: "D:\怪物\鸡.txt"
    std::string monster;  // the file's name without its ".txt": 鸡
    int number = 0;       // of the physical line, from 1, after decoding
    std::string rate;     // its first field: "1/100"
    std::string text;     // as it stands after decoding, blanks not collapsed, without its end
};

// The drop lines of one listed item, in walk order and by line within a file.
struct FoundItem {
    std::string item;
    std::vector<FoundLine> lines;
};

// What a look found; nothing was written.
struct FindResult {
    bool ran = false;                        // the input checks passed and the tree was walked
    InputProblem problem;                    // when it did not run: why
    bool stopped = false;                    // a stop request ended the walk early: what was found so far
    std::int32_t fileTotal = 0;              // drop files the counting pass found
    std::int32_t fileDone = 0;               // drop files looked at
    std::vector<FoundItem> items;            // every listed item, in input order, found or not
    std::vector<std::string> notDropTables;  // text files without a single drop line, in walk order
    // The entries left out, by path as shown, in walk order.
    std::vector<std::string> excluded;
    // What a front end warned of before the look (a folder that holds MonItems).
    std::vector<std::string> warnings;
    std::vector<LeftAlone> leftAlone;        // files that could not be read whole, and folders not entered
};

// The checks of a look, as those of a clean (makeCleanRequest) except the items table, which a look needs not,
// and with its own words for an empty list. "" → 请输入怪物目录; " | " → 没有要查找的物品。; "a|b|a" → items {a, b}.
std::variant<FindRequest, InputProblem> makeFindRequest(const TypedInput& typed,
                                                        const std::filesystem::path& programDir);

// Looks through every drop file below the request's folder for the drop lines whose item (the second field,
// blanks collapsed) equals a listed item byte for byte, as a run finds the lines it would remove: read through
// the folder and never a link, decoded from UTF-8 or UTF-16, the run records' folders skipped. Nothing is
// written; the tree is shared with other looks and dry runs but not with a run that writes. A file that cannot
// be read whole (a link, too big, a 00 byte, broken UTF-8 or UTF-16, a character GBK lacks) is left alone with its
// reason, and a text without a drop line is named among notDropTables, as a run names them. The sink hears
// `counted`, then `progress` after each drop file, `fileLeftAlone` and `fileNotDropTable` as they happen; once
// `stop` is asked, no file is read any more.
FindResult runFind(const FindRequest& request, JobSink& sink, std::stop_token stop = {});

// Every line found, over all items.
int linesFound(const FindResult& result);

// The listed items no drop line named, in input order.
std::vector<std::string> itemsFoundNowhere(const FindResult& result);
