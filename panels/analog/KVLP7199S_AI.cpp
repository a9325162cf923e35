/*
 * Runs the AI page of the KVL-P7199S: each input has an enable box, a range list built from
 * g_rangeTable7199S, a value edit and a unit label. OnInitDialog reads the enables and ranges from
 * the module and starts a 1000 ms timer. Unless the module is reconnecting, each tick reads all
 * raw codes and converts the enabled inputs with their stored ranges. It then shows engineering
 * text or the raw code, following the page's own display type. Every tick also copies the
 * reconnect flag to the AO and DIO pages, and while saving appends a tab-separated stamped line to
 * the text log. Changes to a box or a list write one input to the module and then show what it
 * reads back.
 */
#include "KVLP7199S_AI.h"

#include "KVLP7199S_AO.h"
#include "KVLP7199S_DIO.h"
#include "DeviceHandles.h"
#include "RangeTables.h"
#include "WaveView.h"

#include <dialog.h>

#include <QComboBox>

#include <algorithm>
#include <vector>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7199S_AI;

// The entry order here is the order of each range list's items and of RangeCodeOfIndex; nCode is
// the code exchanged with the module.
const _RANGE_ITEM g_rangeTable7199S[3] = {
    {u"-10~10V", 9},
    {u"0~20mA", 11},
    {u"4~20mA", 12},
};

namespace {

platform::DlgTemplate MakeTemplate() {
    std::vector<platform::DlgControl> c{
        C(Self::IDC_FRAME_TOP, Ctl::Frame).at(0, 0),
        C(IDC_STATIC, Ctl::Static, "保存文件路径").at(0, 0).in(Self::IDC_FRAME_TOP),
        // The path comes from "浏览..." only.
        C(Self::IDC_PATH, Ctl::Edit).at(0, 1).in(Self::IDC_FRAME_TOP).style(ctl::ReadOnly).minSize(300),
        C(Self::IDC_BROWSE, Ctl::Button, "浏览...").at(0, 2).in(Self::IDC_FRAME_TOP),
        C(Self::IDC_SAVE, Ctl::Button, "保存").at(0, 3).in(Self::IDC_FRAME_TOP),
        C(IDC_STATIC, Ctl::Static, "数据显示类型").at(1, 0).in(Self::IDC_FRAME_TOP),
        C(Self::IDC_DISPLAY_TYPE, Ctl::Combo, "工程单位(浮点值)\n原码显示").at(1, 1).in(Self::IDC_FRAME_TOP),
        C(Self::IDC_WAVE, Ctl::Button, "波形显示").at(1, 2, 1, 2).in(Self::IDC_FRAME_TOP),

        C(Self::IDC_FRAME_INPUTS, Ctl::Frame).at(1, 0),
        C(IDC_STATIC, Ctl::Static, "采样使能").at(0, 1).in(Self::IDC_FRAME_INPUTS),
        C(IDC_STATIC, Ctl::Static, "采样量程").at(0, 2).in(Self::IDC_FRAME_INPUTS),
        C(IDC_STATIC, Ctl::Static, "采样值").at(0, 3).in(Self::IDC_FRAME_INPUTS),
    };
    for (int i = 0; i < Self::kInputs; ++i) {
        const int r = i + 1;
        c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("AI%1").arg(i)).at(r, 0).in(Self::IDC_FRAME_INPUTS));
        c.push_back(C(Self::IDC_ENABLE_FIRST + i, Ctl::Check, "使能").at(r, 1).in(Self::IDC_FRAME_INPUTS));
        c.push_back(C(Self::IDC_RANGE_FIRST + i, Ctl::Combo, "-10~+10V\n0~+20mA\n+4~+20mA").at(r, 2)
                        .in(Self::IDC_FRAME_INPUTS));
        c.push_back(C(Self::IDC_VALUE_FIRST + i, Ctl::Edit).at(r, 3).in(Self::IDC_FRAME_INPUTS).style(ctl::ReadOnly));
        c.push_back(C(Self::IDC_UNIT_FIRST + i, Ctl::Static, "Unit").at(r, 4).in(Self::IDC_FRAME_INPUTS));
    }
    return platform::DlgTemplate(Self::IDD, QString(), std::move(c)).fill();
}

