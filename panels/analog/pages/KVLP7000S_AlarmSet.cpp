/*
 * Drives one alarm page, for one alarm type of one channel choice (0 the average, i + 1 channel
 * i). OnInitDialog takes the model's channel and output counts, builds the output box and calls
 * RefreshFromDevice, which reads ranges, modes, limit codes and bindings into the member arrays
 * and shows the chosen channel's values. Submit, Bind and Clear latch write to the module, and
 * Submit and Bind act only while m_bRefreshed is set by a refresh whose reads all succeeded. The
 * alarm display drives the page from outside through SetChannel, WM_USER_AVGRANGE (a new average
 * range, then a refresh) and WM_USER_UPDATEDATA (the lamp and the hint line).
 */
#include "KVLP7000S_AlarmSet.h"

#include "Conversions.h"
#include "PagesDeviceCall.h"
#include "TypedNumber.h"

#include <dialog.h>
#include <images.h>
#include <usermsg.h>

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <cfloat>
#include <iterator>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7000S_AlarmSet;

namespace {

// Registered during static initialization, so the template exists before any page is created. The
// mode box's item index is the module's mode number: SelectValue shows the value read from the
// module as an index, and Submit writes the current index back as the mode.
const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), {
    C(Self::IDC_GROUP_OUTER, Ctl::Frame).at(0, 0),
    C(Self::IDC_GROUP_SETTING, Ctl::Group, QString()).at(0, 0, 1, 2).in(Self::IDC_GROUP_OUTER),
    C(IDC_STATIC, Ctl::Static, "报警模式").at(0, 0).in(Self::IDC_GROUP_SETTING),
    C(Self::IDC_COMBO_MODE, Ctl::Combo, "Disable\nLatch\nMomentary").at(0, 1).in(Self::IDC_GROUP_SETTING),
    C(Self::IDC_BUTTON_SUBMIT, Ctl::Button, "提交设置").at(0, 2, 2, 1).in(Self::IDC_GROUP_SETTING),
    C(IDC_STATIC, Ctl::Static, "报警值").at(1, 0).in(Self::IDC_GROUP_SETTING),
    C(Self::IDC_EDIT_VALUE, Ctl::Edit).at(1, 1).in(Self::IDC_GROUP_SETTING),
    C(Self::IDC_FRAME_STATE, Ctl::Frame).at(1, 0, 1, 2).in(Self::IDC_GROUP_OUTER),
    C(Self::IDC_STATIC_STATE, Ctl::Static, "报警状态").at(0, 0).in(Self::IDC_FRAME_STATE),
    C(Self::IDC_LAMP, Ctl::Picture).at(0, 1).in(Self::IDC_FRAME_STATE).image(platform::IDI_STATE_OFF),
    C(Self::IDC_GROUP_BIND, Ctl::Group, "报警绑定").at(2, 0).in(Self::IDC_GROUP_OUTER),
    C(Self::IDC_STATIC_DO, Ctl::Static, "DO通道号").at(0, 0).in(Self::IDC_GROUP_BIND),
    C(Self::IDC_COMBO_DO, Ctl::Combo).at(0, 1).in(Self::IDC_GROUP_BIND),
    C(Self::IDC_BUTTON_BIND, Ctl::Button, "绑定").at(0, 2).in(Self::IDC_GROUP_BIND),
    C(Self::IDC_BUTTON_CLEAR_LATCH, Ctl::Button, "清除锁存").at(2, 1).in(Self::IDC_GROUP_OUTER),
    C(Self::IDC_FRAME_HINT, Ctl::Frame).at(3, 0, 1, 2).in(Self::IDC_GROUP_OUTER),
    C(IDC_STATIC, Ctl::Static, "提示信息:").at(0, 0).in(Self::IDC_FRAME_HINT),
    C(Self::IDC_STATIC_HINT, Ctl::Static, QString()).at(0, 1).in(Self::IDC_FRAME_HINT),
}}.fill());

