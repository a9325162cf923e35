/*
 * A dialog that shows a device's analog-input channels as scrolling traces, records them to a wave
 * file, and plays recorded files back into the same chart. The constructor wires the control
 * notifications, and OnInitDialog finds the controls, reads ranges and enables from the device,
 * and creates the chart in its frame. A live timer drives LiveTick, which reads one frame, feeds
 * the chart and the value table, and appends to the recording while one is open. Playback reads
 * frame blocks by position in ReplayTick and OnHScroll. m_nSampleCount serves as the live tick
 * count and as the playback position, so acquisition and playback are kept apart by UpdateButtons
 * and the checks in each handler.
 */
#include "WaveView.h"

#include "ColorChoice.h"
#include "Conversions.h"
#include "KVLP7000S_BaseClass.h"
#include "PagesDeviceCall.h"
#include "PanelHost.h"
#include "TypedNumber.h"

#include <TitleTab.h>
#include <appdir.h>
#include <controls.h>
#include <uiservices.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <climits>
#include <cstring>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CWaveView;

namespace {

// 695 x 393 dialog units.  The chart takes the room the controls leave.
const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, "波形窗口", {
    C(Self::IDC_FRAME_LEFT, Ctl::Frame).at(0, 0).style(ctl::Stretch),
    C(Self::IDC_FRAME_RIGHT, Ctl::Frame).at(0, 1),

    // Left: the chart, the Y-axis row, the value table and playback.
    C(Self::IDC_FRAME_CHART, Ctl::Frame).at(0, 0).in(Self::IDC_FRAME_LEFT).style(ctl::Stretch).minSize(480, 240),
    C(Self::IDC_FRAME_Y_AXIS, Ctl::Frame).at(1, 0).in(Self::IDC_FRAME_LEFT),
    C(IDC_STATIC, Ctl::Static, "Y轴量程 通道号").at(0, 0).in(Self::IDC_FRAME_Y_AXIS),
    C(Self::IDC_COMBO_Y_CHANNEL, Ctl::Combo).at(0, 1).in(Self::IDC_FRAME_Y_AXIS).style(ctl::Editable | ctl::Sort)
        .minSize(80),
    C(Self::IDC_EDIT_Y_RANGE, Ctl::Edit).at(0, 2).in(Self::IDC_FRAME_Y_AXIS).style(ctl::ReadOnly).minSize(210),
    C(IDC_STATIC, Ctl::Static, "(*各通道的波形请对应各自的Y轴量程)").at(0, 3).in(Self::IDC_FRAME_Y_AXIS),
    C(Self::IDC_GROUP_VALUES, Ctl::Group, "数值显示").at(2, 0).in(Self::IDC_FRAME_LEFT),
    C(Self::IDC_LIST_VALUES, Ctl::ListCtrl).at(0, 0).in(Self::IDC_GROUP_VALUES).style(ctl::Stretch),
    C(Self::IDC_GROUP_REPLAY, Ctl::Group, "数据回放").at(3, 0).in(Self::IDC_FRAME_LEFT),
    C(IDC_STATIC, Ctl::Static, "文件路径").at(0, 0).in(Self::IDC_GROUP_REPLAY),
    C(Self::IDC_EDIT_PLAY_PATH, Ctl::Edit).at(0, 1, 1, 4).in(Self::IDC_GROUP_REPLAY).style(ctl::ReadOnly)
        .minSize(380),
    C(Self::IDC_BUTTON_OPEN_HISTORY, Ctl::Button, "打开历史文件").at(0, 5).in(Self::IDC_GROUP_REPLAY),
    C(Self::IDC_BUTTON_CLOSE_HISTORY, Ctl::Button, "关闭历史文件").at(0, 6).in(Self::IDC_GROUP_REPLAY),
    C(IDC_STATIC, Ctl::Static, "X轴最大点数").at(1, 0).in(Self::IDC_GROUP_REPLAY),
    C(Self::IDC_EDIT_X_POINTS, Ctl::Edit).at(1, 1).in(Self::IDC_GROUP_REPLAY).style(ctl::ReadOnly).minSize(70),
    C(IDC_STATIC, Ctl::Static, "回放速度").at(1, 3).in(Self::IDC_GROUP_REPLAY).style(ctl::Right),
    C(Self::IDC_COMBO_SPEED, Ctl::Combo, "1\n2\n4\n8\n10\n20\n80\n1024\n2048").at(1, 4)
        .in(Self::IDC_GROUP_REPLAY).style(ctl::Editable).minSize(80),
    C(Self::IDC_BUTTON_REPLAY, Ctl::Button, "开始回放").at(1, 5).in(Self::IDC_GROUP_REPLAY),
    C(IDC_STATIC, Ctl::Static, "文件偏移点").at(2, 0).in(Self::IDC_GROUP_REPLAY),
    C(Self::IDC_EDIT_POSITION, Ctl::Edit).at(2, 1).in(Self::IDC_GROUP_REPLAY).style(ctl::ReadOnly).minSize(70),
    C(Self::IDC_SLIDER_POSITION, Ctl::Slider).at(2, 2, 1, 3).in(Self::IDC_GROUP_REPLAY),

    // Right: channels, acquisition and recording, the note.
    C(Self::IDC_GROUP_CHANNELS, Ctl::Group, "通道设置").at(0, 0).in(Self::IDC_FRAME_RIGHT),
    C(Self::IDC_CHECK_CHANNEL_FIRST + 0, Ctl::Check, "通道0").at(0, 0).in(Self::IDC_GROUP_CHANNELS),
    C(Self::IDC_CHECK_CHANNEL_FIRST + 1, Ctl::Check, "通道1").at(1, 0).in(Self::IDC_GROUP_CHANNELS),
    C(Self::IDC_CHECK_CHANNEL_FIRST + 2, Ctl::Check, "通道2").at(2, 0).in(Self::IDC_GROUP_CHANNELS),
    C(Self::IDC_CHECK_CHANNEL_FIRST + 3, Ctl::Check, "通道3").at(3, 0).in(Self::IDC_GROUP_CHANNELS),
    C(Self::IDC_CHECK_CHANNEL_FIRST + 4, Ctl::Check, "通道4").at(4, 0).in(Self::IDC_GROUP_CHANNELS),
    C(Self::IDC_CHECK_CHANNEL_FIRST + 5, Ctl::Check, "通道5").at(5, 0).in(Self::IDC_GROUP_CHANNELS),
    C(Self::IDC_CHECK_CHANNEL_FIRST + 6, Ctl::Check, "通道6").at(6, 0).in(Self::IDC_GROUP_CHANNELS),
    C(Self::IDC_CHECK_CHANNEL_FIRST + 7, Ctl::Check, "通道7").at(7, 0).in(Self::IDC_GROUP_CHANNELS),
    C(Self::IDC_EDIT_RANGE_FIRST + 0, Ctl::Edit).at(0, 1).in(Self::IDC_GROUP_CHANNELS).style(ctl::ReadOnly).minSize(130),
    C(Self::IDC_EDIT_RANGE_FIRST + 1, Ctl::Edit).at(1, 1).in(Self::IDC_GROUP_CHANNELS).style(ctl::ReadOnly).minSize(130),
    C(Self::IDC_EDIT_RANGE_FIRST + 2, Ctl::Edit).at(2, 1).in(Self::IDC_GROUP_CHANNELS).style(ctl::ReadOnly).minSize(130),
    C(Self::IDC_EDIT_RANGE_FIRST + 3, Ctl::Edit).at(3, 1).in(Self::IDC_GROUP_CHANNELS).style(ctl::ReadOnly).minSize(130),
    C(Self::IDC_EDIT_RANGE_FIRST + 4, Ctl::Edit).at(4, 1).in(Self::IDC_GROUP_CHANNELS).style(ctl::ReadOnly).minSize(130),
    C(Self::IDC_EDIT_RANGE_FIRST + 5, Ctl::Edit).at(5, 1).in(Self::IDC_GROUP_CHANNELS).style(ctl::ReadOnly).minSize(130),
    C(Self::IDC_EDIT_RANGE_FIRST + 6, Ctl::Edit).at(6, 1).in(Self::IDC_GROUP_CHANNELS).style(ctl::ReadOnly).minSize(130),
    C(Self::IDC_EDIT_RANGE_FIRST + 7, Ctl::Edit).at(7, 1).in(Self::IDC_GROUP_CHANNELS).style(ctl::ReadOnly).minSize(130),
    C(Self::IDC_STATIC_SWATCH_FIRST + 0, Ctl::Static).at(0, 2).in(Self::IDC_GROUP_CHANNELS).style(ctl::Notify).minSize(50, 18),
    C(Self::IDC_STATIC_SWATCH_FIRST + 1, Ctl::Static).at(1, 2).in(Self::IDC_GROUP_CHANNELS).style(ctl::Notify).minSize(50, 18),
    C(Self::IDC_STATIC_SWATCH_FIRST + 2, Ctl::Static).at(2, 2).in(Self::IDC_GROUP_CHANNELS).style(ctl::Notify).minSize(50, 18),
    C(Self::IDC_STATIC_SWATCH_FIRST + 3, Ctl::Static).at(3, 2).in(Self::IDC_GROUP_CHANNELS).style(ctl::Notify).minSize(50, 18),
    C(Self::IDC_STATIC_SWATCH_FIRST + 4, Ctl::Static).at(4, 2).in(Self::IDC_GROUP_CHANNELS).style(ctl::Notify).minSize(50, 18),
    C(Self::IDC_STATIC_SWATCH_FIRST + 5, Ctl::Static).at(5, 2).in(Self::IDC_GROUP_CHANNELS).style(ctl::Notify).minSize(50, 18),
    C(Self::IDC_STATIC_SWATCH_FIRST + 6, Ctl::Static).at(6, 2).in(Self::IDC_GROUP_CHANNELS).style(ctl::Notify).minSize(50, 18),
    C(Self::IDC_STATIC_SWATCH_FIRST + 7, Ctl::Static).at(7, 2).in(Self::IDC_GROUP_CHANNELS).style(ctl::Notify).minSize(50, 18),
    C(Self::IDC_BUTTON_CHANNEL_INFO, Ctl::Button, "获取通道信息").at(8, 1, 1, 2).in(Self::IDC_GROUP_CHANNELS),

    C(Self::IDC_GROUP_ACQUIRE_SAVE, Ctl::Group, "数据实时采集及保存").at(1, 0).in(Self::IDC_FRAME_RIGHT),
    C(Self::IDC_GROUP_ACQUIRE, Ctl::Group, "实时采集").at(0, 0).in(Self::IDC_GROUP_ACQUIRE_SAVE),
    C(IDC_STATIC, Ctl::Static, "采集间隔").at(0, 0).in(Self::IDC_GROUP_ACQUIRE),
    C(Self::IDC_EDIT_INTERVAL, Ctl::Edit).at(0, 1).in(Self::IDC_GROUP_ACQUIRE).minSize(60),
    C(IDC_STATIC, Ctl::Static, "ms").at(0, 2).in(Self::IDC_GROUP_ACQUIRE),
    C(Self::IDC_BUTTON_ACQUIRE, Ctl::Button, "开始采集").at(0, 3).in(Self::IDC_GROUP_ACQUIRE),
    C(Self::IDC_GROUP_RECORD, Ctl::Group, "文件保存(bin)").at(1, 0).in(Self::IDC_GROUP_ACQUIRE_SAVE),
    C(Self::IDC_CHECK_SAVE, Ctl::Check, "保存").at(0, 0).in(Self::IDC_GROUP_RECORD),
    C(Self::IDC_EDIT_RECORD_PATH, Ctl::Edit).at(0, 1).in(Self::IDC_GROUP_RECORD).style(ctl::ReadOnly).minSize(130),
    C(Self::IDC_BUTTON_BROWSE_RECORD, Ctl::Button, "浏览").at(0, 2).in(Self::IDC_GROUP_RECORD),
    C(Self::IDC_STATIC_NOTE, Ctl::Static,
      "注:\n1、次对话框保存的数据为二进制格式；\n2、数据保存时保存的是全部通道的数据；\n"
      "3、数据回放，当量程不一致时，会提示量程不一致，此时需要去掉不一致的通道才能正常显示波形。")
        .at(2, 0).in(Self::IDC_FRAME_RIGHT),
}}.size(695, 393));

