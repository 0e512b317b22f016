#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "clean/job.h"
#include "clean/request.h"

class WindowShell;

// The questions a window asks before a run, against the everyday mistakes: a folder one level too high (it
// holds MonItems), and items the tree does not name (misspelt, most likely). Both are skipped when nothing is
// amiss.

// The items of `request` that no drop line of its tree names, with the names near them from the tree and the
// items table (clean/suggest.h). Reads the tree, leaving out what the request excludes.
struct UnknownItems {
    std::vector<std::string> items;
    std::vector<ItemSuggestion> suggestions;
};
UnknownItems unknownItems(const CleanRequest& request);

// "这些物品在爆率文件中没有找到：祝福由（是不是要找：祝福油？）、银条\n仍要开始？" (GBK).
std::string unknownItemsQuestion(const UnknownItems& unknown);

// Asks the window's questions for the run `request` is (a preview when `dryRun`): before either, the
// wrong-folder question (改用 …/MonItems puts that folder in 编辑框1 and makes the request again from the window,
// 仍用此目录 goes on, 取消 stops), then one for each subfolder that looks like a backup (排除 B leaves it out of
// this run, 仍然包括 goes on, 取消 stops); before a real run, the unknown-items one. False when the user chose not to
// run; `request` is then as it was.
bool guardRun(WindowShell& shell, CleanRequest& request, bool dryRun, const std::filesystem::path& programDir);
