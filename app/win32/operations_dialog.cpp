/*
 * The operations window: a modal dialog made from an empty in-memory template, with every control
 * created at WM_INITDIALOG from the operations design table, in pixels. OperationsDialog is the
 * WindowShell of its own WindowRun. Its buttons start a preview or a real run; the run's thread
 * posts kRunNewsMessage through wake(), and the dialog passes that news to takeNews unless it is
 * closing. While the dialog is open, the file-scope openDialog points at it, so
 * openOperationsDialog and closeOperationsDialog can reach it from outside. A close goes through
 * WindowRun::mayCloseNow, so a run going on can hold it back.
 */
#include "app/win32/operations_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/core/operations_view.h"
#include "app/core/result_view.h"
#include "app/core/window_core.h"
#include "app/core/window_design.h"
#include "app/win32/main_window.h"
#include "app/win32/result_dialog.h"

namespace {

// Used both in the template and in AdjustWindowRectEx, so the frame that place() sizes holds
// exactly the design's client area.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// The dialog's template: no controls (they are made at WM_INITDIALOG, in pixels), no size (set there too).
struct alignas(DWORD) EmptyTemplate {
    // The three zero WORDs that follow the header mean no menu, the standard dialog class and an
    // empty title; initialise sets the title afterwards.
    DLGTEMPLATE head;
    WORD menu, windowClass, title;
};

// The buffer has one extra character for the terminator and is then cut to the count copied, so a
// window without text gives an empty string.
std::wstring textOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Each wchar_t is copied into a char16_t with no conversion, since both hold UTF-16 on Windows.
std::u16string u16(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

class OperationsDialog;
// Set at WM_INITDIALOG and cleared at WM_DESTROY, or after DialogBoxIndirectParamW returns if that
// did not happen.
OperationsDialog* openDialog = nullptr;

class OperationsDialog final : private WindowShell {
public:
    // The WindowRun is told which controls the design greys out during a run and is given the
    // program folder; the dialog itself answers as its shell.
    explicit OperationsDialog(std::wstring directory) : directory_(std::move(directory)) {
        std::vector<int> runControls;
        for (const OperationsControl& control : operationsControls())
            if (control.disabledDuringRun) runControls.push_back(control.id);
        run_ =
            std::make_unique<WindowRun>(static_cast<WindowShell&>(*this), programFolder(), std::move(runControls), 0);
    }

    HWND handle() const { return dialog_; }

    static INT_PTR CALLBACK procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        // lParam is the OperationsDialog passed to DialogBoxIndirectParamW. Storing it in
        // DWLP_USER lets every later message find the object again.
        if (message == WM_INITDIALOG) {
            auto* self = reinterpret_cast<OperationsDialog*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            self->dialog_ = dialog;
            openDialog = self;
            self->initialise(GetWindow(dialog, GW_OWNER));
            // FALSE stops the dialog manager from moving the focus, because initialise has already
            // put it on the chooser through WM_NEXTDLGCTL.
            return FALSE;  // the focus is set
        }
        auto* self = reinterpret_cast<OperationsDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
        // Any message that arrives before WM_INITDIALOG finds DWLP_USER still zero and gets
        // default handling.
        if (!self) return FALSE;
        return self->onMessage(message, wParam, lParam);
    }

    // Ends the window now, whatever goes on: the run is stopped and waited for when the dialog returns.
    void endNow() {
        // Set first, so that run news arriving afterwards and showChecked's follow-up after its
        // result dialog both do nothing.
        closing_ = true;
        if (const HWND result = openResultDialog()) EndDialog(result, IDCANCEL);
        EndDialog(dialog_, 0);
    }

private:
    void initialise(HWND owner) {
        font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        SetWindowTextW(dialog_, designText(kOperationsTitle));
        for (const OperationsControl& c : operationsControls()) {
            const wchar_t* className = L"STATIC";
            DWORD style = WS_CHILD | WS_VISIBLE;
            DWORD exStyle = 0;
            switch (c.kind) {
                case OperationsControlKind::label:
                case OperationsControlKind::hint:
                case OperationsControlKind::progress:
                    // SS_CENTERIMAGE centres the single text line vertically in the row, and
                    // SS_NOPREFIX shows an "&" as itself instead of as an underline marker.
                    style |= SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
                    break;
                case OperationsControlKind::editBox:
                    className = L"EDIT";
                    style |= WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
                    exStyle = WS_EX_CLIENTEDGE;
                    break;
                case OperationsControlKind::chooser:
                    className = WC_COMBOBOXW;
                    style |= WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
                    break;
                case OperationsControlKind::pushButton:
                    className = L"BUTTON";
                    style |= WS_TABSTOP | BS_PUSHBUTTON;
                    break;
            }
            // A drop-down list's height is that of its list opened.
            const int height = c.kind == OperationsControlKind::chooser ? c.height * 8 : c.height;
            // The design id is passed as the child's HMENU, which makes it the id that GetDlgItem
            // and WM_COMMAND use.
            const HWND child = CreateWindowExW(exStyle, className, designText(c.text), style, c.x, c.y, c.width, height,
                                               dialog_, reinterpret_cast<HMENU>(INT_PTR{c.id}), nullptr, nullptr);
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
            // A limit of 0 raises the edit box's text limit to its maximum.
            if (c.kind == OperationsControlKind::editBox) SendMessageW(child, EM_SETLIMITTEXT, 0, 0);
            // Kept so that WM_CTLCOLORSTATIC can tell hint labels from the other statics.
            kinds_[c.id] = c.kind;
        }
        const HWND chooser = GetDlgItem(dialog_, operations_id::选择框_操作);
        for (const OperationDesign& operation : operationDesigns())
            SendMessageW(chooser, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(designText(operation.name)));
        // The first operation is selected at start; showOperation then shows the box rows that
        // operation needs.
        SendMessageW(chooser, CB_SETCURSEL, 0, 0);
        SetDlgItemTextW(dialog_, operations_id::编辑框_目录, directory_.c_str());
        showOperation();
        place(owner);
        SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(chooser), TRUE);
    }