// Row order of the value table; the kRow constants below index into it.
constexpr const char* kRowTitles[3] = {"实时数据", "最大值", "最小值"};
constexpr int kRowValue = 0, kRowMax = 1, kRowMin = 2;

constexpr const char* kTextStartAcquire = "开始采集";
// The captions OnAcquireButton puts on the live button.
constexpr const char* kTextStart = "开 始";
constexpr const char* kTextStop = "停 止";
constexpr const char* kTextStartReplay = "开始回放";
constexpr const char* kTextStopReplay = "停止回放";
constexpr const char* kXAxisName = "采集次数,刷新间隔为采样间隔时间";
constexpr const char* kFileFilter = "dat文件(*.dat)";

// The texts shown through Box by the handler whose step failed.
constexpr const char* kMsgNoPath = "未选择路径,无法创建文件!";
constexpr const char* kMsgCreateFailed = "初始化文件对象失败...";
constexpr const char* kMsgHeaderFailed = "写入文件头失败!";
constexpr const char* kMsgMaxFailed = "写入最大值失败!";
constexpr const char* kMsgMinFailed = "写入最小值失败!";
constexpr const char* kMsgCloseFailed = "释放文件对象失败...";
constexpr const char* kMsgDataFailed = "写入数据失败!";
constexpr const char* kMsgStopFirst = "请先停止实时采集再进行数据回放操作。";
constexpr const char* kMsgIncomplete = "历史文件数据不完整,无法回放!";

