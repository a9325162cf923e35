// The waveform dialog of the KVL-P7199S: a modal dialog that reads the
// module itself on a window timer, draws its inputs in a CWaveWnd chart,
// shows the latest values and the module's history extremes, records the
// frames to a .dat file (WaveFile.h) and plays such a file back.
//
// Opened by the AI page with its own record and itself as parent:
//
//   CWaveView dlg(m_DeviceInfo, this);
//   dlg.DoModal();
//
// The device handle is never kept: every call takes the handle the opening
// page holds at that moment (a reconnection while the dialog is open hands
// the page a new one), leased for the length of the call.  The calls are
// neither logged nor counted.  Everything runs on the user-interface thread;
// the two timers' tick slots (OnTimer with kLiveTimer / kReplayTimer) may be
// called by tests.
//
// Acquisition and playback exclude each other.  Acquisition starts and
// stops also while the page has no handle; its ticks then do nothing until
// a reconnection brings one.  Playback does not need the module; the
// trackbar follows the user's moves only and is enabled only while a file
// is open and nothing is acquired.
//
// A recording holds its .dat file locked for itself (WaveFile.h): a second
// recorder to the same path (another dialog, another copy of the program)
// gets "初始化文件对象失败..." and acquires without recording, and a file
// being recorded cannot be opened for playback (silently, as any file that
// cannot be opened).
#pragma once

#include "WaveFile.h"
#include "WaveWnd.h"
#include "ZavixDefs.h"

#include <dialog.h>

#include <QPointer>
#include <QString>

#include <array>
#include <vector>

class CKVLP7000S_BaseClass;
class CListCtrl;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