const bool kTemplate = platform::RegisterDialogTemplate(MakeTemplate());

const char* const kConversionFailed = "AI数据转换失败，请确认AI量程是否存在";

}  // namespace

CKVLP7199S_AI::CKVLP7199S_AI(_DEVICE_INFO info, const QString& strName, CKVLP7199S_AO* pAOPage,
                             CKVLP7199S_DIO* pDIOPage, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, strName, TRUE, pParent, nullptr), m_pAOPage(pAOPage), m_pDIOPage(pDIOPage) {
    // No range known before the module is read.
    std::fill(std::begin(m_nRange), std::end(m_nRange), -1);
    OnNotifyRange(BN_CLICKED, IDC_ENABLE_FIRST, IDC_ENABLE_FIRST + kInputs - 1, &Self::OnBnClickedEnable);
    OnNotifyRange(CBN_SELCHANGE, IDC_RANGE_FIRST, IDC_RANGE_FIRST + kInputs - 1, &Self::OnCbnSelchangeRange);
    OnCbnSelChange(IDC_DISPLAY_TYPE, &Self::OnCbnSelchangeDisplayType);
    OnBnClicked(IDC_SAVE, &Self::OnBnClickedSave);
    OnBnClicked(IDC_BROWSE, &Self::OnBnClickedBrowse);
    OnBnClicked(IDC_WAVE, &Self::OnBnClickedWave);
}

CKVLP7199S_AI::~CKVLP7199S_AI() {
    // The log is closed when the page goes away, whether or not saving was on.
    m_log.Close();
    m_bSaving = FALSE;
}

// ---- Range mapping ---------------------------------------------------------------

int CKVLP7199S_AI::RangeIndexOfCode(int code) {
    // Returns the list index of a code, or -1 for a code not in the table (including the initial
    // -1), which leaves the list with no selection.
    for (int k = 0; k < static_cast<int>(std::size(g_rangeTable7199S)); ++k)
        if (g_rangeTable7199S[k].nCode == code)
            return k;
    return -1;
}

QString CKVLP7199S_AI::RangeUnitOfCode(int code) {
    // Codes 9, 11 and 12 are those of the table; any other code, including -1 before the module is
    // read, gets no unit.
    switch (code) {
    case 9: return QStringLiteral("V");
    case 11:
    case 12: return QStringLiteral("mA");
    default: return QString();
    }
}

int CKVLP7199S_AI::RangeCodeOfIndex(int index) {
    // Any index other than 1 or 2, including -1 for no selection, maps to entry 0's code 9.
    return index == 1 || index == 2 ? g_rangeTable7199S[index].nCode : g_rangeTable7199S[0].nCode;
}

void CKVLP7199S_AI::ShowRange(int i) {
    if (auto* combo = GetDlgItemAs<QComboBox>(IDC_RANGE_FIRST + i))
        combo->setCurrentIndex(RangeIndexOfCode(m_nRange[i]));
    // In raw-code display the unit label is emptied.
    SetDlgItemText(IDC_UNIT_FIRST + i,
                   m_nDisplayType == DISPLAY_RAWCODE ? QString() : RangeUnitOfCode(m_nRange[i]));
}

// ---- Initialisation ----------------------------------------------------------------

BOOL CKVLP7199S_AI::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    if (auto* combo = GetDlgItemAs<QComboBox>(IDC_DISPLAY_TYPE))
        combo->setCurrentIndex(0);
    // m_nDisplayType is this page's own setting and starts at engineering, matching combo index 0.
    m_nDisplayType = DISPLAY_ENGINEERING;
    for (int i = 0; i < kInputs; ++i) {
        SetDlgItemText(IDC_UNIT_FIRST + i, QString());
        if (auto* combo = GetDlgItemAs<QComboBox>(IDC_RANGE_FIRST + i)) {
            combo->clear();
            for (const _RANGE_ITEM& item : g_rangeTable7199S)
                combo->addItem(analog::RangeItemName(item));
            // No entry is selected until the module's range is read; if that read fails, the lists
            // stay blank.
            combo->setCurrentIndex(-1);
        }
    }
    // If the enable read fails, the boxes keep their default state.
    if (AIGetEnable(m_byEnable, 0, kInputs - 1) >= 1)
        for (int i = 0; i < kInputs; ++i)
            CheckDlgButton(IDC_ENABLE_FIRST + i, m_byEnable[i] ? BST_CHECKED : BST_UNCHECKED);
    if (AIGetRange(m_nRange, 0, kInputs - 1) >= 1)
        for (int i = 0; i < kInputs; ++i)
            ShowRange(i);
    // Reading starts only after the initial enables and ranges are shown.
    SetTimer(TIMER_READ, 1000);
    return TRUE;
}