// The literals in this file are UTF-8, so every shown text goes through fromUtf8.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Four decimals for the value table; a live minimum row uses the text CodeToValueText returns
// instead.
QString Value4(float v) { return FormatNumberText("%.4f", double(v)); }

// Range code -> display limits (the range's ends widened by 0.1) and unit.
struct RangeRow {
    int code;
    double lower, upper;
    const char* unit;
};
// Searched linearly by RangeLimits; a code missing here leaves that channel's limits and unit as
// they were.
constexpr RangeRow kRangeRows[] = {
    {1, -15.1, 15.1, "mV"},     {2, -50.1, 50.1, "mV"},     {3, -100.1, 100.1, "mV"},  {5, -500.1, 500.1, "mV"},
    {6, -1.1, 1.1, "V"},        {7, -2.6, 2.6, "V"},        {8, -5.1, 5.1, "V"},       {9, -10.1, 10.1, "V"},
    {13, -0.1, 5.1, "V"},       {14, -0.1, 10.1, "V"},      {130, 0.9, 5.1, "V"},      {10, -20.1, 20.1, "mA"},
    {11, -0.1, 20.1, "mA"},     {12, 3.9, 20.1, "mA"},      {128, -0.1, 22.1, "mA"},   {16, -0.1, 1200.1, "℃"},
    {17, -0.1, 1300.1, "℃"},    {23, -0.1, 1300.1, "℃"},    {18, -200.1, 400.1, "℃"},  {19, -0.1, 1000.1, "℃"},
    {20, -0.1, 1700.1, "℃"},    {21, -0.1, 1768.1, "℃"},    {22, -0.1, 1800.1, "℃"},   {24, -0.1, 2090.1, "℃"},
    {25, -0.1, 2310.1, "℃"},    {32, -200.1, 600.1, "℃"},   {33, -100.1, 100.1, "℃"},  {34, -0.1, 100.1, "℃"},
    {35, -0.1, 200.1, "℃"},     {36, -0.1, 600.1, "℃"},     {64, -50.1, 150.1, "℃"},   {65, -50.1, 150.1, "℃"},
    {68, -50.1, 150.1, "℃"},    {66, -200.1, 650.1, "℃"},   {67, -200.1, 650.1, "℃"},
};

}  // namespace

// m_fBlock holds kBlockValues floats, the most one playback read may fill; m_bHasPage records
// whether a page parent existed at all, so DeviceRecord can tell a page that vanished from no
// page.
CWaveView::CWaveView(_DEVICE_INFO info, CWnd* pParent)
    : CDialog(IDD, pParent), m_devInfo(info), m_fBlock(size_t(kBlockValues), 0.0f),
      m_pPage(qobject_cast<CKVLP7000S_BaseClass*>(pParent)) {
    m_bHasPage = !m_pPage.isNull();
    m_noDevice.hDevice = KVL_NO_DEVICE;
    // szVersion need not end in a zero byte, so it is copied into a buffer one byte longer whose
    // last byte stays zero.
    char version[sizeof m_devInfo.szVersion + 1] = {};
    std::memcpy(version, m_devInfo.szVersion, sizeof m_devInfo.szVersion);
    // The first ten characters name the model; one model name gives 6 channels, any other gives
    // kMaxChannels.
    m_strModel = AnsiToCString(version).left(10);
    m_nChannels = m_strModel == QLatin1String("KVL-P7199S") ? 6 : kMaxChannels;
    // Every unit reads V until a range code is found in kRangeRows.
    m_strUnit.fill(QStringLiteral("V"));
    DefaultColours();

    OnBnClicked(IDC_BUTTON_ACQUIRE, &CWaveView::OnAcquireButton);
    // One handler serves each channel's check box, and another each swatch; both recover the
    // channel from the control ID.
    OnNotifyRange(BN_CLICKED, IDC_CHECK_CHANNEL_FIRST, IDC_CHECK_CHANNEL_FIRST + kMaxChannels - 1,
                  &CWaveView::OnChannelCheck);
    OnNotifyRange(STN_CLICKED, IDC_STATIC_SWATCH_FIRST, IDC_STATIC_SWATCH_FIRST + kMaxChannels - 1,
                  &CWaveView::OnColorSwatch);
    OnBnClicked(IDC_BUTTON_CHANNEL_INFO, &CWaveView::GetChannelInfo);
    OnCbnSelChange(IDC_COMBO_Y_CHANNEL, &CWaveView::OnYChannelChange);
    OnBnClicked(IDC_BUTTON_BROWSE_RECORD, &CWaveView::OnBrowseRecordFile);
    OnBnClicked(IDC_BUTTON_OPEN_HISTORY, &CWaveView::OnOpenHistoryFile);
    OnBnClicked(IDC_BUTTON_CLOSE_HISTORY, &CWaveView::OnCloseHistoryFile);
    OnBnClicked(IDC_BUTTON_REPLAY, &CWaveView::OnReplayButton);
    OnCbnSelChange(IDC_COMBO_SPEED, &CWaveView::OnSpeedChange);
}

CWaveView::~CWaveView() {
    // Normally OnDestroy has finished both files; without a window that never
    // happened.  No message from a destructor.
    if (m_bRecording) FinishRecordFile(false);
    // Closing a reader that is not open does nothing and returns true.
    m_playFile.Close();
}

// ---- Device -------------------------------------------------------------------

const _DEVICE_INFO& CWaveView::DeviceRecord() const {
    // The live page's record is preferred, so a handle the page reconnects is seen at once; once a
    // page that existed is gone, m_noDevice with KVL_NO_DEVICE is used, and only a dialog built
    // without a page uses the copy from construction.
    if (m_pPage) return m_pPage->m_DeviceInfo;
    return m_bHasPage ? m_noDevice : m_devInfo;
}

hDevice CWaveView::CurrentHandle() const { return LoadDeviceHandle(DeviceRecord()); }

// ---- Rules ----------------------------------------------------------------------