// One row per model text, matched exactly and case-sensitively by FindAlarmModel; counts gives the
// analog channels and the digital outputs an alarm can drive.
struct AlarmModelRow {
    const char* model;
    analog::AlarmModel counts;
};
constexpr AlarmModelRow kAlarmModels[] = {
    {"KVL-P7157S", {8, 2}}, {"KVL-P7178S", {8, 2}}, {"KVL-P7166S", {6, 0}},
    {"KVL-P7176S", {8, 6}}, {"KVL-P7174S", {8, 0}}, {"KVL-P7174R", {8, 0}},
};

// Selects the item a module value names; a value the box does not hold
// leaves it without selection.
void SelectValue(QComboBox* box, int value) {
    // Example: a box with the three mode items and a module value of 3 gets index -1, so the box
    // is blank rather than showing a wrong mode.
    if (box)
        box->setCurrentIndex(value >= 0 && value < box->count() ? value : -1);
}

// Upper or lower alarm in the texts of the unbinding question.
QString BoundQuestion(int type, int index) {
    // Type 1 is the upper alarm and any other value the lower; index is a channel choice, so 0
    // names the average channel and 3 names AI2.
    const char* side = type == 1 ? "上限" : "下限";
    if (index == 0)
        return QString::asprintf("已绑定到%s平均值通道,是否先解绑再绑定?", side);
    return QString::asprintf("已绑定到%sAI%d通道,是否先解绑再绑定?", side, index - 1);
}

}  // namespace

// A linear search of the table; a model with no row gets nothing, and callers then keep their own
// counts and hide nothing.
std::optional<analog::AlarmModel> analog::FindAlarmModel(const QString& model) {
    for (const AlarmModelRow& row : kAlarmModels)
        if (model == QLatin1String(row.model))
            return row.counts;
    return std::nullopt;
}

// The channel choice is clamped to 0..kMaxChoice, so m_nChannel can index the nine-entry arrays
// from the start. The handlers are bound here, before the window exists, and both lamp icons are
// loaded once for ShowLamp.
CKVLP7000S_AlarmSet::CKVLP7000S_AlarmSet(_DEVICE_INFO info, int nChannel, int nAlarmType, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, QStringLiteral("报警设置"), FALSE, pParent, nullptr),
      m_nChannel(std::clamp(nChannel, 0, kMaxChoice)),
      m_nAlarmType(nAlarmType),
      m_hIconAlarm(platform::LoadIcon(platform::IDI_STATE_ON)),
      m_hIconNormal(platform::LoadIcon(platform::IDI_STATE_OFF)) {
    OnCbnSelChange(IDC_COMBO_MODE, &Self::OnCbnSelchangeMode);
    OnBnClicked(IDC_BUTTON_BIND, &Self::OnBnClickedBind);
    OnBnClicked(IDC_BUTTON_CLEAR_LATCH, &Self::OnBnClickedClearLatch);
    OnBnClicked(IDC_BUTTON_SUBMIT, &Self::OnBnClickedSubmit);
    OnMessage(WM_USER_UPDATEDATA, &Self::OnUpdateData);
    OnMessage(WM_USER_AVGRANGE, &Self::OnAvgRange);
}

CKVLP7000S_AlarmSet::~CKVLP7000S_AlarmSet() = default;

void CKVLP7000S_AlarmSet::DoDataExchange(CDataExchange* pDX) {
    CKVLP7000S_BaseClass::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COMBO_MODE, m_comboMode);
    DDX_Control(pDX, IDC_EDIT_VALUE, m_editValue);
    DDX_Control(pDX, IDC_COMBO_DO, m_comboDO);
}