    // The client area of the design, over the owner's middle.
    void place(HWND owner) {
        // Worked example: an owner spanning x 100 to 562 and a frame 400 wide give a left edge of
        // (100 + 562 − 400) / 2 = 131. The work area replaces the owner when there is no owner or
        // its rectangle cannot be read. Each coordinate is clamped at 0.
        RECT frame{0, 0, kOperationsWidth, kOperationsHeight};
        AdjustWindowRectEx(&frame, kDialogStyle, FALSE, 0);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        RECT around{};
        if (!owner || !GetWindowRect(owner, &around)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
        SetWindowPos(dialog_, nullptr, std::max<int>(0, (around.left + around.right - width) / 2),
                     std::max<int>(0, (around.top + around.bottom - height) / 2), width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }

    Operation operation() const {
        // CB_GETCURSEL gives CB_ERR (−1) when nothing is selected; that, and any index past the
        // table, falls back to the first design.
        const LRESULT index = SendDlgItemMessageW(dialog_, operations_id::选择框_操作, CB_GETCURSEL, 0, 0);
        const auto designs = operationDesigns();
        return designs[index >= 0 && static_cast<std::size_t>(index) < designs.size() ? static_cast<std::size_t>(index)
                                                                                      : 0]
            .operation;
    }

    void showOperation() {
        const OperationDesign& design = operationDesign(operation());
        // Each row holds one input box: its caption label, its edit box and its hint.
        const int rows[2][3] = {{operations_id::标签_框1, operations_id::编辑框_框1, operations_id::标签_框1提示},
                                {operations_id::标签_框2, operations_id::编辑框_框2, operations_id::标签_框2提示}};
        for (std::size_t i = 0; i < 2; ++i) {
            const OperationBox& box = design.boxes[i];
            // A box without a caption hides all three controls of its row and clears both texts;
            // the edit box keeps whatever was typed in it.
            const bool shown = box.caption != nullptr;
            SetDlgItemTextW(dialog_, rows[i][0], shown ? designText(box.caption) : L"");
            SetDlgItemTextW(dialog_, rows[i][2], shown ? designText(box.hint) : L"");
            for (const int id : rows[i])
                ShowWindow(GetDlgItem(dialog_, id), shown ? SW_SHOWNA : SW_HIDE);
        }
        // 按钮_操作执行 is shown only for an operation that writes, so an operation that only reads can
        // be previewed but not executed.
        ShowWindow(GetDlgItem(dialog_, operations_id::按钮_操作执行), design.writes ? SW_SHOWNA : SW_HIDE);
    }

    void close() {
        // While the run refuses the close, the dialog stays open for now.
        if (!run_->mayCloseNow()) return;
        endNow();
    }

    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_COMMAND:
                // Changing the operation redraws the box rows at once.
                if (LOWORD(wParam) == operations_id::选择框_操作 && HIWORD(wParam) == CBN_SELCHANGE) {
                    showOperation();
                    return TRUE;
                }
                // Any other notification gets default handling.
                if (HIWORD(wParam) != BN_CLICKED) return FALSE;
                switch (LOWORD(wParam)) {
                    case operations_id::按钮_操作预览:
                        run_->start(true);
                        return TRUE;
                    case operations_id::按钮_操作执行:
                        run_->start(false);
                        return TRUE;
                    case operations_id::按钮_操作关闭:
                    case IDCANCEL:  // Escape and the close box
                        close();
                        return TRUE;
                    default:
                        return TRUE;  // IDOK, Enter's command, starts nothing
                }
            // Hint labels are drawn in teal on the button face colour. A dialog procedure may
            // return the brush directly for this message; every other static keeps its default
            // colours.
            case WM_CTLCOLORSTATIC: {
                const auto found = kinds_.find(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
                if (found == kinds_.end() || found->second != OperationsControlKind::hint) return FALSE;
                const auto dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, RGB(kTeal.red, kTeal.green, kTeal.blue));
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
            }
            case kRunNewsMessage:
                // Once closing_ is set, the news is dropped because the dialog is ending.
                if (!closing_) run_->takeNews();
                return TRUE;
            case WM_DESTROY:
                // Cleared only when it still names this dialog.
                if (openDialog == this) openDialog = nullptr;
                return FALSE;
            default:
                return FALSE;
        }
    }

