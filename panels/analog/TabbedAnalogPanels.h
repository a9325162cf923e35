// The tabbed analog panels of the KVL-P7178S, KVL-P7157S, KVL-P7166S,
// KVL-P7174S and KVL-P7174R: each is the family panel (TabbedAnalogPanel.h)
// with its model's row; the KVL-P7157S adds its temperature group.
#pragma once

#include "TabbedAnalogPanel.h"
#include "analog/pages/AnalogListPages.h"

#include <dialog.h>

using TabbedPacing = TabbedPanelTraits::Pacing;

// 8 AI, 2 DO: the fullest member; list and waveform throttled to one read
// per 100 ms, Stop cuts the wait short.
inline constexpr TabbedPanelTraits kTraitsKVLP7178S{
    .model = "KVL-P7178S", .dialogId = 222, .caption = "KVL-P7178S(8路模拟量输入 2路数字量输出)",
    .channels = 8,
    .newRealTimePage = NewListPage<CKVLP7000S_AI8Set>, .newHistoryPage = NewListPage<CKVLP7000S_HistData>,
    .doPage = true, .channelDialog = &kChanParaKVLP7178S, .newChannelDialog = NewChannelDialog<CKVLP7178S_ChanParaSet>,
    .throttle = true, .stopSignalsEvent = true,
    .groupBox = 1689, .titleButton = 1329, .tab = 1690,
    .start = 1335, .stop = 1113, .channelPara = 2260, .showWave = 1336, .intervalEdit = 2147, .saveFrame = 2259,
    .note = "注：若AI通道采样未使能，则从设备读到的数据为历史数据",
};

// 8 thermocouple/voltage AI, 2 DO: every channel formatted and logged, open
// sensors shown as "8888.8", the board temperature read and calibrated.
inline constexpr TabbedPanelTraits kTraitsKVLP7157S{
    .model = "KVL-P7157S", .dialogId = 195, .caption = "KVL-P7157S(8路模拟量输入 2路数字量输出)",
    .channels = 8, .everyChannel = true,
    .newRealTimePage = NewListPage<CKVLP7000S_AI8Set>, .newHistoryPage = NewListPage<CKVLP7000S_HistData>,
    .doPage = true, .channelDialog = &kChanParaKVLP7157S, .newChannelDialog = NewChannelDialog<CKVLP7157S_ChanParaSet>,
    .openCircuit = true,
    .groupBox = 1328, .titleButton = 1699, .tab = 1264,
    .start = 1335, .stop = 1113, .channelPara = 1337, .showWave = 1336, .intervalEdit = 2134, .saveFrame = 2249,
    .readTemperature = 1124, .temperatureEdit = 1054, .calibrate = 1094, .calibrationEdit = 1278,
    .intervalLabel = "读数时间间隔",
    .controlsInOneRow = true,
};

// 6 resistance-thermometer AI, no DO: open sensors shown, CSV lines posted,
// no Start without a device, Stop ends the pending title line.
inline constexpr TabbedPanelTraits kTraitsKVLP7166S{
    .model = "KVL-P7166S", .dialogId = 224, .caption = "KVL-P7166S(6路模拟量输入)",
    .channels = 6,
    .newRealTimePage = NewListPage<CKVLP7000S_AI6>, .newHistoryPage = NewListPage<CKVLP7000S_HistData6>,
    .channelDialog = &kChanParaKVLP7166S, .newChannelDialog = NewChannelDialog<CKVLP7166S_ChanParaSet>,
    .stopEndsTitle = true, .startNeedsDevice = true,
    .openCircuit = true, .postSave = true,
    .groupBox = 1372, .titleButton = 1700, .tab = 1371,
    .start = 1368, .stop = 1369, .channelPara = 2143, .showWave = 1370, .intervalEdit = 2147, .saveFrame = 2158,
    .intervalUnit = "ms",
};

