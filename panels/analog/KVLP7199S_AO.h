// The "AO" page of the KVL-P7199S panel: range, slope, value (typed or set on
// the trackbar), power-on and safe value of the module's analog outputs, and
// the value and 12-bit code read back once a second.  The page is laid out
// for both outputs; AO1's controls stay hidden and only AO0 is read at
// start and on the timer.
//
// An output is written only by the user's own edits and trackbar moves, and
// only with a number inside its range: a text that is no number or a value
// outside the range writes nothing and shows nothing (the value edit writes
// at every keystroke).  Setting the edit, the trackbar's range or its
// position from code writes nothing.
#pragma once

#include "Conversions.h"
#include "KVLP7000S_BaseClass.h"

#include <optional>

class CKVLP7199S_AO : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 229;
    // Runs addressed by output index (AO0, AO1): the first id of each.
    enum : int {
        IDC_RANGE_FIRST = 1392, IDC_VALUE_FIRST = 1394, IDC_POWERON_FIRST = 1396, IDC_SAFE_FIRST = 1398,
        IDC_SLOPE_FIRST = 1400, IDC_CODE_FIRST = 1402, IDC_READBACK_FIRST = 1404, IDC_POWERON_READ_FIRST = 1406,
        IDC_SAFE_READ_FIRST = 1408, IDC_UNIT_READBACK_FIRST = 1422, IDC_GET_POWERON_FIRST = 1424,
        IDC_UNIT_VALUE_FIRST = 1426, IDC_SET_POWERON_FIRST = 1428, IDC_GET_SAFE_FIRST = 1430,
        IDC_SET_SAFE_FIRST = 1432, IDC_UNIT_POWERON_FIRST = 1434, IDC_TRACKBAR_FIRST = 1436,
        IDC_LABEL_LEFT_FIRST = 1440, IDC_LABEL_MIDDLE_FIRST = 1442, IDC_LABEL_RIGHT_FIRST = 1444,
        IDC_UNIT_POWERON_READ_FIRST = 1446, IDC_UNIT_SAFE_FIRST = 1453, IDC_UNIT_SAFE_READ_FIRST = 1455,
        // Boxes of the layout.
        IDC_GROUP_AO_FIRST = 0x7100, IDC_GROUP_POWERON_FIRST = 0x7102, IDC_GROUP_SAFE_FIRST = 0x7104,
        IDC_FRAME_TRACKBAR_FIRST = 0x7106,
    };
    enum : UINT_PTR { TIMER_READBACK = 0 };
    static constexpr int kOutputs = 2;
    static constexpr int kSlopes = 12;

    CKVLP7199S_AO(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);
    ~CKVLP7199S_AO() override;

    BOOL OnInitDialog() override;
    // Timer 0: AO0's present value and code (tests call it).
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnHScroll(UINT nSBCode, UINT nPos, QWidget* pScrollBar) override;

    void OnCbnSelchangeRange(UINT id);
    void OnCbnSelchangeSlope(UINT id);
    void OnEnChangeValue(UINT id);
    void OnBnClickedGetPowerOn(UINT id);
    void OnBnClickedSetPowerOn(UINT id);
    void OnBnClickedGetSafe(UINT id);
    void OnBnClickedSetSafe(UINT id);

    // Range code of output i by its range combo: 14, 11 or 12 (14 without a
    // selection).
    int GetRangeCode(int i) const;
    // Shows range code `code` on output i: range combo, slope items, trackbar
    // labels, units and trackbar range.  Other codes leave the page as it is.
    void SetupRange(int code, int i);

    // The 12-bit code the value text gives on output i's present range, or
    // nothing for a text that is no number or a value outside the range.
    std::optional<uint16_t> CodeOfText(const QString& text, int i) const;

    // The values the module applies at power-on and in the safe state.
    enum class Stored { PowerOn, Safe };

    const int m_nModelKey = kModelKey7199;
    BOOL m_bWriteEnable[kOutputs] = {TRUE, TRUE};

private:
    // Writes the value edit's number to output i (when it converts).
    void WriteValue(int i);
    // Sets the value edit without writing the output.
    void ShowValueText(int i, const QString& text);
    // The trackbar of output i at the value (thousandths, clamped), without a
    // notification.
    void ShowTrackbarValue(int i, float value);
    // Output i's present value into its value edit, read-back edits and
    // trackbar after a read of its code; false when the code does not
    // convert on `rangeCode`.
    bool ShowPresentValue(int i, int rangeCode, int code);
    // The power-on or safe value of output i into its read-back edit (the
    // code converted on `rangeCode`); the write edit emptied when asked.
    void ReadStored(Stored kind, int i, int rangeCode, bool emptyWriteEdit);
    // Writes the number of the write edit and reads it back.
    void WriteStored(Stored kind, int i);
    static int IndexOf(UINT id, int first);
};
