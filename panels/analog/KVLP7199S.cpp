/*
 * Hosts the KVL-P7199S panel: a registered template with a group, a tab control and a hidden title
 * box, plus three pages created in OnInitDialog. The AI page receives pointers to the AO and DIO
 * pages. It is also the only page that stop requests and the worker-thread check are forwarded to.
 * Tab changes go through ShowTab, which hides every page except the chosen one. The destructor
 * first takes all pages out of the page list, then destroys and deletes them.
 */
#include "KVLP7199S.h"

#include "DeviceHandles.h"
#include "KVLP7199S_AI.h"
#include "KVLP7199S_AO.h"
#include "KVLP7199S_DIO.h"

#include <TitleTab.h>
#include <controls.h>
#include <dialog.h>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7199S;

namespace {

const char* const kCaption = "KVL-P7199S (6路模拟量输入、2路模拟量输出、2路数字量输出、2路数字量输入)";

const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), {
    C(Self::IDC_GROUP, Ctl::Group, kCaption).at(0, 0),
    C(Self::IDC_TAB, Ctl::Tab).at(0, 0).in(Self::IDC_GROUP),
    C(Self::IDC_TITLE, Ctl::Button, kCaption).style(ctl::Hidden).as<CTitleBox>(),
}}.fill());

}  // namespace

CKVLP7000S_BaseClass* MakeKVLP7199S(const _DEVICE_INFO& info, const QString& name) {
    // Returns a new panel with no parent window; the caller holds the only pointer to it.
    return new CKVLP7199S(info, name, nullptr);
}

CKVLP7199S::CKVLP7199S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, strName, FALSE, pParent, nullptr) {
    OnTcnSelChange(IDC_TAB, &Self::OnSelchangeTab);
}

BOOL CKVLP7199S::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    auto* tab = GetDlgItemAs<CTabCtrl>(IDC_TAB);
    if (tab) {
        tab->DeleteAllItems();
        tab->InsertItem(TAB_AI, QStringLiteral("AI"));
        tab->InsertItem(TAB_AO, QStringLiteral("AO"));
        tab->InsertItem(TAB_DIO, QStringLiteral("DIO"));
        tab->SetCurSel(TAB_AI);
    }
    // The pages get the module's record as it is now (never a half-written
    // handle); entering them in the page list refreshes it under the lock.
    const _DEVICE_INFO record = zavix::DeviceHandles::Instance().Copy(m_DeviceInfo);
    // AO and DIO are built first because the AI page's constructor takes both of their pointers.
    m_pAOPage = new CKVLP7199S_AO(record, QStringLiteral("AO"), nullptr);
    m_pDIOPage = new CKVLP7199S_DIO(record, QStringLiteral("DIO"), nullptr);
    m_pAIPage = new CKVLP7199S_AI(record, QStringLiteral("AI"), m_pAOPage, m_pDIOPage, nullptr);
    m_pAIPage->Create(tab);
    m_pAOPage->Create(tab);
    m_pDIOPage->Create(tab);
    zavix::AddPanelPage(m_pAIPage, this);
    zavix::AddPanelPage(m_pAOPage, this);
    zavix::AddPanelPage(m_pDIOPage, this);
    ShowTab(TAB_AI);
    return TRUE;
}

void CKVLP7199S::ShowTab(int index) {
    // m_rcPage is refreshed from the tab control's current rectangle on every switch.
    if (auto* tab = GetDlgItemAs<CTabCtrl>(IDC_TAB))
        m_rcPage = tab->rect();
    CKVLP7000S_BaseClass* pages[] = {m_pAIPage, m_pAOPage, m_pDIOPage};
    // Any index other than TAB_AO or TAB_DIO, such as -1 for no selection, shows the AI page.
    const int shown = index == TAB_AO || index == TAB_DIO ? index : TAB_AI;
    for (int k = 0; k < 3; ++k)
        if (pages[k] && k != shown)
            pages[k]->ShowWindow(SW_HIDE);
    if (pages[shown])
        pages[shown]->ShowWindow(SW_SHOW);
}

void CKVLP7199S::OnSelchangeTab() {
    auto* tab = GetDlgItemAs<CTabCtrl>(IDC_TAB);
    m_nCurTab = tab ? tab->GetCurSel() : TAB_AI;
    ShowTab(m_nCurTab);
}

void CKVLP7199S::RequestStop() {
    CKVLP7000S_BaseClass::RequestStop();
    if (m_pAIPage)
        m_pAIPage->RequestStop();
}

bool CKVLP7199S::WorkerThreadsEnded() const {
    // Reports ended only when both the panel's own threads and the AI page's threads have ended; a
    // missing AI page counts as ended.
    return CKVLP7000S_BaseClass::WorkerThreadsEnded() && (!m_pAIPage || m_pAIPage->WorkerThreadsEnded());
}

CKVLP7199S::~CKVLP7199S() {
    CKVLP7000S_BaseClass* pages[] = {m_pAIPage, m_pAOPage, m_pDIOPage};
    // Every page leaves the page list before any page is destroyed or deleted.
    for (CKVLP7000S_BaseClass* page : pages)
        if (page)
            zavix::RemovePanelPage(page);
    for (CKVLP7000S_BaseClass* page : pages) {
        if (!page)
            continue;
        page->DestroyWindow();
        delete page;
    }
    m_pAIPage = nullptr;
    m_pAOPage = nullptr;
    m_pDIOPage = nullptr;
}
