/*
 * Gives each test a fresh directory under the system temporary folder and reads and writes UTF-8
 * relative paths below it. Failures are reported as non-fatal gtest failures rather than
 * exceptions, and the destructor removes the whole tree.
 */
#include "testsupport/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Names are UTF-8 bytes whatever the platform: std::filesystem takes them as such through char8_t.
fs::path fsPath(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace

TempTree::TempTree() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::random_device random;
    // The clock is mixed into the seed, so two processes whose random_device gives the same value
    // still pick different names.
    std::mt19937_64 next(random() ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // create_directory returns false for a name that already exists, so a clash moves on to
    // another name, up to 100 tries.
    for (int i = 0; i < 100 && root_.empty(); ++i) {
        const fs::path candidate = base / ("velmora-test-" + std::to_string(next() % 1000000000));
        if (fs::create_directory(candidate, ec)) root_ = utf8Of(candidate);
    }
    if (root_.empty()) ADD_FAILURE() << "cannot make a temporary directory";
}

TempTree::~TempTree() {
    // Read-only files and directories would stop the removal; give write permission back first.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(fsPath(root_), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Links are skipped because permissions follows them and would change targets outside the
        // tree.
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(fsPath(root_), ec);
}

std::string TempTree::path(std::string_view relative) const {
    if (relative.empty()) return root_;
    // path("a/b") is root + "/a/b"; an empty relative path gives the root itself.
    return root_ + "/" + std::string(relative);
}

void TempTree::write(std::string_view relative, std::string_view bytes) const {
    const fs::path p = fsPath(path(relative));
    std::error_code ec;
    // An error here is ignored and shows up as the write failure below.
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path(relative);
}

void TempTree::mkdir(std::string_view relative) const {
    std::error_code ec;
    fs::create_directories(fsPath(path(relative)), ec);
    if (ec) ADD_FAILURE() << "cannot make " << path(relative);
}

std::string TempTree::read(std::string_view relative) const {
    std::ifstream in(fsPath(path(relative)), std::ios::binary);
    // "<missing>" tells a file that cannot be opened apart from an empty file, which reads as "".
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempTree::exists(std::string_view relative) const {
    std::error_code ec;
    // symlink_status counts a dangling link as existing.
    return fs::exists(fs::symlink_status(fsPath(path(relative)), ec));
}

std::string TempTree::listing(std::string_view relative) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fsPath(path(relative)), ec))
        names.push_back(utf8Of(e.path().filename()));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}
