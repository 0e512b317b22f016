#pragma once

#include <cstdint>
#include <span>

// The window's design, read by both shells: the Qt window maps each row onto a widget, the Win32 window onto
// a child window. Plain data only. Texts are UTF-16 (char16_t), which QString::fromUtf16 takes and which the
// W functions of Windows take as they are (wchar_t holds UTF-16 there).

// The numbers Windows identifies the child windows by; stable, so a new control takes a new number.
namespace control_id {
enum : int {
    标签_怪物目录 = 101,
    编辑框1,
    标签_清理物品,
    编辑框2,
    标签_提示,
    标签_提示3,
    按钮1,
    标签_提示2,
    状态条1,
    按钮_预览,
    按钮_浏览,
    选择框1,
    按钮_历史记录,
    按钮_更多操作,
    按钮_停止,
};
}  // namespace control_id

enum class ControlKind {
    label,       // one plain line, left-aligned and vertically centred
    editBox,     // one line, no practical length limit
    pushButton,  // never a default button: Enter starts nothing
    checkBox,
    statusBar,  // docked at the bottom, no size grip; its panes are kPanes
};

struct DesignColour {
    std::uint8_t red, green, blue;
};

constexpr DesignColour kBlack{0, 0, 0};
constexpr DesignColour kTeal{0, 128, 128};
// The items that matched no line, in the result dialog.
constexpr DesignColour kRed{255, 0, 0};

struct ControlDesign {
    int id;                // control_id
    const char16_t* name;  // the design name, which the Qt window gives as object name
    ControlKind kind;
    int x, y, width, height;  // in the client area, in pixels
    const char16_t* text;     // caption, or the edit box's text at the first start (u"" for none)
    DesignColour colour;      // of a label's or check box's text
    int fontPixelSize;        // 0: the window's font; else that character height at normal weight
    bool tabStop;             // reached by Tab; otherwise by a click only (labels: never)
    bool disabledDuringRun;   // greyed out while a job runs, for preview and cleaning alike
    bool checkedAtStart;      // a check box ticked when the window first opens
};

// Every control, in creation order, which is also the Tab order of the tab stops:
// 编辑框1 → 编辑框2 → 按钮_预览 → 按钮1. 按钮_停止, left of 按钮_预览, works only while a run goes on. The row above
// 状态条1 holds 选择框1 (only cut the matched lines) at its left, then 按钮_更多操作 (the operations window,
// app/core/operations_view.h) and 按钮_历史记录 (the kept runs) at its right.
std::span<const ControlDesign> controlDesigns();

// The row of `id`; the id must be in the table.
const ControlDesign& controlDesign(int id);

struct PaneDesign {
    int left, width;       // inside 状态条1
    const char16_t* text;  // at start
};

// The two panes of 状态条1: the progress ("准备就绪...") and the version ("Ver 1.0.0").
std::span<const PaneDesign, 2> paneDesigns();

// The window itself: title, client area (the frame is what the system draws around it), and the
// organisation and application under which the last inputs are kept (Qt: QSettings; Win32:
// HKCU\Software\Velmora).
constexpr const char16_t* kWindowTitle = u"Velmora";
constexpr int kClientWidth = 462;
constexpr int kClientHeight = 259;
constexpr const char16_t* kSettingsName = u"Velmora";
// The value names under it: the last directory, item list and 选择框1 of a run that got past the input checks
// (选择框1 as "1" ticked, "0" not).
constexpr const char16_t* kDirectorySetting = u"directory";
constexpr const char16_t* kItemsSetting = u"items";
constexpr const char16_t* kKeepFormatSetting = u"keepFormat";
// The title of the folder picker that 按钮_浏览 opens.
constexpr const char16_t* kPickerTitle = u"选择爆率目录";

// The questions before a run (app/core/run_guards.h): their titles and buttons. 改用 is followed by the
// MonItems folder's own name ("改用 …/MonItems").
constexpr const char16_t* kFolderQuestionTitle = u"爆率目录";
constexpr const char16_t* kUseFolderText = u"改用 …";
constexpr const char16_t* kKeepFolderText = u"仍用此目录";
// 排除 is followed by the subfolder's name ("排除 B").
constexpr const char16_t* kExcludeFolderText = u"排除 ";
constexpr const char16_t* kIncludeFolderText = u"仍然包括";
constexpr const char16_t* kStartQuestionTitle = u"开始清理";
constexpr const char16_t* kStartAnywayText = u"仍要开始";
constexpr const char16_t* kCancelText = u"取消";

// The result dialog: its titles, its buttons and how big it opens (resizable, never below its minimum).
constexpr const char16_t* kResultTitle = u"清理结果";
constexpr const char16_t* kPreviewTitle = u"预览";
constexpr const char16_t* kOkText = u"确定";
constexpr const char16_t* kStartCleaningText = u"开始清理";  // in a preview only: runs the real job
constexpr const char16_t* kOpenRecordText = u"打开记录文件夹";
constexpr const char16_t* kUndoText = u"撤销本次清理";
// Above the record's folder, when 打开记录文件夹 finds no file manager to show it in.
constexpr const char16_t* kRecordFolderNotOpened = u"无法打开文件管理器，运行记录在：";
constexpr int kResultWidth = 600;
constexpr int kResultHeight = 440;
constexpr int kResultMinimumWidth = 360;
constexpr int kResultMinimumHeight = 240;
// The summary at its top scrolls beyond this height: a run of many items has a line for each.
constexpr int kResultSummaryMaximumHeight = 180;

// The history window (app/core/history_view.h): its title, its buttons and how big it opens (resizable).
constexpr const char16_t* kHistoryTitle = u"历史记录";
constexpr const char16_t* kOpenRunText = u"查看";
constexpr const char16_t* kUndoRunText = u"撤销";
constexpr const char16_t* kCloseText = u"关闭";
constexpr int kHistoryWidth = 760;
constexpr int kHistoryHeight = 400;
constexpr int kHistoryMinimumWidth = 480;
constexpr int kHistoryMinimumHeight = 240;

// The result dialog of the operations window (app/core/operations_view.h): its titles, the button of an edit's
// preview that runs it, and the undo of an edit.
constexpr const char16_t* kFindResultTitle = u"查找结果";
constexpr const char16_t* kCheckResultTitle = u"检查结果";
constexpr const char16_t* kEditResultTitle = u"执行结果";
constexpr const char16_t* kRunEditText = u"执行";
constexpr const char16_t* kUndoEditText = u"撤销本次操作";
