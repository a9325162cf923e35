/*
 * Builds a module's device-information panel: a titled frame whose tab control holds one child
 * page per entry of the page table g_pages. OnInitDialog creates every page that has a factory,
 * each from its own copy of the module record, registers it with the module tree under this panel
 * and shows the board page. OnTcnSelchangeTab then shows the selected page and hides the others.
 * Stop requests and the thread check are passed on to every existing page, and the destructor
 * takes the pages out of the tree before destroying them.
 */
#include "KVLP7000SBaseInfo.h"

#include "BoardSettingPage.h"
#include "IpMacFilterPage.h"
#include "TimedSendPage.h"
#include "WatchdogPage.h"

#include "ModuleTree.h"
#include "Zavix.h"
#include "ZavixDoc.h"

#include <TitleTab.h>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7000SBaseInfo;

namespace {

const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), {
    C(Self::IDC_GROUP, Ctl::Group, "设备基本信息").at(0, 0),
    C(Self::IDC_TAB, Ctl::Tab).at(0, 0).in(Self::IDC_GROUP).as<CEnTabCtrl>(),
    C(Self::IDC_TITLE, Ctl::Button, "设备基本信息").at(1, 0).style(ctl::Hidden).as<CTitleBox>(),
}}.fill());

// The pages of the tabs, in tab order.
CKVLP7000SBaseInfo::PageSlot g_pages[CKVLP7000SBaseInfo::TabCount] = {
    {"板卡设置", CBaseInfo::IDD, MakeBaseInfoPage<CBaseInfo>},
    {"IP/MAC过滤", CIPMACFilter::IDD, MakeBaseInfoPage<CIPMACFilter>},
    {"定时数据发送", CTcpSendData::IDD, MakeBaseInfoPage<CTcpSendData>},
    {"软件看门狗", CWatchDogDlg::IDD, MakeBaseInfoPage<CWatchDogDlg>},
};

CModuleTree* Tree() {
    // Null before the document exists; pages are then built without being registered in a tree.
    return theApp.m_pDoc ? theApp.m_pDoc->m_pModuleTree : nullptr;
}

}  // namespace

BOOL CKVLP7000SBaseInfo::SetPageFactory(int tab, BaseInfoPageFactory make, UINT dialog, PageSlot* previous) {
    if (tab < 0 || tab >= TabCount)
        return FALSE;
    if (previous)
        *previous = g_pages[tab];
    // Example: SetPageFactory(1, f) swaps the filter tab's factory and keeps dialog 209, since a
    // dialog of 0 leaves the slot's dialog as it was.
    g_pages[tab].make = make;
    if (dialog)
        g_pages[tab].dialog = dialog;
    return TRUE;
}

const CKVLP7000SBaseInfo::PageSlot& CKVLP7000SBaseInfo::GetPageSlot(int tab) {
    // A tab outside 0..3 reads slot 0 instead.
    return g_pages[tab < 0 || tab >= TabCount ? 0 : tab];
}

CKVLP7000SBaseInfo::CKVLP7000SBaseInfo(_DEVICE_INFO info, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, QStringLiteral("基本信息"), FALSE, pParent, nullptr) {
    OnTcnSelChange(IDC_TAB, &CKVLP7000SBaseInfo::OnTcnSelchangeTab);
}

CKVLP7000SBaseInfo::~CKVLP7000SBaseInfo() {
    // Out of the page list first, so that no handle is handed to a page that
    // is going; then the windows and the objects.
    static const int order[] = {TabBoard, TabFilter, TabWatchDog, TabSend};
    if (CModuleTree* tree = Tree())
        for (int tab : order)
            if (CKVLP7000S_BaseClass* page = *PageMember(tab))
                tree->RemovePanel(page);
    for (int tab : order) {
        CKVLP7000S_BaseClass*& page = *PageMember(tab);
        if (!page)
            continue;
        page->DestroyWindow();
        delete page;
        page = nullptr;
    }
}

