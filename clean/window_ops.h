#pragma once

#include <string>
#include <string_view>

// Everything the job may do to a window. Texts are GBK bytes.
enum class Control { 编辑框1, 编辑框2, 按钮1 };  // the design names; g++ takes UTF-8 identifiers

class WindowOps {
public:
    // A fresh copy of the box's content, untrimmed.
    virtual std::string editBoxText(Control box) = 0;
    // Greys the control out (true) or enables it again (false).
    virtual void setDisabled(Control control, bool disabled) = 0;
    // Replaces the text of pane 0 or 1 of 状态条1; any other pane changes nothing.
    virtual void setStatusText(int pane, std::string_view text) = 0;
    // Shows a modal box with one OK button and waits for it; "" as caption titles it "信息：".
    virtual void messageBox(std::string_view text, std::string_view caption) = 0;
    // True once the user has asked to close the window during a job: the job then stops after the file in
    // progress and touches the window no more.
    virtual bool closeRequested() { return false; }

protected:
    ~WindowOps() = default;  // never deleted through the interface
};
