#pragma once

#include <string_view>

#include "clean/window_ops.h"

// Why a drop file was left exactly as it was.
enum class LeftAloneReason {
    notLoaded,   // vanished, unreadable, a directory named x.txt, or a name that does not round-trip
    holdsNul,    // a 00 byte in its text would cut its lines
    badUtf16,    // taken for UTF-16 but of odd length, with a lone surrogate, or with a character GBK lacks
    badUtf8,     // taken for UTF-8 but not decoding to its end, or with a character GBK lacks
    readOnly,    // its new content could not be saved: the owner may not write it
    saveFailed,  // its new content could not be saved: the write failed, nothing was changed
};

// What a front end may learn of each file beyond the window operations (the terminal lists them).
class JobObserver {
public:
    virtual void fileLeftAlone(std::string_view path, LeftAloneReason reason) = 0;
    // In a dry run: `path` would change (told once, before its lines).
    virtual void fileWouldChange(std::string_view path) { (void)path; }
    // In a dry run: `line` of `path`, blanks collapsed and without its line end, would go. Once per line.
    virtual void lineWouldGo(std::string_view path, std::string_view line) = 0;

protected:
    ~JobObserver() = default;
};

struct JobOptions {
    bool dryRun = false;              // judge every file, write none
    JobObserver* observer = nullptr;  // told of files left alone and, in a dry run, of lines that would go
};

// The click of 按钮1: checks both boxes, builds itemKeys, counts and then rewrites every drop file below
// the directory, and reports the end in the status bar and a message box.
void onStartClicked(WindowOps& window, const JobOptions& options = {});

// Short Chinese description of a reason, for listings.
std::string_view leftAloneReasonText(LeftAloneReason reason);
