// Alarm settings page: one alarm (upper or lower) of one analog channel or of
// the module's average channel.  It reads and writes the alarm mode, the
// limit in engineering units, the digital output the alarm drives, clears a
// latched alarm and shows the alarm state as a lamp.  The alarm display
// (CKVLP7000S_SetLimitValue) holds two of them, one per alarm type, and
// feeds the lamp from its reader.
//
// Channel choice: 0 the average channel, i + 1 channel i, as the "_Ex" calls
// take it.  Everything runs on the user-interface thread.
#pragma once

#include "KVLP7000S_BaseClass.h"

#include <QIcon>
#include <QString>

#include <cstdint>

#include <optional>

class QComboBox;
class QLineEdit;

namespace analog {

// Analog channels and alarm outputs (digital outputs an alarm can drive) of
// a model that has an alarm display, by its exact model text; nothing for
// any other model.  The KVL-P7176S has 8 channels, 4 in differential mode.
struct AlarmModel {
    int channels;
    int outputs;
};
std::optional<AlarmModel> FindAlarmModel(const QString& model);

}  // namespace analog

class CKVLP7000S_AlarmSet : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 203;
    enum : int {
        IDC_GROUP_OUTER = 1370,   // frame of the whole page
        IDC_GROUP_SETTING = 1371, // frame of mode, value and Submit
        IDC_FRAME_STATE = 1372,   // label and lamp of the alarm state
        IDC_GROUP_BIND = 1373,    // "报警绑定"
        IDC_STATIC_DO = 1374,     // "DO通道号"
        IDC_FRAME_HINT = 1375,    // label and hint line
        IDC_COMBO_MODE = 1062,
        IDC_EDIT_VALUE = 1024,
        IDC_BUTTON_SUBMIT = 1127,
        IDC_STATIC_STATE = 1157,
        IDC_LAMP = 2148,
        IDC_COMBO_DO = 1117,
        IDC_BUTTON_BIND = 1266,
        IDC_BUTTON_CLEAR_LATCH = 1109,
        IDC_STATIC_HINT = 1301,
    };

    // Highest channel choice (the average channel and eight channels).
    static constexpr int kMaxChoice = 8;
    // Model key of the limit conversions.
    static constexpr int kModelKey = 0x7000;

    // Message texts.
    static constexpr const char* kNotSetText = "未设置";
    static constexpr const char* kNoLimitMessage = "未设置报警值，无法提交设置!";
    static constexpr const char* kModeFailedMessage = "设置报警模式失败!";
    static constexpr const char* kLimitFailedMessage = "设置报警值失败!";
    static constexpr const char* kClearFailedMessage = "清除锁存失败!";
    static constexpr const char* kAvgInvalidHint = "平均值通道量程无效，无法读取报警状态!";
    static constexpr const char* kAvgRangeHint = "通道量程异常，无法读取平均值通道报警状态!";

    // nChannel: the channel choice; nAlarmType 1 upper, 2 lower.  The alarm
    // display sets m_nChannelCount and m_nAvgRange before it creates the
    // window.
    CKVLP7000S_AlarmSet(_DEVICE_INFO info, int nChannel, int nAlarmType, CWnd* pParent = nullptr);
    ~CKVLP7000S_AlarmSet() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // Takes the channel choice (0..8; others are ignored) and reads its
    // settings from the module.
    void SetChannel(int choice);
    // Reads the module and shows the chosen channel's settings; the first
    // failing read ends it.  True when every read succeeded: until then
    // Submit and Bind write nothing.
    bool RefreshFromDevice();
    // Range code of a channel choice; for the average channel the hint line
    // says when its range is not known (-1).
    int GetChannelRange(int choice);
    // The average channel's range: TRUE when at least one channel counts
    // into it and all of those share one range.
    BOOL GetAvgRange(int& range);
    // True after a refresh in which every read succeeded.
    bool IsRefreshed() const { return m_bRefreshed; }

    // Handlers.
    void OnCbnSelchangeMode();
    void OnBnClickedBind();
    void OnBnClickedClearLatch();
    void OnBnClickedSubmit();
    // wParam: address of two bytes (alarm state, average-valid flag); lParam:
    // the channel choice they belong to.
    LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam);
    // lParam: the average channel's range code (-1 none); then a refresh.
    LRESULT OnAvgRange(WPARAM wParam, LPARAM lParam);

    int m_nChannel;
    int m_nAlarmType;
    int m_nAlarmMode = 0;
    int16_t m_nModes[kMaxChoice + 1] = {};
    uint16_t m_nLimitCodes[kMaxChoice + 1] = {};
    int16_t m_nBindings[kMaxChoice + 1] = {};
    int32_t m_nRange[kMaxChoice] = {};
    int m_nChannelCount = 6;
    int m_nAvgRange = -1;
    int m_nDOCount = 0;
    BOOL m_bBindingEnabled = TRUE;
    QIcon m_hIconAlarm;
    QIcon m_hIconNormal;
    QComboBox* m_comboMode = nullptr;
    QLineEdit* m_editValue = nullptr;
    QComboBox* m_comboDO = nullptr;

private:
    void ShowLamp(bool alarm);
    void SetHint(const QString& text);
    // Asks about and unbinds every alarm of one type bound to output d;
    // false when the user cancelled or a call failed.
    bool UnbindOthers(int type, int d);
    // Reads the bindings of this alarm's type and selects the chosen
    // channel's in the DO box; false when the read failed.
    bool ShowBinding();

    bool m_bRefreshed = false;
};