    // WindowShell
    std::variant<WindowJob, InputProblem> job(bool dryRun, const std::filesystem::path& programDir) override {
        // Collects the chosen operation, the directory and both box texts. operationRequest turns
        // them, with dryRun and the program folder, into the request that operationJob answers
        // with either a job or an input problem.
        OperationInput input;
        input.operation = operation();
        input.directory = boxText(true);
        input.boxes[0] = u16(textOf(GetDlgItem(dialog_, operations_id::编辑框_框1)));
        input.boxes[1] = u16(textOf(GetDlgItem(dialog_, operations_id::编辑框_框2)));
        return operationJob(operationRequest(input, dryRun, programDir));
    }
    std::u16string boxText(bool) override { return u16(textOf(GetDlgItem(dialog_, operations_id::编辑框_目录))); }
    void enableControl(int id, bool enabled) override {
        const HWND child = GetDlgItem(dialog_, id);
        // A control losing the focus by being disabled hands it to 关闭, which still closes.
        if (!enabled && GetFocus() == child)
            SendMessageW(dialog_, WM_NEXTDLGCTL,
                         reinterpret_cast<WPARAM>(GetDlgItem(dialog_, operations_id::按钮_操作关闭)), TRUE);
        EnableWindow(child, enabled ? TRUE : FALSE);
    }
    // The dialog has no tick boxes and keeps no inputs between runs, so these two answer with
    // nothing.
    bool ticked(int) override { return false; }
    void rememberInputs() override {}
    void setStatusText(std::u16string_view text) override {
        SetDlgItemTextW(dialog_, operations_id::标签_进度, wideText(text).c_str());
    }
    void showMessage(std::u16string_view text, std::u16string_view caption) override {
        showMessageBox(wideText(text), wideText(caption));
    }
    // Each result dialog is owned by this dialog, so it sits over it and endNow can end it.
    bool showResult(JobResult result) override { return showResultDialog(dialog_, std::move(result)); }
    void showFound(FindResult result) override { showResultDialog(dialog_, resultModel(result)); }
    void showChecked(CheckResult result) override {
        const ResultChoice choice = showResultDialog(dialog_, resultModel(result));
        // The window may have been closed while the result showed.
        if (closing_) return;
        // A removal preview starts a dry run of the removal jobs drawn from the check's result.
        if (choice == ResultChoice::previewRemoval) {
            run_->start(true, removalJobs(result));
        } else if (choice == ResultChoice::rename) {
            // The user types the new name and previews as for any rename.
            SendDlgItemMessageW(dialog_, operations_id::选择框_操作, CB_SETCURSEL,
                                static_cast<WPARAM>(operationIndex(Operation::rename)), 0);
            showOperation();
            SetDlgItemTextW(dialog_, operations_id::编辑框_框1,
                            wideText(windowText(missingItems(result).front())).c_str());
            SetDlgItemTextW(dialog_, operations_id::编辑框_框2, L"");
            SendMessageW(dialog_, WM_NEXTDLGCTL,
                         reinterpret_cast<WPARAM>(GetDlgItem(dialog_, operations_id::编辑框_框2)), TRUE);
        }
    }
    void closeNow() override { endNow(); }
    // Called from the job's thread. PostMessageW only queues the message, so takeNews runs on the
    // dialog's own thread.
    void wake() override { PostMessageW(dialog_, kRunNewsMessage, 0, 0); }

    std::wstring directory_;
    HWND dialog_ = nullptr;
    HFONT font_ = nullptr;
    bool closing_ = false;
    std::map<int, OperationsControlKind> kinds_;
    // Last: gone first, so that a run still going ends while the window's parts are all there.
    std::unique_ptr<WindowRun> run_;
};

}  // namespace

void showOperationsDialog(HWND owner, const std::wstring& directory) {
    // ICC_STANDARD_CLASSES registers the common control classes the dialog creates, the combo box
    // among them.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The object lives on this stack frame for the whole modal loop, and run_ is destroyed when
    // the function returns.
    OperationsDialog dialog(directory);
    EmptyTemplate form{};
    // The template is zero apart from its style: no controls, no position and no size; initialise
    // and place supply all of these.
    form.head.style = kDialogStyle;
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &form.head, owner, OperationsDialog::procedure,
                            reinterpret_cast<LPARAM>(&dialog));
    // Covers the case where WM_DESTROY never reached onMessage.
    if (openDialog == &dialog) openDialog = nullptr;
}

HWND openOperationsDialog() {
    return openDialog ? openDialog->handle() : nullptr;
}

void closeOperationsDialog() {
    // The dialog ends at once, whatever goes on, through the same path that closeNow takes.
    if (openDialog) openDialog->endNow();
}