// The base class runs first, so m_strModel is set before the model lookup.
BOOL CKVLP7000S_AlarmSet::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    if (const std::optional<analog::AlarmModel> model = analog::FindAlarmModel(m_strModel)) {
        // The KVL-P7176S keeps the count its alarm display gave (8, or 4 in
        // differential mode).
        if (m_strModel != QLatin1String("KVL-P7176S"))
            m_nChannelCount = model->channels;
        m_nDOCount = model->outputs;
    }
    // The clamp keeps the later read ranges within the arrays, however the count was set: the
    // channel count may come from the model table or from the alarm display.
    m_nChannelCount = std::clamp(m_nChannelCount, 1, kMaxChoice);
    // A model without alarm outputs hides the whole binding group, and RefreshFromDevice then
    // skips the binding read.
    if (m_nDOCount == 0) {
        for (int id : {IDC_GROUP_BIND, IDC_STATIC_DO, IDC_COMBO_DO, IDC_BUTTON_BIND})
            platform::ShowWindow(GetDlgItem(id), SW_HIDE);
        m_bBindingEnabled = FALSE;
    }
    // Item 0 stands for no binding and item k + 1 for output k, so the box index is the binding
    // value the module reports and takes.
    if (m_comboDO) {
        m_comboDO->clear();
        m_comboDO->addItem(QStringLiteral("未绑定"));
        for (int k = 0; k < m_nDOCount; ++k)
            m_comboDO->addItem(QString::asprintf("%d", k));
        m_comboDO->setCurrentIndex(0);
    }
    RefreshFromDevice();
    return TRUE;
}

// A choice outside 0..kMaxChoice leaves the page untouched, without a refresh.
void CKVLP7000S_AlarmSet::SetChannel(int choice) {
    if (choice < 0 || choice > kMaxChoice)
        return;
    m_nChannel = choice;
    RefreshFromDevice();
}

// The reads run in a fixed order: ranges, then modes, then limits, then bindings. A failure
// returns at once, so the fields already filled show the new channel while later ones may still
// show the old one, which is why m_bRefreshed is cleared first.
bool CKVLP7000S_AlarmSet::RefreshFromDevice() {
    // Until every read has succeeded the page may show another channel's
    // settings: Submit and Bind hold back.
    m_bRefreshed = false;
    const int last = std::clamp(m_nChannelCount, 1, kMaxChoice) - 1;
    const int ch = m_nChannel;
    if (AIGetRange(m_nRange, 0, last) < 1)
        return false;

    int16_t modes[kMaxChoice + 1] = {};
    if (AIGetAlarmMode_Ex(modes, m_nAlarmType, 0, last) < 1)
        return false;
    std::copy(std::begin(modes), std::end(modes), m_nModes);
    SelectValue(m_comboMode, m_nModes[ch]);

    int16_t limits[kMaxChoice + 1] = {};
    if (AIGetLimitVal_Ex(limits, m_nAlarmType, 0, last) < 1)
        return false;
    // The limit codes are stored unsigned, and a code of 0 is shown as "未设置". Any other code is
    // converted with the channel's range, and a failed conversion leaves the edit empty.
    for (int i = 0; i <= kMaxChoice; ++i)
        m_nLimitCodes[i] = static_cast<uint16_t>(limits[i]);
    QString text;
    if (m_nLimitCodes[ch] == 0) {
        text = QString::fromUtf8(kNotSetText);
    } else {
        float value = 0;
        if (!CodeToValueText(GetChannelRange(ch), m_nLimitCodes[ch], &value, &text))
            text.clear();
    }
    if (m_editValue)
        m_editValue->setText(text);

    if (m_bBindingEnabled && !ShowBinding())
        return false;
    // After a refresh the lamp is shown off until the reader's next status message arrives.
    ShowLamp(false);
    m_bRefreshed = true;
    return true;
}

// Reads the bindings of this page's own alarm type; UnbindOthers reads the bindings of either type
// into m_nBindings.
bool CKVLP7000S_AlarmSet::ShowBinding() {
    const int last = std::clamp(m_nChannelCount, 1, kMaxChoice) - 1;
    int16_t bindings[kMaxChoice + 1] = {};
    if (AIGetAlarmBindingStatus_Ex(bindings, m_nAlarmType, 0, last) < 1)
        return false;
    SelectValue(m_comboDO, bindings[m_nChannel]);
    return true;
}

// For a channel the code comes from the last range read, and a choice beyond kMaxChoice gives -1.
// For the average channel the hint line is set as a side effect: it is cleared when the range is
// known and given kAvgRangeHint when it is not.
int CKVLP7000S_AlarmSet::GetChannelRange(int choice) {
    if (choice > 0)
        return choice <= kMaxChoice ? m_nRange[choice - 1] : -1;
    int range = -1;
    if (GetAvgRange(range)) {
        SetHint(QString());
        return range;
    }
    SetHint(QString::fromUtf8(kAvgRangeHint));
    return -1;
}