bool CWaveView::RangeLimits(int code, double* lower, double* upper, QString* unit) {
    // The first matching row wins; on false every output is left as it was.
    for (const RangeRow& r : kRangeRows) {
        if (r.code != code) continue;
        if (lower) *lower = r.lower;
        if (upper) *upper = r.upper;
        if (unit) *unit = Text(r.unit);
        return true;
    }
    return false;
}

int CWaveView::IntervalFromText(const QString& text) {
    const int v = decimal::Int(text);
    // A value below kMinIntervalMs is replaced by kDefaultIntervalMs, not by the minimum; one
    // above kMaxIntervalMs is cut down to it.
    if (v < kMinIntervalMs) return kDefaultIntervalMs;
    return std::min(v, kMaxIntervalMs);
}

int CWaveView::FramesPerTickFromText(const QString& text, int n) {
    // n is clamped to 1..kMaxChannels before dividing, so 0 cannot divide; a block then holds
    // kBlockValues / n frames, and a speed below 1 becomes 1.
    const int most = kBlockValues / std::clamp(n, 1, kMaxChannels);
    return std::clamp(decimal::Int(text), 1, most);
}

// ---- Set-up ---------------------------------------------------------------------

BOOL CWaveView::OnInitDialog() {
    CDialog::OnInitDialog();
    // Each control is looked up once; m_list, m_cbYChannel, m_cbSpeed and m_slider are checked for
    // null before they are used below.
    m_editInterval = GetDlgItemAs<QLineEdit>(IDC_EDIT_INTERVAL);
    m_list = GetDlgItemAs<CListCtrl>(IDC_LIST_VALUES);
    m_cbYChannel = GetDlgItemAs<QComboBox>(IDC_COMBO_Y_CHANNEL);
    m_btnChannelInfo = GetDlgItemAs<QAbstractButton>(IDC_BUTTON_CHANNEL_INFO);
    m_btnAcquire = GetDlgItemAs<QAbstractButton>(IDC_BUTTON_ACQUIRE);
    m_chkSave = GetDlgItemAs<QAbstractButton>(IDC_CHECK_SAVE);
    m_cbSpeed = GetDlgItemAs<QComboBox>(IDC_COMBO_SPEED);
    m_btnOpen = GetDlgItemAs<QAbstractButton>(IDC_BUTTON_OPEN_HISTORY);
    m_btnClose = GetDlgItemAs<QAbstractButton>(IDC_BUTTON_CLOSE_HISTORY);
    m_editPlayPath = GetDlgItemAs<QLineEdit>(IDC_EDIT_PLAY_PATH);
    m_btnReplay = GetDlgItemAs<QAbstractButton>(IDC_BUTTON_REPLAY);
    m_slider = GetDlgItemAs<QSlider>(IDC_SLIDER_POSITION);

    // Colours: the dialog on the application background, black texts.
    const COLORREF back = zavix::Host().Settings().background;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(back));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    if (auto* note = GetDlgItemAs<QLabel>(IDC_STATIC_NOTE)) note->setWordWrap(true);

    // No channel is shown until GetChannelInfo applies the device's enables.
    for (int i = 0; i < kMaxChannels; ++i) CheckDlgButton(IDC_CHECK_CHANNEL_FIRST + i, BST_UNCHECKED);
    m_bShow.fill(0);
    m_bFirstSample.fill(0);
    SetDlgItemText(IDC_EDIT_INTERVAL, QStringLiteral("1000"));

    if (m_list) {
        m_list->DeleteAllItems();
        // Columns are removed one at a time, and the loop also stops when a delete fails, so it
        // cannot spin.
        while (m_list->GetColumnCount() > 0 && m_list->DeleteColumn(0)) {}
        m_list->InsertColumn(0, QStringLiteral("数据显示"), LVCFMT_CENTER, 100);
        // Column 0 holds the row titles, so channel i is column i + 1, the offset SetRow adds.
        for (int i = 0; i < m_nChannels; ++i)
            m_list->InsertColumn(i + 1, QStringLiteral("通道%1").arg(i), LVCFMT_CENTER, 100);
        for (int r = 0; r < 3; ++r) m_list->InsertItem(r, Text(kRowTitles[r]));
        // Every item on the list's own background colour.
        for (int r = 0; r < 3; ++r)
            if (QTreeWidgetItem* item = m_list->topLevelItem(r))
                for (int c = 0; c <= m_nChannels; ++c) item->setBackground(c, ToQColor(wave::kDialogListBack));
        // As tall as its three rows: the chart takes the rest.
        m_list->setFixedHeight(m_list->HeightForRows(3));
    }
    if (m_cbYChannel) {
        // The blocker keeps filling the combo from running OnYChannelChange.
        const QSignalBlocker block(m_cbYChannel);
        m_cbYChannel->clear();
        for (int i = 0; i < m_nChannels; ++i) m_cbYChannel->addItem(QStringLiteral("通道%1").arg(i));
        m_cbYChannel->setCurrentIndex(0);
    }

    // Fills m_nRangeCode, m_dLower, m_dUpper, m_strUnit and the enables from the device before the
    // chart range is set below.
    GetChannelInfo();

    // Rows past the channel count stay in the template but are hidden.
    if (m_nChannels < kMaxChannels)
        for (int i = m_nChannels; i < kMaxChannels; ++i) {
            platform::ShowWindow(GetDlgItem(IDC_CHECK_CHANNEL_FIRST + i), SW_HIDE);
            platform::ShowWindow(GetDlgItem(IDC_EDIT_RANGE_FIRST + i), SW_HIDE);
            platform::ShowWindow(GetDlgItem(IDC_STATIC_SWATCH_FIRST + i), SW_HIDE);
        }

    SetDlgItemText(IDC_EDIT_X_POINTS, QStringLiteral("2048"));
    if (m_cbSpeed) {
        const QSignalBlocker block(m_cbSpeed);
        m_cbSpeed->setCurrentIndex(0);
    }

    // Reset here as well, so colours chosen in an earlier run of the dialog do not carry over to
    // this one.
    DefaultColours();
    for (int i = 0; i < kMaxChannels; ++i)
        wave::PaintSwatch(GetDlgItem(IDC_STATIC_SWATCH_FIRST + i), m_crChannel[size_t(i)]);
    // The chart fills its frame; the frame has its size once the dialog is
    // laid out.
    if (QWidget* frame = GetDlgItem(IDC_FRAME_CHART)) {
        adjustSize();
        m_wndWave.CreateInFrame(frame, frame->contentsRect());
    }
    // One decimal on the limit labels; channel 0 drives the Y axis, matching the combo's index 0.
    m_wndWave.SetRange(m_dLower, m_dUpper, 1);
    m_wndWave.SetYAxisName(m_strUnit[0]);
    m_wndWave.SetXAxisName(Text(kXAxisName));
    m_wndWave.SetBackColor(wave::kDialogChartBack);
    m_wndWave.SetGridColor(wave::kDialogChartGrid);
    // Only channel 0's trace is set to white; the other traces keep the colours the chart starts
    // with.
    m_wndWave.SetChannelColor(0xFFFFFF, 0);
    m_wndWave.SetChannelEnable(m_bShow);

    SetDlgItemText(IDC_EDIT_PLAY_PATH, QString());
    if (m_slider) {
        const QSignalBlocker block(m_slider);
        // A range of 0..0 keeps the slider inert until a file is opened.
        m_slider->setRange(0, 0);
        m_slider->setPageStep(8);
        m_slider->setValue(0);
    }
    UpdateButtons();
    return TRUE;
}

