#include "sys/state_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "sys/codepage.h"

namespace {

// The folder the state directory hangs from, and the names below it down to the state directory.
struct StateBase {
    std::string base;  // XDG_STATE_HOME, or the user's home
    bool fromXdg = false;
    std::vector<std::string> below;
};

StateBase stateBase() {
    // As XDG says: a relative XDG_STATE_HOME is ignored, so records never land relative to where we started.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return {state, true, {"velmora"}};
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] == '/' ? home : "";
    if (base.empty()) {
        const passwd* user = ::getpwuid(::geteuid());
        if (user && user->pw_dir && user->pw_dir[0] == '/') base = user->pw_dir;
    }
    if (base.empty()) return {};
    return {base, false, {".local", "state", "velmora"}};
}

std::vector<std::string> namesOf(const std::string& path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t at; start <= path.size(); start = at + 1) {
        at = path.find('/', start);
        if (at == std::string::npos) at = path.size();
        const std::string name = path.substr(start, at - start);
        if (!name.empty() && name != ".") names.push_back(name);
    }
    return names;
}

}  // namespace

SystemName stateDirectory() {
    const StateBase state = stateBase();
    if (state.base.empty()) return {};
    std::string path = state.base;
    for (const std::string& name : state.below)
        path += "/" + name;
    return path;
}

std::string stateDirectoryText() {
    return utf8ToGbk(stateDirectory(), '?');
}

bool isOwnEntry(const FileStamp& stamp) {
    return (stamp.owner == ::geteuid() || stamp.owner == 0) && (stamp.mode & (S_IWGRP | S_IWOTH)) == 0;
}

TreeDirectory openStateDirectory(bool create, TreeError& error, std::string& refused) {
    error = TreeError::none;
    refused.clear();
    const StateBase state = stateBase();
    std::vector<std::string> names = namesOf(state.base);
    const std::size_t baseEnd = names.size();  // folder i is "/" for 0, names[i - 1] after
    for (const std::string& name : names) {
        // ".." would make the folders checked others than the ones reached.
        if (name == "..") {
            error = TreeError::notFound;
            return {};
        }
    }
    if (state.base.empty()) {
        error = TreeError::notFound;
        return {};
    }
    names.insert(names.end(), state.below.begin(), state.below.end());
    const uid_t me = ::geteuid();
    std::string path = "/";
    TreeDirectory at = openSystemDirectory(path, false, error);
    bool checking = false;
    for (std::size_t i = 0; i <= names.size() && at.isOpen(); ++i) {
        if (i > 0) {
            path += (i > 1 ? "/" : "") + names[i - 1];
            TreeDirectory next = openSubdirectory(at, names[i - 1], error);
            // Above the folders checked, a link is the system's own business (/home may point elsewhere).
            if (!next.isOpen() && error == TreeError::link && !checking) next = openSystemDirectory(path, false, error);
            if (!next.isOpen() && error == TreeError::notFound && create)
                next = makeSubdirectory(at, names[i - 1], error);
            if (!next.isOpen()) {
                if (error == TreeError::link) refused = utf8ToGbk(path, '?');
                return {};
            }
            at = std::move(next);
        }
        const FileStamp stamp = directoryStamp(at);
        // From the home down; from XDG_STATE_HOME down, and from the first folder of the user's above it.
        if (!checking) checking = i >= baseEnd || (state.fromXdg && stamp.owner == me);
        if (!checking) continue;
        const bool owned = stamp.owner == me || stamp.owner == 0;
        const bool private_ = (stamp.mode & (S_IWGRP | S_IWOTH)) == 0;
        // A sticky root folder lets others add names but not take or rename ours: fine above the base only.
        const bool sticky = i < baseEnd && stamp.owner == 0 && (stamp.mode & S_ISVTX) != 0;
        if (!owned || !(private_ || sticky)) {
            error = TreeError::accessDenied;
            refused = utf8ToGbk(path, '?');
            return {};
        }
    }
    return at;
}