// For the one model compared by name, the range comes only from the alarm display's message, and
// -1 means none has arrived. Other models listed in the table compute it from the module, and a
// model not in the table has no average range.
BOOL CKVLP7000S_AlarmSet::GetAvgRange(int& range) {
    if (m_strModel == QLatin1String("KVL-P7176S")) {
        // The panel's average page tells the alarm display, which tells us.
        if (m_nAvgRange == -1)
            return FALSE;
        range = m_nAvgRange;
        return TRUE;
    }
    if (!analog::FindAlarmModel(m_strModel))
        return FALSE;
    const int count = std::clamp(m_nChannelCount, 1, kMaxChoice);
    unsigned char counted[kMaxChoice] = {};
    // A failed read counts as no channel counted, so the function returns FALSE.
    if (AIGetEnableForAvg(counted, 0, count - 1) < 1)
        std::fill(std::begin(counted), std::end(counted), 0);
    bool any = false;
    // Example: counted flags 1,0,1 with ranges 3,5,3 give range 3 and TRUE. With ranges 3,5,4 the
    // third channel differs, so range becomes -1 and the result is FALSE.
    for (int i = 0; i < count; ++i) {
        if (counted[i] != 1)
            continue;
        if (!any) {
            any = true;
            range = m_nRange[i];
        } else if (m_nRange[i] != range) {
            // The module lets only channels of one range count into the
            // average.
            range = -1;
            return FALSE;
        }
    }
    return any ? TRUE : FALSE;
}

// Only remembers the choice; nothing reaches the module until Submit.
void CKVLP7000S_AlarmSet::OnCbnSelchangeMode() {
    if (m_comboMode)
        m_nAlarmMode = m_comboMode->currentIndex();
}

// The checks come before any write, and the mode is written before the limit, so a rejected value
// leaves the module as it was. A failed limit write can still leave the new mode written.
void CKVLP7000S_AlarmSet::OnBnClickedSubmit() {
    const int ch = m_nChannel;
    if (!m_bRefreshed) {
        // The page may show another channel's settings.
        MessageBox(QString::fromUtf8(kModeFailedMessage));
        return;
    }
    const QString text = m_editValue ? m_editValue->text() : QString();
    if (text == QString::fromUtf8(kNotSetText)) {
        MessageBox(QString::fromUtf8(kNoLimitMessage));
        return;
    }
    // The whole text must parse as a number; anything else gets the out-of-range message.
    const std::optional<double> number = decimal::WholeDouble(text);
    if (!number) {
        MessageBox(FloatOutOfRangeMessage());
        return;
    }
    // Clamped before it is narrowed: a value beyond single precision lies
    // outside every range, and the conversion refuses it.
    const float value = static_cast<float>(std::clamp(*number, -double(FLT_MAX), double(FLT_MAX)));
    uint16_t code = 0;
    // On the average channel an unknown range gives -1 here, and the conversion then refuses the
    // value.
    if (!FloatToCode(kModelKey, GetChannelRange(ch), value, &code))
        return;   // the conversion has said why
    const int mode = m_comboMode ? m_comboMode->currentIndex() : -1;
    if (mode < 0) {
        // The module holds a mode the box does not know, and none was chosen.
        MessageBox(QString::fromUtf8(kModeFailedMessage));
        return;
    }
    m_nAlarmMode = mode;
    if (AISetAlarmMode_Ex(mode, m_nAlarmType, ch) < 1) {
        MessageBox(QString::fromUtf8(kModeFailedMessage));
        return;
    }
    if (AISetLimitVal_Ex(code, m_nAlarmType, ch) < 1) {
        MessageBox(QString::fromUtf8(kLimitFailedMessage));
        return;
    }
    // After a successful write the channel's latch is cleared, the average channel through its own
    // call, and the lamp is shown off.
    if (ch == 0)
        AIClearLatchSts_Avg(0, m_nAlarmType);
    else
        AIClearLatchStatus(0, m_nAlarmType, ch - 1);
    ShowLamp(false);
}

