// The "DIO" page of the KVL-P7199S panel: the two digital inputs as lamps,
// the two digital outputs with their power-on and safe states as switches,
// a refresh on a window timer whose interval the user sets, and the DI
// timestamp log (the time stamp and both input levels per refresh).
#pragma once

#include "KVLP7000S_BaseClass.h"
#include "TextLog.h"

class CKVLP7199S_DIO : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 230;
    enum : int {
        IDC_INTERVAL = 1378, IDC_POWERON_FIRST = 1438, IDC_AUTO = 1448, IDC_MANUAL = 1449,
        IDC_DO_FIRST = 1461, IDC_SAFE_FIRST = 1463, IDC_DI_FIRST = 1465, IDC_SAVE = 1467, IDC_PATH = 1468,
        IDC_BROWSE = 1469, IDC_LEGEND_OFF = 1470, IDC_LEGEND_ON = 1471, IDC_LEGEND_UNKNOWN = 1472,
        // Boxes of the layout.
        IDC_GROUP_DO = 0x7110, IDC_GROUP_DI = 0x7111, IDC_FRAME_LEGEND = 0x7112, IDC_FRAME_POLL = 0x7113,
        IDC_FRAME_SAVE = 0x7114,
    };
    enum : UINT_PTR { TIMER_POLL = 0 };
    static constexpr int kLines = 2;
    // Bounds of the poll interval typed by the user, in ms.
    static constexpr int kMinIntervalMs = 10;
    static constexpr int kMaxIntervalMs = 3600 * 1000;

    CKVLP7199S_DIO(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);
    ~CKVLP7199S_DIO() override;

    BOOL OnInitDialog() override;
    // Timer 0: outputs and inputs (tests call it).
    void OnTimer(UINT_PTR nIDEvent) override;

    void OnBnClickedDO(UINT id);
    void OnBnClickedPowerOn(UINT id);
    void OnBnClickedSafe(UINT id);
    void OnBnClickedAuto();
    void OnBnClickedSave();
    void OnBnClickedBrowse();
    // Power-on, safe and present output states, then the inputs (also the
    // "手动获取" button).
    void RefreshAll();
    void RefreshDO();
    void RefreshPowerOn();
    void RefreshSafe();
    void RefreshDI();

    // The poll interval of a typed text: a decimal number, clamped to
    // kMinIntervalMs..kMaxIntervalMs.
    static int IntervalOfText(const QString& text);
    // The interval the poll timer runs with now, 0 while it is stopped.
    int PollIntervalMs() const { return m_nPollIntervalMs; }

    analog::CTextLog& Log() { return m_log; }

    BYTE m_byValue[kLines] = {};
    BOOL m_bSaving = FALSE;
    QString m_strSavePath;

private:
    // A switch or lamp shows `state` (0 off, 1 on, anything else unknown).
    void ShowLine(int id, int state);
    // Reads a line pair into m_byValue and shows it on the controls from
    // firstId on (unknown when the read fails); true when it was read.
    bool RefreshLines(int (CKVLP7000S_BaseClass::*read)(unsigned char*, int, int), int firstId);
    // A click on a switch of line i: writes the line's new state and sets
    // the switch back when the write fails.
    bool WriteSwitch(UINT id, int first, int (CKVLP7000S_BaseClass::*write)(const unsigned char*, int, int));
    void StartPoll(int intervalMs);
    void StopPoll();
    // Ends logging after a failed write and tells the user.
    void StopLogOnError();

    analog::CTextLog m_log;
    int m_nPollIntervalMs = 0;
};
