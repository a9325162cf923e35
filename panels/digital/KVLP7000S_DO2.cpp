/*
 * Shows the state of two digital outputs as two icons. OnInitDialog sets both icons off, and each
 * WM_USER_UPDATEDATA message redraws them from the two state bytes it points to.
 */
#include "KVLP7000S_DO2.h"

#include "DigitalCommon.h"
#include "PanelHost.h"

#include <dialog.h>
#include <images.h>
#include <usermsg.h>

#include <QLabel>

using platform::C;
using platform::Ctl;
using Self = CKVLP7000S_DO2;

namespace {

const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), {
    C(Self::IDC_GROUP, Ctl::Group, "数字量输出配置").at(0, 0),
    C(IDC_STATIC, Ctl::Static, "通道号").at(0, 0).in(Self::IDC_GROUP),
    C(IDC_STATIC, Ctl::Static, "DO状态").at(0, 1).in(Self::IDC_GROUP),
    C(IDC_STATIC, Ctl::Static, "[0]").at(1, 0).in(Self::IDC_GROUP),
    C(Self::IDC_DO0, Ctl::Picture).at(1, 1).in(Self::IDC_GROUP).image(platform::IDI_STATE_OFF),
    C(IDC_STATIC, Ctl::Static, "[1]").at(2, 0).in(Self::IDC_GROUP),
    C(Self::IDC_DO1, Ctl::Picture).at(2, 1).in(Self::IDC_GROUP).image(platform::IDI_STATE_OFF),
}}.fill());

// Only a QLabel gets the icon; any other widget, or null, is left untouched. The "led" property
// holds "on" or "off" to match the icon shown.
void ShowState(QWidget* w, bool on) {
    auto* label = qobject_cast<QLabel*>(w);
    if (!label)
        return;
    label->setPixmap(zavix::Host().StateIcon(on).pixmap(32, 32));
    label->setProperty("led", on ? "on" : "off");
}

}  // namespace

CKVLP7000S_DO2::CKVLP7000S_DO2(_DEVICE_INFO info, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, QStringLiteral("DO2Status"), FALSE, pParent, nullptr) {
    OnMessage(WM_USER_UPDATEDATA, &Self::OnUpdateData);
}

CKVLP7000S_DO2::~CKVLP7000S_DO2() = default;

BOOL CKVLP7000S_DO2::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    ShowState(GetDlgItem(IDC_DO0), false);
    ShowState(GetDlgItem(IDC_DO1), false);
    return TRUE;
}

// Always returns 1, whether or not the address was null. Two bytes are read without a length
// check, so a non-null lParam must point to at least two bytes.
LRESULT CKVLP7000S_DO2::OnUpdateData(WPARAM, LPARAM lParam) {
    const auto* bytes = reinterpret_cast<const BYTE*>(lParam);
    if (!bytes)
        return 1;
    ShowState(GetDlgItem(IDC_DO0), bytes[0] == 1);
    ShowState(GetDlgItem(IDC_DO1), bytes[1] == 1);
    return 1;
}