// The chart's default trace colours.
void CWaveView::DefaultColours() {
    // The first kMaxChannels colours of the chart variant.
    std::copy_n(wave::kWaveVariant.colours.begin(), kMaxChannels, m_crChannel.begin());
}

// Enables what the state allows: acquisition and playback exclude each
// other; playback needs an open file.
void CWaveView::UpdateButtons() {
    const bool fileOpen = m_playFile.IsOpen();
    platform::EnableWindow(m_btnReplay, fileOpen);
    platform::EnableWindow(m_btnClose, fileOpen);
    platform::EnableWindow(m_slider, fileOpen && !m_bAcquiring);
    platform::EnableWindow(m_btnAcquire, !fileOpen);
    // While acquiring the open button stays enabled only when a recording
    // was asked for and could not start; opening then says to stop first.
    const bool recordingRefused = m_bAcquiring && IsDlgButtonChecked(IDC_CHECK_SAVE) == BST_CHECKED && !m_bRecording;
    platform::EnableWindow(m_btnOpen, !fileOpen && (!m_bAcquiring || recordingRefused));
}

// ---- Channels -------------------------------------------------------------------

void CWaveView::SetRangeLimits(std::span<const int> codes) {
    // Stops at the shorter of kMaxChannels and the span; only codes kRangeRows lists change a
    // channel.
    for (int i = 0; i < kMaxChannels && size_t(i) < codes.size(); ++i)
        RangeLimits(codes[size_t(i)], &m_dLower[size_t(i)], &m_dUpper[size_t(i)], &m_strUnit[size_t(i)]);
}

void CWaveView::ShowRangeTexts(std::span<const int> codes) {
    for (int i = 0; i < m_nChannels && size_t(i) < codes.size(); ++i) {
        // Channel 0's text also fills the Y-range box, because the callers reset the combo to
        // channel 0.
        const QString text = RangeCodeToText(codes[size_t(i)]);
        SetDlgItemText(IDC_EDIT_RANGE_FIRST + i, text);
        if (i == 0) SetDlgItemText(IDC_EDIT_Y_RANGE, text);
    }
}

void CWaveView::ApplyEnables(const BYTE* enables) {
    for (int i = 0; i < m_nChannels; ++i) {
        // Only a byte of exactly 1 enables; a null array, as after a failed read, disables every
        // channel and its check box.
        const int on = enables && enables[i] == 1 ? 1 : 0;
        CheckDlgButton(IDC_CHECK_CHANNEL_FIRST + i, on ? BST_CHECKED : BST_UNCHECKED);
        platform::EnableWindow(GetDlgItem(IDC_CHECK_CHANNEL_FIRST + i), on);
        m_bShow[size_t(i)] = on;
        // Each enabled channel gets its first-sample flag, which the next LiveTick hands to
        // AddSample and then clears.
        m_bFirstSample[size_t(i)] = on;
    }
}

void CWaveView::GetChannelInfo() {
    const int n = m_nChannels;
    // A failed read leaves the codes as they were.
    std::array<int, kMaxChannels> codes = m_nRangeCode;
    // Only a successful call replaces the stored codes; channels 0..n-1 are asked for.
    if (pages::Call(DeviceRecord(), KVLP7000S_AIGetRange, codes.data(), 0, n - 1)) m_nRangeCode = codes;
    SetRangeLimits(m_nRangeCode);
    if (m_cbYChannel) {
        const QSignalBlocker block(m_cbYChannel);
        m_cbYChannel->setCurrentIndex(0);
    }
    ShowRangeTexts(m_nRangeCode);
    std::array<BYTE, kMaxChannels> enables{};
    if (pages::Call(DeviceRecord(), KVLP7000S_AIGetEnable, enables.data(), 0, n - 1))
        ApplyEnables(enables.data());
    else
        ApplyEnables(nullptr);
}

// Checking a channel sets its first-sample flag again; unchecking leaves the flag as it is.
void CWaveView::OnChannelCheck(UINT nID) {
    const int i = int(nID) - IDC_CHECK_CHANNEL_FIRST;
    if (i < 0 || i >= m_nChannels) return;
    if (IsDlgButtonChecked(int(nID)) == BST_CHECKED) {
        m_bShow[size_t(i)] = 1;
        m_bFirstSample[size_t(i)] = 1;
    } else {
        m_bShow[size_t(i)] = 0;
    }
    // SetChannelEnable does not redraw, so traces already drawn stay on the chart.
    m_wndWave.SetChannelEnable(m_bShow);
}

void CWaveView::OnColorSwatch(UINT nID) {
    const int i = int(nID) - IDC_STATIC_SWATCH_FIRST;
    if (i < 0 || i >= m_nChannels) return;
    // The chooser opens on black; cancelling changes neither the colour nor the swatch.
    const std::optional<COLORREF> colour = wave::ChooseColor(this, RGB(0, 0, 0));
    if (!colour) return;
    m_crChannel[size_t(i)] = *colour;
    m_wndWave.SetChannelColor(*colour, i);
    wave::PaintSwatch(GetDlgItem(IDC_STATIC_SWATCH_FIRST + i), *colour);
    Invalidate();
}

void CWaveView::OnYChannelChange() {
    // An index outside the channels, or -1 from an empty combo, is ignored.
    const int i = m_cbYChannel ? m_cbYChannel->currentIndex() : -1;
    if (i < 0 || i >= m_nChannels) return;
    // The unit first, then the axis channel; the Y-range box then copies that channel's own range
    // text.
    m_wndWave.SetYAxisName(m_strUnit[size_t(i)]);
    m_wndWave.SetYAxisChannel(i);
    SetDlgItemText(IDC_EDIT_Y_RANGE, GetDlgItemText(IDC_EDIT_RANGE_FIRST + i));
}

void CWaveView::PushChartRange() {
    // OnYChannelChange then reapplies the combo's channel, so its unit and range box match the new
    // limits.
    m_wndWave.SetRange(m_dLower, m_dUpper, 1);
    OnYChannelChange();
}