// A failed clear shows a message and leaves the lamp as it was.
void CKVLP7000S_AlarmSet::OnBnClickedClearLatch() {
    // Straight to the library: neither logged nor counted.
    const zavix::DeviceApi& api = zavix::DeviceApi::Current();
    const int result = m_nChannel == 0
                           ? pages::Call(m_DeviceInfo, api.AIClearLatchSts_Avg, 0, m_nAlarmType)
                           : pages::Call(m_DeviceInfo, api.AIClearLatchStatus, 0, m_nAlarmType, m_nChannel - 1);
    if (result < 1) {
        MessageBox(QString::fromUtf8(kClearFailedMessage));
        return;
    }
    ShowLamp(false);
}

// The loop runs over choices 0..count: the average channel and each channel. Each alarm of this
// type already bound to output d needs its own confirmation before it is set to 0, which is
// unbound. A d of 0 matches nothing, because bindings of 0 are skipped.
bool CKVLP7000S_AlarmSet::UnbindOthers(int type, int d) {
    const int count = std::clamp(m_nChannelCount, 1, kMaxChoice);
    int16_t bindings[kMaxChoice + 1] = {};
    if (AIGetAlarmBindingStatus_Ex(bindings, type, 0, count - 1) < 1)
        return false;
    std::copy(std::begin(bindings), std::end(bindings), m_nBindings);
    for (int i = 0; i <= count; ++i) {
        if (m_nBindings[i] == 0 || m_nBindings[i] != d)
            continue;
        if (MessageBox(BoundQuestion(type, i), QStringLiteral("提示信息"), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return false;   // the unbindings made so far stay
        if (AISetAlarmBindingStatus(0, type, i) < 1)
            return false;
    }
    return true;
}

// d is the box index, which is also the binding value: choosing "未绑定" (index 0) writes 0 and asks
// nothing.
void CKVLP7000S_AlarmSet::OnBnClickedBind() {
    const int d = m_comboDO ? m_comboDO->currentIndex() : -1;
    if (!m_bRefreshed || d < 0)
        return;   // another channel's settings, or no output chosen
    // An output drives at most one alarm: every other alarm bound to it is
    // offered for unbinding first, the upper alarms, then the lower.
    if (!UnbindOthers(1, d) || !UnbindOthers(2, d))
        return;
    // The write's result is not used on its own; the read-back below shows what the module holds.
    AISetAlarmBindingStatus(d, m_nAlarmType, m_nChannel);
    // The box shows what the module holds now; unknown when it cannot be
    // read back.
    if (!ShowBinding())
        SelectValue(m_comboDO, -1);
}

// wParam points to a two-byte array that the sender owns for the length of this synchronous call,
// so the bytes are used at once and never kept. Example: lParam 0 with status[1] 0 means the
// average channel has no valid range; the hint says so and the lamp keeps its state.
LRESULT CKVLP7000S_AlarmSet::OnUpdateData(WPARAM wParam, LPARAM lParam) {
    const auto* status = reinterpret_cast<const BYTE*>(wParam);
    if (!status)
        return 0;
    if (lParam == 0 && status[1] == 0) {
        SetHint(QString::fromUtf8(kAvgInvalidHint));
        return 0;
    }
    SetHint(QString());
    ShowLamp(status[0] == 1);
    return 1;
}

// The range is stored before the refresh, so GetAvgRange already sees it during that refresh.
LRESULT CKVLP7000S_AlarmSet::OnAvgRange(WPARAM, LPARAM lParam) {
    m_nAvgRange = static_cast<int>(lParam);
    RefreshFromDevice();
    return 1;
}

// Alarm true shows the "on" icon; false shows the "off" icon.
void CKVLP7000S_AlarmSet::ShowLamp(bool alarm) {
    platform::SetIcon(GetDlgItem(IDC_LAMP), alarm ? m_hIconAlarm : m_hIconNormal);
}

void CKVLP7000S_AlarmSet::SetHint(const QString& text) {
    SetDlgItemText(IDC_STATIC_HINT, text);
}
