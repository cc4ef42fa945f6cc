// qvi_dialog.h -- resource ids of the text-input dialog IDD_QVI, shared by
// qvi_dialog.rc and the code that shows it.
#pragma once

#define IDD_QVI 2002
#define IDC_QVI_EDIT 1000
#define IDC_QVI_TEXT 1001
