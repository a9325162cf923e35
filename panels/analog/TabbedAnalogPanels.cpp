/*
 * Builds each model's panel for the shell and gives the KVL-P7157S its two temperature handlers.
 * Without a device, both handlers return before touching the board or the dialog.
 */
#include "TabbedAnalogPanels.h"

#include "Conversions.h"
#include "TypedNumber.h"

#include <cmath>
#include <optional>

// Each factory hands back a panel made with new, and the caller owns the pointer.
CKVLP7000S_BaseClass* MakeKVLP7157S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7157S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7166S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7166S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7174R(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7174R(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7174S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7174S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7178S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7178S(info, name); }

// ---- KVL-P7157S: board temperature ------------------------------------------------------

const QString CKVLP7157S::kCalibrationRangeText = QStringLiteral("校准温度范围在-12.8~12.7,请重新输入!");

CKVLP7157S::CKVLP7157S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CTabbedModelPanel(info, strName, pParent) {
    // The button ids come from this model's traits row, the same row the registered dialog
    // template was built from.
    OnBnClicked(kTraitsKVLP7157S.readTemperature, &CKVLP7157S::OnBnClickedReadTemperature);
    OnBnClicked(kTraitsKVLP7157S.calibrate, &CKVLP7157S::OnBnClickedCalibrate);
}

void CKVLP7157S::OnBnClickedReadTemperature() {
    if (DeviceHandle() == KVL_NO_DEVICE)
        return;
    double degrees = 0;
    // A return of 1 or more counts as a read, and anything lower leaves the edit unchanged.
    if (ReadTemperature(&degrees) >= 1)
        SetDlgItemText(Traits().temperatureEdit, FormatNumberText("%0.2f", degrees));
}

void CKVLP7157S::OnBnClickedCalibrate() {
    if (DeviceHandle() == KVL_NO_DEVICE)
        return;
    // A text without a number is 0; "nan", "inf" or an exponent beyond a
    // double are no degrees at all and refused like a value out of range.
    const double degrees = decimal::LeadingNumberOrNonFinite(GetDlgItemText(Traits().calibrationEdit)).value_or(0.0);
    if (!std::isfinite(degrees) || degrees < -12.8 || degrees > 12.7) {
        MessageBox(kCalibrationRangeText, QString(), MB_OK);
        return;
    }
    // The value is sent in tenths, truncated toward zero: 5.06 typed gives 50.599… and so 50, and
    // -3.45 gives -34.500… and so -34.
    AdjustTemperature(static_cast<int>(std::trunc(degrees * 10)));
}