// ---- Timer -------------------------------------------------------------------------

void CKVLP7199S_AI::OnTimer(UINT_PTR nIDEvent) {
    if (!HasDevice())
        return;
    // While this module reconnects every page's timer rests; the value
    // edits keep the last values.
    const BOOL reconnecting = m_bAutoReconnect;
    // The flag is copied on every tick, so the AO and DIO pages follow this page's flag as of its
    // latest tick.
    if (m_pAOPage)
        m_pAOPage->m_bAutoReconnect = reconnecting;
    if (m_pDIOPage)
        m_pDIOPage->m_bAutoReconnect = reconnecting;
    if (reconnecting)
        return;
    // Other timers reach the base class only while the module is not reconnecting.
    if (nIDEvent != TIMER_READ) {
        CKVLP7000S_BaseClass::OnTimer(nIDEvent);
        return;
    }
    // All inputs are read at once into m_wRaw; on failure, every value edit is emptied and no log
    // line is written for this tick.
    if (AIReadData(reinterpret_cast<short*>(m_wRaw), 0, kInputs - 1) < 1) {
        for (int i = 0; i < kInputs; ++i)
            SetDlgItemText(IDC_VALUE_FIRST + i, QString());
        return;
    }
    // The log holds engineering values whatever the display shows; a value
    // that does not convert leaves its field out.
    QString line;
    for (int i = 0; i < kInputs; ++i) {
        // The box as shown decides whether an input counts, not m_byEnable.
        if (IsDlgButtonChecked(IDC_ENABLE_FIRST + i) != BST_CHECKED) {
            SetDlgItemText(IDC_VALUE_FIRST + i, QString());
            if (m_bSaving)
                line += QLatin1String(kDisabledField) + QLatin1Char('\t');
            continue;
        }
        float value = 0.0f;
        QString text;
        // A failed conversion adds a log row on every tick, and that input's value edit keeps its
        // previous text.
        if (!CodeToValueText(m_nRange[i], m_wRaw[i], &value, &text)) {
            AddLogRow(QString::fromUtf8(kConversionFailed));
            continue;
        }
        if (m_bSaving)
            line += text + QLatin1Char('\t');
        // The raw code is printed with %d, while the log line above always takes the engineering
        // text.
        SetDlgItemText(IDC_VALUE_FIRST + i,
                       m_nDisplayType == DISPLAY_RAWCODE ? QString::asprintf("%d", m_wRaw[i]) : text);
    }
    // A failed write stops saving and reports it; the base OnTimer still runs afterwards.
    if (m_bSaving && !m_log.WriteStampedLine(line))
        StopLogOnError();
    CKVLP7000S_BaseClass::OnTimer(nIDEvent);
}

// ---- Inputs -------------------------------------------------------------------------

void CKVLP7199S_AI::OnBnClickedEnable(UINT id) {
    const int i = static_cast<int>(id) - IDC_ENABLE_FIRST;
    if (i < 0 || i >= kInputs)
        return;
    const UINT state = IsDlgButtonChecked(id);
    // The box has already toggled, so the opposite of its current state is what it showed before
    // the click.
    const UINT before = state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    if (!HasDevice()) {
        // Nothing can be written: the box shows the module's state again.
        CheckDlgButton(id, before);
        return;
    }
    // On a failed write the box is restored, then all boxes are read again from the module; if
    // that read fails, the restored box stands and m_byEnable stays all zero.
    if (AISetEnable(i, state == BST_CHECKED ? 1 : 0) < 1)
        CheckDlgButton(id, before);
    std::fill(std::begin(m_byEnable), std::end(m_byEnable), BYTE(0));
    if (AIGetEnable(m_byEnable, 0, kInputs - 1) >= 1)
        for (int k = 0; k < kInputs; ++k)
            CheckDlgButton(IDC_ENABLE_FIRST + k, m_byEnable[k] ? BST_CHECKED : BST_UNCHECKED);
}

