#include "sys/file_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "sys/codepage.h"
#include "sys/file_services_body.h"

const char kPathSeparator = '/';

// A wildcard search reads `dir`; a search for one named entry holds that entry until it is delivered.
struct FindState {
    DIR* dir = nullptr;
    std::string namePattern;  // the last component, GBK
    bool singlePending = false;
    std::string singleName;
    int singleAttributes = 0;
};

namespace {

// Only these bytes start a two-byte GBK character; FF, which stands for what a name read from disk could
// not convert, is a character of its own.
std::size_t charLength(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    return b >= 0x81 && b <= 0xFE && i + 1 < s.size() ? 2 : 1;
}

bool onlyStars(std::string_view s) {
    return s.find_first_not_of('*') == std::string_view::npos;
}

// Matches one GBK name, character by character and case-sensitively as Linux names are: "?" is exactly one
// character (祝 counts once), "*" any run of characters. A "." followed only by stars at the end of the
// pattern also matches a name that has ended, so "*.*" matches "readme" and "a.*" matches "a".
bool matchesPattern(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    for (;;) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starN = n;
            continue;
        }
        if (n == name.size()) {
            const std::string_view rest = pattern.substr(p);
            if (onlyStars(rest) || (rest.size() > 1 && rest[0] == '.' && onlyStars(rest.substr(1)))) return true;
        } else if (p < pattern.size()) {
            const std::size_t pl = charLength(pattern, p);
            const std::size_t nl = charLength(name, n);
            if (pattern[p] == '?' || pattern.substr(p, pl) == name.substr(n, nl)) {
                p += pl;
                n += nl;
                continue;
            }
        }
        if (starP == std::string_view::npos || starN == name.size()) return false;
        starN += charLength(name, starN);
        n = starN;
        p = starP;
    }
}

int attributesOf(const struct stat& st, std::string_view name) {
    if (S_ISDIR(st.st_mode)) return kAttrDirectory;
    if (!S_ISREG(st.st_mode)) return kAttrNormal;  // links, FIFOs, sockets, devices: the walk never gets them
    int attributes = kAttrArchive;
    // Mode bits, not access(): root may write anything, yet the owner's missing write bit is what counts.
    if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
    if (!name.empty() && name[0] == '.') attributes |= kAttrHidden;
    return attributes;
}

// Opens a search on `pattern`, or gives nothing when it can name no entry.
std::unique_ptr<FindState> startSearch(std::string_view pattern) {
    if (pattern.empty()) return nullptr;
    const std::optional<std::string> utf8 = gbkToUtf8Strict(pattern);
    if (!utf8) return nullptr;
    // "/" is never part of a GBK or UTF-8 multibyte character, so the last 2F byte ends the directory part.
    const std::size_t cut = pattern.rfind(kPathSeparator);
    const std::string_view last = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
    if (last.empty()) return nullptr;  // a trailing separator finds nothing, even on a directory

    auto state = std::make_unique<FindState>();
    if (last.find_first_of("*?") == std::string_view::npos) {
        struct stat st;
        if (lstat(utf8->c_str(), &st) != 0) return nullptr;
        state->singlePending = true;
        state->singleName = std::string(last);
        state->singleAttributes = attributesOf(st, last);
        return state;
    }
    const std::size_t utf8Cut = utf8->rfind(kPathSeparator);
    const std::string directory = utf8Cut == std::string::npos ? "." : utf8->substr(0, utf8Cut + 1);
    state->dir = opendir(directory.c_str());
    if (!state->dir) return nullptr;
    state->namePattern = std::string(last);
    return state;
}

// The next entry of the search, in the file system's order, with its attribute word. When the caller takes
// every regular file (`fileBitsMatter` false), one is not looked at closer: its word is then kAttrArchive alone.
bool nextEntry(FindState& state, std::string& name, int& attributes, bool fileBitsMatter = true) {
    if (state.singlePending) {
        state.singlePending = false;
        name = std::move(state.singleName);
        attributes = state.singleAttributes;
        return true;
    }
    if (!state.dir) return false;
    while (const dirent* entry = readdir(state.dir)) {
        name = utf8ToGbk(entry->d_name, '\xFF');
        if (!matchesPattern(state.namePattern, name)) continue;
        if (entry->d_type == DT_DIR) {
            attributes = kAttrDirectory;
        } else if (entry->d_type == DT_REG && !fileBitsMatter) {
            // Spares the walk a stat per drop file in each of its two passes.
            attributes = kAttrArchive;
        } else if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) {
            struct stat st;
            // An entry removed since readdir saw it carries no attribute the walk asks for.
            attributes = fstatat(dirfd(state.dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                             ? attributesOf(st, name)
                             : kAttrNormal;
        } else {
            attributes = kAttrNormal;
        }
        return true;
    }
    return false;
}

}  // namespace

bool fileExists(std::string_view path) {
    std::unique_ptr<FindState> search = startSearch(path);
    if (!search) return false;
    std::string name;
    int attributes = 0;
    const bool found = nextEntry(*search, name, attributes);
    closeFind(search.release());
    return found;
}

std::string findEntry(std::string_view pattern, int attributeMask, bool filesOnly, FindHandle& handle) {
    if (!pattern.empty()) {
        closeFind(handle);
        handle = startSearch(pattern).release();
    }
    if (!handle) return {};
    std::string name;
    int attributes = 0;
    // Every regular file carries the archive bit: a mask with it takes them all, whatever else they carry.
    const bool fileBitsMatter = !filesOnly && (attributeMask & kAttrArchive) == 0;
    while (nextEntry(*handle, name, attributes, fileBitsMatter)) {
        if (acceptsEntry(attributes, attributeMask, filesOnly)) return name;
    }
    closeFind(handle);
    handle = nullptr;
    return {};
}

void closeFind(FindHandle handle) {
    if (!handle) return;
    if (handle->dir) closedir(handle->dir);
    delete handle;
}
