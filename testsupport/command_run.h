#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/clean_command.h"
#include "clean/messages.h"
#include "sys/tree.h"
#include "testsupport/temp_tree.h"

// What a command line gave: its exit status and everything it printed.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// `velmora-clean ARGS` run in this process, through the command's own entry. Chinese unless told, whatever the
// machine's locale: most tests pin the job's Chinese sentences.
inline CommandRun runCommand(const std::vector<std::string>& args, bool errIsTerminal = false,
                             Language language = Language::chinese) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = runCleanCommand(args, out, err, errIsTerminal, language);
    // The command sets the language of the job's sentences for the process; the other tests read Chinese.
    setMessageLanguage(Language::chinese);
    return {status, out.str(), err.str()};
}

// A file's path as the walk prints it: the tree's root joined with the platform's separator.
inline std::string walkedPath(const TempTree& tree, const std::string& name) {
    return tree.root() + kPathSeparator + name;
}

// A text as a JSON string holds it: the backslashes of a Windows path doubled.
inline std::string jsonText(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}
