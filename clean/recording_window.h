#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "clean/window_ops.h"

// The test window: answers the two boxes with fixed texts and records each window call, and each
// pumpEvents while it lives, as one line in UTF-8 ("messageBox(清理完毕。, )"), so that tests compare
// the whole transcript.
class RecordingWindow final : public WindowOps {
public:
    // The boxes' contents, GBK.
    RecordingWindow(std::string directory, std::string items);
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    std::string editBoxText(Control box) override;
    void setDisabled(Control control, bool disabled) override;
    void setStatusText(int pane, std::string_view text) override;
    void messageBox(std::string_view text, std::string_view caption) override;
    // True from the `closeAfterPumps`-th pump on (never when it is negative).
    bool closeRequested() override;

    std::vector<std::string> calls;
    int closeAfterPumps = -1;

private:
    static void pump();
    std::string directory_;
    std::string items_;
    int pumps_ = 0;
};
