// The ids of the Windows program's resources and of the main window's controls. Read by
// the resource compiler too: preprocessor definitions only.
#pragma once

#define IDD_ABOUTBOX 100
#define IDD_QUELVAR_DIALOG 102

#define IDR_MAINFRAME 130
#define IDI_UPLOAD 131
#define IDI_QUIT 132
#define IDI_STEP_FAILED 133
#define IDI_STEP_DONE 134
#define IDI_STEP_PENDING 135
#define IDI_ABOUT 136

#define IDC_IP_ADDRESS 1001
#define IDC_FILE_PATH 1003
#define IDC_BROWSE 1004
#define IDC_UPLOAD 1005
#define IDC_ABOUT 1007
#define IDC_LOCAL_CHECK_ICON 1008
#define IDC_LINK_TEST_ICON 1009
#define IDC_FLASHED_ICON 1010
#define IDC_RECEIVED_ICON 1011
#define IDC_LOG 1013
#define IDC_PROGRESS 1017
#define IDC_STATUS 1020
#define IDC_ERASED_ICON 1021
#define IDC_MODE 1022
#define IDC_ADDRESS_LABEL 1024
#define IDC_COM_PORTS 1025

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
