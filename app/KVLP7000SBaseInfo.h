// The device-information panel: the main panel of a connected module, a frame
// with a tab control holding four pages (board settings, IP/MAC filter, timed
// data sending, software watchdog), each a child dialog of its own that reads
// the module itself.
//
// The pages are entered in the page table (KVLP7000SBaseInfo.cpp) with
// their factories as they are built; a tab without a page stays empty.
#pragma once

#include "KVLP7000S_BaseClass.h"

#include <QRect>

class CEnTabCtrl;
class CTitleBox;

// Builds one page from a copy of the module's record (no parent); the panel
// then creates its window inside the tab control.
using BaseInfoPageFactory = CKVLP7000S_BaseClass* (*)(const _DEVICE_INFO& info);

// A page class with the constructor (record by value, parent window).
template <class T>
CKVLP7000S_BaseClass* MakeBaseInfoPage(const _DEVICE_INFO& info) {
    return new T(info, nullptr);
}

class CKVLP7000SBaseInfo : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 207;
    enum : int {
        IDC_TAB = 1289,
        IDC_TITLE = 1740,
        IDC_GROUP = 1741,
    };
    // Tabs in order.
    enum Tab : int { TabBoard = 0, TabFilter = 1, TabSend = 2, TabWatchDog = 3, TabCount = 4 };

    struct PageSlot {
        const char* caption;   // tab text
        UINT dialog;           // dialog resource of the page
        BaseInfoPageFactory make;  // null until the page exists
    };
    // The page of a tab; FALSE for a tab outside 0..3.  Replaces the slot's
    // factory (and its dialog when not 0); returns the previous slot through
    // `previous` when given.  User-interface thread only.
    static BOOL SetPageFactory(int tab, BaseInfoPageFactory make, UINT dialog = 0, PageSlot* previous = nullptr);
    static const PageSlot& GetPageSlot(int tab);

    explicit CKVLP7000SBaseInfo(_DEVICE_INFO info, CWnd* pParent = nullptr);
    ~CKVLP7000SBaseInfo() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnTcnSelchangeTab();
    // Also asks the pages' threads (the watchdog's heartbeat) to end.
    void RequestStop() override;
    bool WorkerThreadsEnded() const override;

    // The page of a tab (null when it could not be built).
    CKVLP7000S_BaseClass* GetPage(int tab) const;
    CEnTabCtrl* TabCtrl() const { return m_tabCtrl; }
    CTitleBox* TitleBox() const { return m_titleBox; }

    QRect m_rcTab;
    CKVLP7000S_BaseClass* m_pBoardPage = nullptr;
    CKVLP7000S_BaseClass* m_pFilterPage = nullptr;
    CKVLP7000S_BaseClass* m_pSendPage = nullptr;
    CKVLP7000S_BaseClass* m_pWatchDogPage = nullptr;

private:
    CKVLP7000S_BaseClass** PageMember(int tab);
    void PlacePage(CKVLP7000S_BaseClass* page);

    CEnTabCtrl* m_tabCtrl = nullptr;
    CTitleBox* m_titleBox = nullptr;
};