void CWaveView::SetRow(int row, int channel, const QString& text) {
    // The offset of 1 skips the title column.
    if (m_list) m_list->SetItemText(row, channel + 1, text);
}

// Every message of the dialog goes through here, with an empty caption.
int CWaveView::Box(const char* text, UINT type) { return MessageBox(Text(text), QString(), type); }

// ---- Acquisition ------------------------------------------------------------------

void CWaveView::OnAcquireButton() {
    // Also without a module: the ticks wait for a handle (LiveTick).
    if (m_playFile.IsOpen()) OnCloseHistoryFile();
    // The same button starts and stops acquisition.
    m_bAcquiring = !m_bAcquiring;
    // A replaced interval is shown as used.
    const QString typed = GetDlgItemText(IDC_EDIT_INTERVAL);
    const int interval = IntervalFromText(typed);
    // Text that parses to another number is rewritten with the interval actually used, e.g. a
    // value above kMaxIntervalMs comes back as kMaxIntervalMs.
    if (interval != decimal::Int(typed)) SetDlgItemText(IDC_EDIT_INTERVAL, QString::number(interval));
    if (m_bAcquiring) {
        // The tick counter restarts and the chart is cleared for each run; a recording's frame
        // count is taken from this counter.
        m_nSampleCount = 0;
        m_wndWave.RedrawAll();
        SetTimer(kLiveTimer, UINT(interval));
        platform::SetWindowText(m_btnAcquire, Text(kTextStop));
        // While m_bTickIdle is TRUE the next tick may read; LiveTick clears it for the length of
        // its own device calls.
        m_bTickIdle = TRUE;
        // The save box is locked while acquiring, so a recording starts and ends only with
        // acquisition.
        platform::EnableWindow(m_chkSave, FALSE);
        // A recording that cannot start leaves acquisition running without one; UpdateButtons then
        // keeps the open button enabled.
        if (IsDlgButtonChecked(IDC_CHECK_SAVE) == BST_CHECKED) StartRecordFile();
    } else {
        KillTimer(kLiveTimer);
        platform::SetWindowText(m_btnAcquire, Text(kTextStart));
        m_bTickIdle = FALSE;
        platform::EnableWindow(m_chkSave, TRUE);
        if (m_bRecording) FinishRecordFile();
    }
    UpdateButtons();
}

void CWaveView::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kLiveTimer) LiveTick();
    else if (nIDEvent == kReplayTimer) ReplayTick();
    CDialog::OnTimer(nIDEvent);
}

void CWaveView::LiveTick() {
    // While the page has no handle (the module gone, a reconnection under
    // way) a tick does nothing, not even count; acquisition goes on by
    // itself once a reconnection brings a handle back.
    if (!m_bAcquiring || CurrentHandle() == KVL_NO_DEVICE) return;
    // Ticks whose read fails count too (the recording's frame count).
    if (m_nSampleCount < INT_MAX) ++m_nSampleCount;
    // A tick that comes while an earlier one is still inside its device calls is counted but reads
    // nothing.
    if (!m_bTickIdle) return;
    m_bTickIdle = FALSE;
    const int n = m_nChannels;
    const _DEVICE_INFO& rec = DeviceRecord();
    std::array<WORD, kMaxChannels> raw{};
    // A failed read skips the chart, the table and the recording for this tick, though the tick
    // was already counted.
    if (pages::Call(rec, KVLP7000S_AIReadData, reinterpret_cast<short*>(raw.data()), 0, n - 1)) {
        std::array<BYTE, kMaxChannels> broken{};
        bool brokenRead = false;
        // Only some models read the broken-input status here; a failed status read counts as no
        // channel broken.
        if (!Is7199S()) brokenRead = pages::Call(rec, KVLP7000S_AIGetBrokenLotusSts, broken.data(), 0, n - 1) != 0;
        for (int i = 0; i < n; ++i) {
            // Hidden channels keep their last value in m_fValue, which still goes to the chart and
            // to the recording.
            if (!m_bShow[size_t(i)]) continue;
            float v = 0.0f;
            CodeToValueText(m_nRangeCode[size_t(i)], raw[size_t(i)], &v, nullptr);
            m_fValue[size_t(i)] = v;
            // A broken input is shown and recorded at its channel's lower display limit.
            if (brokenRead && broken[size_t(i)] == 1) m_fValue[size_t(i)] = float(m_dLower[size_t(i)]);
        }
        // AddSample gets all the values and flags; the flags are cleared right after, so each one
        // acts on a single sample.
        m_wndWave.AddSample(m_fValue, m_nSampleCount, m_bFirstSample);
        for (int i = 0; i < n; ++i) m_bFirstSample[size_t(i)] = 0;
        for (int i = 0; i < n; ++i) SetRow(kRowValue, i, m_bShow[size_t(i)] ? Value4(m_fValue[size_t(i)]) : QString());
        // The recorded frame holds the same values the chart just got; failures are counted by the
        // writer and reported when the recording ends.
        if (m_bRecording) AppendRecordFrame();
        if (Is7199S()) {
            std::array<WORD, kMaxChannels> hist{};
            // Called with 1 it fills the maximum row and with 2 the minimum row; these values also
            // become the recording's extremes at its end.
            if (pages::Call(rec, KVLP7000S_AIReadHistData, reinterpret_cast<short*>(hist.data()), 1, 0, n - 1)) {
                for (int i = 0; i < n; ++i) {
                    if (!m_bShow[size_t(i)]) {
                        SetRow(kRowMax, i, QString());
                        continue;
                    }
                    CodeToValueText(m_nRangeCode[size_t(i)], hist[size_t(i)], &m_fMax[size_t(i)], nullptr);
                    SetRow(kRowMax, i, Value4(m_fMax[size_t(i)]));
                }
            }
            if (pages::Call(rec, KVLP7000S_AIReadHistData, reinterpret_cast<short*>(hist.data()), 2, 0, n - 1)) {
                for (int i = 0; i < n; ++i) {
                    if (!m_bShow[size_t(i)]) {
                        SetRow(kRowMin, i, QString());
                        continue;
                    }
                    QString text;
                    CodeToValueText(m_nRangeCode[size_t(i)], hist[size_t(i)], &m_fMin[size_t(i)], &text);
                    SetRow(kRowMin, i, text);
                }
            }
        }
    }
    // Set again even after a failed read, so one failure does not stop the later ticks.
    m_bTickIdle = TRUE;
}

// ---- Recording ----------------------------------------------------------------------

