// Resource ids of the program's frame: the document template, the commands
// of the menu and the toolbar, the log's context menu and strings.  Dialogs
// and their controls are named in their own classes (IDD, IDC_...); bitmaps
// and icons are drawn in platform/images.*.
#pragma once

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

// Strings
#define IDS_APP_TITLE_AFX       57344
