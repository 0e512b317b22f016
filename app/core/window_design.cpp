#include "app/core/window_design.h"

#include <cassert>

#include "velmora_version.h"

namespace {

using enum ControlKind;

// 编辑框1 gives 按钮_浏览 its right end: the two end where the box alone ended, at 444.
constexpr int kBrowseWidth = 24;

// The window grew by this row for 选择框1, between the buttons and 状态条1, which stays docked at the bottom.
constexpr int kStatusBarHeight = 20;
constexpr int kStatusBarTop = kClientHeight - kStatusBarHeight;

// A Linux user has no D: drive: the box starts empty there, until a run's directory is kept.
#ifdef _WIN32
constexpr const char16_t* kDefaultDirectory = u"D:\\MirServer\\Mir200\\Envir\\MonItems";
#else
constexpr const char16_t* kDefaultDirectory = u"";
#endif

constexpr ControlDesign kControls[] = {
    // id, name, kind, x, y, width, height, text, colour, font size, tab stop, disabled during a run, ticked
    {control_id::标签_怪物目录, u"标签_怪物目录", label, 8, 8, 56, 24, u"爆率目录", kBlack, 0, false, false, false},
    {control_id::编辑框1, u"编辑框1", editBox, 68, 8, 376 - kBrowseWidth, 24, kDefaultDirectory, kBlack, 0, true, true,
     false},
    // Clicked, not tabbed to: the keyboard cycle stays the boxes and the buttons below.
    {control_id::按钮_浏览, u"按钮_浏览", pushButton, 444 - kBrowseWidth, 8, kBrowseWidth, 24, u"…", kBlack, 0, false,
     true, false},
    {control_id::标签_清理物品, u"标签_清理物品", label, 8, 48, 56, 24, u"清理物品", kBlack, 0, false, false, false},
    {control_id::编辑框2, u"编辑框2", editBox, 68, 48, 376, 24, u"", kBlack, 0, true, true, false},
    {control_id::标签_提示, u"标签_提示", label, 68, 72, 372, 24, u"多个物品用|分割，如：祝福油|超级祝福油", kTeal, 0,
     false, false, false},
    {control_id::标签_提示3, u"标签_提示3", label, 68, 96, 372, 24, u"不支持#call，如果有#call的先加群下载call还原工具",
     kTeal, 0, false, false, false},
    // Stops a run as the close button does, after the files in progress; greyed out unless a run goes on.
    {control_id::按钮_停止, u"按钮_停止", pushButton, 8, 144, 72, 32, u"停止", kBlack, 0, false, false, false},
    {control_id::按钮_预览, u"按钮_预览", pushButton, 88, 144, 80, 32, u"预览", kBlack, 0, true, true, false},
    {control_id::按钮1, u"按钮1", pushButton, 176, 144, 80, 32, u"开始清理", kBlack, 0, true, true, false},
    // The warning to back up first is the switch that keeps the run's record, ticked at start.
    // Wider than the label it was by its tick box, so the whole warning shows. Read at the start of a run, so
    // greyed out while it goes on.
    {control_id::标签_提示2, u"标签_提示2", checkBox, 264, 148, 140, 24, u"（清理前先备份）", kBlack, 14, false, true,
     true},
    // Read at the start of a run and kept with its inputs, so it is greyed out while the run goes on.
    {control_id::选择框1, u"选择框1", checkBox, 8, 200, 140, 24, u"只删除匹配的行", kBlack, 0, false, true, false},
    // Opens the operations window; clicked, not tabbed to, and greyed out while a run goes on, as 按钮_历史记录.
    {control_id::按钮_更多操作, u"按钮_更多操作", pushButton, 286, 200, 80, 24, u"更多操作…", kBlack, 0, false, true,
     false},
    // At the row's right end, clicked rather than tabbed to, as 按钮_浏览; greyed out while a run goes on, so
    // that no undo from the history meets the run.
    {control_id::按钮_历史记录, u"按钮_历史记录", pushButton, 374, 200, 80, 24, u"历史记录", kBlack, 0, false, true,
     false},
    {control_id::状态条1, u"状态条1", statusBar, 0, kStatusBarTop, kClientWidth, kStatusBarHeight, u"", kBlack, 0,
     false, false, false},
};

constexpr PaneDesign kPanes[2] = {
    {0, 362, u"准备就绪..."},
    {362, 100, u"Ver " VELMORA_VERSION},
};

}  // namespace

std::span<const ControlDesign> controlDesigns() {
    return kControls;
}

const ControlDesign& controlDesign(int id) {
    for (const ControlDesign& control : kControls)
        if (control.id == id) return control;
    assert(false && "every control_id has its row");
    return kControls[0];
}

std::span<const PaneDesign, 2> paneDesigns() {
    return std::span<const PaneDesign, 2>(kPanes);
}
