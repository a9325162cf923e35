// The averaged waveform dialog of the analog input panels: one averaged chart
// (trace 0 the module's average channel, trace i + 1 channel i), a list of the
// latest values and the history extremes, channel and colour choices, the
// X-axis names kept per module in "<model>(<ip>)_Wave.ini", and the replay of
// a history CSV file through an SQLite database beside it.
//
// What a panel does with it (user-interface thread unless said otherwise):
//
//   m_pWaveView = new CWaveView_Avg(m_DeviceInfo, 8, m_strName, this);   // N = 1..8 channels
//   m_pWaveView->Create(CWaveView_Avg::IDD, this);       // hidden, a window of its own
//   m_pWaveView->SetChannelPara(m_ViewPara);              // at every change, Start, "显示波形"
//   m_pWaveView->ResetWave();                             // at Start
//   m_pWaveView->ShowWindow(SW_SHOW);                     // "显示波形"
//   // acquisition thread, through the cancellable send:
//   ::SendMessage(hWave, WM_USER_UPDATEDATA, 0, LPARAM(&sample));    // _AI_RAW_SAMPLE
//   ::SendMessage(hWave, WM_USER_UPDATEDATA, 1, LPARAM(&maxMin));    // _AI_RAW_MAXMIN
//   // destruction, after the thread has been joined:
//   m_pWaveView->DestroyWindow(); delete m_pWaveView;
//
// or modally (KVL-P7176S): CWaveView_Avg dlg(info, n, names, this); dlg.DoModal();
//
// The dialog makes no device call and never reads the module's handle, so
// it needs no entry in the page list and a replay runs whether the module is
// connected or not.
//
// A history file is read as the CSV logging bar writes it over many runs
// (HistoryReplay.h); a file without a complete header block is refused
// with a message (NoHistoryText), one that cannot be opened or read with
// another (CannotOpenText), the dialog staying as it was.  The file is read
// into its database on a thread of its own while the windows stay drawn;
// past a moment a modal progress dialog shows how far it got, and its
// "取消" (Esc, its close box, and this dialog hidden, closed or destroyed)
// leaves the dialog as a cancelled file dialog does: the new database is
// removed, the one an earlier opening built stays as it was.  A replay by
// time searches the database on that thread too, with its own progress.
//
// While a history file is open the chart shows the file: live samples still
// fill the list but are not drawn, and live channel settings are kept for the
// moment the file is closed, when the chart gets them back.
#pragma once

#include "AdoDatabase.h"
#include "AnalogRecords.h"
#include "HistoryReplay.h"
#include "KVLP7000S_BaseClass.h"
#include "SerializeParameters.h"
#include "WaveWnd.h"

#include <thread.h>

