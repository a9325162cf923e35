/*
 * Builds and registers the AO page's layout, then drives the page against the module through the
 * base class's AO calls. At start it reads AO0's range, slope, present code and stored values, and
 * lays the page out for that range. Afterwards each user edit, trackbar move, range or slope
 * choice and power-on/safe button writes to the module and reads the result back. Text and float
 * values become 12-bit codes, and codes become values, through FloatToCode and AOCodeToValue,
 * using m_nModelKey and the range code taken from the range combo. m_bWriteEnable and
 * QSignalBlocker keep updates made from code from writing the output.
 */
#include "KVLP7199S_AO.h"

#include "DeviceHandles.h"
#include "PagesDeviceCall.h"
#include "RangeTables.h"
#include "TypedNumber.h"

#include <dialog.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7199S_AO;

namespace {

// Slope codes of the outputs (the combo index is the code written) in volts
// and in milliamperes per second.
constexpr _RANGE_ITEM kSlopesVolt[Self::kSlopes] = {
    {u"立即改变", 0}, {u"0.0625V/S", 1}, {u"0.125V/S", 2}, {u"0.25V/S", 3}, {u"0.5V/S", 4}, {u"1V/S", 5},
    {u"2V/S", 6},     {u"4V/S", 7},      {u"8V/S", 8},     {u"16V/S", 9},   {u"32V/S", 10}, {u"64V/S", 11},
};
constexpr _RANGE_ITEM kSlopesMilliamp[Self::kSlopes] = {
    {u"立即改变", 0}, {u"0.125mA/S", 1}, {u"0.25mA/S", 2}, {u"0.5mA/S", 3}, {u"1mA/S", 4},    {u"2mA/S", 5},
    {u"4mA/S", 6},    {u"8mA/S", 7},     {u"16mA/S", 8},   {u"32mA/S", 9},  {u"64mA/S", 10}, {u"128mA/S", 11},
};

// What a range shows on the page.
struct OutputRange {
    // Range code as the module reads and writes it, and as GetRangeCode returns it.
    int code;
    // Position in the range combo; it agrees with GetRangeCode's switch (0→14, 1→11, 2→12), so
    // SetupRange(GetRangeCode(i)) selects the same entry again.
    int comboIndex;
    const _RANGE_ITEM* slopes;
    // Texts of the left, middle and right trackbar labels.
    const char* labels[3];
    const char* unit;
    // Trackbar limits in thousandths, e.g. +4~+20mA gives 4000..20000 and 0~+10V gives 0..10000.
    int trackMin, trackMax;  // thousandths of the unit
};
constexpr OutputRange kRanges[] = {
    {14, 0, kSlopesVolt, {"0V", "5V", "10V"}, "V", 0, 10000},
    {11, 1, kSlopesMilliamp, {"0mA", "10mA", "20mA"}, "mA", 0, 20000},
    {12, 2, kSlopesMilliamp, {"4mA", "12mA", "20mA"}, "mA", 4000, 20000},
};

// Linear search; a code outside kRanges gives nullptr, which SetupRange takes as "leave the page
// as it is".
const OutputRange* FindRange(int code) {
    for (const OutputRange& r : kRanges)
        if (r.code == code)
            return &r;
    return nullptr;
}

// The controls of one output, AO0 or AO1, in their group box.
void AddOutput(std::vector<platform::DlgControl>& c, int i) {
    // Each id is its run's first id plus the output index i, which is how IndexOf maps a
    // notification back to its output.
    const int group = Self::IDC_GROUP_AO_FIRST + i;
    const int power = Self::IDC_GROUP_POWERON_FIRST + i;
    const int safe = Self::IDC_GROUP_SAFE_FIRST + i;
    const int track = Self::IDC_FRAME_TRACKBAR_FIRST + i;
    // Adds a control placed inside this output's group box.
    auto g = [&](platform::DlgControl ctl) { c.push_back(ctl.in(group)); };
    C box(group, Ctl::Group, QStringLiteral("AO%1").arg(i));
    box.at(i, 0);
    if (i > 0)
        box.style(ctl::Hidden);  // the second output is not offered
    c.push_back(box);
    g(C(IDC_STATIC, Ctl::Static, "量程").at(0, 0));
    // Items in the order of kRanges' comboIndex.
    g(C(Self::IDC_RANGE_FIRST + i, Ctl::Combo, "0~+10V\n0~+20mA\n+4~+20mA").at(0, 1));
    g(C(IDC_STATIC, Ctl::Static, "斜率").at(0, 2));
    // SetupRange replaces these items with the twelve entries of the range's slope table.
    g(C(Self::IDC_SLOPE_FIRST + i, Ctl::Combo, "Immediate\n0.125 mA/S\n128.0  mA/S").at(0, 3));
    g(C(IDC_STATIC, Ctl::Static, "写入AO值").at(1, 0));
    g(C(Self::IDC_VALUE_FIRST + i, Ctl::Edit).at(1, 1));
    g(C(Self::IDC_UNIT_VALUE_FIRST + i, Ctl::Static, "(mV/mA)").at(1, 2));
    // The trackbar frame spans row 2 over four columns; the slider and its three labels are laid
    // out inside it.
    g(C(track, Ctl::Frame).at(2, 0, 1, 4));
    c.push_back(C(Self::IDC_TRACKBAR_FIRST + i, Ctl::Slider).at(0, 0, 1, 3).in(track).minSize(300));
    c.push_back(C(Self::IDC_LABEL_LEFT_FIRST + i, Ctl::Static, "0V").at(1, 0).in(track));
    c.push_back(C(Self::IDC_LABEL_MIDDLE_FIRST + i, Ctl::Static, "5V").at(1, 1).in(track).style(ctl::Center));
    c.push_back(C(Self::IDC_LABEL_RIGHT_FIRST + i, Ctl::Static, "+10V").at(1, 2).in(track).style(ctl::Right));
    g(C(IDC_STATIC, Ctl::Static, "回读值").at(3, 0));
    g(C(Self::IDC_READBACK_FIRST + i, Ctl::Edit).at(3, 1).style(ctl::ReadOnly));
    g(C(Self::IDC_UNIT_READBACK_FIRST + i, Ctl::Static, "(mV/mA)").at(3, 2));
    g(C(IDC_STATIC, Ctl::Static, "回读原码值").at(4, 0));
    g(C(Self::IDC_CODE_FIRST + i, Ctl::Edit).at(4, 1).style(ctl::ReadOnly));
    g(C(IDC_STATIC, Ctl::Static, "(0~4095)").at(4, 2));
    // Power-on and safe value, side by side below.
    const int boxes[2] = {power, safe};
    const char* const titles[2] = {"上电值", "安全值"};
    const int writeEdit[2] = {Self::IDC_POWERON_FIRST, Self::IDC_SAFE_FIRST};
    const int writeUnit[2] = {Self::IDC_UNIT_POWERON_FIRST, Self::IDC_UNIT_SAFE_FIRST};
    const int readEdit[2] = {Self::IDC_POWERON_READ_FIRST, Self::IDC_SAFE_READ_FIRST};
    const int readUnit[2] = {Self::IDC_UNIT_POWERON_READ_FIRST, Self::IDC_UNIT_SAFE_READ_FIRST};
    const int getButton[2] = {Self::IDC_GET_POWERON_FIRST, Self::IDC_GET_SAFE_FIRST};
    const int setButton[2] = {Self::IDC_SET_POWERON_FIRST, Self::IDC_SET_SAFE_FIRST};
    // k = 0 builds the power-on box and k = 1 the safe box, each at row 5, columns 2k and 2k+1.
    for (int k = 0; k < 2; ++k) {
        const int b = boxes[k];
        g(C(b, Ctl::Group, titles[k]).at(5, 2 * k, 1, 2));
        c.push_back(C(IDC_STATIC, Ctl::Static, "写入值").at(0, 0).in(b));
        c.push_back(C(writeEdit[k] + i, Ctl::Edit).at(0, 1).in(b));
        c.push_back(C(writeUnit[k] + i, Ctl::Static, "(mV)").at(0, 2).in(b));
        c.push_back(C(IDC_STATIC, Ctl::Static, "回读值").at(1, 0).in(b));
        c.push_back(C(readEdit[k] + i, Ctl::Edit).at(1, 1).in(b).style(ctl::ReadOnly));
        c.push_back(C(readUnit[k] + i, Ctl::Static, "(mV)").at(1, 2).in(b));
        c.push_back(C(getButton[k] + i, Ctl::Button, "获取").at(2, 0).in(b));
        c.push_back(C(setButton[k] + i, Ctl::Button, "设置").at(2, 1).in(b));
    }
}

// One group of controls per output, then fill() completes the template.
platform::DlgTemplate MakeTemplate() {
    std::vector<platform::DlgControl> c;
    for (int i = 0; i < Self::kOutputs; ++i)
        AddOutput(c, i);
    return platform::DlgTemplate(Self::IDD, QString(), std::move(c)).fill();
}

// Registered during static initialization; the bool only exists to make that call happen.
const bool kTemplate = platform::RegisterDialogTemplate(MakeTemplate());

// Thousandths of the unit, as the trackbar counts; clamped before the
// conversion to int so that no value from a module is undefined behaviour.
int Thousandths(float value) {
    // E.g. 12.3456 → 12345.6 → 12345, and -0.0019 → -1.9 → -1.
    const double t = std::trunc(static_cast<double>(value) * 1000.0);
    // Only NaN compares unequal to itself; it becomes 0, while infinities are clamped to ±1e9
    // below.
    if (!(t == t))
        return 0;
    return static_cast<int>(std::clamp(t, -1.0e9, 1.0e9));
}

}  // namespace

