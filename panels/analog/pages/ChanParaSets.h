// The members of the channel-parameter dialog family (ChanParaSet.h): one
// named class per dialog that passes its traits row (ChanParaTraits.h; their
// resources are registered in ChanParaSet.cpp).
#pragma once

#include "ChanParaSet.h"

// A member: the family dialog with its row. Constructor arguments: the
// module's record, the raw full-scale code (65535), the number of range items
// and the panel's range table, and the owner panel.
template <const ChanParaTraits& Row>
class CChanParaSetOf : public CChanParaSetDialog {
public:
    static constexpr UINT IDD = Row.dialogId;
    CChanParaSetOf(_DEVICE_INFO info, int nFullScale, int nRangeCount, const _RANGE_ITEM* pRangeItems, CWnd* pOwner)
        : CChanParaSetDialog(Row, info, nFullScale, nRangeCount, pRangeItems, pOwner) {}
};

class CKVLP7178S_ChanParaSet : public CChanParaSetOf<kChanParaKVLP7178S> {
public:
    using CChanParaSetOf::CChanParaSetOf;
};

class CKVLP7157S_ChanParaSet : public CChanParaSetOf<kChanParaKVLP7157S> {
public:
    using CChanParaSetOf::CChanParaSetOf;
};

class CKVLP7166S_ChanParaSet : public CChanParaSetOf<kChanParaKVLP7166S> {
public:
    using CChanParaSetOf::CChanParaSetOf;
};

class CAI8ChannelSetDialog : public CChanParaSetOf<kChanParaAI8> {
public:
    using CChanParaSetOf::CChanParaSetOf;
};
