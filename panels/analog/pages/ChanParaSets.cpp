/*
 * Registers the dialog resource of each of the four family rows once, while this file's statics
 * are initialised. It also defines the constructors of the four named members. Each constructor
 * hands its traits row to CChanParaSetDialog and forwards every other argument unchanged, so the
 * members differ only by that row.
 */
#include "ChanParaSets.h"

#include <dialog.h>

namespace {

// The lambda runs the registration loop exactly once during static initialisation; the bool exists
// only to give the loop a place to run.
const bool kTemplates = [] {
    for (const ChanParaTraits* s : {&kChanParaKVLP7178S, &kChanParaKVLP7157S, &kChanParaKVLP7166S, &kChanParaAI8})
        platform::RegisterDialogTemplate(MakeChanParaTemplate(*s));
    return true;
}();

}  // namespace

// Only the row differs between the four constructors.
CKVLP7178S_ChanParaSet::CKVLP7178S_ChanParaSet(_DEVICE_INFO info, int nFullScale, int nRangeCount,
                                               const _RANGE_ITEM* pRangeItems, CWnd* pOwner)
    : CChanParaSetDialog(kChanParaKVLP7178S, info, nFullScale, nRangeCount, pRangeItems, pOwner) {}

CKVLP7157S_ChanParaSet::CKVLP7157S_ChanParaSet(_DEVICE_INFO info, int nFullScale, int nRangeCount,
                                               const _RANGE_ITEM* pRangeItems, CWnd* pOwner)
    : CChanParaSetDialog(kChanParaKVLP7157S, info, nFullScale, nRangeCount, pRangeItems, pOwner) {}

CKVLP7166S_ChanParaSet::CKVLP7166S_ChanParaSet(_DEVICE_INFO info, int nFullScale, int nRangeCount,
                                               const _RANGE_ITEM* pRangeItems, CWnd* pOwner)
    : CChanParaSetDialog(kChanParaKVLP7166S, info, nFullScale, nRangeCount, pRangeItems, pOwner) {}

CAI8ChannelSetDialog::CAI8ChannelSetDialog(_DEVICE_INFO info, int nFullScale, int nRangeCount,
                                           const _RANGE_ITEM* pRangeItems, CWnd* pOwner)
    : CChanParaSetDialog(kChanParaAI8, info, nFullScale, nRangeCount, pRangeItems, pOwner) {}