// 4 AI (eight channel slots), no DO: precisely timed cycles down to 4 ms;
// Stop cuts the wait for the next cycle short.
inline constexpr TabbedPanelTraits kTraitsKVLP7174S{
    .model = "KVL-P7174S", .dialogId = 255, .caption = "KVL-P7174S (4路模拟量输入)",
    .channels = 8,
    .newRealTimePage = NewListPage<CKVLP7000S_AI8Set>, .newHistoryPage = NewListPage<CKVLP7000S_HistData>,
    .channelDialog = &kChanParaAI8, .newChannelDialog = NewChannelDialog<CAI8ChannelSetDialog>,
    .pacing = TabbedPacing::Precise, .stopSignalsEvent = true, .stopEndsTitle = true, .stopButtonToggles = true,
    .intervalMin = 4, .intervalResetText = "1000.0",
    .groupBox = 2072, .titleButton = 2136, .tab = 2073,
    .start = 2140, .stop = 2141, .channelPara = 2143, .showWave = 2142, .intervalEdit = 2146, .saveFrame = 2152,
};

// The KVL-P7174S's twin: its own template and ids.
inline constexpr TabbedPanelTraits kTraitsKVLP7174R{
    .model = "KVL-P7174R", .dialogId = 279, .caption = "KVL-P7174R (4路模拟量输入)",
    .channels = 8,
    .newRealTimePage = NewListPage<CKVLP7000S_AI8Set>, .newHistoryPage = NewListPage<CKVLP7000S_HistData>,
    .channelDialog = &kChanParaAI8, .newChannelDialog = NewChannelDialog<CAI8ChannelSetDialog>,
    .pacing = TabbedPacing::Precise, .stopSignalsEvent = true, .stopEndsTitle = true, .stopButtonToggles = true,
    .intervalMin = 4, .intervalResetText = "1000.0",
    .groupBox = 2258, .titleButton = 2135, .tab = 2257,
    .start = 2252, .stop = 2253, .channelPara = 2254, .showWave = 2255, .intervalEdit = 2251, .saveFrame = 2256,
};

// The panel of a model that is the family panel with its traits row alone;
// the dialog resource is registered when the program starts.
template <const TabbedPanelTraits& ModelTraits>
class CTabbedModelPanel : public CTabbedAnalogPanel {
public:
    static constexpr UINT IDD = ModelTraits.dialogId;
    CTabbedModelPanel(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr)
        : CTabbedAnalogPanel(ModelTraits, info, strName, pParent) {
        (void)kTemplate;
    }

private:
    static inline const bool kTemplate = platform::RegisterDialogTemplate(MakeTabbedPanelTemplate(ModelTraits));
};

using CKVLP7178S = CTabbedModelPanel<kTraitsKVLP7178S>;
using CKVLP7166S = CTabbedModelPanel<kTraitsKVLP7166S>;
using CKVLP7174S = CTabbedModelPanel<kTraitsKVLP7174S>;
using CKVLP7174R = CTabbedModelPanel<kTraitsKVLP7174R>;

// Also reads the board temperature and writes its calibration offset.
class CKVLP7157S : public CTabbedModelPanel<kTraitsKVLP7157S> {
    Q_OBJECT
public:
    // Refused calibration values.
    static const QString kCalibrationRangeText;
    CKVLP7157S(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);

    // "读取环境温度": with a device, the temperature as "%0.2f"; a failed
    // read leaves the edit as it was.
    void OnBnClickedReadTemperature();
    // "校准温度": with a device, the typed degrees (its leading number; none
    // gives 0) within -12.8..12.7 are written in tenths (truncated toward
    // zero); outside, or not finite, a message and nothing written.
    void OnBnClickedCalibrate();
};

// Factories of the panels; the shell enters them in its model table.
CKVLP7000S_BaseClass* MakeKVLP7157S(const _DEVICE_INFO& info, const QString& name);
CKVLP7000S_BaseClass* MakeKVLP7166S(const _DEVICE_INFO& info, const QString& name);
CKVLP7000S_BaseClass* MakeKVLP7174R(const _DEVICE_INFO& info, const QString& name);
CKVLP7000S_BaseClass* MakeKVLP7174S(const _DEVICE_INFO& info, const QString& name);
CKVLP7000S_BaseClass* MakeKVLP7178S(const _DEVICE_INFO& info, const QString& name);
