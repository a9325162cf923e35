// The channel-parameter dialog family of the tabbed analog panels.
//
// Each such panel owns one hidden dialog of this family. It edits per channel
// what the module keeps (sampling enable, average enable, input range, and for
// the 8-AI/2-DO models the DO states, safe and power-on values) and what only
// the program keeps (name, display mode, unit, display limits, stored in the
// module's channel parameter file). Once while it initialises and after every
// change it hands the whole set to its owner panel as a _CHANNEL_PARA with a
// synchronous WM_USER_CHANNELPARA (wParam 0, lParam -> the record, valid for
// the length of the call).
//
// The members differ only by their ChanParaTraits row (ChanParaTraits.h):
// channel count, whether sampling boxes exist, the DO section, the raw-mode
// unit rule, the dialog resource and its caption. Every member gives channel
// x the same control ids.
//
// Use from a panel (user-interface thread):
//   m_pChanParaDlg = new CKVLP7178S_ChanParaSet(m_DeviceInfo, 0xFFFF, 12, g_rangeTable7178S, this);
//   m_pChanParaDlg->Create(CKVLP7178S_ChanParaSet::IDD, this);  // sends the first record
//   m_pChanParaDlg->ShowWindow(SW_SHOW);                        // "通道参数设置"
//   m_pChanParaDlg->EnableChannelControls(FALSE);               // acquisition runs
//   m_pChanParaDlg->DestroyWindow(); delete m_pChanParaDlg;     // saves the file
// The dialog is a window of its own owned by the panel: Enter never closes
// it, Escape and the close box only hide it. It enters itself in the page
// list when constructed (taking the owner's handle) and leaves it before it
// is destroyed, so a reconnection hands it the new handle.
#pragma once

#include "AnalogRecords.h"
#include "ChanParaTraits.h"
#include "ChannelParaFile.h"
#include "KVLP7000S_BaseClass.h"
#include "RangeTables.h"

#include <QPointer>

class QCloseEvent;
class QLineEdit;

namespace platform {
struct DlgTemplate;
}

// Builds the dialog resource of a member.
platform::DlgTemplate MakeChanParaTemplate(const ChanParaTraits& traits);

