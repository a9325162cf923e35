#include "KVLP7141S.h"

#include "KVLP7141S_DI.h"
#include "KVLP7141S_DO.h"

#include <dialog.h>

using Cycle = DigitalPanelTraits::Cycle;

// Fields in the order of DigitalPanelTraits (see DigitalPanels.cpp).
const DigitalPanelTraits kTraitsKVLP7141S = {
    "KVL-P7141S", 191, 8, 8, "KVL-P7141S (8路数字量输入 8路数字量输出)",
    1101, 1220, 1230, 1693, 1694, 1204, 1030, 1285,
    1166, 1167, 1168, {"-无状态", "-低", "-高(锁)"}, 1695, 1696, 1697, 1698, 0,
    {0, 0}, true, true, false, false,
    8, Cycle::Family, false, "注:点击输出状态/安全状态按钮可进行相关设置", true, "浏览"};

// Output-only models: no DI side; the levels are read every second whether
// the panel is shown or not.  The KVL-P7134S waits by sleeping (no stop
// event) and reads its safe values at start without the logging wrapper.
const DigitalPanelTraits kTraitsKVLP7134S = {
    "KVL-P7134S", 251, 0, 16, "KVL-P7134S (16数字量输出)",
    0, 1963, 1979, 0, 1995, 0, 0, 0,
    1996, 1997, 1998, {"-未知", "-低", "-高(锁)"}, 1962, 1961, 0, 1999, 0,
    {0, 0}, false, true, false, false,
    8, Cycle::OutputsOnly, true,
    "1. DO 点击输出状态/安全状态按钮可进行相关设置;\r\n2. 先设置DIO工作模式, 之后再对其模式下的参数进行修改。"};

const DigitalPanelTraits kTraitsKVLP7138S = {
    "KVL-P7138S", 252, 0, 8, "KVL-P7138S (8数字量输出)",
    0, 2023, 2012, 0, 2011, 0, 0, 0,
    2020, 2021, 2022, {"-未知", "-低", "-高(锁)"}, 2008, 2009, 0, 2010, 0,
    {0, 0}, true, true, false, false,
    8, Cycle::OutputsOnly, false,
    "1. DO 点击输出状态/安全状态按钮可进行相关设置;\r\n2. 先设置DIO工作模式, 之后再对其模式下的参数进行修改。"};

namespace {

const bool kTemplates = [] {
    for (const DigitalPanelTraits* s : {&kTraitsKVLP7141S, &kTraitsKVLP7134S, &kTraitsKVLP7138S})
        platform::RegisterDialogTemplate(MakeDigitalPanelTemplate(*s));
    return true;
}();

}  // namespace

CKVLP7141S::CKVLP7141S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7141S, info, strName, pParent) {}

void CKVLP7141S::OnShowWindow(BOOL bShow, UINT nStatus) {
    CDigitalPanel::OnShowWindow(bShow, nStatus);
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
    auto* page = new CKVLP7141S_DO(record, QStringLiteral("DO"), m_nMode + 8, &m_work, nullptr);
    page->SetOutputWriteCounter(&m_nOutputWrites);
    page->SetChannel(n);
    return page;
}

CKVLP7134S::CKVLP7134S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7134S, info, strName, pParent) {}

CKVLP7138S::CKVLP7138S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7138S, info, strName, pParent) {}

CKVLP7000S_BaseClass* MakeKVLP7141S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7141S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7134S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7134S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7138S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7138S(info, name); }