void CWaveView::OnBrowseRecordFile() {
    // The open form of the file dialog: a new name may be typed, and no
    // overwrite question comes (the recording replaces the file).
    QString path = platform::Ui().getFileNameToWrite(this, QString(), platform::FileDialogFolder(m_strRecordPath),
                                                     Text(kFileFilter));
    if (path.isEmpty()) return;
    // A name without a suffix gets .dat, which StartRecordFile's check looks for; a name with
    // another suffix is kept as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".dat");
    m_strRecordPath = path;
    SetDlgItemText(IDC_EDIT_RECORD_PATH, m_strRecordPath);
}

bool CWaveView::StartRecordFile() {
    // The path must hold ".dat" (exactly so, anywhere in it).
    if (!m_strRecordPath.contains(QStringLiteral(".dat"), Qt::CaseSensitive)) {
        Box(kMsgNoPath);
        return false;
    }
    // The current extremes, zero or from earlier reads, become the placeholders that Finish
    // overwrites.
    const std::span<const float> mx(m_fMax.data(), size_t(m_nChannels)), mn(m_fMin.data(), size_t(m_nChannels));
    // encodeName turns the path into the local 8-bit file name that the POSIX writer takes.
    if (!m_recordFile.Create(QFile::encodeName(m_strRecordPath).toStdString(), m_nChannels, mx, mn)) {
        Box(kMsgCreateFailed, MB_OK | MB_ICONERROR);
        return false;
    }
    // LiveTick appends and FinishRecordFile finishes only while this is set, so a failed Create
    // records nothing.
    m_bRecording = TRUE;
    return true;
}

void CWaveView::AppendRecordFrame() {
    // The first n values, shown channels or not; a failure is only counted by the writer.
    m_recordFile.AppendFrame(std::span<const float>(m_fValue.data(), size_t(m_nChannels)));
}

void CWaveView::FinishRecordFile(bool report) {
    if (!m_bRecording) return;
    const _WAVE_FILE_HEADER header = wave::FinalWaveHeader(
        std::span<const int>(m_nRangeCode.data(), size_t(m_nChannels)), uint32_t(std::max(m_nSampleCount, 0)));
    // Taken before Finish, which closes the writer.
    const bool framesLost = m_recordFile.FailedFrames() > 0;
    const auto r = m_recordFile.Finish(header, std::span<const float>(m_fMax.data(), size_t(m_nChannels)),
                                       std::span<const float>(m_fMin.data(), size_t(m_nChannels)));
    // Cleared whatever Finish reported, so no second Finish is attempted.
    m_bRecording = FALSE;
    // Without report, as from the destructor, failures pass without a message.
    if (!report) return;
    // One box per failed step, in the order the steps ran.
    if (!r.header) Box(kMsgHeaderFailed);
    if (!r.max) Box(kMsgMaxFailed);
    if (!r.min) Box(kMsgMinFailed);
    if (!r.close) Box(kMsgCloseFailed, MB_OK | MB_ICONERROR);
    if (framesLost) Box(kMsgDataFailed);
}

// ---- Playback ----------------------------------------------------------------------

void CWaveView::OnOpenHistoryFile() {
    if (m_bAcquiring) {
        Box(kMsgStopFirst);
        return;
    }
    // In the folder of the file shown, else in the program's directory.
    const QString path = platform::Ui().getOpenFileName(
        this, QString(), platform::FileDialogFolder(GetDlgItemText(IDC_EDIT_PLAY_PATH)), Text(kFileFilter));
    if (path.isEmpty()) return;   // cancelled: nothing changes
    // The previous file closes only once a new name was chosen; if the new one fails to open, no
    // file stays open.
    CloseHistoryFile(true);

    const int n = m_nChannels;
    const auto opened = m_playFile.Open(QFile::encodeName(path).toStdString(), n);
    // Only a too-short file gets a message; other failures, a locked file among them, just leave
    // the buttons as for no file.
    if (opened == wave::WaveFileReader::OpenResult::TooShort) Box(kMsgIncomplete);
    if (opened != wave::WaveFileReader::OpenResult::Ok) {
        UpdateButtons();
        return;
    }
    SetDlgItemText(IDC_EDIT_PLAY_PATH, path);
    m_nTotalFrames = m_playFile.TotalFrames();
    m_nSampleCount = 0;
    if (m_slider) {
        const QSignalBlocker block(m_slider);
        // One slider step per frame, from 0 to the file's whole frames.
        m_slider->setRange(0, m_nTotalFrames);
        m_slider->setPageStep(8);
        m_slider->setValue(0);
    }
    SetDlgItemText(IDC_EDIT_POSITION, QStringLiteral("0"));
    UpdateButtons();

    // The file's extremes replace the live ones in the table; limits and range texts then come
    // from the file's range codes, not the device's.
    std::copy_n(m_playFile.Max().begin(), n, m_fMax.begin());
    std::copy_n(m_playFile.Min().begin(), n, m_fMin.begin());
    for (int i = 0; i < n; ++i) {
        SetRow(kRowMax, i, Value4(m_fMax[size_t(i)]));
        SetRow(kRowMin, i, Value4(m_fMin[size_t(i)]));
    }

    std::array<int, kMaxChannels> fileCodes{};
    // A code kRangeRows lacks leaves that channel's previous limits and unit.
    for (int i = 0; i < kMaxChannels; ++i) fileCodes[size_t(i)] = int(m_playFile.Header().rangeCodes[size_t(i)]);
    SetRangeLimits(std::span<const int>(fileCodes.data(), size_t(n)));
    ShowRangeTexts(std::span<const int>(fileCodes.data(), size_t(n)));
    if (m_cbYChannel) {
        const QSignalBlocker block(m_cbYChannel);
        m_cbYChannel->setCurrentIndex(0);
    }
    PushChartRange();
}

void CWaveView::CloseHistoryFile(bool report) {
    if (!m_playFile.IsOpen()) return;
    // Playback stops before the file closes, so no replay tick reads from a closed reader.
    StopPlayback();
    const bool closed = m_playFile.Close();
    m_nTotalFrames = 0;
    if (!closed && report) Box(kMsgCloseFailed, MB_OK | MB_ICONERROR);
}

void CWaveView::OnCloseHistoryFile() {
    if (!m_playFile.IsOpen()) return;
    CloseHistoryFile(true);
    if (m_slider) {
        const QSignalBlocker block(m_slider);
        m_slider->setRange(0, 0);
        m_slider->setValue(0);
    }
    UpdateButtons();
    SetDlgItemText(IDC_EDIT_PLAY_PATH, QString());
    // After the file closes, the channels, limits and chart range go back to what the device
    // reports.
    GetChannelInfo();
    SetRangeLimits(m_nRangeCode);
    PushChartRange();
}

