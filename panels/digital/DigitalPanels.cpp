/*
 * Registers the dialog resources of the six digital model panels at start-up, and gives each model
 * a constructor and a factory. Every constructor hands the family panel its own model's traits
 * row, so the models differ only in that data. The factories return a new panel with no parent
 * window.
 */
#include "DigitalPanels.h"

#include <dialog.h>

namespace {

// Runs once while this file's statics are initialized, so each model's template is registered
// before any panel can be built from this file. The flag itself is not read anywhere here.
const bool kTemplates = [] {
    for (const DigitalPanelTraits* s : {&kTraitsKVLP7136S, &kTraitsKVLP7137S, &kTraitsKVLP7132S, &kTraitsKVLP7142S,
                                      &kTraitsKVLP7145S, &kTraitsKVLP7146S})
        platform::RegisterDialogTemplate(MakeDigitalPanelTemplate(*s));
    return true;
}();

}  // namespace

CKVLP7136S::CKVLP7136S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7136S, info, strName, pParent) {}
CKVLP7137S::CKVLP7137S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7137S, info, strName, pParent) {}
CKVLP7132S::CKVLP7132S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7132S, info, strName, pParent) {}
CKVLP7142S::CKVLP7142S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7142S, info, strName, pParent) {}
CKVLP7145S::CKVLP7145S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7145S, info, strName, pParent) {}
CKVLP7146S::CKVLP7146S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7146S, info, strName, pParent) {}

// Each factory passes no parent, so the panel takes the constructor's default pParent of null and
// its window has no owner.
CKVLP7000S_BaseClass* MakeKVLP7132S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7132S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7136S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7136S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7137S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7137S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7142S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7142S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7145S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7145S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7146S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7146S(info, name); }
