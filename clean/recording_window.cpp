/*
 * Answers the two edit boxes from fixed GBK texts and appends every window call to `calls` as one
 * line, its texts turned from GBK to UTF-8. The constructor makes this window the file-wide
 * `current` and installs the static pump, which counts and logs "pumpEvents" on whichever window
 * is current. The destructor removes both, so a second window built meanwhile would lose its pump
 * too.
 */
#include "clean/recording_window.h"

#include "sys/codepage.h"
#include "sys/event_pump.h"

namespace {

// The window the static pump reports to; null while no window lives, and then a pump does nothing.
RecordingWindow* current = nullptr;

std::string controlName(Control control) {
    switch (control) {
        case Control::编辑框1:
            return "编辑框1";
        case Control::编辑框2:
            return "编辑框2";
        case Control::按钮1:
            return "按钮1";
    }
    return "?";
}

}  // namespace

RecordingWindow::RecordingWindow(std::string directory, std::string items)
    : directory_(std::move(directory)), items_(std::move(items)) {
    current = this;
    setEventPump(&RecordingWindow::pump);
}

RecordingWindow::~RecordingWindow() {
    setEventPump(nullptr);
    current = nullptr;
}

std::string RecordingWindow::editBoxText(Control box) {
    calls.push_back("editBoxText(" + controlName(box) + ")");
    // Every control other than 编辑框1, 按钮1 included, gets the items text.
    return box == Control::编辑框1 ? directory_ : items_;
}

void RecordingWindow::setDisabled(Control control, bool disabled) {
    calls.push_back("setDisabled(" + controlName(control) + ", " + (disabled ? "true" : "false") + ")");
}

void RecordingWindow::setStatusText(int pane, std::string_view text) {
    calls.push_back("setStatusText(" + std::to_string(pane) + ", " + gbkToUtf8(text) + ")");
}

void RecordingWindow::messageBox(std::string_view text, std::string_view caption) {
    calls.push_back("messageBox(" + gbkToUtf8(text) + ", " + gbkToUtf8(caption) + ")");
}

bool RecordingWindow::closeRequested() {
    // With closeAfterPumps 2: false after zero or one pump, true from the second on.
    return closeAfterPumps >= 0 && pumps_ >= closeAfterPumps;
}

void RecordingWindow::pump() {
    if (!current) return;
    ++current->pumps_;
    current->calls.push_back("pumpEvents");
}