#include <QString>
#include <QTimer>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class CListCtrl;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CWaveView_Avg : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 254;
    enum : int {
        IDC_FRAME_WAVE = 1305,         // the chart's place
        IDC_GROUP_CHANNELS = 1300,     // "显示通道设置"
        IDC_GROUP_LIST = 1301,         // "数据显示"
        IDC_GROUP_REPLAY = 1302,       // "数据回放"
        IDC_CHECK_AVG = 1170,          // trace 0
        IDC_CHECK_FIRST = 1196,        // 1196..1203: channels 0..7 (traces 1..8)
        IDC_EDIT_RANGE_FIRST = 1306,   // 1306: the average's range, 1307..1314: channels 0..7
        IDC_SWATCH_FIRST = 1318,       // 1318..1326: colours of traces 0..8
        IDC_EDIT_XNAME = 2134,
        IDC_EDIT_YNAME = 2135,
        IDC_BUTTON_SETNAME = 2170,     // "设  置"
        IDC_COMBO_YCHANNEL = 1118,
        IDC_EDIT_YRANGE = 1375,
        IDC_LIST = 1327,
        IDC_BUTTON_FILE = 1284,        // "打开历史文件" / "关闭历史文件"
        IDC_BUTTON_REPLAY = 1111,      // "开始回放" / "停止回放"
        IDC_COMBO_SPEED = 1063,
        IDC_COMBO_REPLAYTYPE = 1064,
        IDC_EDIT_STARTPOINT = 2225,
        IDC_EDIT_ENDPOINT = 2226,
        IDC_EDIT_STARTTIME = 2222,
        IDC_EDIT_ENDTIME = 2223,
        IDC_COMBO_FILECHANNEL = 1119,
    };
    static constexpr int kTraces = wave::replay::kTraces;
    static constexpr int kChannels = wave::replay::kFileChannels;
    static constexpr UINT_PTR kReplayTimer = 2;
    static constexpr UINT kReplayIntervalMs = 500;

    // nChannels: the panel's channels N (clamped to 1..8); names: at least N
    // channel names (null: "通道0"...).  pParent: the owning panel.
    CWaveView_Avg(_DEVICE_INFO info, int nChannels, const QString* names, CWnd* pParent = nullptr);
    ~CWaveView_Avg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR nIDEvent) override;

    // ---- What the panels call ---------------------------------------
    // The panel's channel display parameters (names, units, sampled flags,
    // range codes, display modes, limits with the average first).
    void SetChannelPara(const _CHANNEL_PARA& para);
    void SetChannelPara(const _CHANNEL_PARA* para) { if (para) SetChannelPara(*para); }
    // A new run: the sample count starts again and every trace starts a new
    // line; the chart is cleared unless it shows a history file.
    void ResetWave();
    // WM_USER_UPDATEDATA: wParam 0 lParam -> _AI_RAW_SAMPLE, wParam 1 lParam
    // -> _AI_RAW_MAXMIN; another wParam only refreshes the shown traces.
    LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam);

    // ---- Handlers (public for tests) ---------------------------------
    void OnChannelCheck(UINT id);
    void OnColorSwatch(UINT id);
    void OnYChannelChange();
    void OnSetAxisName();
    void OnHistoryFileButton();
    void OnReplayButton();
    void OnSpeedChange();
    void OnReplayTypeChange();
    void OnFileChannelChange();
    // One tick of the replay timer (what OnTimer does for it).
    void OnReplayTick();

    // ---- State (tests) ----------------------------------------------
    int Channels() const { return m_nChannels; }
    bool IsFileOpen() const { return m_bFileOpen; }
    bool IsReplaying() const { return m_bReplaying; }
    int RowsPerTick() const { return m_nRowsPerTick; }
    int SampleCount() const { return m_nSampleCount; }
    const QString& CsvPath() const { return m_strCsvPath; }
    const QString& DatabasePath() const { return m_strDbPath; }
    const QString& WaveIniPath() const { return m_strWaveIniPath; }
    const wave::replay::HistoryFile& File() const { return m_file; }
    const CWaveWnd_Avg& Chart() const { return m_wndWave; }
    const CSerializeSelfWavePara* WavePara() const { return m_pWavePara.get(); }
    COLORREF TraceColor(int t) const { return m_crChannel[t]; }
    std::span<const float> Block() const { return m_fBlock; }
    int ShowFlag(int t) const { return m_bShow[t]; }
    // The worker thread has not ended yet (work cancelled ends on its own).
    bool IsWorking() const { return !m_worker.HasEnded(); }

    // The default X-axis name.
    static QString DefaultXAxisName();
    // Text of the message shown when the history database cannot be made,
    // followed on a line of its own by the reason (FailedOpeningText).
    static QString DatabaseFailedText();
    static QString FailedOpeningText(const QString& reason);
    // The reason given when the work of an opening or a time search ended
    // in an error of the program's own (an exception); what the exception
    // said of itself goes to the operation log.
    static QString InternalErrorText();
    // Text of the message shown when the chosen file holds no history (no
    // complete header block).
    static QString NoHistoryText();
    // Text of the message shown when the chosen file cannot be opened or
    // read: the path and the reason (platform::OsErrorText).
    static QString CannotOpenText(const QString& path, const QString& reason);
    // Text of the message shown when a replay by time could not find its
    // range within the search's bound; the replay does not start.
    static QString TimeSearchCutShortText();
    // Text of the message shown when the database failed a replay's time
    // search: the database's error.  The replay does not start.
    static QString TimeSearchFailedText(const QString& error);
    // Text of the progress dialog while a history file opens.
    static QString OpeningText(const QString& path);
    // Text of the progress dialog while a replay by time looks for its rows.
    static QString SearchingText();

    // Tests: runs on the dialog's worker thread after every piece of a file
    // an opening read and after every step of a time search, before it
    // looks whether it was cancelled (`cancelled`); empty: nothing.  Set
    // while no work runs.
    static void SetWorkProbe(std::function<void(const std::atomic<bool>& cancelled)> probe);

