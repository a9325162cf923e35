/*
 * Edits the application's log mask from four check boxes, each standing for one 4-bit group of the
 * mask. OnInitDialog sets the boxes from the mask. Every click on any id from 2133 to 2136 reaches
 * OnCheckCategory, which rebuilds the mask through ApplyCheck and stores it with StoreSetting.
 */
#include "DisplayListInfo.h"

#include "Zavix.h"

using platform::C;
using platform::Ctl;
using Self = CDisplayListInfo;

namespace {
const bool kTemplate = platform::RegisterDialogTemplate({Self::IDD, "提示信息配置", {
    C(Self::IDC_CHECK_GET_OK, Ctl::Check, "获取(读取)成功信息").at(0, 0),
    C(Self::IDC_CHECK_GET_FAIL, Ctl::Check, "获取(读取)失败信息").at(1, 0),
    C(Self::IDC_CHECK_SET_OK, Ctl::Check, "设置(写入)成功信息").at(2, 0),
    C(Self::IDC_CHECK_SET_FAIL, Ctl::Check, "设置(写入)失败信息").at(3, 0),
    C(IDC_STATIC, Ctl::Static, "* 显示:勾选 \n   不显示:不勾选").at(0, 1, 4, 1),
}});

// Bit shift of the 4-bit group of each box's category.
int GroupShift(UINT nID) {
    switch (nID) {
    case Self::IDC_CHECK_GET_OK: return 0;
    case Self::IDC_CHECK_GET_FAIL: return 4;
    case Self::IDC_CHECK_SET_OK: return 8;
    case Self::IDC_CHECK_SET_FAIL: return 12;
    default: return -1;
    }
}
}  // namespace

CDisplayListInfo::CDisplayListInfo(QWidget* pParent) : CDialog(IDD, pParent) {
    OnNotifyRange(BN_CLICKED, IDC_CHECK_SET_OK, IDC_CHECK_GET_FAIL, &CDisplayListInfo::OnCheckCategory);
}

BOOL CDisplayListInfo::OnInitDialog() {
    CDialog::OnInitDialog();
    const int mask = theApp.m_nLogMask;
    CheckDlgButton(IDC_CHECK_SET_OK, (mask & LOG_SET_OK) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_CHECK_SET_FAIL, (mask & LOG_SET_FAIL) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_CHECK_GET_OK, (mask & LOG_GET_OK) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_CHECK_GET_FAIL, (mask & LOG_GET_FAIL) ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

int CDisplayListInfo::ApplyCheck(int mask, UINT nID, BOOL checked) {
    const int shift = GroupShift(nID);
    // An id outside the four boxes returns the mask unchanged.
    if (shift < 0)
        return mask;
    int groups[4];
    for (int g = 0; g < 4; ++g)
        groups[g] = (mask >> (4 * g)) & 0xF;
    // The whole group becomes 1 or 0, and bits above the four groups are not rebuilt. Example:
    // mask 0x0101, SET_OK (shift 8) unchecked gives groups {1,0,1,0} → {1,0,0,0} = 0x0001;
    // GET_FAIL checked instead gives 0x0111.
    groups[shift / 4] = checked ? 1 : 0;
    return groups[0] | (groups[1] << 4) | (groups[2] << 8) | (groups[3] << 12);
}

void CDisplayListInfo::OnCheckCategory(UINT nID) {
    if (GroupShift(nID) < 0)
        return;
    // The box's state is read after the click has changed it.
    const BOOL checked = IsDlgButtonChecked(static_cast<int>(nID)) == BST_CHECKED ? TRUE : FALSE;
    StoreSetting(theApp.m_nLogMask, ApplyCheck(theApp.m_nLogMask, nID, checked));
}