void CKVLP7199S_AI::OnCbnSelchangeRange(UINT id) {
    const int i = static_cast<int>(id) - IDC_RANGE_FIRST;
    if (i < 0 || i >= kInputs)
        return;
    if (HasDevice()) {
        auto* combo = GetDlgItemAs<QComboBox>(id);
        // Example: choosing the list's second entry gives index 1 and code 11.
        const int code = RangeCodeOfIndex(combo ? combo->currentIndex() : -1);
        int codes[kInputs] = {};
        codes[i] = code;
        // m_nRange changes only after a successful write; the readback then replaces it with the
        // module's code, and if the readback fails, the written code is kept.
        if (AISetRange(codes, i, i) >= 1) {
            m_nRange[i] = code;
            if (AIGetRange(codes, i, i) >= 1)
                m_nRange[i] = codes[i];
        }
    }
    // The list shows what the module holds (without a device: what it held).
    ShowRange(i);
}

void CKVLP7199S_AI::OnCbnSelchangeDisplayType() {
    const auto* combo = GetDlgItemAs<QComboBox>(IDC_DISPLAY_TYPE);
    const int sel = combo ? combo->currentIndex() : -1;
    // The combo index is used directly as the type, so only 0 or 1 is taken; -1 for no selection
    // changes nothing.
    if (sel != DISPLAY_ENGINEERING && sel != DISPLAY_RAWCODE)
        return;
    m_nDisplayType = sel;
    // Only the units change now; the value edits switch format on the next tick.
    for (int i = 0; i < kInputs; ++i)
        SetDlgItemText(IDC_UNIT_FIRST + i,
                       m_nDisplayType == DISPLAY_ENGINEERING ? RangeUnitOfCode(m_nRange[i]) : QString());
}

// ---- AI timestamp log ------------------------------------------------------------------

void CKVLP7199S_AI::OnBnClickedBrowse() {
    const QString path = analog::ChooseTextLogPath(this, m_strSavePath);
    // An empty path leaves the stored path and the edit unchanged.
    if (path.isEmpty())
        return;
    m_strSavePath = path;
    SetDlgItemText(IDC_PATH, path);
}

void CKVLP7199S_AI::ShowSavingState() {
    SetDlgItemText(IDC_SAVE, m_bSaving ? QStringLiteral("保存中...") : QStringLiteral("保存"));
    // The path edit is disabled while saving and enabled again when saving stops.
    platform::EnableWindow(GetDlgItem(IDC_PATH), m_bSaving ? FALSE : TRUE);
}

void CKVLP7199S_AI::OnBnClickedSave() {
    if (!m_bSaving) {
        if (m_strSavePath.isEmpty()) {
            MessageBox(QStringLiteral("请先选择保存的文件路径"));
        } else if (!m_log.Open(m_strSavePath)) {
            MessageBox(QStringLiteral("创建文件对象失败!"));
        } else {
            m_bSaving = TRUE;
        }
    } else {
        m_log.Close();
        m_bSaving = FALSE;
    }
    ShowSavingState();
}

void CKVLP7199S_AI::StopLogOnError() {
    // Closed and reset before the message, so that no tick meanwhile writes
    // again or shows a second one.
    m_log.Close();
    m_bSaving = FALSE;
    ShowSavingState();
    MessageBox(analog::CTextLog::WriteFailedText());
}

// ---- Waveform dialog ----------------------------------------------------------------------

void CKVLP7199S_AI::OnBnClickedWave() {
    // Modal, over this page, whose handle (also a new one after a
    // reconnection) it uses; the pages' timers go on meanwhile.
    CWaveView dlg(zavix::DeviceHandles::Instance().Copy(m_DeviceInfo), this);
    // DoModal returns when the dialog closes; its result is not used.
    dlg.DoModal();
}
