// The four list pages of the tabbed analog panels (CAnalogListPage): the
// real-time pages of the eight-channel panels (KVL-P7157S, KVL-P7174S,
// KVL-P7174R, KVL-P7178S) and of the KVL-P7166S, and their history pages.
// A panel constructs a page with a copy of its record and no parent and
// creates it with its IDD as a child of its tab control.
#pragma once

#include "AnalogListPage.h"

namespace analog {

inline constexpr ListPageTraits kAI8SetPage{
    .dialogId = 223, .name = "AI8", .channels = 8, .history = false, .rowCap = 100, .dropOnCap = 50};
inline constexpr ListPageTraits kAI6Page{
    .dialogId = 277, .name = "AI8", .channels = 6, .history = false, .rowCap = 100, .dropOnCap = 50};
// The 51st row empties a history table and becomes its only row.
inline constexpr ListPageTraits kHistDataPage{
    .dialogId = 200, .name = "历史数据", .channels = 8, .history = true, .rowCap = 50, .dropOnCap = 0};
inline constexpr ListPageTraits kHistData6Page{.dialogId = 278,
                                               .name = "历史数据",
                                               .channels = 6,
                                               .history = true,
                                               .rowCap = 50,
                                               .dropOnCap = 0,
                                               .maxFirstHeader = "序号",
                                               .maxFirstWidth = 50};

}  // namespace analog

// Real-time list, eight channels ("AI实时数据").
class CKVLP7000S_AI8Set : public CAnalogListPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = analog::kAI8SetPage.dialogId;
    explicit CKVLP7000S_AI8Set(_DEVICE_INFO info, CWnd* pParent = nullptr);
};

// Real-time list, six channels (KVL-P7166S).
class CKVLP7000S_AI6 : public CAnalogListPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = analog::kAI6Page.dialogId;
    explicit CKVLP7000S_AI6(_DEVICE_INFO info, CWnd* pParent = nullptr);
};

// History minima and maxima, eight channels ("AI历史最大值最小值").
class CKVLP7000S_HistData : public CAnalogListPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = analog::kHistDataPage.dialogId;
    explicit CKVLP7000S_HistData(_DEVICE_INFO info, CWnd* pParent = nullptr);
};

// History minima and maxima, six channels (KVL-P7166S); the maxima table's
// first column is "序号".
class CKVLP7000S_HistData6 : public CAnalogListPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = analog::kHistData6Page.dialogId;
    explicit CKVLP7000S_HistData6(_DEVICE_INFO info, CWnd* pParent = nullptr);
};
