/*
 * Builds and runs a digital I/O module panel whose layout and behaviour come from a
 * DigitalPanelTraits record. MakeDigitalPanelTemplate lays out groups, LED rows, output and
 * safe-state buttons, tabs and the legend. The constructor wires handlers, and OnInitDialog reads
 * safe values, modes and counter states, creates one page per channel and starts the poll thread.
 * Each PollCycle reads the device into m_poll under m_pollMx and sends WM_USER_UPDATEDATA or
 * WM_USER_SAVEDATA, so the UI thread copies the data into LEDs, buttons and the log file.
 * m_nOutputWrites, bumped around each output write, lets both sides drop output levels read while
 * a write was in progress.
 */
#include "DigitalPanel.h"

#include "KVLP7000S_DI.h"
#include "KVLP7000S_DO.h"
#include "DeviceHandles.h"

#include <TitleTab.h>
#include <appdir.h>
#include <dialog.h>
#include <images.h>
#include <uiservices.h>
#include <usermsg.h>

#include <QAbstractButton>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using digital::Led;

// ---- Dialog resource -----------------------------------------------------------

using Self = CDigitalPanel;

// Builds the control list from the traits and leaves out any section whose channel count is zero,
// so one builder serves input-only, output-only and mixed models. Controls are nested with in()
// under groups and frames and placed with at() inside their parent.
platform::DlgTemplate MakeDigitalPanelTemplate(const DigitalPanelTraits& s) {
    std::vector<platform::DlgControl> c;
    const QString caption = QString::fromUtf8(s.caption);
    c.push_back(C(s.groupBox, Ctl::Group, caption).at(0, 0));
    const int diGroup = s.groupDI;
    if (s.ndi > 0)
        c.push_back(C(diGroup, Ctl::Group, s.ndo > 0 ? QStringLiteral("DI输入") : QStringLiteral("DI")).at(0, 0).in(s.groupBox));

    // Input LEDs under their labels, in rows of ledsPerRow with "输入状态"
    // (or "状态") at the left of each row.  They have a frame of their own,
    // so that a wider tab below does not spread them apart.
    const int perRow = std::max(1, s.ledsPerRow);
    // Ceiling division: ndi 16 with perRow 8 gives 2 rows, and ndi 0 gives no rows. Clamping
    // perRow to at least 1 keeps the division defined.
    const int rows = (s.ndi + perRow - 1) / perRow;
    if (s.ndi > 0)
        c.push_back(C(Self::IDC_FRAME_LEDS, Ctl::Frame).at(0, 0).in(diGroup));
    for (int r = 0; r < rows; ++r) {
        // Each row r takes two grid rows: 2r for the DIn labels and the optional channel header,
        // and 2r+1 for the LEDs. Column 0 holds the captions. With perRow 8, channel 10 gives r=1
        // and k=2, so its label goes at (2,3) and its LED at (3,3).
        c.push_back(C(IDC_STATIC, Ctl::Static, s.ndo > 0 ? QStringLiteral("输入状态") : QStringLiteral("状态"))
                        .at(2 * r + 1, 0).in(Self::IDC_FRAME_LEDS));
        if (s.channelHeader)
            c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("通道号")).at(2 * r, 0).in(Self::IDC_FRAME_LEDS));
        for (int k = 0; k < perRow && r * perRow + k < s.ndi; ++k) {
            const int n = r * perRow + k;
            c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("DI%1").arg(n)).at(2 * r, k + 1).in(Self::IDC_FRAME_LEDS).style(ctl::Center));
            // LED IDs are firstLed + n; OnInitDialog and OnUpdateData reach them by the same
            // arithmetic.
            c.push_back(C(s.firstLed + n, Ctl::Button).at(2 * r + 1, k + 1).in(Self::IDC_FRAME_LEDS).image(platform::IDB_LED_UNKNOWN));
        }
    }
    // row is the next free row of the DI group under the LED frame at row 0. With a separate save
    // group the tab stays at row 1; otherwise the save frame takes row 1 and the tab goes to row
    // 2.
    int row = 1;
    if (s.ndi == 0) {
        // An output-only model: no log controls, no DI tab.
    } else if (s.groupSave) {
        // The 16-DI model: the group "保存" right of the LED rows.
        c.push_back(C(s.groupSave, Ctl::Group, QStringLiteral("保存")).at(0, 1).in(diGroup));
        c.push_back(C(s.saveCheck, Ctl::Check, QStringLiteral("保存DI状态")).at(0, 0).in(s.groupSave));
        c.push_back(C(s.browse, Ctl::Button, QString::fromUtf8(s.browseText)).at(0, 1).in(s.groupSave));
        c.push_back(C(s.pathEdit, Ctl::Edit).at(1, 0, 1, 2).in(s.groupSave));
    } else {
        c.push_back(C(Self::IDC_FRAME_SAVE, Ctl::Frame).at(row++, 0).in(diGroup));
        c.push_back(C(s.saveCheck, Ctl::Check, QStringLiteral("保存DI状态")).at(0, 0).in(Self::IDC_FRAME_SAVE));
        c.push_back(C(s.pathEdit, Ctl::Edit).at(0, 1).in(Self::IDC_FRAME_SAVE).minSize(240));
        c.push_back(C(s.browse, Ctl::Button, QString::fromUtf8(s.browseText)).at(0, 2).in(Self::IDC_FRAME_SAVE));
    }
    if (s.ndi > 0)
        c.push_back(C(s.tabDI, Ctl::Tab).at(row, 0).in(diGroup));

    if (s.ndo > 0) {
        c.push_back(C(s.groupDO, Ctl::Group, QStringLiteral("DO状态")).at(0, s.ndi > 0 ? 1 : 0).in(s.groupBox));
        // Outputs in blocks (an output-only model: ledsPerRow to a block),
        // each with its labels, output row and safe-state row.
        const int doPerBlock = s.ndi == 0 ? std::max(1, s.ledsPerRow) : s.ndo;
        for (int n = 0; n < s.ndo; ++n) {
            // Each block uses three grid rows: labels, output states and safe states. With ndo 16
            // and doPerBlock 8, channel 10 gets r=3 and k=2, and doRow below becomes 6.
            const int r = 3 * (n / doPerBlock), k = n % doPerBlock;
            if (k == 0) {
                if (s.channelHeader)
                    c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("通道号")).at(r, 0).in(s.groupDO));
                c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("输出状态")).at(r + 1, 0).in(s.groupDO));
                c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("安全状态")).at(r + 2, 0).in(s.groupDO));
            }
            c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("DO%1").arg(n)).at(r, k + 1).in(s.groupDO).style(ctl::Center));
            // The state buttons show their image only; their window text
            // ("DO0 开", "DO0 高" ...) is kept as the tool tip.
            c.push_back(C(s.firstOutput + n, Ctl::Check).at(r + 1, k + 1).in(s.groupDO)
                            .style(ctl::PushLike | ctl::Bitmap).image(platform::IDB_LED_UNKNOWN));
            c.push_back(C(s.firstSafe + n, Ctl::Check).at(r + 2, k + 1).in(s.groupDO)
                            .style(ctl::PushLike | ctl::Bitmap).image(platform::IDB_LED_UNKNOWN));
        }
        int doRow = 3 * ((s.ndo + doPerBlock - 1) / doPerBlock);
        // A zero sourceEdit[0] means the model has no source-status edits. Otherwise the frame
        // spans the caption column plus doPerBlock button columns.
        if (s.sourceEdit[0]) {
            // A frame of its own: the edits do not widen the button columns.
            c.push_back(C(Self::IDC_FRAME_SOURCE, Ctl::Frame).at(doRow, 0, 1, doPerBlock + 1).in(s.groupDO));
            c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("源状态")).at(0, 0).in(Self::IDC_FRAME_SOURCE));
            c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("DO0~D03")).at(0, 1).in(Self::IDC_FRAME_SOURCE));
            c.push_back(C(s.sourceEdit[0], Ctl::Edit).at(0, 2).in(Self::IDC_FRAME_SOURCE).style(ctl::ReadOnly));
            c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("DO4~D07")).at(0, 3).in(Self::IDC_FRAME_SOURCE));
            c.push_back(C(s.sourceEdit[1], Ctl::Edit).at(0, 4).in(Self::IDC_FRAME_SOURCE).style(ctl::ReadOnly));
            ++doRow;
        }
        c.push_back(C(s.tabDO, Ctl::Tab).at(doRow, 0, 1, doPerBlock + 1).in(s.groupDO));
    }

    // Legend and note, in a frame of their own so that each legend text
    // stands beside its image: below both groups, the legend row left of the
    // note lines, or (a panel with inputs only) right of the DI tab, one
    // above the other with the note below.
    const bool legendBesideTab = s.ndo == 0 && s.ndi > 0;
    if (legendBesideTab)
        c.push_back(C(Self::IDC_FRAME_LEGEND, Ctl::Frame).at(row, 1).in(diGroup));
    else
        c.push_back(C(Self::IDC_FRAME_LEGEND, Ctl::Frame).at(1, 0, 1, s.ndi > 0 && s.ndo > 0 ? 2 : 1).in(s.groupBox));
    const char* const familyNotes[] = {
        "1. DI 勾选上保存DI状态开始进行保存,去掉勾选或关闭窗口或删除模块结束保存;",
        "2. DO 点击输出状态/安全状态按钮可进行相关设置;",
        "3. 先设置DIO工作模式, 之后再对其模式下的参数进行修改。",
    };
    // A traits note gives a single line. Without one, a panel with outputs gets the three family
    // notes, and an input-only panel gets no note.
    const int noteLines = s.note ? 1 : s.ndo > 0 ? 3 : 0;
    // The legend row has a frame of its own: the note lines beside it do not
    // spread its images apart.
    const int legendParent = legendBesideTab ? Self::IDC_FRAME_LEGEND : Self::IDC_FRAME_LEGEND_ROW;
    if (!legendBesideTab) {
        c.push_back(C(Self::IDC_FRAME_LEGEND_ROW, Ctl::Frame).at(0, 0).in(Self::IDC_FRAME_LEGEND));
        c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("注:")).at(0, 0).in(Self::IDC_FRAME_LEGEND_ROW));
    }
    const int legendIds[3] = {s.legendUnknown, s.legendLow, s.legendHigh};
    for (int k = 0; k < 3; ++k) {
        const int r = legendBesideTab ? k : 0;
        const int col = legendBesideTab ? 0 : 2 * k + 1;
        c.push_back(C(legendIds[k], Ctl::Button).at(r, col).in(legendParent).image(platform::IDB_LED_UNKNOWN));
        c.push_back(C(IDC_STATIC, Ctl::Static, QString::fromUtf8(s.legendTexts[k])).at(r, col + 1).in(legendParent));
    }
    if (noteLines > 0) {
        // The note's lines in one text, as close together as lines of text
        // stand (the panel keeps within the default window).
        QStringList lines;
        for (int k = 0; k < noteLines; ++k)
            lines << QString::fromUtf8(s.note ? s.note : familyNotes[k]);
        const QString text = lines.join(u'\n');
        if (legendBesideTab)
            c.push_back(C(IDC_STATIC, Ctl::Static, text).at(3, 0, 1, 2).in(Self::IDC_FRAME_LEGEND));
        else
            c.push_back(C(IDC_STATIC, Ctl::Static, text).at(0, 1).in(Self::IDC_FRAME_LEGEND));
    }
    // A hidden button carries the caption and is created as CTitleBox.
    c.push_back(C(s.titleButton, Ctl::Button, caption).style(ctl::Hidden).as<CTitleBox>());
    return platform::DlgTemplate(s.dialogId, QString(), std::move(c)).fill();
}

