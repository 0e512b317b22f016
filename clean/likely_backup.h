#pragma once

#include <string>
#include <string_view>
#include <vector>

// A copy of the drop tables kept inside the tree (B/ in some releases, 备份20240101/ by hand): a subfolder whose
// drop tables repeat most of the top level's monster names. A run would edit it along with the live tables.

struct LikelyBackup {
    std::string name;  // the subfolder's, as shown (GBK): a pattern for --exclude as it stands
    int repeated = 0;  // its drop tables named as one of the top level's
};

// The subfolders right inside the folder `location` (GBK) that hold at least half as many drop tables named
// as the top level's (letter case aside) as the top level has, and at least kLeastRepeated of them; those that
// the patterns `exclude` leave out already are passed over. Nothing for a folder that cannot be listed.
constexpr int kLeastRepeated = 3;
std::vector<LikelyBackup> likelyBackups(std::string_view location, const std::vector<std::string>& exclude = {});

// "子文件夹 B 中有 187 个与上层同名的爆率文件，可能是备份" (GBK).
std::string likelyBackupWarning(const LikelyBackup& backup);