// Each run of control ids is routed to one handler, which turns the id back into an output index
// with IndexOf.
CKVLP7199S_AO::CKVLP7199S_AO(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, strName, FALSE, pParent, nullptr) {
    OnNotifyRange(CBN_SELCHANGE, IDC_RANGE_FIRST, IDC_RANGE_FIRST + kOutputs - 1, &Self::OnCbnSelchangeRange);
    OnNotifyRange(CBN_SELCHANGE, IDC_SLOPE_FIRST, IDC_SLOPE_FIRST + kOutputs - 1, &Self::OnCbnSelchangeSlope);
    OnNotifyRange(EN_CHANGE, IDC_VALUE_FIRST, IDC_VALUE_FIRST + kOutputs - 1, &Self::OnEnChangeValue);
    OnNotifyRange(BN_CLICKED, IDC_GET_POWERON_FIRST, IDC_GET_POWERON_FIRST + kOutputs - 1,
                  &Self::OnBnClickedGetPowerOn);
    OnNotifyRange(BN_CLICKED, IDC_SET_POWERON_FIRST, IDC_SET_POWERON_FIRST + kOutputs - 1,
                  &Self::OnBnClickedSetPowerOn);
    OnNotifyRange(BN_CLICKED, IDC_GET_SAFE_FIRST, IDC_GET_SAFE_FIRST + kOutputs - 1, &Self::OnBnClickedGetSafe);
    OnNotifyRange(BN_CLICKED, IDC_SET_SAFE_FIRST, IDC_SET_SAFE_FIRST + kOutputs - 1, &Self::OnBnClickedSetSafe);
}