class CChanParaSetDialog : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr int kMaxChannels = 8;
    static constexpr int kDoChannels = 2;

    // Control ids, the same in every member; channel x (DO channel d) adds x
    // (d) to the id of a run's first control.
    enum : int {
        IDC_CHECK_SAMPLE_FIRST = 1344,      // sampling enable
        IDC_EDIT_NAME_FIRST = 2134,         // channel name (Enter applies it)
        IDC_CHECK_AVG_FIRST = 1205,         // counts into the average channel
        IDC_COMBO_RANGE_FIRST = 2166,       // input range
        IDC_BUTTON_RESET_MIN_FIRST = 2215,  // reset the history minimum
        IDC_BUTTON_RESET_MAX_FIRST = 2207,  // reset the history maximum
        IDC_BUTTON_SAME_RANGE = 2231,       // "量程设置与AI0保持一致"
        IDC_BUTTON_RESET_AVG_MIN = 2233,
        IDC_BUTTON_RESET_AVG_MAX = 2234,
        IDC_STATIC_NAME_FIRST = 2174,       // channel label of the format rows
        IDC_COMBO_MODE_FIRST = 2183,        // display mode
        IDC_EDIT_LOWER_FIRST = 2199,
        IDC_EDIT_UPPER_FIRST = 2191,
        IDC_EDIT_UNIT_FIRST = 2157,
        IDC_BUTTON_APPLY_FIRST = 2223,      // "设置" of a format row
        IDC_BUTTON_SAME_FORMAT = 2232,      // "所有通道设置与AI0保持一致"
        IDC_EDIT_POWERON_FIRST = 1279,
        IDC_EDIT_SAFE_FIRST = 1281,
        IDC_ICON_DO_FIRST = 2149,
        IDC_BUTTON_DO_FIRST = 1099,         // switch a DO channel ("低"/"高")
        IDC_BUTTON_SET_SAFE = 1125,
        IDC_BUTTON_SET_POWERON = 1126,
        IDC_BUTTON_EXPORT = 2261,
        IDC_BUTTON_IMPORT = 2262,
        IDC_BUTTON_RESET_PARAMS = 2264,
        IDC_GROUP_CHANNELS = 0x6E00,        // "通道使能及量程设置"
        IDC_GROUP_FORMAT = 0x6E01,          // "通道数据显示格式设置"
        IDC_GROUP_DO = 0x6E02,              // "数字量输出配置"
        IDC_FRAME_BOTTOM = 0x6E03,          // files, reset and their note
        IDC_FRAME_CHANNEL_BUTTONS = 0x6E04, // the buttons below the channel rows
    };

    // nFullScale: the raw full-scale code (65535); the range table is copied
    // (nRangeCount clamped to the 100 items a dialog holds); pOwner receives
    // the records (none are sent without it) and is the parent window.
    CChanParaSetDialog(const ChanParaTraits& traits, _DEVICE_INFO info, int nFullScale, int nRangeCount,
                       const _RANGE_ITEM* pRangeItems, CWnd* pOwner);
    ~CChanParaSetDialog() override;

    // Builds the hidden window, owned by pParentWnd (else the owner), and runs
    // OnInitDialog, which reads the module, loads the parameter file and sends
    // the first record.
    BOOL Create(UINT nIDTemplate, QWidget* pParentWnd = nullptr);
    BOOL Create(QWidget* pParentWnd = nullptr) { return Create(m_traits.dialogId, pParentWnd); }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Saves the parameter file (a failure is reported in a message box).
    void OnDestroy() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    // Enables or disables the sampling, average and range boxes of every
    // channel and nothing else; enabling makes every average box usable,
    // also those of channels that are not sampled.
    void EnableChannelControls(BOOL bEnable);

    const ChanParaTraits& Traits() const { return m_traits; }
    int ChannelCount() const { return m_traits.channels; }

    // Handlers (control notifications; public for the tests).
    void OnSampleEnable(UINT id);
    void OnAvgEnable(UINT id);
    void OnRangeChange(UINT id);
    void OnSameRange();
    void OnModeChange(UINT id);
    void OnApplyFormat(UINT id);
    void OnSameFormat();
    void OnNameEnter(int ch);
    void OnResetMin(UINT id);
    void OnResetMax(UINT id);
    void OnResetAvgMin();
    void OnResetAvgMax();
    void OnSwitchDO(UINT id);
    void OnSetSafe();
    void OnSetPowerOn();
    void OnExport();
    void OnImport();
    void OnResetParams();

    QPointer<CWnd> m_pOwner;        // receives WM_USER_CHANNELPARA; null (or gone): nothing is sent
    QString m_strParamFile;         // the module's channel parameter file
    analog::CChannelParaFile m_params;  // the file's archive object (its m_pParams)
    BYTE m_bySafeValue[kDoChannels] = {};
    BYTE m_byPowerOnValue[kDoChannels] = {};
    BYTE m_byDOValue[kDoChannels] = {};  // as read at the start; later the switch captions tell
    // The dialog's channel settings, kept in the record it sends: sampling
    // and average enables (as last read from the module), range codes,
    // display modes, limits (the average channel first), units and names of
    // its channels; every other entry stays zero.
    _CHANNEL_PARA m_ChannelPara;
    int m_nFullScale;
    int m_nRangeCount;
    analog::CRangeItemTable m_RangeItems;
    QLineEdit* m_editPowerOn[kDoChannels] = {};
    QLineEdit* m_editSafe[kDoChannels] = {};

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    int channels() const;
    bool hasDO() const { return m_traits.doSection != ChanParaTraits::DoSection::None; }
    analog::ChannelParaRules rules() const;
    // Channel of a control of a run, -1 outside the dialog's channels.
    int channelOf(UINT id, int first) const;

    // Module reads.
    bool ReadRangeCodes();     // the range codes, straight from the library
    void ReadRanges();         // ... and the range boxes select them
    void ReadSampleEnables();
    bool RefreshAvgEnables();
    void ReadDigitalOutputs();

    // The same-range rule of the average channel for channel ch.
    bool CheckAvgRange(int ch);
    bool SetAvgEnable(int ch);
    void SetSampleEnable(int ch);

    // Controls from the data.
    void SelectRange(int ch);
    void ShowSampleBox(int ch);
    void ApplyDisplayMode(int ch);  // the rule on the data, then the format row
    void ShowFormatRow(int ch);
    void ShowChannel(int ch);       // name, label, display mode and format row
    void ShowDOState(int d, bool high);

    // Sends the record to the owner.
    void NotifyOwner();

    QString ChooseExportPath();

    const ChanParaTraits& m_traits;
    bool m_bInitialised = false;  // OnInitDialog ran: the destruction saves
    bool m_bPlaced = false;       // placed over the owner on the first show
};
