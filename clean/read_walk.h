#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "clean/exclusion.h"
#include "clean/job.h"
#include "sys/tree.h"

// What a read-only look at a tree hears of it, as walkReadOnly meets it.
struct ReadOnlyWalk {
    std::vector<FileStamp> skipped;  // identities of folders never entered: the run records' own
    std::stop_token stop;            // checked before each entry; once asked, nothing more is visited
    // An entry named like a drop file that is no folder (a regular file, a link, a FIFO ...), in `folder`, with
    // its path as shown.
    std::function<void(const TreeDirectory& folder, const TreeEntry& entry, const std::string& path)> dropFile;
    // A folder that could not be opened or listed, or a link to a folder: never entered. May be empty.
    std::function<void(LeftAlone folder)> notEntered = {};
    // Entries left out, never opened (clean/exclusion.h), by their path as shown. May be empty.
    ExcludeFilter excluded = {};
};

// Visits everything below the open folder `folder`, whose path the user sees as `path`, depth first in the
// order the folder lists it, entering each folder through its parent and never through a link, as the
// cleaning walk does (clean/walk.h), but writing nothing and holding one folder open per level only.
// "D:\怪物" with 鸡.txt and 洞穴\蛇.TXT → dropFile for "D:\怪物\鸡.txt", then "D:\怪物\洞穴\蛇.TXT".
void walkReadOnly(const TreeDirectory& folder, const std::string& path, const ReadOnlyWalk& walk);

// Why a folder could not be entered (`error` from opening or listing it), as a walk names it: a link, or 无法打开目录
// with its detail ("没有权限").
LeftAlone folderNotEntered(std::string path, TreeError error);
