// Resource ids of the program: dialogs, menus, toolbar, commands, controls,
// strings, bitmaps and icons.  Images themselves are drawn in res/images.*.
#pragma once

// Dialogs
#define IDD_ABOUTBOX            100
#define IDD_ZAVIX_FORM          101
#define IDD_SETTIMEOUT          133
#define IDD_SETCOLOR            217
#define IDD_DISPLAYLISTINFO     259

// Document template (menu, frame icon, document strings); the toolbar is
// platform::IDR_MAINFRAME (128).
#define IDR_ZAVIXTYPE           130

// Bitmaps and icons: platform/images.h (platform::IDB_..., IDI_...).

// Commands of the menu and the toolbar
#define ID_DEVICE_DELETE        32774
#define ID_SET_TIMEOUT          32778
#define ID_DEVICE_RECONNECT     32780
#define ID_DEVICE_CONNECT       32781
#define ID_TEST_MODULE          32783
#define ID_TEST_MODULE_TB       32784
#define ID_SUPPORT_DOWNLOAD     32785
#define ID_SET_BKCOLOR          32788
#define ID_FILE_SAVE_BASE       32800
#define ID_FILE_LOAD_BASE       32801
#define ID_FILE_SAVE_FUNC       32806
#define ID_FILE_LOAD_FUNC       32807
#define ID_SET_PROMPT           32809
#define ID_WINDOW_NEW           57648
#define ID_WINDOW_ARRANGE       57649
#define ID_WINDOW_CASCADE       57650
#define ID_WINDOW_TILE_HORZ     57651
#define ID_APP_ABOUT            57664
#define ID_APP_EXIT             57665

// Context menu of the operation log
#define ID_LOG_CLEAR            102
#define ID_LOG_SAVE             103

// Controls
#define IDC_PROGRESS_RESEARCH   99
#define IDC_EDIT_SEND_TIMEOUT   1008
#define IDC_EDIT_RECONNECT_INTERVAL 1009
#define IDC_SPIN_SEND_TIMEOUT   1010
#define IDC_EDIT_RECV_TIMEOUT   1011
#define IDC_SPIN_RECONNECT_INTERVAL 1012
#define IDC_SPIN_RECV_TIMEOUT   1013
#define IDC_STATIC_BKCOLOR      1330
#define IDC_STATIC_FRAMECOLOR   1331
#define IDC_CHECK_SET_OK        2133
#define IDC_CHECK_SET_FAIL      2134
#define IDC_EDIT_RECONNECT_COUNT 2134
#define IDC_CHECK_GET_OK        2135
#define IDC_BUTTON_WEBLINK      2135
#define IDC_CHECK_GET_FAIL      2136

// Strings
#define IDS_APP_TITLE_AFX       57344