void CKVLP7000SBaseInfo::RequestStop() {
    CKVLP7000S_BaseClass::RequestStop();
    // The panel's own request goes first, then each page that was built.
    for (CKVLP7000S_BaseClass* page : {m_pBoardPage, m_pFilterPage, m_pSendPage, m_pWatchDogPage})
        if (page)
            page->RequestStop();
}

bool CKVLP7000SBaseInfo::WorkerThreadsEnded() const {
    if (!CKVLP7000S_BaseClass::WorkerThreadsEnded())
        return false;
    // True only when this panel and every page that was built report their threads ended.
    for (const CKVLP7000S_BaseClass* page : {m_pBoardPage, m_pFilterPage, m_pSendPage, m_pWatchDogPage})
        if (page && !page->WorkerThreadsEnded())
            return false;
    return true;
}

// Any tab outside 0..2 yields the watchdog member, so callers check the range first, as GetPage
// does.
CKVLP7000S_BaseClass** CKVLP7000SBaseInfo::PageMember(int tab) {
    switch (tab) {
    case TabBoard: return &m_pBoardPage;
    case TabFilter: return &m_pFilterPage;
    case TabSend: return &m_pSendPage;
    default: return &m_pWatchDogPage;
    }
}

CKVLP7000S_BaseClass* CKVLP7000SBaseInfo::GetPage(int tab) const {
    if (tab < 0 || tab >= TabCount)
        return nullptr;
    return *const_cast<CKVLP7000SBaseInfo*>(this)->PageMember(tab);
}

void CKVLP7000SBaseInfo::DoDataExchange(CDataExchange* pDX) {
    CKVLP7000S_BaseClass::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TAB, m_tabCtrl);
    DDX_Control(pDX, IDC_TITLE, m_titleBox);
}

BOOL CKVLP7000SBaseInfo::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    if (m_titleBox)
        m_titleBox->setText(QStringLiteral("%1 设备基本信息").arg(m_strModel));
    if (!m_tabCtrl)
        return TRUE;
    m_tabCtrl->DeleteAllItems();
    for (int tab = 0; tab < TabCount; ++tab)
        m_tabCtrl->InsertItem(tab, QString::fromUtf8(g_pages[tab].caption));
    m_tabCtrl->SetCurSel(TabBoard);

    CModuleTree* tree = Tree();
    for (int tab = 0; tab < TabCount; ++tab) {
        const PageSlot& slot = g_pages[tab];
        if (!slot.make)
            continue;
        // A page whose window cannot be created from the slot's dialog is deleted, and its tab
        // stays empty.
        CKVLP7000S_BaseClass* page = slot.make(CopyDeviceInfo(m_DeviceInfo));
        if (page && !page->Create(slot.dialog, m_tabCtrl)) {
            delete page;
            page = nullptr;
        }
        if (!page)
            continue;  // the tab stays empty
        // Pages start hidden and enter the tree with this panel as owner; only the board page is
        // shown afterwards.
        page->ShowWindow(SW_HIDE);
        *PageMember(tab) = page;
        if (tree)
            tree->AddPanel(page, this);
    }
    m_rcTab = m_tabCtrl->rect();
    if (m_pBoardPage) {
        PlacePage(m_pBoardPage);
        m_pBoardPage->ShowWindow(SW_SHOW);
    }
    return TRUE;
}

void CKVLP7000SBaseInfo::PlacePage(CKVLP7000S_BaseClass* page) {
    // The tab control's page area sizes its pages; only the stacking is ours.
    if (page)
        page->raise();
}

void CKVLP7000SBaseInfo::OnTcnSelchangeTab() {
    if (!m_tabCtrl)
        return;
    const int sel = m_tabCtrl->GetCurSel();
    if (sel < 0 || sel >= TabCount)
        return;
    for (int tab = 0; tab < TabCount; ++tab) {
        CKVLP7000S_BaseClass* page = *PageMember(tab);
        if (!page)
            continue;
        if (tab == sel) {
            PlacePage(page);
            page->ShowWindow(SW_SHOW);
        } else {
            page->ShowWindow(SW_HIDE);
        }
    }
    // The timed-sending page is shown for reading only.
    if (sel == TabSend && m_pSendPage)
        m_pSendPage->EnableWindow(FALSE);
}