// ---- Construction and initialisation --------------------------------------------

CDigitalPanel::CDigitalPanel(const DigitalPanelTraits& traits, _DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CKVLP7000S_BaseClass(traits.dialogId, info, strName, TRUE, pParent, nullptr), m_traits(traits) {
    // A mode of 0 marks a channel whose mode has not been read yet. Each counter-run byte starts
    // at 1 until DIGetStartCNT succeeds in OnInitDialog.
    for (auto& m : m_nMode)
        m.store(0);
    std::fill(std::begin(m_byCounterRun), std::end(m_byCounterRun), BYTE(1));

    // Handlers are wired only for the sections the template created, so their IDs exist.
    if (traits.ndi > 0) {
        OnTcnSelChange(traits.tabDI, &CDigitalPanel::OnSelChangeDITab);
        OnNotify(NM_CLICK, traits.tabDI, &CDigitalPanel::OnClickDITab);
        OnBnClicked(traits.browse, &CDigitalPanel::OnBrowse);
        OnBnClicked(traits.saveCheck, &CDigitalPanel::OnSaveDI);
    }
    if (traits.ndo > 0) {
        OnTcnSelChange(traits.tabDO, &CDigitalPanel::OnSelChangeDOTab);
        OnNotify(NM_CLICK, traits.tabDO, &CDigitalPanel::OnClickDOTab);
        // The range covers firstOutput to firstOutput+ndo-1, the same IDs the template gives the
        // output buttons; the safe range below matches the safe buttons the same way.
        OnNotifyRange(BN_CLICKED, traits.firstOutput, traits.firstOutput + traits.ndo - 1, &CDigitalPanel::OnOutputButton);
        OnNotifyRange(BN_CLICKED, traits.firstSafe, traits.firstSafe + traits.ndo - 1, &CDigitalPanel::OnSafeButton);
    }
    OnMessage(WM_USER_UPDATEDATA, &CDigitalPanel::OnUpdateData);
    OnMessage(WM_USER_SAVEDATA, &CDigitalPanel::OnSaveData);
}

BOOL CDigitalPanel::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    const int ndi = m_traits.ndi;
    const int ndo = m_traits.ndo;
    auto* tabDI = ndi > 0 ? GetDlgItemAs<CTabCtrl>(m_traits.tabDI) : nullptr;
    auto* tabDO = ndo > 0 ? GetDlgItemAs<CTabCtrl>(m_traits.tabDO) : nullptr;
    if (tabDI) {
        tabDI->DeleteAllItems();
        for (int n = 0; n < ndi; ++n)
            tabDI->InsertItem(n, QString::asprintf("DI-%d", n));
        tabDI->SetCurSel(0);
    }
    if (tabDO) {
        tabDO->DeleteAllItems();
        for (int n = 0; n < ndo; ++n)
            tabDO->InsertItem(n, QString::asprintf("DO-%d", n));
        tabDO->SetCurSel(0);
    }

    if (ndo > 0) {
        BOOL safeRead = FALSE;
        if (m_traits.safeReadDirect) {
            // The export itself (neither logged nor counted), on a lease of
            // the handle so that a reconnection cannot release it meanwhile.
            zavix::DeviceHandles::Lease lease = zavix::DeviceHandles::Instance().Acquire(m_DeviceInfo);
            safeRead = lease.Handle() != KVL_NO_DEVICE &&
                       zavix::DeviceApi::Current().DOGetSafeValue(lease.Handle(), m_bySafeValue, 0, ndo - 1) >= 1;
        } else {
            // A read counts as successful when the call returns 1 or more; this holds for every
            // device call in this file.
            safeRead = DOGetSafeValue(m_bySafeValue, 0, ndo - 1) >= 1;
        }
        for (int n = 0; n < ndo; ++n) {
            QWidget* b = GetDlgItem(m_traits.firstSafe + n);
            // When the read fails, every safe button shows "无效" with the unknown image instead of
            // a level.
            if (!safeRead) {
                platform::SetWindowText(b, QStringLiteral("无效"));
                digital::SetLed(b, Led::Unknown, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
                continue;
            }
            if (m_bySafeValue[n] > 1) {
                // A value the module should not give: shown as unknown.
                platform::SetWindowText(b, QString::asprintf("%d ", n));
                digital::SetLed(b, Led::Unknown, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
                continue;
            }
            // The safe row uses "高" and "低", and SetOutputButton sets the check so that pressed
            // means low.
            SetOutputButton(n, m_bySafeValue[n] != 0, "高", "低", true, m_traits.firstSafe);
        }
    }

    // Modes and counter states: a failed read leaves the start values.
    int modes[digital::kMaxChannels] = {};
    // m_nMode holds DI modes at 0..ndi-1 and DO modes at ndi..ndi+ndo-1. With ndi 8, for example,
    // the mode of DO3 is m_nMode[11], and DO pages receive m_nMode + ndi.
    if (ndi > 0 && DIGetMode(modes, 0, ndi - 1) >= 1)
        for (int n = 0; n < ndi; ++n)
            m_nMode[n].store(modes[n]);
    if (ndo > 0) {
        int doModes[digital::kMaxChannels] = {};
        if (DOGetMode(doModes, 0, ndo - 1) >= 1)
            for (int n = 0; n < ndo; ++n)
                m_nMode[ndi + n].store(doModes[n]);
    }
    BYTE run[digital::kMaxChannels] = {};
    if (ndi > 0 && DIGetStartCNT(run, 0, ndi - 1) >= 1)
        std::copy(run, run + ndi, m_byCounterRun);

    // The pages, each entered in the program's page list so that a
    // reconnection reaches them.
    const _DEVICE_INFO record = zavix::DeviceHandles::Instance().Copy(m_DeviceInfo);
    for (int n = 0; n < ndi; ++n) {
        CKVLP7000S_BaseClass* page = NewDIPage(n, record);
        m_pDIPage[n] = page;
        // Pages are created inside their tab control. tabDI is null only when ndi is 0, and then
        // this loop does not run.
        page->Create(tabDI);
        m_hDIPage[n] = page->GetSafeHwnd();
        zavix::AddPanelPage(page, this);
    }
    for (int n = 0; n < ndo; ++n) {
        CKVLP7000S_BaseClass* page = NewDOPage(n, record);
        m_pDOPage[n] = page;
        page->Create(tabDO);
        m_hDOPage[n] = page->GetSafeHwnd();
        zavix::AddPanelPage(page, this);
    }
    // ShowDIPage(0) does nothing visible when ndi is 0, because of its bounds check.
    ShowDIPage(0);
    if (ndo > 0)
        ShowDOPage(0);
    m_nCurDIPage = 0;
    m_nCurDOPage = 0;

    // LED and legend images keep their size when the panel grows.
    auto keepSize = [this](int id) {
        if (QWidget* w = GetDlgItem(id))
            w->setMaximumWidth(48);
    };
    for (int n = 0; n < ndi; ++n)
        keepSize(m_traits.firstLed + n);
    for (int id : {m_traits.legendUnknown, m_traits.legendLow, m_traits.legendHigh})
        keepSize(id);
    digital::SetLed(GetDlgItem(m_traits.legendUnknown), Led::Unknown, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
    digital::SetLed(GetDlgItem(m_traits.legendLow), Led::Off, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
    digital::SetLed(GetDlgItem(m_traits.legendHigh), Led::On, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);

    // m_hSelf and m_bRunning must be set before the thread starts: Send targets m_hSelf and sends
    // nothing while m_bRunning is false.
    m_hSelf = GetSafeHwnd();
    m_bRunning = TRUE;
    m_pReadThread = std::make_unique<platform::CWorkerThread>();
    m_pReadThread->Start([this](platform::CWorkerThread& t) { ReadThreadProc(t); });
    return TRUE;
}

CKVLP7000S_BaseClass* CDigitalPanel::NewDIPage(int n, const _DEVICE_INFO& record) {
    return new CKVLP7000S_DI(record, QStringLiteral("DI"), m_nMode, m_byCounterRun, n, m_traits.ndi, nullptr);
}

CKVLP7000S_BaseClass* CDigitalPanel::NewDOPage(int n, const _DEVICE_INFO& record) {
    auto* page = new CKVLP7000S_DO(record, QStringLiteral("DO"), m_nMode + m_traits.ndi, n, m_traits.ndo, nullptr);
    page->SetOutputWriteCounter(&m_nOutputWrites);
    return page;
}

CKVLP7000S_DI* CDigitalPanel::DIPage(int n) const {
    return dynamic_cast<CKVLP7000S_DI*>(DIPageWnd(n));
}

CKVLP7000S_DO* CDigitalPanel::DOPage(int n) const {
    return dynamic_cast<CKVLP7000S_DO*>(DOPageWnd(n));
}

// ---- Destruction ------------------------------------------------------------------

void CDigitalPanel::OnDestroy() {
    CKVLP7000S_BaseClass::OnDestroy();
    // With clearRunningOnDestroy, the poll thread's sends stop as soon as the window is destroyed
    // rather than at RequestStop or destruction.
    if (m_traits.clearRunningOnDestroy)
        m_bRunning = FALSE;
}

void CDigitalPanel::RequestStop() {
    CKVLP7000S_BaseClass::RequestStop();
    // Clearing m_bRunning ends both the thread's sends and its loop, and Stop signals the thread's
    // stop event so a pending wait ends at once.
    m_bRunning = FALSE;
    if (m_pReadThread)
        m_pReadThread->Stop();
}

bool CDigitalPanel::WorkerThreadsEnded() const {
    // A missing poll thread counts as ended; otherwise both the base's threads and this thread
    // must have finished.
    return CKVLP7000S_BaseClass::WorkerThreadsEnded() && (!m_pReadThread || m_pReadThread->HasEnded());
}

CDigitalPanel::~CDigitalPanel() {
    // With forgetHandleFirst, the stored handle for this device becomes KVL_NO_DEVICE before the
    // thread is stopped.
    if (m_traits.forgetHandleFirst)
        StoreDeviceHandle(m_DeviceInfo, KVL_NO_DEVICE);
    m_bRunning = FALSE;
    m_bVisible = FALSE;
    if (m_pReadThread) {
        // The thread's sends give up once it is asked to stop, and the wait
        // runs whatever it sent meanwhile: it ends without the pages, which
        // go only after it.
        m_pReadThread->Stop();
        m_pReadThread->Join();
        m_pReadThread.reset();
    }
    // The thread has been joined, so no Send can still target these page windows. Each page leaves
    // the page list before it is destroyed and deleted, and null entries are pages that were never
    // created.
    for (int n = 0; n < m_traits.ndi; ++n) {
        if (!m_pDIPage[n])
            continue;
        zavix::RemovePanelPage(m_pDIPage[n]);
        m_pDIPage[n]->DestroyWindow();
        delete m_pDIPage[n];
        m_pDIPage[n] = nullptr;
    }
    for (int n = 0; n < m_traits.ndo; ++n) {
        if (!m_pDOPage[n])
            continue;
        zavix::RemovePanelPage(m_pDOPage[n]);
        m_pDOPage[n]->DestroyWindow();
        delete m_pDOPage[n];
        m_pDOPage[n] = nullptr;
    }
    if (m_bSaving)
        CloseLog();
}

// ---- Showing and pages ---------------------------------------------------------------

void CDigitalPanel::OnShowWindow(BOOL bShow, UINT nStatus) {
    CKVLP7000S_BaseClass::OnShowWindow(bShow, nStatus);
    // m_bVisible decides in PollCycle whether pages and LEDs are polled at all.
    m_bVisible = bShow ? TRUE : FALSE;
}

// Hides every other page, then shows n if it is in range; an out-of-range n leaves all pages
// hidden.
void CDigitalPanel::ShowDIPage(int n) {
    for (int k = 0; k < m_traits.ndi; ++k)
        if (k != n && m_pDIPage[k])
            m_pDIPage[k]->ShowWindow(SW_HIDE);
    if (n >= 0 && n < m_traits.ndi && m_pDIPage[n])
        m_pDIPage[n]->ShowWindow(SW_SHOW);
}

void CDigitalPanel::ShowDOPage(int n) {
    for (int k = 0; k < m_traits.ndo; ++k)
        if (k != n && m_pDOPage[k])
            m_pDOPage[k]->ShowWindow(SW_HIDE);
    if (n >= 0 && n < m_traits.ndo && m_pDOPage[n])
        m_pDOPage[n]->ShowWindow(SW_SHOW);
}

void CDigitalPanel::OnSelChangeDITab() {
    auto* tab = GetDlgItemAs<CTabCtrl>(m_traits.tabDI);
    const int sel = tab ? tab->GetCurSel() : -1;
    if (sel < 0 || sel >= m_traits.ndi)
        return;
    // m_nCurDIPage is read by the poll thread in PollDIPage, so only the shown page gets mode
    // data.
    m_nCurDIPage = sel;
    ShowDIPage(sel);
}

void CDigitalPanel::OnSelChangeDOTab() {
    auto* tab = GetDlgItemAs<CTabCtrl>(m_traits.tabDO);
    const int sel = tab ? tab->GetCurSel() : -1;
    if (sel < 0 || sel >= m_traits.ndo)
        return;
    m_nCurDOPage = sel;
    ShowDOPage(sel);
}

// A click only records the current selection; showing the page is left to the selection-change
// handler.
void CDigitalPanel::OnClickDITab() {
    auto* tab = GetDlgItemAs<CTabCtrl>(m_traits.tabDI);
    const int sel = tab ? tab->GetCurSel() : -1;
    if (sel >= 0 && sel < m_traits.ndi)
        m_nCurDIPage = sel;
}

void CDigitalPanel::OnClickDOTab() {
    auto* tab = GetDlgItemAs<CTabCtrl>(m_traits.tabDO);
    const int sel = tab ? tab->GetCurSel() : -1;
    if (sel >= 0 && sel < m_traits.ndo)
        m_nCurDOPage = sel;
}

// ---- Outputs -----------------------------------------------------------------------

void CDigitalPanel::SetOutputButton(int n, bool high, const char* highText, const char* lowText, bool withText,
                                    int firstId) {
    // firstId picks the output row or the safe row. With withText false, the window text and tool
    // tip keep their old value, which is how the poll updates buttons. For example, n=3, high and
    // highText "开" give "DO3 开".
    auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(firstId + n));
    if (!b)
        return;
    // Pressed means low, released high.
    b->setChecked(!high);
    digital::SetLed(b, high ? Led::On : Led::Off, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
    if (withText)
        platform::SetWindowText(b, QStringLiteral("DO") + QString::asprintf("%d ", n) +
                                       QString::fromUtf8(high ? highText : lowText));
}

void CDigitalPanel::OnOutputButton(UINT id) {
    const int n = static_cast<int>(id) - m_traits.firstOutput;
    if (n < 0 || n >= m_traits.ndo)
        return;
    // The click has already toggled the check, so checked means the new level is 0, and the write
    // below covers only channel n (range n..n).
    const UINT state = IsDlgButtonChecked(id);
    // A click that cannot be written leaves the button as the output is.
    if (DeviceHandle() == KVL_NO_DEVICE) {
        CheckDlgButton(id, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        return;
    }
    const BYTE before = m_byDOValue[n];
    m_byDOValue[n] = state == BST_CHECKED ? 0 : 1;
    // Counting once before and once after the write means that a poll whose count was loaded
    // before or during the write sees a different count afterwards and drops its levels. Each
    // write adds 2.
    m_nOutputWrites.fetch_add(1);
    const int ok = DOSetValue(m_byDOValue, n, n);
    m_nOutputWrites.fetch_add(1);
    if (ok < 1) {
        // On a failed write, both the stored level and the check are restored.
        m_byDOValue[n] = before;
        CheckDlgButton(id, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        return;
    }
    SetOutputButton(n, m_byDOValue[n] != 0, "开", "关", true, m_traits.firstOutput);
}

// Works like OnOutputButton for the safe value, without touching the output write counter.
void CDigitalPanel::OnSafeButton(UINT id) {
    const int n = static_cast<int>(id) - m_traits.firstSafe;
    if (n < 0 || n >= m_traits.ndo)
        return;
    const UINT state = IsDlgButtonChecked(id);
    if (DeviceHandle() == KVL_NO_DEVICE) {
        CheckDlgButton(id, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        return;
    }
    const BYTE before = m_bySafeValue[n];
    m_bySafeValue[n] = state == BST_CHECKED ? 0 : 1;
    if (DOSetSafeValue(m_bySafeValue, n, n) < 1) {
        m_bySafeValue[n] = before;
        CheckDlgButton(id, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        return;
    }
    SetOutputButton(n, m_bySafeValue[n] != 0, "高", "低", true, m_traits.firstSafe);
}

// ---- Poll data on the user-interface thread -------------------------------------------

CDigitalPanel::SourceStatus CDigitalPanel::LastSourceStatus(int group) const {
    std::lock_guard<std::mutex> lock(m_pollMx);
    // A group outside 0 and 1 returns a default-constructed SourceStatus.
    return group == 0 || group == 1 ? m_poll.source[group] : SourceStatus{};
}

void CDigitalPanel::UpdateOutputButtons() {
    {
        std::lock_guard<std::mutex> lock(m_pollMx);
        // Levels read before (or while) an output was written are stale.
        if (m_poll.doutWrites != m_nOutputWrites.load())
            return;
        std::copy(m_poll.dout, m_poll.dout + m_traits.ndo, m_byDOValue);
    }
    for (int n = 0; n < m_traits.ndo; ++n)
        SetOutputButton(n, m_byDOValue[n] != 0, "", "", false, m_traits.firstOutput);
}

void CDigitalPanel::UpdateSourceEdits() {
    for (int g = 0; g < 2; ++g) {
        if (!m_traits.sourceEdit[g])
            continue;
        const SourceStatus s = LastSourceStatus(g);
        // The text stays empty until a read of that group succeeds. A non-zero status shows
        // "Normal", zero shows "Failed".
        SetDlgItemText(m_traits.sourceEdit[g],
                       !s.read ? QString() : s.status != 0 ? QStringLiteral("Normal") : QStringLiteral("Failed"));
    }
}

LRESULT CDigitalPanel::OnUpdateData(WPARAM wParam, LPARAM) {
    // wParam 2 copies m_poll.di under the lock and sets the LEDs. wParam 0 refreshes the output
    // buttons and source edits when outputs exist. Any other value is ignored.
    if (wParam == 2) {
        {
            std::lock_guard<std::mutex> lock(m_pollMx);
            std::copy(m_poll.di, m_poll.di + m_traits.ndi, m_byDIValue);
        }
        for (int n = 0; n < m_traits.ndi; ++n)
            digital::SetLed(GetDlgItem(m_traits.firstLed + n), m_byDIValue[n] ? Led::On : Led::Off, m_hBmpOn, m_hBmpOff,
                            m_hBmpUnknown);
    } else if (wParam == 0 && m_traits.ndo > 0) {
        UpdateOutputButtons();
        UpdateSourceEdits();
    }
    return 1;
}

// ---- DI state log ------------------------------------------------------------------

void CDigitalPanel::OnBrowse() {
    // The open form of the file dialog: a new name may be typed, and no
    // overwrite question comes (the log empties its file when it starts).
    QString path = platform::Ui().getFileNameToWrite(this, QString(), platform::FileDialogFolder(m_strSavePath),
                                                     QStringLiteral("文本文件(*.txt)"));
    if (path.isEmpty())
        return;
    // A name without a suffix gets ".txt", so "log" becomes "log.txt".
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    m_strSavePath = path;
    SetDlgItemText(m_traits.pathEdit, path);
}

void CDigitalPanel::CloseLog() {
    // Can be called with no file open, and always clears m_bSaving.
    if (m_fileLog.isOpen())
        m_fileLog.close();
    m_bSaving = FALSE;
}

void CDigitalPanel::OnSaveDI() {
    auto enablePath = [this](BOOL on) {
        // Path and browse are disabled while logging only if the traits ask for it.
        if (!m_traits.lockPathWhileLogging)
            return;
        platform::EnableWindow(GetDlgItem(m_traits.pathEdit), on);
        platform::EnableWindow(GetDlgItem(m_traits.browse), on);
    };
    // A tick while a log is already running changes nothing. An empty path or a failed open shows
    // a message and takes the tick back. Truncate empties an existing file.
    if (IsDlgButtonChecked(m_traits.saveCheck) == BST_CHECKED) {
        if (m_bSaving)
            return;
        if (m_strSavePath.isEmpty()) {
            MessageBox(QStringLiteral("未选择保存文件,请点击浏览进行选择!"));
            CheckDlgButton(m_traits.saveCheck, BST_UNCHECKED);
            return;
        }
        m_fileLog.setFileName(m_strSavePath);
        if (!m_fileLog.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            MessageBox(QStringLiteral("创建文件对象失败!"));
            CheckDlgButton(m_traits.saveCheck, BST_UNCHECKED);
            return;
        }
        m_bSaving = TRUE;
        enablePath(FALSE);
        return;
    }
    if (m_bSaving)
        CloseLog();
    enablePath(TRUE);
}

void CDigitalPanel::StopLogOnError() {
    // Called from OnSaveData when a write fails. It undoes the tick and the disabled controls,
    // just as unticking would, then adds a log row.
    CloseLog();
    CheckDlgButton(m_traits.saveCheck, BST_UNCHECKED);
    if (m_traits.lockPathWhileLogging) {
        platform::EnableWindow(GetDlgItem(m_traits.pathEdit), TRUE);
        platform::EnableWindow(GetDlgItem(m_traits.browse), TRUE);
    }
    AddLogRow(QStringLiteral("保存DI状态失败"));
}

LRESULT CDigitalPanel::OnSaveData(WPARAM, LPARAM) {
    if (!m_bSaving || !m_fileLog.isOpen())
        return 1;
    {
        std::lock_guard<std::mutex> lock(m_pollMx);
        std::copy(m_poll.di, m_poll.di + m_traits.ndi, m_byDIValue);
    }
    QByteArray line;
    // Each channel's value is followed by a tab, then the line ends with CRLF. For example, ndi 4
    // with levels 1,0,0,1 gives "1\t0\t0\t1\t\r\n". Flushing after every line means each line is
    // written out before the next one.
    for (int n = 0; n < m_traits.ndi; ++n) {
        line += QByteArray::number(m_byDIValue[n]);
        line += '\t';
    }
    line += "\r\n";
    // A line that cannot be written ends the log where everyone sees it.
    if (m_fileLog.write(line) != line.size() || !m_fileLog.flush())
        StopLogOnError();
    return 1;
}

// ---- The poll thread -----------------------------------------------------------------------

LRESULT CDigitalPanel::Send(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Once m_bRunning is false, the thread sends nothing and gets 0. ::SendMessage waits until the
    // UI thread has handled the message.
    if (!m_bRunning)
        return 0;
    return ::SendMessage(hWnd, msg, wParam, lParam);
}

void CDigitalPanel::ReadThreadProc(platform::CWorkerThread& t) {
    // The loop ends when the thread is stopped or m_bRunning is cleared. The period is read again
    // before each pause, so SetPollPeriodMs takes effect from the next wait. m_nCycles counts the
    // cycles started.
    while (t.IsRunning() && m_bRunning) {
        m_nCycles.fetch_add(1);
        PollCycle();
        // Every member's pause ends at once when the panel is asked to stop.
        t.StopEvent().Wait(static_cast<DWORD>(digital::PollPeriodMs()));
    }
}

void CDigitalPanel::PollCycle() {
    if (DeviceHandle() == KVL_NO_DEVICE)
        return;
    // OutputsOnly reads only output levels, whatever the DO mode or visibility.
    if (m_traits.cycle == DigitalPanelTraits::Cycle::OutputsOnly) {
        PollOutputs(true);
        return;
    }
    const int ndi = m_traits.ndi;
    BYTE di[digital::kMaxChannels] = {};
    // A failed read leaves m_poll.di unchanged, so any LED update later in this cycle shows the
    // last good levels.
    const bool ok = DIGetValue(di, 0, ndi - 1) >= 1;
    if (ok) {
        std::lock_guard<std::mutex> lock(m_pollMx);
        std::copy(di, di + ndi, m_poll.di);
    }
    // SourceOutputs sends LEDs and log data only after a good read and polls the DI page only
    // while visible. It reads outputs and source status in every cycle, even when hidden.
    if (m_traits.cycle == DigitalPanelTraits::Cycle::SourceOutputs) {
        if (ok) {
            Send(m_hSelf, WM_USER_UPDATEDATA, 2, 0);
            if (m_bSaving)
                Send(m_hSelf, WM_USER_SAVEDATA, 0, 0);
        }
        if (m_bVisible)
            PollDIPage(ok, di);
        PollOutputs(true);
        PollSourceStatus();
        return;
    }
    // In the default cycle, the log is written even while the panel is hidden; everything else
    // waits until the panel is visible and running.
    if (ok && m_bSaving)
        Send(m_hSelf, WM_USER_SAVEDATA, 0, 0);
    if (!m_bVisible || !m_bRunning)
        return;
    Send(m_hSelf, WM_USER_UPDATEDATA, 2, 0);
    PollDIPage(ok, di);
    if (m_traits.ndo > 0)
        PollOutputs(false);
}

// Only the current page is served, with the data kind chosen by its mode. Mode 0, not yet read,
// sends nothing.
void CDigitalPanel::PollDIPage(bool diRead, const BYTE* di) {
    const int ndi = m_traits.ndi;
    const int d = m_nCurDIPage.load();
    if (d < 0 || d >= ndi)
        return;
    const HWND page = m_hDIPage[d];
    int values[digital::kMaxChannels] = {};
    switch (m_nMode[d].load()) {
    case digital::DI_MODE_INPUT:
        // Only after a successful read of this cycle.
        if (diRead)
            Send(page, WM_USER_UPDATEDATA, digital::PAGE_DATA_LEVEL, di[d]);
        break;
    case digital::DI_MODE_LATCH_RISE:
    case digital::DI_MODE_LATCH_FALL:
        if (DIGetLatchStatus(m_byLatch, 0, ndi - 1) >= 1)
            Send(page, WM_USER_UPDATEDATA, digital::PAGE_DATA_LATCH, m_byLatch[d]);
        break;
    case digital::DI_MODE_COUNTER:
        // Counts of all channels are stored in m_dwCountFreq, but only page d's value goes out in
        // lParam.
        if (DIGetCNTorFreqValue(values, 0, ndi - 1) >= 1) {
            for (int n = 0; n < ndi; ++n)
                m_dwCountFreq[n] = static_cast<uint32_t>(values[n]);
            Send(page, WM_USER_UPDATEDATA, digital::PAGE_DATA_COUNT, static_cast<LPARAM>(m_dwCountFreq[d]));
        }
        if (DIGetCNTOverFlg(m_byOverflow, 0, ndi - 1) >= 1)
            Send(page, WM_USER_UPDATEDATA, digital::PAGE_DATA_OVERFLOW, m_byOverflow[d]);
        break;
    case digital::DI_MODE_FREQUENCY:
        if (DIGetCNTorFreqValue(values, 0, ndi - 1) >= 1) {
            for (int n = 0; n < ndi; ++n)
                m_dwCountFreq[n] = static_cast<uint32_t>(values[n]);
            Send(page, WM_USER_UPDATEDATA, digital::PAGE_DATA_FREQUENCY, static_cast<LPARAM>(m_dwCountFreq[d]));
        }
        break;
    default:
        break;
    }
}

void CDigitalPanel::PollOutputs(bool whateverTheMode) {
    const int ndi = m_traits.ndi;
    const int ndo = m_traits.ndo;
    const int o = m_nCurDOPage.load();
    if (o < 0 || o >= ndo)
        return;
    // With whateverTheMode false, a DO mode outside 1..5, such as 0 before it was read, skips the
    // read.
    if (!whateverTheMode) {
        const int mode = m_nMode[ndi + o].load();
        if (mode < 1 || mode > 5)
            return;
    }
    // The count is loaded before the read and stored with the levels, so UpdateOutputButtons can
    // tell whether a write happened while the read was running.
    const uint32_t writes = m_nOutputWrites.load();
    BYTE dout[digital::kMaxChannels] = {};
    if (DOGetValue(dout, 0, ndo - 1) < 1)
        return;
    {
        std::lock_guard<std::mutex> lock(m_pollMx);
        std::copy(dout, dout + ndo, m_poll.dout);
        m_poll.doutWrites = writes;
    }
    // An output written since the read began: its page waits for the next read.
    if (writes == m_nOutputWrites.load())
        Send(m_hDOPage[o], WM_USER_UPDATEDATA, 0, dout[o]);
    // The panel message is sent even when the page's was skipped; UpdateOutputButtons then makes
    // its own comparison.
    Send(m_hSelf, WM_USER_UPDATEDATA, 0, 0);
}

void CDigitalPanel::PollSourceStatus() {
    for (int g = 0; g < 2; ++g) {
        int status = 0;
        // Both groups are read every cycle. A failed read is stored with read=false, which empties
        // that edit, and a message is sent only after a successful read.
        const bool ok = DOGetSourceStatus(g, &status) >= 1;
        {
            std::lock_guard<std::mutex> lock(m_pollMx);
            m_poll.source[g] = SourceStatus{ok, status};
        }
        if (ok)
            Send(m_hSelf, WM_USER_UPDATEDATA, 0, 0);
    }
}