CKVLP7199S_AO::~CKVLP7199S_AO() = default;

// E.g. id 1395 with first 1394 gives output 1; any id outside the kOutputs outputs gives -1, which
// every caller checks.
int CKVLP7199S_AO::IndexOf(UINT id, int first) {
    const int i = static_cast<int>(id) - first;
    return i >= 0 && i < kOutputs ? i : -1;
}

BOOL CKVLP7199S_AO::OnInitDialog() {
    // Runs first so that the controls exist before they are looked up.
    CKVLP7000S_BaseClass::OnInitDialog();
    // The trackbars start on the template's 0~10V scale.
    for (int i = 0; i < kOutputs; ++i) {
        if (auto* slider = GetDlgItemAs<QSlider>(IDC_TRACKBAR_FIRST + i)) {
            const QSignalBlocker quiet(slider);
            // 0..10000 thousandths is 0~10V; a page step of 1000 is 1 V.
            slider->setRange(0, 10000);
            slider->setSingleStep(10);
            slider->setPageStep(1000);
            slider->setTickInterval(1000);
            slider->setTickPosition(QSlider::TicksBelow);
        }
    }

    // A failed read leaves code 0, which has no kRanges entry, so the page keeps its template
    // layout and 0 is passed on as the range code.
    int code = 0;
    if (AOGetRange(&code, 0) < 1)
        code = 0;
    else
        SetupRange(code, 0);
    int slope = 0;
    // The slope index is taken over only within 0..kSlopes-1.
    if (AOGetSlope(&slope, 0) >= 1 && slope >= 0 && slope < kSlopes)
        if (auto* combo = GetDlgItemAs<QComboBox>(IDC_SLOPE_FIRST))
            combo->setCurrentIndex(slope);
    int raw = 0;
    if (AOReadData(&raw, 0) >= 1)
        ShowPresentValue(0, code, raw);
    // Both stored values are read with their write edits emptied.
    ReadStored(Stored::PowerOn, 0, code, true);
    ReadStored(Stored::Safe, 0, code, true);
    SetTimer(TIMER_READBACK, 1000);
    return TRUE;
}

