/*
 * Connects the KVL-P7141S panel to its own DI and DO pages. Each page gets its channel, its part
 * of the panel's mode table and the shared working set, and the DO pages' status timers follow the
 * panel's visibility.
 */
#include "KVLP7141S.h"

#include "KVLP7141S_DI.h"
#include "KVLP7141S_DO.h"

#include <dialog.h>

namespace {

const bool kTemplate = platform::RegisterDialogTemplate(MakeDigitalPanelTemplate(kTraitsKVLP7141S));

}  // namespace

CKVLP7141S::CKVLP7141S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7141S, info, strName, pParent) {}

void CKVLP7141S::OnShowWindow(BOOL bShow, UINT nStatus) {
    CDigitalPanel::OnShowWindow(bShow, nStatus);
    // Pages of another type are skipped, so only CKVLP7141S_DO pages are paused or resumed.
    for (int n = 0; n < DOCount(); ++n) {
        auto* page = dynamic_cast<CKVLP7141S_DO*>(DOPageWnd(n));
        if (!page)
            continue;
        if (bShow)
            page->ResumeStatusTimer();
        else
            page->PauseStatusTimer();
    }
}

CKVLP7000S_BaseClass* CKVLP7141S::NewDIPage(int n, const _DEVICE_INFO& record) {
    auto* page = new CKVLP7141S_DI(record, QStringLiteral("DI"), m_nMode, m_byCounterRun, &m_work, nullptr);
    // Page n stands on tab item n: it is given its channel at once.
    page->SetChannel(n);
    return page;
}

CKVLP7000S_BaseClass* CKVLP7141S::NewDOPage(int n, const _DEVICE_INFO& record) {
    // m_nMode + 8 skips the 8 DI entries, so DO channel n reads its mode at m_nMode[8 + n]. Every
    // DO page shares the panel's output write counter.
    auto* page = new CKVLP7141S_DO(record, QStringLiteral("DO"), m_nMode + 8, &m_work, nullptr);
    page->SetOutputWriteCounter(&m_nOutputWrites);
    page->SetChannel(n);
    return page;
}
