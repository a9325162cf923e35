// The "AI" page of the KVL-P7199S panel: the six analog inputs with their
// sampling enables and ranges, read once a second and shown as engineering
// values or raw codes, the AI timestamp log, and the module's waveform
// dialog.  It is the module's marked panel: its failed device calls count
// towards the automatic reconnection, and at each tick it hands the
// reconnection state to the AO and DIO pages.
#pragma once

#include "Conversions.h"
#include "KVLP7000S_BaseClass.h"
#include "SerializeParameters.h"
#include "TextLog.h"

class CKVLP7199S_AO;
class CKVLP7199S_DIO;

// The input ranges of the KVL-P7199S, in the order of its range lists.
extern const _RANGE_ITEM g_rangeTable7199S[3];

class CKVLP7199S_AI : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 228;
    enum : int {
        IDC_WAVE = 1376, IDC_DISPLAY_TYPE = 1379, IDC_VALUE_FIRST = 1380, IDC_RANGE_FIRST = 1386,
        IDC_ENABLE_FIRST = 1410, IDC_UNIT_FIRST = 1416, IDC_PATH = 1450, IDC_BROWSE = 1451, IDC_SAVE = 1452,
        // Boxes of the layout.
        IDC_FRAME_TOP = 0x7120, IDC_FRAME_INPUTS = 0x7121,
    };
    enum : UINT_PTR { TIMER_READ = 0 };
    static constexpr int kInputs = 6;
    // The log's field of an input whose sampling is off.
    static constexpr const char* kDisabledField = "8888.88";

    CKVLP7199S_AI(_DEVICE_INFO info, const QString& strName, CKVLP7199S_AO* pAOPage, CKVLP7199S_DIO* pDIOPage,
                  CWnd* pParent = nullptr);
    ~CKVLP7199S_AI() override;

    BOOL OnInitDialog() override;
    // Timer 0: reads and shows the inputs, logs them (tests call it).
    void OnTimer(UINT_PTR nIDEvent) override;

    void OnBnClickedEnable(UINT id);
    void OnCbnSelchangeRange(UINT id);
    void OnCbnSelchangeDisplayType();
    void OnBnClickedSave();
    void OnBnClickedBrowse();
    void OnBnClickedWave();

    // Range code <-> list index and unit of the fixed mapping: 9, 11 and 12
    // are entries 0, 1 and 2; any other code has no entry (-1) and no unit.
    // Entries 1 and 2 give 11 and 12, every other one 9.
    static int RangeIndexOfCode(int code);
    static QString RangeUnitOfCode(int code);
    static int RangeCodeOfIndex(int index);

    analog::CTextLog& Log() { return m_log; }

    int m_nDisplayType = DISPLAY_ENGINEERING;
    int m_nRange[kInputs];
    BYTE m_byEnable[kInputs] = {};
    WORD m_wRaw[kInputs] = {};
    BOOL m_bSaving = FALSE;
    QString m_strSavePath;
    CKVLP7199S_AO* m_pAOPage;
    CKVLP7199S_DIO* m_pDIOPage;

private:
    // Unit text and range list of input i from m_nRange[i].
    void ShowRange(int i);
    void ShowSavingState();
    // Ends logging after a failed write and tells the user.
    void StopLogOnError();
    bool HasDevice() const { return DeviceHandle() != KVL_NO_DEVICE; }

    analog::CTextLog m_log;
};
