#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "sys/file_services.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

// Helpers shared by the file-service tests of every platform.

// The tree's root as a GBK path, with `relative` (UTF-8) appended after a separator when given.
inline std::string gbkPath(const TempTree& tree, std::string_view relative = "") {
    return gbk(tree.root()) + (relative.empty() ? "" : "/" + gbk(relative));
}

// Every name an enumeration returns, sorted, since the file system chooses the order.
inline std::vector<std::string> enumerate(std::string_view pattern, int mask, bool filesOnly) {
    FindHandle handle = nullptr;
    std::vector<std::string> names;
    for (std::string name = findEntry(pattern, mask, filesOnly, handle); !name.empty();
         name = findEntry("", mask, filesOnly, handle)) {
        names.push_back(name);
        EXPECT_NE(handle, nullptr);
    }
    EXPECT_EQ(handle, nullptr);
    std::sort(names.begin(), names.end());
    return names;
}

struct ExistsCase {
    const char* name;
    std::string path;  // GBK, appended to the tree's root after "/" unless `absolute`
    bool absolute;
    bool want;
};

inline void expectExists(const TempTree& tree, const ExistsCase& c) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fileExists(c.absolute ? c.path : gbkPath(tree) + "/" + c.path), c.want);
}

struct PatternCase {
    const char* name;
    std::string pattern;  // GBK last component
    std::vector<std::string> want;
};

inline void expectMatches(const TempTree& tree, const PatternCase& c) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> want = c.want;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(enumerate(gbkPath(tree) + "/" + c.pattern, kAttrWalkMask, false), want);
}