// No selection (-1) and index 0 both give 14.
int CKVLP7199S_AO::GetRangeCode(int i) const {
    const auto* combo = GetDlgItemAs<QComboBox>(IDC_RANGE_FIRST + i);
    switch (combo ? combo->currentIndex() : -1) {
    case 1: return 11;
    case 2: return 12;
    default: return 14;
    }
}

// The slope selection is saved before the combo is refilled and restored after it. Slope codes are
// combo indexes, so e.g. "0.25V/S" (index 3) becomes "0.5mA/S" when the range changes to mA, and
// the module's slope code stays selected.
void CKVLP7199S_AO::SetupRange(int code, int i) {
    const OutputRange* r = FindRange(code);
    if (!r || i < 0 || i >= kOutputs)
        return;
    auto* slope = GetDlgItemAs<QComboBox>(IDC_SLOPE_FIRST + i);
    const int slopeIndex = slope ? slope->currentIndex() : -1;
    if (auto* range = GetDlgItemAs<QComboBox>(IDC_RANGE_FIRST + i))
        range->setCurrentIndex(r->comboIndex);
    if (slope) {
        slope->clear();
        for (int k = 0; k < kSlopes; ++k)
            slope->addItem(analog::RangeItemName(r->slopes[k]));
    }
    SetDlgItemText(IDC_LABEL_LEFT_FIRST + i, QString::fromUtf8(r->labels[0]));
    SetDlgItemText(IDC_LABEL_MIDDLE_FIRST + i, QString::fromUtf8(r->labels[1]));
    SetDlgItemText(IDC_LABEL_RIGHT_FIRST + i, QString::fromUtf8(r->labels[2]));
    const QString unit = QString::fromUtf8(r->unit);
    // All six unit labels of the output take the range's unit.
    for (int first : {IDC_UNIT_VALUE_FIRST, IDC_UNIT_READBACK_FIRST, IDC_UNIT_POWERON_FIRST,
                      IDC_UNIT_POWERON_READ_FIRST, IDC_UNIT_SAFE_FIRST, IDC_UNIT_SAFE_READ_FIRST})
        SetDlgItemText(first + i, unit);
    if (auto* slider = GetDlgItemAs<QSlider>(IDC_TRACKBAR_FIRST + i)) {
        // A new range moves the thumb into it: no write.
        const QSignalBlocker quiet(slider);
        // Qt moves the value into the new range, e.g. a thumb at 0 goes to 4000 for +4~+20mA; with
        // the blocker this writes nothing.
        slider->setRange(r->trackMin, r->trackMax);
        slider->setSingleStep(10);
        slider->setTickInterval(1000);
    }
    if (slope && slopeIndex >= 0 && slopeIndex < kSlopes)
        slope->setCurrentIndex(slopeIndex);
}

// The range is taken from the range combo, not read from the module. LeadingNumber decides whether
// the text holds a number; a text without one gives nothing.
std::optional<uint16_t> CKVLP7199S_AO::CodeOfText(const QString& text, int i) const {
    const std::optional<double> number = decimal::LeadingNumber(text);
    if (!number)
        return std::nullopt;
    // Beyond what a float holds is outside every range anyway.
    const float value = static_cast<float>(std::clamp(*number, -static_cast<double>(FLT_MAX),
                                                      static_cast<double>(FLT_MAX)));
    uint16_t code = 0;
    // The silent form: no message at a keystroke.
    if (!FloatToCode(m_nModelKey, GetRangeCode(i), value, &code, nullptr))
        return std::nullopt;
    return code;
}

// With the flag off, the change notification that SetDlgItemText causes reaches WriteValue and
// returns. The previous flag is restored rather than TRUE, so a nested call cannot turn writing
// back on early.
void CKVLP7199S_AO::ShowValueText(int i, const QString& text) {
    const BOOL before = m_bWriteEnable[i];
    m_bWriteEnable[i] = FALSE;
    SetDlgItemText(IDC_VALUE_FIRST + i, text);
    m_bWriteEnable[i] = before;
}

