// "提示信息配置": which categories of logged device operations become rows of
// the operation log.  Edits CZavixApp::m_nLogMask directly.
#pragma once

#include <dialog.h>

class CDisplayListInfo : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 259;
    // The four boxes, one id after the other.
    enum : int {
        IDC_CHECK_SET_OK = 2133,
        IDC_CHECK_SET_FAIL = 2134,
        IDC_CHECK_GET_OK = 2135,
        IDC_CHECK_GET_FAIL = 2136,
    };

    explicit CDisplayListInfo(QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    // A click on one of the four boxes: its category follows the box.
    void OnCheckCategory(UINT nID);
    // The mask after box nID changed to `checked`.
    static int ApplyCheck(int mask, UINT nID, BOOL checked);
};