protected:
    // Hidden (closed): the work under way is cancelled.
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

private:
    // A piece of work of the worker thread: cancelled by the dialog, how far
    // it got, and an exception's text.
    struct Job;
    enum class Waited { Done, Cancelled, Gone };
    // Runs `work` on the worker thread while this thread keeps the windows
    // drawn, past a moment under a progress dialog showing `text` and the
    // job's progress.  Gone: the dialog was destroyed meanwhile (this
    // object is no more); Cancelled: 取消, Esc, the progress dialog's close
    // box or this dialog hidden.  The thread has ended on return, but for
    // Cancelled: it then ends on its own, soon (IsWorking).
    Waited RunAndWait(const QString& text, const std::shared_ptr<Job>& job,
                      std::function<void(Job& job, const platform::CWorkerThread& thread)> work);
    bool IsSameRange() const;
    // The channel names as the Y-axis choices, channel 0 chosen.
    void FillYChannelCombo();
    // Range texts, the average box and (ticks) the channel boxes from the
    // sampled flags.
    void RefreshChannelInfo(bool ticks = true);
    void ConvertRawCodes(std::array<float, kTraces>& out);
    void ReadShowFlags();
    void ShowRow(int row, const std::array<float, kTraces>& values, const char* format);
    void ShowBlockRow0(bool fileChannelsOnly);
    void RepaintListSoon();
    void ApplyLiveChartSettings();
    void ClearChart();
    void LoadWaveNames();
    void SaveWaveNames();
    bool OpenHistoryFile();
    void CloseHistoryFile();
    bool StartReplay();
    void StopReplay();
    void EndReplay();
    void SetReplayButton(bool replaying);
    QCheckBox* TraceBox(int t) const;

    CAdoDatabase m_ado;
    int m_nChannels;   // N + 1
    std::array<int, kTraces> m_bShow{};
    std::array<int, kTraces> m_bFirstSample{};
    std::array<int, kChannels> m_nRangeCode{};
    std::array<int, kChannels> m_nDisplayMode{};
    std::array<uint8_t, kChannels> m_bSampleEnable{};
    std::array<double, kTraces> m_dUpper{};
    std::array<double, kTraces> m_dLower{};
    std::array<QString, kChannels> m_strName;
    std::array<QString, kChannels> m_strUnit;
    std::array<QString, kChannels> m_strRangeText;
    QString m_strWaveIniPath;
    std::unique_ptr<CSerializeSelfWavePara> m_pWavePara;
    std::array<uint16_t, kTraces> m_rawCodes{};
    std::array<float, kTraces> m_fValue{};
    std::array<float, kTraces> m_fMax{};
    std::array<float, kTraces> m_fMin{};
    std::array<COLORREF, kTraces> m_crChannel{};
    int m_nSampleCount = 0;

    // Replay.
    bool m_bFileOpen = false;
    bool m_bReplaying = false;
    int m_nRowsPerTick = 1;
    QString m_strCsvPath;
    QString m_strDbPath;
    std::array<int, kTraces> m_liveTicks{};   // the boxes' live ticks while a file is open
    wave::replay::HistoryFile m_file;   // the open file's header (its rows live in the database)
    QStringList m_strColumn;            // the table's columns
    // The replay block: row r, trace t at m_nChannels * r + t.
    std::vector<float> m_fBlock;

    // Controls (bound in DoDataExchange).
    QComboBox* m_cbYChannel = nullptr;
    CListCtrl* m_list = nullptr;
    QLineEdit* m_editXName = nullptr;
    QLineEdit* m_editYName = nullptr;
    QComboBox* m_cbSpeed = nullptr;
    QComboBox* m_cbReplayType = nullptr;
    QComboBox* m_cbFileChannel = nullptr;
    QTimer m_listRepaint;

    // Reads a history file into its database, or searches the database for
    // a replay by time, while the dialog waits.
    platform::CWorkerThread m_worker;
    std::shared_ptr<Job> m_job;      // the work it does, while the dialog waits
    std::shared_ptr<Job> m_ending;   // work cancelled, maybe still ending

    // Declared last: a child of the dialog's frame while the window exists,
    // taken back from it in OnDestroy.
    CWaveWnd_Avg m_wndWave;
};