void CKVLP7199S_AO::ShowTrackbarValue(int i, float value) {
    if (auto* slider = GetDlgItemAs<QSlider>(IDC_TRACKBAR_FIRST + i)) {
        const QSignalBlocker quiet(slider);
        slider->setValue(Thousandths(value));
    }
}

// The same text goes into the value and read-back edits, and the code is shown in decimal. If the
// conversion fails, nothing on the page changes.
bool CKVLP7199S_AO::ShowPresentValue(int i, int rangeCode, int code) {
    float value = 0.0f;
    QString text;
    if (!AOCodeToValue(m_nModelKey, rangeCode, static_cast<uint16_t>(code), &value, &text))
        return false;
    ShowValueText(i, text);
    SetDlgItemText(IDC_READBACK_FIRST + i, text);
    SetDlgItemText(IDC_CODE_FIRST + i, QString::asprintf("%d", code));
    ShowTrackbarValue(i, value);
    return true;
}

namespace {

// The edits and the calls of a value the module keeps for an output.
struct StoredValue {
    int writeEdit, readEdit;
    // Base class calls; the code treats a result of 1 or more as success.
    int (CKVLP7000S_BaseClass::*get)(int*, int);
    int (CKVLP7000S_BaseClass::*set)(int, int);
};
// Any kind other than PowerOn selects the safe value.
const StoredValue& StoredOf(Self::Stored kind) {
    static const StoredValue kPowerOn{Self::IDC_POWERON_FIRST, Self::IDC_POWERON_READ_FIRST,
                                      &CKVLP7000S_BaseClass::AOGetPowerOnValue,
                                      &CKVLP7000S_BaseClass::AOSetPowerOnValue};
    static const StoredValue kSafe{Self::IDC_SAFE_FIRST, Self::IDC_SAFE_READ_FIRST,
                                   &CKVLP7000S_BaseClass::AOGetSafeValue, &CKVLP7000S_BaseClass::AOSetSafeValue};
    return kind == Self::Stored::PowerOn ? kPowerOn : kSafe;
}

}  // namespace

// When the read or the conversion fails, the edits stay as they are; the write edit is emptied
// only after both succeed.
void CKVLP7199S_AO::ReadStored(Stored kind, int i, int rangeCode, bool emptyWriteEdit) {
    const StoredValue& v = StoredOf(kind);
    int raw = 0;
    QString text;
    if ((this->*v.get)(&raw, i) < 1 ||
        !AOCodeToValue(m_nModelKey, rangeCode, static_cast<uint16_t>(raw), nullptr, &text))
        return;
    if (emptyWriteEdit)
        SetDlgItemText(v.writeEdit + i, QString());
    SetDlgItemText(v.readEdit + i, text);
}

// i is -1 for an id outside the run.
void CKVLP7199S_AO::WriteStored(Stored kind, int i) {
    if (i < 0 || DeviceHandle() == KVL_NO_DEVICE)
        return;
    const StoredValue& v = StoredOf(kind);
    // The chain stops at the first step that fails; the typed text stays.
    const std::optional<uint16_t> code = CodeOfText(GetDlgItemText(v.writeEdit + i), i);
    // The read-back converts on the combo's range, the same range the written code came from.
    if (code && (this->*v.set)(*code, i) >= 1)
        ReadStored(kind, i, GetRangeCode(i), false);
}

// ---- Writing the output -----------------------------------------------------------

void CKVLP7199S_AO::WriteValue(int i) {
    // The flag is off while ShowValueText sets the edit, so only user edits reach the module.
    if (DeviceHandle() == KVL_NO_DEVICE || !m_bWriteEnable[i])
        return;
    if (const std::optional<uint16_t> code = CodeOfText(GetDlgItemText(IDC_VALUE_FIRST + i), i))
        AOWriteData(*code, i);
}

void CKVLP7199S_AO::OnEnChangeValue(UINT id) {
    const int i = IndexOf(id, IDC_VALUE_FIRST);
    if (i >= 0)
        WriteValue(i);
}

// Only a scroll message from one of the trackbars writes. The value comes from the slider itself,
// falling back to nPos. E.g. position 4500 gives "4.500", which CodeOfText converts on the combo's
// range.
void CKVLP7199S_AO::OnHScroll(UINT nSBCode, UINT nPos, QWidget* pScrollBar) {
    for (int i = 0; i < kOutputs; ++i) {
        if (pScrollBar != GetDlgItem(IDC_TRACKBAR_FIRST + i))
            continue;
        const auto* slider = qobject_cast<const QSlider*>(pScrollBar);
        const int pos = slider ? slider->value() : static_cast<int>(nPos);
        // Every trackbar message writes once, also when the text stays.
        ShowValueText(i, QString::asprintf("%.3f", pos / 1000.0));
        WriteValue(i);
    }
    CKVLP7000S_BaseClass::OnHScroll(nSBCode, nPos, pScrollBar);
}

