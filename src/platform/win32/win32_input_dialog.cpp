// win32_input_dialog.cpp -- the text-input dialog IDD_QVI from the program's
// resources (qvi_dialog.rc), through the ANSI functions so that Shift-JIS
// texts reach the controls unchanged.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <vector>

#include "platform/ui.h"
#include "platform/win32/qvi_dialog.h"

// The dialog procedure uses the resource IDs while callers use the ui.h constants, so the build
// fails if the two sets disagree.
static_assert(IDC_QVI_EDIT == platform::kIdcInputEdit && IDC_QVI_TEXT == platform::kIdcInputText,
              "qvi_dialog.h out of step with ui.h");

namespace platform {
namespace {

// Carries the description in and the typed text out. It lives on ShowInputDialog's stack for the
// whole modal run, which is what makes the raw pointer kept in the window valid.
struct InputDialogRun {
    const InputDialogDesc* desc;
    std::vector<char> answer;   // kInputAnswerCap bytes
};

INT_PTR CALLBACK InputDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        auto* run = reinterpret_cast<InputDialogRun*>(lp);
        ::SetWindowLongPtrA(dlg, GWLP_USERDATA, static_cast<LONG_PTR>(lp));
        const InputDialogDesc* d = run->desc;
        // Only OK ends the dialog.
        ::DeleteMenu(::GetSystemMenu(dlg, FALSE), SC_CLOSE, MF_BYCOMMAND);
        ::DrawMenuBar(dlg);
        ::SetWindowTextA(dlg, d->caption ? d->caption : "");
        ::SetDlgItemTextA(dlg, IDC_QVI_TEXT, d->text ? d->text : "");
        ::SetDlgItemTextA(dlg, IDC_QVI_EDIT, d->initial ? d->initial : "");
        if (d->limit > 0) {
            // A limit of 0 or less keeps the edit control's default limit; anything above
            // 0x7FFFFFFE is capped to that value.
            const WPARAM limit = d->limit > 0x7FFFFFFE ? 0x7FFFFFFE : static_cast<WPARAM>(d->limit);
            ::SendDlgItemMessageA(dlg, IDC_QVI_EDIT, EM_LIMITTEXT, limit, 0);
        }
        ::SetFocus(::GetDlgItem(dlg, IDC_QVI_EDIT));
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            auto* run = reinterpret_cast<InputDialogRun*>(::GetWindowLongPtrA(dlg, GWLP_USERDATA));
            ::GetDlgItemTextA(dlg, IDC_QVI_EDIT, run->answer.data(), static_cast<int>(run->answer.size()));
            ::EndDialog(dlg, IDOK);
            return TRUE;
        }
        return FALSE;  // Escape and Cancel leave the dialog open
    default:
        return FALSE;
    }
}

}  // namespace

bool ShowInputDialog(const InputDialogDesc& desc, std::string* answer) {
    InputDialogRun run{&desc, std::vector<char>(kInputAnswerCap, 0)};
    const INT_PTR r = ::DialogBoxParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_QVI),
                                        static_cast<HWND>(desc.owner), InputDialogProc,
                                        reinterpret_cast<LPARAM>(&run));
    // -1 means the dialog could not be created and 0 is also failure. Only OK ends the dialog, so
    // any other result is the OK path.
    if (r == -1 || r == 0) return false;
    // The last byte is forced to zero before the buffer is read as a C string.
    run.answer.back() = 0;
    *answer = run.answer.data();
    return true;
}

}  // namespace platform
