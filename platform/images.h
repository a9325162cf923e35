// The program's bitmaps and icons, drawn in code for this project.
#pragma once

#include <QIcon>
#include <QPixmap>

#include <vector>

namespace platform {

enum ImageId : int {
    IDR_MAINFRAME = 128,    // application icon (also the toolbar resource id)
    IDB_LOGIN = 182,        // login dialog: "log in" button image
    IDB_LOGIN_CANCEL = 183, // login dialog: "cancel" button image
    IDB_TREE = 185,         // device tree: 4 images of 16x16 (0 spare, 1 root, 2 device, 3 selected device / child)
    IDB_USER = 186,         // login dialog: user image
    IDB_KEY = 187,          // login dialog: password image
    IDB_LED_ON = 188,       // 24x24 red LED: high / on
    IDB_LED_UNKNOWN = 189,  // 24x24 grey LED: unknown
    IDB_LED_OFF = 190,      // 24x24 green LED: low / off
    IDB_TITLEBAR = 216,     // title bar image, 16x16
    IDB_LOGICONS = 221,     // operation log: 32x16, image 0 blue "i", image 1 red cross
    IDI_STATE_ON = 261,     // icon: output on / alarm (red lamp)
    IDI_STATE_OFF = 262,    // icon: output off (dark lamp)
};

// A bitmap resource; null for an unknown id.  Images are cached (implicitly
// shared), so loading them per panel costs nothing.
QPixmap LoadBitmap(int id);
// An icon resource (IDR_MAINFRAME, IDI_STATE_ON, IDI_STATE_OFF); null for an unknown id.
QIcon LoadIcon(int id);
// Splits a bitmap strip into images of cx pixels width (IDB_TREE, IDB_LOGICONS).
std::vector<QPixmap> LoadImageList(int id, int cx);
// 16x16 toolbar image of a command id (connect, reconnect, delete, save and
// load parameters, test module, about); null for another id.
QPixmap ToolbarImage(int commandId);
QIcon AppIcon();

}  // namespace platform