// ---- Range and slope ----------------------------------------------------------------

void CKVLP7199S_AO::OnCbnSelchangeRange(UINT id) {
    const int i = IndexOf(id, IDC_RANGE_FIRST);
    if (i < 0 || DeviceHandle() == KVL_NO_DEVICE)
        return;
    // The selected range is written first; the module's reply then replaces the code.
    int code = GetRangeCode(i);
    AOSetRange(code, i);
    // What the module holds now (read directly, not logged).
    if (pages::Call(m_DeviceInfo, zavix::DeviceApi::Current().AOGetRange, &code, i) < 1)
        return;
    // The page follows the code the module reports, so if the module kept another range, the combo
    // moves back to it.
    SetupRange(code, i);
    int raw = 0;
    if (AOReadData(&raw, i) >= 1)
        ShowPresentValue(i, code, raw);
    // After SetupRange the combo shows the module's range, so GetRangeCode here converts on that
    // range.
    ReadStored(Stored::Safe, i, GetRangeCode(i), true);
    ReadStored(Stored::PowerOn, i, GetRangeCode(i), true);
}

void CKVLP7199S_AO::OnCbnSelchangeSlope(UINT id) {
    const int i = IndexOf(id, IDC_SLOPE_FIRST);
    auto* combo = i >= 0 ? GetDlgItemAs<QComboBox>(IDC_SLOPE_FIRST + i) : nullptr;
    if (!combo || DeviceHandle() == KVL_NO_DEVICE || combo->currentIndex() < 0)
        return;
    // The combo index is the slope code written; the module's read-back then reselects the slope
    // it applied.
    AOSetSlope(combo->currentIndex(), i);
    int slope = 0;
    if (AOGetSlope(&slope, i) >= 1 && slope >= 0 && slope < combo->count())
        combo->setCurrentIndex(slope);
}

// ---- Power-on and safe values -----------------------------------------------------

void CKVLP7199S_AO::OnBnClickedGetPowerOn(UINT id) {
    const int i = IndexOf(id, IDC_GET_POWERON_FIRST);
    // Reading on request leaves the typed write value in place.
    if (i >= 0 && DeviceHandle() != KVL_NO_DEVICE)
        ReadStored(Stored::PowerOn, i, GetRangeCode(i), false);
}

void CKVLP7199S_AO::OnBnClickedSetPowerOn(UINT id) { WriteStored(Stored::PowerOn, IndexOf(id, IDC_SET_POWERON_FIRST)); }

void CKVLP7199S_AO::OnBnClickedGetSafe(UINT id) {
    const int i = IndexOf(id, IDC_GET_SAFE_FIRST);
    if (i >= 0 && DeviceHandle() != KVL_NO_DEVICE)
        ReadStored(Stored::Safe, i, GetRangeCode(i), false);
}

void CKVLP7199S_AO::OnBnClickedSetSafe(UINT id) { WriteStored(Stored::Safe, IndexOf(id, IDC_SET_SAFE_FIRST)); }

// ---- Timer ---------------------------------------------------------------------------

void CKVLP7199S_AO::OnTimer(UINT_PTR nIDEvent) {
    // Nothing is read while there is no device or while reconnection runs; in that case the base
    // OnTimer is not reached either.
    if (DeviceHandle() == KVL_NO_DEVICE || m_bAutoReconnect)
        return;
    if (nIDEvent == TIMER_READBACK) {
        int raw = 0;
        QString text;
        // Only AO0 is refreshed, and only its read-back and code edits, so the value being typed
        // and the trackbar stay untouched.
        if (AOReadData(&raw, 0) >= 1 &&
            AOCodeToValue(m_nModelKey, GetRangeCode(0), static_cast<uint16_t>(raw), nullptr, &text)) {
            SetDlgItemText(IDC_READBACK_FIRST, text);
            SetDlgItemText(IDC_CODE_FIRST, QString::asprintf("%d", raw));
        }
    }
    CKVLP7000S_BaseClass::OnTimer(nIDEvent);
}