class CWaveView : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 211;
    enum : int {
        IDC_EDIT_X_POINTS = 1027,       // "X轴最大点数", display only
        IDC_EDIT_INTERVAL = 1057,       // sampling interval, ms
        IDC_COMBO_SPEED = 1063,         // frames per playback tick
        IDC_BUTTON_BROWSE_RECORD = 1096,
        IDC_BUTTON_REPLAY = 1111,
        IDC_COMBO_Y_CHANNEL = 1118,
        IDC_BUTTON_ACQUIRE = 1131,
        IDC_CHECK_CHANNEL_FIRST = 1196, // 1196..1203: show channel 0..7
        IDC_CHECK_SAVE = 1217,          // record while acquiring
        IDC_BUTTON_OPEN_HISTORY = 1284,
        IDC_BUTTON_CLOSE_HISTORY = 1285,
        IDC_FRAME_CHART = 1305,         // the chart's place
        IDC_EDIT_RANGE_FIRST = 1307,    // 1307..1314: range text of channel 0..7
        IDC_EDIT_RECORD_PATH = 1315,
        IDC_SLIDER_POSITION = 1316,     // playback position
        IDC_EDIT_POSITION = 1317,       // "文件偏移点"
        IDC_STATIC_SWATCH_FIRST = 1319, // 1319..1326: colour of channel 0..7
        IDC_LIST_VALUES = 1327,
        IDC_EDIT_Y_RANGE = 1375,        // range text of the Y-axis channel
        IDC_BUTTON_CHANNEL_INFO = 2070, // "获取通道信息"
        IDC_EDIT_PLAY_PATH = 2071,
        IDC_GROUP_CHANNELS = 2301,      // "通道设置"
        IDC_GROUP_ACQUIRE_SAVE = 2302,  // "数据实时采集及保存"
        IDC_GROUP_ACQUIRE = 2303,       // "实时采集"
        IDC_GROUP_RECORD = 2304,        // "文件保存(bin)"
        IDC_GROUP_VALUES = 2305,        // "数值显示"
        IDC_GROUP_REPLAY = 2306,        // "数据回放"
        IDC_FRAME_Y_AXIS = 2307,        // the Y-axis row under the chart
        IDC_STATIC_NOTE = 2308,
        IDC_FRAME_LEFT = 2309,          // the chart and what lies under it
        IDC_FRAME_RIGHT = 2310,         // channels, acquisition and recording, the note
    };
    static constexpr int kMaxChannels = 8;
    static constexpr UINT_PTR kLiveTimer = 1;
    static constexpr UINT_PTR kReplayTimer = 2;
    // Values the block buffer holds; a playback tick reads at most
    // kBlockValues / n frames.
    static constexpr int kBlockValues = 65535;
    static constexpr int kReplayIntervalMs = 500;
    // Sampling intervals: a typed number below kMinIntervalMs (negative ones
    // included) gives kDefaultIntervalMs, one above kMaxIntervalMs that.
    static constexpr int kMinIntervalMs = 100;
    static constexpr int kDefaultIntervalMs = 1000;
    static constexpr int kMaxIntervalMs = 3600 * 1000;

    // info: a copy of the opening page's record (model and version texts);
    // pParent: the opening page, whose handle every device call uses (with a
    // parent that is no panel page, the handle of info).
    CWaveView(_DEVICE_INFO info, CWnd* pParent = nullptr);
    ~CWaveView() override;

    BOOL OnInitDialog() override;
    // Enter does not close the dialog.
    void OnOK() override {}
    void OnDestroy() override;
    // Timer kLiveTimer: one live tick; kReplayTimer: one playback tick.
    void OnTimer(UINT_PTR nIDEvent) override;
    // The playback position, moved by the user.
    void OnHScroll(UINT nSBCode, UINT nPos, QWidget* pScrollBar) override;

    // ---- Handlers ----------------------------------------------------------
    void OnAcquireButton();
    void OnChannelCheck(UINT nID);
    void OnColorSwatch(UINT nID);
    void GetChannelInfo();
    void OnYChannelChange();
    void OnBrowseRecordFile();
    void OnOpenHistoryFile();
    void OnCloseHistoryFile();
    void OnReplayButton();
    void OnSpeedChange();

    // ---- Rules, for the handlers and tests -----------------------------------
    // Display limits and unit of a range code; false for a code without a
    // row (the caller keeps what the channel had).
    static bool RangeLimits(int code, double* lower, double* upper, QString* unit);
    // The interval a typed text gives (see kMinIntervalMs).
    static int IntervalFromText(const QString& text);
    // Frames per playback tick from a typed or chosen text: at least 1, at
    // most what the block buffer holds for n channels.
    static int FramesPerTickFromText(const QString& text, int n);
    // The handle of the opening page now (-1 when it is gone).
    hDevice CurrentHandle() const;

    // ---- Live side -------------------------------------------------------------
    _DEVICE_INFO m_devInfo;
    QString m_strModel;
    int m_nChannels = kMaxChannels;
    CWaveWnd m_wndWave;
    std::array<int, kMaxChannels> m_bShow{};
    std::array<int, kMaxChannels> m_bFirstSample{};
    std::array<int, kMaxChannels> m_nRangeCode{};
    std::array<double, kMaxChannels> m_dUpper{};
    std::array<double, kMaxChannels> m_dLower{};
    std::array<QString, kMaxChannels> m_strUnit;
    std::array<float, kMaxChannels> m_fValue{};
    std::array<float, kMaxChannels> m_fMax{};
    std::array<float, kMaxChannels> m_fMin{};
    std::array<COLORREF, kMaxChannels> m_crChannel{};
    int m_nSampleCount = 0;
    BOOL m_bAcquiring = FALSE;
    BOOL m_bTickIdle = FALSE;

    // ---- Recording and playback ------------------------------------------------
    BOOL m_bRecording = FALSE;
    wave::WaveFileWriter m_recordFile;
    QString m_strRecordPath;
    wave::WaveFileReader m_playFile;
    int m_nTotalFrames = 0;
    int m_nFramesPerTick = 1;
    BOOL m_bReplaying = FALSE;
    std::vector<float> m_fBlock;

    // Controls (valid from OnInitDialog on).
    QLineEdit* m_editInterval = nullptr;
    CListCtrl* m_list = nullptr;
    QComboBox* m_cbYChannel = nullptr;
    QAbstractButton* m_btnChannelInfo = nullptr;
    QAbstractButton* m_btnAcquire = nullptr;
    QAbstractButton* m_chkSave = nullptr;
    QComboBox* m_cbSpeed = nullptr;
    QAbstractButton* m_btnOpen = nullptr;
    QAbstractButton* m_btnClose = nullptr;
    QLineEdit* m_editPlayPath = nullptr;
    QAbstractButton* m_btnReplay = nullptr;
    QSlider* m_slider = nullptr;

protected:
    // The record whose handle the calls use: the opening page's while it
    // exists.
    const _DEVICE_INFO& DeviceRecord() const;
    bool Is7199S() const { return m_strModel == QLatin1String("KVL-P7199S"); }

    void SetRangeLimits(std::span<const int> codes);
    void ShowRangeTexts(std::span<const int> codes);
    void ApplyEnables(const BYTE* enables);
    void SetRow(int row, int channel, const QString& text);
    void PushChartRange();
    void DefaultColours();
    void UpdateButtons();

    bool StartRecordFile();
    void AppendRecordFrame();
    void FinishRecordFile(bool report = true);
    // Reads `count` frames from frame `first` into the block buffer; the
    // frames read.
    int ReadPlaybackBlock(int first, int count);
    void StopPlayback();
    void CloseHistoryFile(bool report);
    void LiveTick();
    void ReplayTick();

    int Box(const char* text, UINT type = MB_OK);

    QPointer<CKVLP7000S_BaseClass> m_pPage;
    bool m_bHasPage = false;
    _DEVICE_INFO m_noDevice{};
};
