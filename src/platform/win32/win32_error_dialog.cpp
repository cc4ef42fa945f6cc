// win32_error_dialog.cpp -- the error dialog IDD_QVE from the program's
// resources (qve_dialog.rc), through the ANSI functions so that the
// Shift-JIS title and text reach the controls unchanged.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/ui.h"
#include "platform/win32/qve_dialog.h"

static_assert(IDC_QVE_TEXT == platform::kIdcErrorText && IDC_QVE_EDIT == platform::kIdcErrorEdit &&
                  IDC_QVE_QUIT == platform::kIdcErrorQuit,
              "qve_dialog.h out of step with ui.h");

namespace platform {
namespace {

const ErrorDialogDesc* DescOf(HWND dlg) {
    return reinterpret_cast<const ErrorDialogDesc*>(::GetWindowLongPtrA(dlg, GWLP_USERDATA));
}

INT_PTR CALLBACK ErrorDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        const auto* d = reinterpret_cast<const ErrorDialogDesc*>(lp);
        ::SetWindowLongPtrA(dlg, GWLP_USERDATA, static_cast<LONG_PTR>(lp));
        // Only the quit button ends the dialog.
        ::DeleteMenu(::GetSystemMenu(dlg, FALSE), SC_CLOSE, MF_BYCOMMAND);
        ::SetWindowTextA(dlg, d->title ? d->title : "");
        // The library notices run past the edit box's default limit.
        ::SendDlgItemMessageA(dlg, IDC_QVE_TEXT, EM_LIMITTEXT, 0, 0);
        ::SetDlgItemTextA(dlg, IDC_QVE_TEXT, d->text ? d->text : "");
        HWND edit = ::GetDlgItem(dlg, IDC_QVE_EDIT);
        int defaultId = IDC_QVE_QUIT;
        if (!d->editButton) {
            ::DestroyWindow(edit);
        } else {
            ::EnableWindow(edit, d->editEnabled ? TRUE : FALSE);
            if (d->editEnabled) defaultId = IDC_QVE_EDIT;
        }
        ::SendMessageA(dlg, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
        ::SetFocus(::GetDlgItem(dlg, defaultId));
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_QVE_QUIT:
            ::EndDialog(dlg, IDC_QVE_QUIT);
            return TRUE;
        case IDC_QVE_EDIT: {
            const ErrorDialogDesc* d = DescOf(dlg);
            if (d && d->editButton && d->editEnabled && d->onEdit) d->onEdit(d->context);
            return TRUE;
        }
        default:
            return FALSE;  // Escape and the like leave the dialog open
        }
    default:
        return FALSE;
    }
}

}  // namespace

void ShowErrorDialog(const ErrorDialogDesc& desc) {
    INT_PTR r = ::DialogBoxParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_QVE),
                                  static_cast<HWND>(desc.owner), ErrorDialogProc, reinterpret_cast<LPARAM>(&desc));
    // A program without the dialog resource still shows the message.
    if (r == -1 || r == 0)
        ::MessageBoxA(static_cast<HWND>(desc.owner), desc.text ? desc.text : "", desc.title, MB_OK | MB_ICONERROR);
}

}  // namespace platform
