// qve_dialog.h -- resource ids of the error dialog IDD_QVE, shared by
// qve_dialog.rc and the code that shows it (plain defines, so windres reads
// them too).
#pragma once

#define IDD_QVE 2001
#define IDC_QVE_TEXT 1032
#define IDC_QVE_EDIT 1033
#define IDC_QVE_QUIT 1034
