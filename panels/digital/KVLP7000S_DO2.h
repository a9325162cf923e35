// Display page of two digital outputs, DO0 and DO1, as two state icons.  The
// 8-AI/2-DO analog panels host it on their tab control and feed it after each
// output read: WM_USER_UPDATEDATA, lParam -> the two output-state bytes.
#pragma once

#include "KVLP7000S_BaseClass.h"

class CKVLP7000S_DO2 : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 281;
    enum : int { IDC_GROUP = 2148, IDC_DO0 = 2149, IDC_DO1 = 2150 };

    explicit CKVLP7000S_DO2(_DEVICE_INFO info, CWnd* pParent = nullptr);
    ~CKVLP7000S_DO2() override;

    // Both outputs show the off icon until the first update.
    BOOL OnInitDialog() override;

    // lParam: address of the two bytes (DO0, DO1); 1 shows the on icon, any
    // other value the off icon.  A null address changes nothing.
    LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam);
};
