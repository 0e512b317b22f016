#include "sys/state_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "sys/codepage.h"

SystemName stateDirectory() {
    // As XDG says: a relative XDG_STATE_HOME is ignored, so records never land relative to where we started.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/velmora";
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] == '/' ? home : "";
    if (base.empty()) {
        const passwd* user = ::getpwuid(::geteuid());
        if (user && user->pw_dir && user->pw_dir[0] == '/') base = user->pw_dir;
    }
    if (base.empty()) return {};
    return base + "/.local/state/velmora";
}

std::string stateDirectoryText() {
    return utf8ToGbk(stateDirectory(), '?');
}
