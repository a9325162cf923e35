/*
 * Registers the dialog templates of the four named list pages and gives each page class a
 * constructor that passes its traits row, the device info and the parent to CAnalogListPage, which
 * holds all the behaviour.
 */
#include "AnalogListPages.h"

#include <dialog.h>

namespace {

// The && chain stops at the first registration that returns false, so kTemplates is true only when
// all four templates were registered.
const bool kTemplates = platform::RegisterDialogTemplate(MakeListPageTemplate(analog::kAI8SetPage)) &&
                        platform::RegisterDialogTemplate(MakeListPageTemplate(analog::kAI6Page)) &&
                        platform::RegisterDialogTemplate(MakeListPageTemplate(analog::kHistDataPage)) &&
                        platform::RegisterDialogTemplate(MakeListPageTemplate(analog::kHistData6Page));

}  // namespace

CKVLP7000S_AI8Set::CKVLP7000S_AI8Set(_DEVICE_INFO info, CWnd* pParent)
    : CAnalogListPage(analog::kAI8SetPage, info, pParent) {}

CKVLP7000S_AI6::CKVLP7000S_AI6(_DEVICE_INFO info, CWnd* pParent) : CAnalogListPage(analog::kAI6Page, info, pParent) {}

CKVLP7000S_HistData::CKVLP7000S_HistData(_DEVICE_INFO info, CWnd* pParent)
    : CAnalogListPage(analog::kHistDataPage, info, pParent) {}

CKVLP7000S_HistData6::CKVLP7000S_HistData6(_DEVICE_INFO info, CWnd* pParent)
    : CAnalogListPage(analog::kHistData6Page, info, pParent) {}