void CWaveView::OnSpeedChange() {
    if (!m_cbSpeed) return;
    const int i = m_cbSpeed->currentIndex();
    if (i < 0) return;
    // Takes effect on the next tick, since ReplayTick reads m_nFramesPerTick each time.
    m_nFramesPerTick = FramesPerTickFromText(m_cbSpeed->itemText(i), m_nChannels);
}

void CWaveView::OnReplayButton() {
    const int n = m_nChannels;
    if (!m_bReplaying) {
        if (!m_playFile.IsOpen()) return;
        // The combo is editable, so typed text is read again here and clamped to 1..kBlockValues /
        // n.
        if (m_cbSpeed) m_nFramesPerTick = FramesPerTickFromText(m_cbSpeed->currentText(), n);
        // The traces go on from the frame before the position (a start from
        // the beginning: flat at the first frame).
        const int from = std::max(m_nSampleCount - 1, 0);
        std::array<float, kMaxChannels> start{};
        // A failed read keeps the last values, live or played, as the start.
        if (m_playFile.ReadFrames(from, 1, start) == 1) std::copy_n(start.begin(), n, m_fValue.begin());
        m_wndWave.SetStartValues(m_fValue, n);
        SetTimer(kReplayTimer, kReplayIntervalMs);
        m_bReplaying = TRUE;
        platform::SetWindowText(m_btnReplay, Text(kTextStopReplay));
        // Every channel's check box is ticked and enabled while playing.
        for (int i = 0; i < n; ++i) {
            CheckDlgButton(IDC_CHECK_CHANNEL_FIRST + i, BST_CHECKED);
            platform::EnableWindow(GetDlgItem(IDC_CHECK_CHANNEL_FIRST + i), TRUE);
        }
    } else {
        KillTimer(kReplayTimer);
        m_bReplaying = FALSE;
        platform::SetWindowText(m_btnReplay, Text(kTextStartReplay));
        // On stop the device's enables come back; if that read fails, the boxes stay as playback
        // left them.
        std::array<BYTE, kMaxChannels> enables{};
        if (pages::Call(DeviceRecord(), KVLP7000S_AIGetEnable, enables.data(), 0, n - 1))
            ApplyEnables(enables.data());
    }
}

int CWaveView::ReadPlaybackBlock(int first, int count) {
    // The block buffer caps each read at kBlockValues / n frames, e.g. at most kBlockValues / 8
    // for 8 channels.
    const int most = kBlockValues / m_nChannels;
    return m_playFile.ReadFrames(first, std::min(count, most), m_fBlock);
}

void CWaveView::ReplayTick() {
    if (!m_bReplaying) return;
    const int n = m_nChannels;
    const int k = m_nFramesPerTick;
    // The frames left from the position, capped at the speed; 0 or less at the end of the file.
    const int want = std::min(k, m_nTotalFrames - m_nSampleCount);
    // This tick's frames are read first; exactly those are drawn.
    const int got = want > 0 ? ReadPlaybackBlock(m_nSampleCount, want) : 0;
    // Nothing read, at the end or on a read error, ends playback.
    if (got <= 0) {
        StopPlayback();
        return;
    }
    // The position advances by the frames actually read, and AddBlock labels the block with the
    // new position.
    m_nSampleCount += got;
    m_wndWave.AddBlock(std::span<const float>(m_fBlock.data(), size_t(got) * size_t(n)), got, m_nSampleCount, n);
    // A short block ends playback before the position box, slider and table are updated, and
    // StopPlayback puts the position back to 0.
    if (got < k) {   // the last, shorter block
        StopPlayback();
        return;
    }
    SetDlgItemText(IDC_EDIT_POSITION, QString::number(m_nSampleCount));
    if (m_slider) {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(m_nSampleCount);
    }
    // The value row shows the first frame of the block.
    for (int i = 0; i < n; ++i) SetRow(kRowValue, i, Value4(m_fBlock[size_t(i)]));
    // A full block that reaches the end also stops playback.
    if (m_nSampleCount >= m_nTotalFrames) StopPlayback();
}

void CWaveView::StopPlayback() {
    // The position goes back to 0, so the next start begins at the first frame.
    KillTimer(kReplayTimer);
    m_bReplaying = FALSE;
    m_nSampleCount = 0;
    platform::SetWindowText(m_btnReplay, Text(kTextStartReplay));
}

// The user moved the position: the chart shows the frames up to it (as many
// as fit), and playback goes on from there.
void CWaveView::OnHScroll(UINT nSBCode, UINT, QWidget* pScrollBar) {
    // TB_ENDTRACK is ignored; every other slider code redraws.
    if (pScrollBar != m_slider || !m_slider || nSBCode == TB_ENDTRACK) return;
    if (!m_playFile.IsOpen() || m_bAcquiring) return;
    const int p = std::clamp(m_slider->value(), 0, m_nTotalFrames);
    // RedrawAll clears the chart first, and the frames up to the position are drawn again below.
    m_wndWave.RedrawAll();
    // At most as many frames as the plot shows, at least 1: with 500 visible and position 1200,
    // frames 700..1199 are read when the block cap allows.
    const int shown = std::max(m_wndWave.Chart().Model().VisibleSamples(), 1);
    const int first = std::max(p - shown, 0);
    const int got = p > first ? ReadPlaybackBlock(first, p - first) : 0;
    if (got > 0) {
        // The traces start at the first frame read, so they do not join on from older values.
        m_wndWave.SetStartValues(std::span<const float>(m_fBlock.data(), size_t(m_nChannels)), m_nChannels);
        m_wndWave.AddBlock(std::span<const float>(m_fBlock.data(), size_t(got) * size_t(m_nChannels)), got,
                           first + got, m_nChannels);
    }
    // The position is the end of what was read, which falls short of p when the block cap or a
    // read error cut the read.
    m_nSampleCount = first + got;
    SetDlgItemText(IDC_EDIT_POSITION, QString::number(m_nSampleCount));
}

// ---- End ------------------------------------------------------------------------------

void CWaveView::OnDestroy() {
    CDialog::OnDestroy();
    // The chart is a member: out of the window tree, so that a new modal run
    // does not delete it with the controls.
    m_wndWave.DestroyWindow();
    m_wndWave.hide();
    m_wndWave.setParent(nullptr);
    if (m_bAcquiring) KillTimer(kLiveTimer);
    m_bAcquiring = FALSE;
    if (m_bReplaying) KillTimer(kReplayTimer);
    m_bReplaying = FALSE;
    // A recording still open is finished with its messages and the playback file is released, so
    // closing the dialog while busy leaves neither file open.
    FinishRecordFile();
    CloseHistoryFile(true);
}
