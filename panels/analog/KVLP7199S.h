// The data panel of the KVL-P7199S (6 AI, 2 AO, 2 DI, 2 DO): a tab control
// with the pages "AI", "AO" and "DIO", each polling the module on its own
// window timer.  The AI page is the module's marked panel; the panel itself
// and the AO and DIO pages only log their failed calls.
#pragma once

#include "KVLP7000S_BaseClass.h"

#include <QRect>

class CKVLP7199S_AI;
class CKVLP7199S_AO;
class CKVLP7199S_DIO;

class CKVLP7199S : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 226;
    enum : int { IDC_TAB = 1377, IDC_GROUP = 1457, IDC_TITLE = 1460 };
    enum Tab : int { TAB_AI = 0, TAB_AO = 1, TAB_DIO = 2 };

    CKVLP7199S(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);
    // Takes the pages out of the page list, then destroys them: AI, AO, DIO.
    ~CKVLP7199S() override;

    // Builds the tabs and the three pages, enters them in the page list and
    // shows the AI page.
    BOOL OnInitDialog() override;
    void OnSelchangeTab();
    // Also asks the AI page's reconnect thread to end.
    void RequestStop() override;
    bool WorkerThreadsEnded() const override;

    CKVLP7199S_AI* AIPage() const { return m_pAIPage; }
    CKVLP7199S_AO* AOPage() const { return m_pAOPage; }
    CKVLP7199S_DIO* DIOPage() const { return m_pDIOPage; }

    QRect m_rcPage;
    int m_nCurTab = TAB_AI;

private:
    void ShowTab(int index);

    CKVLP7199S_AI* m_pAIPage = nullptr;
    CKVLP7199S_AO* m_pAOPage = nullptr;
    CKVLP7199S_DIO* m_pDIOPage = nullptr;
};

// The model table's factory of the panel.
CKVLP7000S_BaseClass* MakeKVLP7199S(const _DEVICE_INFO& info, const QString& name);
