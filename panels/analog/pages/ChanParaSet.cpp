/*
 * Lays out and runs the channel-parameter dialog of the analog panels. MakeChanParaTemplate builds
 * the controls from a traits row, and each family member's template is registered when this file's
 * statics are initialised. On initialisation the dialog reads the module's ranges, enables and
 * digital outputs, then loads the parameter file over m_ChannelPara and shows it. After each
 * change the handlers update that record and pass it to the owner synchronously through
 * NotifyOwner. The range and enable handlers put their boxes and the record back when the module
 * call returns below 1. The record is saved to the module's file when the window is destroyed, and
 * only after OnInitDialog has run; export, import and reset work on the same record.
 */
#include "ChanParaSet.h"

#include "DeviceHandles.h"
#include "PagesDeviceCall.h"
#include "PanelHost.h"
#include "TypedNumber.h"

#include <dialog.h>
#include <images.h>
#include <uiservices.h>
#include <usermsg.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSizePolicy>

#include <algorithm>
#include <iterator>
#include <vector>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CChanParaSetDialog;

namespace {

// The mode combos' items, one per line. An item's index is the value kept in nDisplayMode:
// OnModeChange stores the index and ShowChannel selects by the value, so this order must follow
// the DISPLAY_ values.
const QString kModeItems = QStringLiteral("工程单位\n原码值\n自定义");
// What the edits are sized for: a limit of five integer digits with its sign
// and three decimals, a unit of up to six characters, a byte.
const QString kLimitRoom = QStringLiteral("-00000.000");
const QString kUnitRoom = QStringLiteral("000000");
const QString kByteRoom = QStringLiteral("000");

// Always three decimals, so it fits kLimitRoom; for example 10 is shown as "10.000" and -2.5 as
// "-2.500".
QString LimitText(double value) { return QString::asprintf("%.3f", value); }

}  // namespace

// ---- Dialog resource --------------------------------------------------------------

platform::DlgTemplate MakeChanParaTemplate(const ChanParaTraits& s) {
    std::vector<platform::DlgControl> c;
    // Clamped to 0..kMaxChannels, as channels() clamps in the constructor, so the template and the
    // handlers agree on the count. A negative count gives no channel rows at all.
    const int n = std::clamp(s.channels, 0, Self::kMaxChannels);

    // Enables and ranges across the top: two channels to a row, even channels
    // on the left.  Below them the display formats, the digital outputs
    // beside them (so that the dialog stays low), and the file buttons.
    c.push_back(C(Self::IDC_GROUP_CHANNELS, Ctl::Group, QStringLiteral("通道使能及量程设置")).at(0, 0, 1, 2));
    const int first = s.sampleBoxes ? 1 : 0;  // column of the name edit inside a half row
    // A half row is the optional sample box followed by five columns: name, average, range and the
    // two reset buttons. With sample boxes, half is 6 and the right-hand channel's name edit sits
    // at column 7.
    const int half = first + 5;
    for (int side = 0; side < 2; ++side) {
        const int col = side * half;
        if (s.sampleBoxes)
            c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("采样\r\n使能")).at(0, col).in(Self::IDC_GROUP_CHANNELS).style(ctl::Center));
        c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("通道")).at(0, col + first).in(Self::IDC_GROUP_CHANNELS).style(ctl::Center));
        c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("平均\r\n使能")).at(0, col + first + 1).in(Self::IDC_GROUP_CHANNELS).style(ctl::Center));
        c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("量程")).at(0, col + first + 2).in(Self::IDC_GROUP_CHANNELS).style(ctl::Center));
        c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("历史\r\n最小值")).at(0, col + first + 3).in(Self::IDC_GROUP_CHANNELS).style(ctl::Center));
        c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("历史\r\n最大值")).at(0, col + first + 4).in(Self::IDC_GROUP_CHANNELS).style(ctl::Center));
    }
    for (int x = 0; x < n; ++x) {
        // Two channels share a row, placed by parity. For example, channel 5 goes to row 1 + 5/2 =
        // 3 on the right (col = half), and channel 4 to the left of the same row.
        const int row = 1 + x / 2, col = (x % 2) * half;
        if (s.sampleBoxes)
            c.push_back(C(Self::IDC_CHECK_SAMPLE_FIRST + x, Ctl::Check).at(row, col).in(Self::IDC_GROUP_CHANNELS));
        c.push_back(C(Self::IDC_EDIT_NAME_FIRST + x, Ctl::Edit).at(row, col + first).in(Self::IDC_GROUP_CHANNELS).minSize(90));
        c.push_back(C(Self::IDC_CHECK_AVG_FIRST + x, Ctl::Check).at(row, col + first + 1).in(Self::IDC_GROUP_CHANNELS));
        c.push_back(C(Self::IDC_COMBO_RANGE_FIRST + x, Ctl::Combo).at(row, col + first + 2).in(Self::IDC_GROUP_CHANNELS).minSize(150));
        c.push_back(C(Self::IDC_BUTTON_RESET_MIN_FIRST + x, Ctl::Button, QStringLiteral("复位")).at(row, col + first + 3).in(Self::IDC_GROUP_CHANNELS));
        c.push_back(C(Self::IDC_BUTTON_RESET_MAX_FIRST + x, Ctl::Button, QStringLiteral("复位")).at(row, col + first + 4).in(Self::IDC_GROUP_CHANNELS));
    }
    // The button frame goes to the row after the last channel row and spans both halves. With n =
    // 5 the channel rows are 1..3, and 1 + (5 + 1) / 2 = 4.
    c.push_back(C(Self::IDC_FRAME_CHANNEL_BUTTONS, Ctl::Frame).at(1 + (n + 1) / 2, 0, 1, 2 * half).in(Self::IDC_GROUP_CHANNELS));
    c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("注：修改完通道名称后按Enter键生效")).at(0, 0).in(Self::IDC_FRAME_CHANNEL_BUTTONS));
    c.push_back(C(Self::IDC_BUTTON_SAME_RANGE, Ctl::Button, QStringLiteral("量程设置与AI0保持一致")).at(0, 1).in(Self::IDC_FRAME_CHANNEL_BUTTONS));
    c.push_back(C(Self::IDC_BUTTON_RESET_AVG_MIN, Ctl::Button, QStringLiteral("复位平均值通道历史最小值")).at(0, 2).in(Self::IDC_FRAME_CHANNEL_BUTTONS));
    c.push_back(C(Self::IDC_BUTTON_RESET_AVG_MAX, Ctl::Button, QStringLiteral("复位平均值通道历史最大值")).at(0, 3).in(Self::IDC_FRAME_CHANNEL_BUTTONS));

    // Display format: one row per channel, one tall button beside them.
    c.push_back(C(Self::IDC_GROUP_FORMAT, Ctl::Group, QStringLiteral("通道数据显示格式设置")).at(1, 0));
    // One heading for each of the format columns 0..4; the apply button's column 5 has none.
    const char* const headings[] = {"通道", "显示方式", "最小值", "最大值", "单位"};
    for (int k = 0; k < 5; ++k)
        c.push_back(C(IDC_STATIC, Ctl::Static, QString::fromUtf8(headings[k])).at(0, k).in(Self::IDC_GROUP_FORMAT).style(ctl::Center));
    for (int x = 0; x < n; ++x) {
        const int row = 1 + x;
        c.push_back(C(Self::IDC_STATIC_NAME_FIRST + x, Ctl::Static, QStringLiteral("通道%1").arg(x)).at(row, 0).in(Self::IDC_GROUP_FORMAT));
        c.push_back(C(Self::IDC_COMBO_MODE_FIRST + x, Ctl::Combo, kModeItems).at(row, 1).in(Self::IDC_GROUP_FORMAT));
        c.push_back(C(Self::IDC_EDIT_LOWER_FIRST + x, Ctl::Edit).at(row, 2).in(Self::IDC_GROUP_FORMAT).widthFor(kLimitRoom));
        c.push_back(C(Self::IDC_EDIT_UPPER_FIRST + x, Ctl::Edit).at(row, 3).in(Self::IDC_GROUP_FORMAT).widthFor(kLimitRoom));
        c.push_back(C(Self::IDC_EDIT_UNIT_FIRST + x, Ctl::Edit).at(row, 4).in(Self::IDC_GROUP_FORMAT).widthFor(kUnitRoom));
        c.push_back(C(Self::IDC_BUTTON_APPLY_FIRST + x, Ctl::Button, QStringLiteral("设置")).at(row, 5).in(Self::IDC_GROUP_FORMAT));
    }
    // Spans rows 1..n in column 6. std::max keeps the span at one row or more when there are no
    // channels.
    c.push_back(C(Self::IDC_BUTTON_SAME_FORMAT, Ctl::Button, QStringLiteral("所有通道设置与AI0保持一致"))
                    .at(1, 6, std::max(1, n), 1).in(Self::IDC_GROUP_FORMAT));

    // The digital-output group is laid out only when the traits ask for one. It sits beside the
    // format group (row 1, column 1).
    if (s.doSection != ChanParaTraits::DoSection::None) {
        const bool powerOn = s.doSection == ChanParaTraits::DoSection::PowerOnAndSafe;
        c.push_back(C(Self::IDC_GROUP_DO, Ctl::Group, QStringLiteral("数字量输出配置")).at(1, 1));
        int col = 0;
        c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("通道号")).at(0, col++).in(Self::IDC_GROUP_DO));
        // The power-on column exists only for PowerOnAndSafe, and the later columns shift with it.
        // With it, safe, icon and switch are columns 2, 3 and 4 and col ends at 5; without it they
        // are 1, 2 and 3 and col ends at 4, the column of the set buttons.
        const int powerOnCol = powerOn ? col++ : -1;
        const int safeCol = col++, iconCol = col++, switchCol = col++;
        if (powerOn)
            c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("上电状态")).at(0, powerOnCol).in(Self::IDC_GROUP_DO));
        c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("安全状态")).at(0, safeCol).in(Self::IDC_GROUP_DO));
        c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("DO状态")).at(0, iconCol).in(Self::IDC_GROUP_DO));
        for (int d = 0; d < Self::kDoChannels; ++d) {
            c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("[%1]").arg(d)).at(1 + d, 0).in(Self::IDC_GROUP_DO));
            if (powerOn)
                c.push_back(C(Self::IDC_EDIT_POWERON_FIRST + d, Ctl::Edit).at(1 + d, powerOnCol).in(Self::IDC_GROUP_DO)
                                .widthFor(kByteRoom));
            c.push_back(C(Self::IDC_EDIT_SAFE_FIRST + d, Ctl::Edit).at(1 + d, safeCol).in(Self::IDC_GROUP_DO).widthFor(kByteRoom));
            c.push_back(C(Self::IDC_ICON_DO_FIRST + d, Ctl::Picture).at(1 + d, iconCol).in(Self::IDC_GROUP_DO).image(platform::IDI_STATE_OFF));
            // The caption is also the output's state: OnSwitchDO reads it to choose the direction,
            // and ShowDOState rewrites it.
            c.push_back(C(Self::IDC_BUTTON_DO_FIRST + d, Ctl::Button, QStringLiteral("低")).at(1 + d, switchCol).in(Self::IDC_GROUP_DO));
        }
        // One button beside both rows; with the power-on values the two
        // buttons stand one above the other, so that the group stays narrow.
        if (powerOn) {
            c.push_back(C(Self::IDC_BUTTON_SET_POWERON, Ctl::Button, QStringLiteral("设置上电状态")).at(1, col).in(Self::IDC_GROUP_DO));
            c.push_back(C(Self::IDC_BUTTON_SET_SAFE, Ctl::Button, QStringLiteral("设置安全状态")).at(2, col).in(Self::IDC_GROUP_DO));
        } else {
            c.push_back(C(Self::IDC_BUTTON_SET_SAFE, Ctl::Button, QStringLiteral("设置安全状态")).at(1, col, 2, 1).in(Self::IDC_GROUP_DO));
        }
    }

    c.push_back(C(Self::IDC_FRAME_BOTTOM, Ctl::Frame).at(2, 0, 1, 2));
    c.push_back(C(Self::IDC_BUTTON_EXPORT, Ctl::Button, QStringLiteral("导出配置")).at(0, 0).in(Self::IDC_FRAME_BOTTOM));
    c.push_back(C(Self::IDC_BUTTON_IMPORT, Ctl::Button, QStringLiteral("导入配置")).at(0, 1).in(Self::IDC_FRAME_BOTTOM));
    c.push_back(C(Self::IDC_BUTTON_RESET_PARAMS, Ctl::Button, QStringLiteral("复位参数")).at(0, 2).in(Self::IDC_FRAME_BOTTOM));
    c.push_back(C(IDC_STATIC, Ctl::Static,
                  QStringLiteral("注:导入导出配置是指通道名称数据显示格式参数\r\n"
                                 "复位参数是将数据显示格式设置为模块量程对应的参数，通道名称恢复为默认值"))
                    .at(0, 3).in(Self::IDC_FRAME_BOTTOM));
    // Hidden, so the dialog shows no OK or Cancel; the close box reaches IDCANCEL through
    // closeEvent.
    c.push_back(C(IDOK, Ctl::Button, QStringLiteral("确定")).at(0, 4).in(Self::IDC_FRAME_BOTTOM).style(ctl::Hidden));
    c.push_back(C(IDCANCEL, Ctl::Button, QStringLiteral("取消")).at(0, 5).in(Self::IDC_FRAME_BOTTOM).style(ctl::Hidden));
    return platform::DlgTemplate(s.dialogId, QString::fromUtf8(s.caption), std::move(c));
}

namespace {

// The members' resources, registered with the family's code (which every
// member links).
const bool kTemplates = [] {
    // One template per family member, built from its traits row and registered under its dialogId,
    // the id the constructor hands the base class.
    for (const ChanParaTraits* s : {&kChanParaKVLP7178S, &kChanParaKVLP7157S, &kChanParaKVLP7166S, &kChanParaAI8})
        platform::RegisterDialogTemplate(MakeChanParaTemplate(*s));
    return true;
}();

}  // namespace

// ---- Construction, creation, destruction -----------------------------------------------

CChanParaSetDialog::CChanParaSetDialog(const ChanParaTraits& traits, _DEVICE_INFO info, int nFullScale,
                                       int nRangeCount, const _RANGE_ITEM* pRangeItems, CWnd* pOwner)
    : CKVLP7000S_BaseClass(traits.dialogId, info, QString::fromUtf8(traits.name), FALSE, pOwner, nullptr),
      m_pOwner(pOwner),
      m_params(analog::ChannelParaRules{std::clamp(traits.channels, 0, kMaxChannels), nFullScale,
                                        traits.rawModeClearsUnit}),
      m_nFullScale(nFullScale),
      m_RangeItems(pRangeItems, nRangeCount),
      m_traits(traits) {
    m_nRangeCount = m_RangeItems.Count();
    // The file path is built from the application directory, the model and the IP, so each module
    // address has a parameter file of its own.
    m_strParamFile = analog::ChannelParaFilePath(GetAppDirectory(), m_strModel, m_strIP);

    // The per-channel handlers are bound only for the ids FIRST..FIRST + last. With no channels,
    // last is -1 and none are bound; each handler still checks its id through channelOf.
    const int last = channels() - 1;
    if (last >= 0) {
        if (m_traits.sampleBoxes)
            OnNotifyRange(BN_CLICKED, IDC_CHECK_SAMPLE_FIRST, IDC_CHECK_SAMPLE_FIRST + last, &Self::OnSampleEnable);
        OnNotifyRange(BN_CLICKED, IDC_CHECK_AVG_FIRST, IDC_CHECK_AVG_FIRST + last, &Self::OnAvgEnable);
        OnNotifyRange(CBN_SELCHANGE, IDC_COMBO_RANGE_FIRST, IDC_COMBO_RANGE_FIRST + last, &Self::OnRangeChange);
        OnNotifyRange(CBN_SELCHANGE, IDC_COMBO_MODE_FIRST, IDC_COMBO_MODE_FIRST + last, &Self::OnModeChange);
        OnNotifyRange(BN_CLICKED, IDC_BUTTON_APPLY_FIRST, IDC_BUTTON_APPLY_FIRST + last, &Self::OnApplyFormat);
        OnNotifyRange(BN_CLICKED, IDC_BUTTON_RESET_MIN_FIRST, IDC_BUTTON_RESET_MIN_FIRST + last, &Self::OnResetMin);
        OnNotifyRange(BN_CLICKED, IDC_BUTTON_RESET_MAX_FIRST, IDC_BUTTON_RESET_MAX_FIRST + last, &Self::OnResetMax);
    }
    OnBnClicked(IDC_BUTTON_SAME_RANGE, &Self::OnSameRange);
    OnBnClicked(IDC_BUTTON_SAME_FORMAT, &Self::OnSameFormat);
    OnBnClicked(IDC_BUTTON_RESET_AVG_MIN, &Self::OnResetAvgMin);
    OnBnClicked(IDC_BUTTON_RESET_AVG_MAX, &Self::OnResetAvgMax);
    OnBnClicked(IDC_BUTTON_EXPORT, &Self::OnExport);
    OnBnClicked(IDC_BUTTON_IMPORT, &Self::OnImport);
    OnBnClicked(IDC_BUTTON_RESET_PARAMS, &Self::OnResetParams);
    // The power-on button is bound only for PowerOnAndSafe, the one case in which the template
    // creates it.
    if (hasDO()) {
        OnNotifyRange(BN_CLICKED, IDC_BUTTON_DO_FIRST, IDC_BUTTON_DO_FIRST + kDoChannels - 1, &Self::OnSwitchDO);
        OnBnClicked(IDC_BUTTON_SET_SAFE, &Self::OnSetSafe);
        if (m_traits.doSection == ChanParaTraits::DoSection::PowerOnAndSafe)
            OnBnClicked(IDC_BUTTON_SET_POWERON, &Self::OnSetPowerOn);
    }

    // Like the panel's pages: a reconnection hands the dialog the new handle.
    zavix::AddPanelPage(this, dynamic_cast<const CKVLP7000S_BaseClass*>(pOwner));
}

CChanParaSetDialog::~CChanParaSetDialog() {
    // A dialog deleted with its window still open saves here.
    DestroyWindow();
    zavix::RemovePanelPage(this);
}

BOOL CChanParaSetDialog::Create(UINT nIDTemplate, QWidget* pParentWnd) {
    // A window of its own, owned by the panel (not a child inside it).
    QWidget* owner = pParentWnd ? pParentWnd : m_pParentWnd;
    // The stored parent is cleared around CDialog::Create so that the window is made without a
    // parent, then restored. setParent with Qt::Dialog then makes the panel its owner while
    // keeping it a window of its own. With no parent given and none stored, it stays unowned.
    m_pParentWnd = nullptr;
    const BOOL ok = CDialog::Create(nIDTemplate, nullptr);
    m_pParentWnd = owner;
    if (ok && owner)
        setParent(owner, Qt::Dialog);
    return ok;
}

void CChanParaSetDialog::OnDestroy() {
    // The page is removed from the panel's list, so a reconnection no longer hands this dialog a
    // handle.
    CKVLP7000S_BaseClass::OnDestroy();
    zavix::RemovePanelPage(this);
    if (!m_bInitialised)
        return;  // never initialised: nothing to save over the module's file
    // Cleared before saving, so a later DestroyWindow, such as the one in the destructor, saves
    // nothing a second time.
    m_bInitialised = false;
    QString error;
    // On failure the message gives the path and the error; the record is kept as it was.
    if (!m_params.Save(m_strParamFile, m_ChannelPara, &error))
        AfxMessageBox(QStringLiteral("通道参数文件保存失败：\n%1\n%2").arg(m_strParamFile, error), MB_OK | MB_ICONERROR);
}

void CChanParaSetDialog::OnShowWindow(BOOL bShow, UINT nStatus) {
    CKVLP7000S_BaseClass::OnShowWindow(bShow, nStatus);
    // Centred over the owner's top-level window only at the first show; m_bPlaced keeps later
    // shows where the window was left.
    if (bShow && !m_bPlaced && m_pOwner) {
        m_bPlaced = true;
        platform::CenterOver(this, m_pOwner->window());
    }
}

void CChanParaSetDialog::closeEvent(QCloseEvent* e) {
    // The close box is Cancel: it hides the dialog.
    e->ignore();
    OnCommand(IDCANCEL, BN_CLICKED);
}

void CChanParaSetDialog::DoDataExchange(CDataExchange* pDX) {
    CKVLP7000S_BaseClass::DoDataExchange(pDX);
    if (!hasDO())
        return;
    // The edits are bound only for the sections the template created; without PowerOnAndSafe,
    // m_editPowerOn stays unbound.
    for (int d = 0; d < kDoChannels; ++d) {
        if (m_traits.doSection == ChanParaTraits::DoSection::PowerOnAndSafe)
            DDX_Control(pDX, IDC_EDIT_POWERON_FIRST + d, m_editPowerOn[d]);
        DDX_Control(pDX, IDC_EDIT_SAFE_FIRST + d, m_editSafe[d]);
    }
}

// ---- Helpers ------------------------------------------------------------------------------

int CChanParaSetDialog::channels() const { return std::clamp(m_traits.channels, 0, kMaxChannels); }

analog::ChannelParaRules CChanParaSetDialog::rules() const {
    return analog::ChannelParaRules{channels(), m_nFullScale, m_traits.rawModeClearsUnit};
}

int CChanParaSetDialog::channelOf(UINT id, int first) const {
    // The channel is the offset from the range's first id, so IDC_EDIT_NAME_FIRST + 3 gives 3.
    // Anything outside 0..channels() - 1 gives -1, which every caller treats as no channel.
    const int ch = static_cast<int>(id) - first;
    return ch >= 0 && ch < channels() ? ch : -1;
}

bool CChanParaSetDialog::ReadRangeCodes() {
    // Straight from the library (neither logged nor counted), on a lease of
    // the handle so that a reconnection cannot release it meanwhile.
    const int n = channels();
    int codes[kMaxChannels] = {};
    // codes starts as the record's own codes. Only a result of 1 or more is copied back, so a
    // refused call leaves the record untouched.
    std::copy(m_ChannelPara.nRangeCode, m_ChannelPara.nRangeCode + n, codes);
    // With no channels no call is made, and r = 0 counts as a failure.
    const int r = n > 0 ? pages::Call(m_DeviceInfo, zavix::DeviceApi::Current().AIGetRange, codes, 0, n - 1) : 0;
    if (r < 1)
        return false;  // the codes stay as they were
    std::copy(codes, codes + n, m_ChannelPara.nRangeCode);
    return true;
}

void CChanParaSetDialog::ReadRanges() {
    // A failed read keeps the record's codes; each combo is selected from the record either way.
    ReadRangeCodes();
    for (int ch = 0; ch < channels(); ++ch)
        SelectRange(ch);
}

void CChanParaSetDialog::ReadSampleEnables() {
    const int n = channels();
    if (!m_traits.sampleBoxes) {
        // No sampling enables to edit: every channel counts as sampled.
        std::fill(m_ChannelPara.bSampleEnable, m_ChannelPara.bSampleEnable + n, 1);
        return;
    }
    unsigned char enables[kMaxChannels] = {};
    // A failed or skipped read keeps the record's sampling enables, and the boxes then show the
    // record.
    if (n > 0 && AIGetEnable(enables, 0, n - 1) >= 1)
        std::copy(enables, enables + n, m_ChannelPara.bSampleEnable);
    for (int ch = 0; ch < n; ++ch)
        ShowSampleBox(ch);
}

bool CChanParaSetDialog::RefreshAvgEnables() {
    const int n = channels();
    unsigned char enables[kMaxChannels] = {};
    // Returns whether the module answered. The boxes are set from the record either way, so after
    // a failure they show the last enables that were known.
    const bool read = n > 0 && AIGetEnableForAvg(enables, 0, n - 1) >= 1;
    if (read)
        std::copy(enables, enables + n, m_ChannelPara.bAvgEnable);
    for (int ch = 0; ch < n; ++ch)
        CheckDlgButton(IDC_CHECK_AVG_FIRST + ch, m_ChannelPara.bAvgEnable[ch] != 0 ? BST_CHECKED : BST_UNCHECKED);
    return read;
}

void CChanParaSetDialog::ReadDigitalOutputs() {
    BYTE values[kDoChannels] = {};
    // Each of the three reads stands alone: a failed one leaves its array and its controls as they
    // were. The power-on values are read only for PowerOnAndSafe.
    if (m_traits.doSection == ChanParaTraits::DoSection::PowerOnAndSafe && DOGetPowerOnValue(values, 0, kDoChannels - 1) >= 1) {
        std::copy(std::begin(values), std::end(values), m_byPowerOnValue);
        for (int d = 0; d < kDoChannels; ++d)
            SetDlgItemText(IDC_EDIT_POWERON_FIRST + d, QString::asprintf("%d", m_byPowerOnValue[d]));
    }
    if (DOGetSafeValue(values, 0, kDoChannels - 1) >= 1) {
        std::copy(std::begin(values), std::end(values), m_bySafeValue);
        for (int d = 0; d < kDoChannels; ++d)
            SetDlgItemText(IDC_EDIT_SAFE_FIRST + d, QString::asprintf("%d", m_bySafeValue[d]));
    }
    if (DOGetValue(values, 0, kDoChannels - 1) >= 1) {
        std::copy(std::begin(values), std::end(values), m_byDOValue);
        for (int d = 0; d < kDoChannels; ++d)
            ShowDOState(d, m_byDOValue[d] != 0);
    }
}

void CChanParaSetDialog::SelectRange(int ch) {
    if (auto* box = GetDlgItemAs<QComboBox>(IDC_COMBO_RANGE_FIRST + ch))
        box->setCurrentIndex(m_RangeItems.IndexOfCode(m_ChannelPara.nRangeCode[ch]));
}

void CChanParaSetDialog::ShowSampleBox(int ch) {
    if (!m_traits.sampleBoxes)
        return;
    // Only the value 1 counts as sampled, and the average box is enabled only for a sampled
    // channel.
    const bool sampled = m_ChannelPara.bSampleEnable[ch] == 1;
    CheckDlgButton(IDC_CHECK_SAMPLE_FIRST + ch, sampled ? BST_CHECKED : BST_UNCHECKED);
    platform::EnableWindow(GetDlgItem(IDC_CHECK_AVG_FIRST + ch), sampled);
}

void CChanParaSetDialog::ApplyDisplayMode(int ch) {
    // The shared rules set the channel's limits and unit for its mode; ShowFormatRow then puts
    // them on screen.
    analog::ApplyDisplayMode(m_ChannelPara, ch, rules());
    ShowFormatRow(ch);
}

void CChanParaSetDialog::ShowFormatRow(int ch) {
    const int mode = m_ChannelPara.nDisplayMode[ch];
    // In raw-code mode the edits show 0, the full scale and no unit, whatever the record holds;
    // the other modes show the record.
    if (mode == DISPLAY_RAWCODE) {
        SetDlgItemText(IDC_EDIT_LOWER_FIRST + ch, QStringLiteral("0"));
        SetDlgItemText(IDC_EDIT_UPPER_FIRST + ch, QString::asprintf("%d", m_nFullScale));
        SetDlgItemText(IDC_EDIT_UNIT_FIRST + ch, QString());
    } else {
        // Limits are indexed ch + 1 while names and units use ch, so channel 0's limits are
        // dLower[1] and dUpper[1].
        SetDlgItemText(IDC_EDIT_LOWER_FIRST + ch, LimitText(m_ChannelPara.dLower[ch + 1]));
        SetDlgItemText(IDC_EDIT_UPPER_FIRST + ch, LimitText(m_ChannelPara.dUpper[ch + 1]));
        SetDlgItemText(IDC_EDIT_UNIT_FIRST + ch, m_ChannelPara.strUnit[ch]);
    }
    // Only custom mode lets the user edit the limits and unit and use the apply button.
    const bool editable = mode == DISPLAY_CUSTOM;
    for (int first : {IDC_EDIT_LOWER_FIRST, IDC_EDIT_UPPER_FIRST, IDC_EDIT_UNIT_FIRST, IDC_BUTTON_APPLY_FIRST})
        platform::EnableWindow(GetDlgItem(first + ch), editable);
}

void CChanParaSetDialog::ShowChannel(int ch) {
    SetDlgItemText(IDC_EDIT_NAME_FIRST + ch, m_ChannelPara.strName[ch]);
    SetDlgItemText(IDC_STATIC_NAME_FIRST + ch, m_ChannelPara.strName[ch]);
    if (auto* box = GetDlgItemAs<QComboBox>(IDC_COMBO_MODE_FIRST + ch)) {
        const int mode = m_ChannelPara.nDisplayMode[ch];
        // A mode outside the combo's items leaves the combo with nothing selected (-1).
        box->setCurrentIndex(mode >= 0 && mode < box->count() ? mode : -1);
    }
    ApplyDisplayMode(ch);
}

void CChanParaSetDialog::ShowDOState(int d, bool high) {
    if (auto* icon = qobject_cast<QLabel*>(GetDlgItem(IDC_ICON_DO_FIRST + d))) {
        platform::SetIcon(icon, zavix::Host().StateIcon(high));
        icon->setProperty("led", high ? "on" : "off");
    }
    SetDlgItemText(IDC_BUTTON_DO_FIRST + d, high ? QStringLiteral("高") : QStringLiteral("低"));
}

void CChanParaSetDialog::NotifyOwner() {
    if (!m_pOwner)
        return;
    // nReserved is cleared before each send. The owner receives a pointer to m_ChannelPara itself,
    // and SendMessage returns only after the owner has handled it.
    m_ChannelPara.nReserved = 0;
    ::SendMessage(m_pOwner->GetSafeHwnd(), WM_USER_CHANNELPARA, 0, reinterpret_cast<LPARAM>(&m_ChannelPara));
}

// ---- Initialisation and the panel's calls ---------------------------------------------------------

BOOL CChanParaSetDialog::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    const int n = channels();
    for (int ch = 0; ch < n; ++ch) {
        // The range combos are filled here, before ReadRanges selects items in them.
        if (auto* box = GetDlgItemAs<QComboBox>(IDC_COMBO_RANGE_FIRST + ch)) {
            box->clear();
            for (int i = 0; i < m_RangeItems.Count(); ++i)
                box->addItem(m_RangeItems.Name(i));
        }
        // A starting choice only; ShowChannel later selects the record's mode.
        if (auto* box = GetDlgItemAs<QComboBox>(IDC_COMBO_MODE_FIRST + ch))
            box->setCurrentIndex(DISPLAY_ENGINEERING);
        // A name takes effect with Enter in its own edit.
        if (auto* edit = GetDlgItemAs<QLineEdit>(IDC_EDIT_NAME_FIRST + ch))
            connect(edit, &QLineEdit::returnPressed, this, [this, ch] { OnNameEnter(ch); });
    }

    // The format button stands as tall as the rows it serves.
    if (QWidget* tall = GetDlgItem(IDC_BUTTON_SAME_FORMAT))
        tall->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    // The module's ranges and enables are read first, and the parameter file is loaded over the
    // record after them. ShowChannel then shows every channel's name and format.
    ReadRanges();
    ReadSampleEnables();
    RefreshAvgEnables();
    if (hasDO())
        ReadDigitalOutputs();

    QString error;
    const auto loaded = m_params.LoadAtStart(m_strParamFile, m_ChannelPara, &error);
    for (int ch = 0; ch < n; ++ch)
        ShowChannel(ch);
    // Set before the owner is notified, so a destroy from here on saves the record. The
    // damaged-file warning comes after the owner already has the record.
    m_bInitialised = true;
    NotifyOwner();
    if (loaded == analog::CChannelParaFile::StartResult::Damaged)
        AfxMessageBox(QStringLiteral("通道参数文件无法读取，已使用默认参数：\n%1\n%2").arg(m_strParamFile, error),
                      MB_OK | MB_ICONWARNING);
    return TRUE;
}

void CChanParaSetDialog::EnableChannelControls(BOOL bEnable) {
    // Enables or disables the sample, average and range controls of every channel together, as the
    // panel calls it.
    for (int ch = 0; ch < channels(); ++ch) {
        if (m_traits.sampleBoxes)
            platform::EnableWindow(GetDlgItem(IDC_CHECK_SAMPLE_FIRST + ch), bEnable);
        platform::EnableWindow(GetDlgItem(IDC_CHECK_AVG_FIRST + ch), bEnable);
        platform::EnableWindow(GetDlgItem(IDC_COMBO_RANGE_FIRST + ch), bEnable);
    }
}

// ---- Sampling and average enables ----------------------------------------------------------------

void CChanParaSetDialog::OnSampleEnable(UINT id) {
    const int ch = channelOf(id, IDC_CHECK_SAMPLE_FIRST);
    if (ch < 0)
        return;
    // Works on the box as the click left it; the owner is notified whatever the module answered.
    SetSampleEnable(ch);
    NotifyOwner();
}

void CChanParaSetDialog::SetSampleEnable(int ch) {
    const int sampleBox = IDC_CHECK_SAMPLE_FIRST + ch, avgBox = IDC_CHECK_AVG_FIRST + ch;
    // Checking the box needs the module to accept sampling, or the box unchecks. The average box
    // is enabled according to whether sampling ended up on.
    if (IsDlgButtonChecked(sampleBox) == BST_CHECKED) {
        const bool on = AISetEnable(ch, 1) >= 1;
        m_ChannelPara.bSampleEnable[ch] = on ? 1 : 0;
        if (!on)
            CheckDlgButton(sampleBox, BST_UNCHECKED);
        platform::EnableWindow(GetDlgItem(avgBox), on);
        return;
    }
    // Unchecking turns sampling off first and then the channel's average enable; a refusal at
    // either step stops there.
    if (AISetEnable(ch, 0) < 1) {
        // The module still samples the channel.
        CheckDlgButton(sampleBox, BST_CHECKED);
        return;
    }
    if (AISetEnableForAvg(ch, 0) < 1) {
        // Sampling is off but the channel may still count into the average:
        // both boxes as the module has them now.
        unsigned char enables[kMaxChannels] = {};
        // Reads every channel's sampling enables to learn this one; if that read fails too, the
        // record says the channel is not sampled.
        const bool read = AIGetEnable(enables, 0, channels() - 1) >= 1;
        m_ChannelPara.bSampleEnable[ch] = read ? enables[ch] : 0;
        ShowSampleBox(ch);
        RefreshAvgEnables();
        return;
    }
    // Both are off. The record and the average box show this, and RefreshAvgEnables reads the
    // module's average enables back into the record.
    m_ChannelPara.bSampleEnable[ch] = 0;
    CheckDlgButton(avgBox, BST_UNCHECKED);
    platform::EnableWindow(GetDlgItem(avgBox), FALSE);
    RefreshAvgEnables();
}

bool CChanParaSetDialog::CheckAvgRange(int ch) {
    if (IsDlgButtonChecked(IDC_CHECK_AVG_FIRST + ch) != BST_CHECKED)
        return true;
    // Checked only while this channel's box is checked. Every channel already in the average
    // (bAvgEnable 1) must share this channel's range code: with codes {3,3,5} and channel 2 in the
    // average, checking channel 0 fails because 5 ≠ 3.
    for (int i = 0; i < channels(); ++i) {
        if (m_ChannelPara.bAvgEnable[i] == 1 && m_ChannelPara.nRangeCode[i] != m_ChannelPara.nRangeCode[ch]) {
            MessageBox(QStringLiteral("采样使能通道量程不一致，无法使能平均值计算!"));
            return false;
        }
    }
    return true;
}

void CChanParaSetDialog::OnAvgEnable(UINT id) {
    const int ch = channelOf(id, IDC_CHECK_AVG_FIRST);
    // SetAvgEnable returns true only when the module took the change, and only then is the owner
    // notified.
    if (ch >= 0 && SetAvgEnable(ch))
        NotifyOwner();
}

bool CChanParaSetDialog::SetAvgEnable(int ch) {
    const int box = IDC_CHECK_AVG_FIRST + ch;
    if (IsDlgButtonChecked(box) == BST_CHECKED) {
        if (!CheckAvgRange(ch)) {
            MessageBox(QStringLiteral("当前通道量程和已经使能计入平均值通道的量程不一致，使能失败"));
            CheckDlgButton(box, BST_UNCHECKED);
            return false;
        }
        if (AISetEnableForAvg(ch, 1) < 1) {
            CheckDlgButton(box, BST_UNCHECKED);
            return false;
        }
        // The record's average enables come from reading the module again, not from the box.
        RefreshAvgEnables();
        return true;
    }
    if (AISetEnableForAvg(ch, 0) < 1) {
        // The module still counts the channel into the average.
        CheckDlgButton(box, BST_CHECKED);
        return false;
    }
    RefreshAvgEnables();
    return true;
}

// ---- Ranges ----------------------------------------------------------------------------------------

void CChanParaSetDialog::OnRangeChange(UINT id) {
    const int ch = channelOf(id, IDC_COMBO_RANGE_FIRST);
    auto* box = ch >= 0 ? GetDlgItemAs<QComboBox>(id) : nullptr;
    if (!box)
        return;
    const int item = box->currentIndex();
    if (item < 0 || item >= m_RangeItems.Count())
        return;  // no item selected
    const int code = m_RangeItems.Code(item);
    // A copy of the whole record, so a refusal puts every field back.
    const _CHANNEL_PARA before = m_ChannelPara;
    m_ChannelPara.nRangeCode[ch] = code;
    // AISetRange receives the full code array and writes only channel ch.
    if (AISetRange(m_ChannelPara.nRangeCode, ch, ch) < 1) {
        // The module keeps its range: so do the dialog and the record.
        m_ChannelPara = before;
        SelectRange(ch);
        NotifyOwner();
        return;
    }
    // The new range recomputes the channel's limits through its display mode.
    ApplyDisplayMode(ch);
    // If the new range no longer matches the channels in the average, the channel leaves the
    // average, but only if the module accepts. Otherwise the average box and the record stay as
    // they were.
    if (!CheckAvgRange(ch) && AISetEnableForAvg(ch, 0) >= 1) {
        CheckDlgButton(IDC_CHECK_AVG_FIRST + ch, BST_UNCHECKED);
        m_ChannelPara.bAvgEnable[ch] = 0;
    }
    // The module has the new range whatever became of the average enable.
    NotifyOwner();
}

void CChanParaSetDialog::OnSameRange() {
    auto* box0 = GetDlgItemAs<QComboBox>(IDC_COMBO_RANGE_FIRST);
    const int n = channels();
    const int k = box0 ? box0->currentIndex() : -1;
    // Uses channel 0's selected item, not its record code, for every channel; with no channels or
    // no selection nothing happens.
    if (n == 0 || k < 0 || k >= m_RangeItems.Count())
        return;
    const _CHANNEL_PARA before = m_ChannelPara;
    std::fill(m_ChannelPara.nRangeCode, m_ChannelPara.nRangeCode + n, m_RangeItems.Code(k));
    // Channel 0's format is recomputed before the module call. A refusal restores the record and
    // shows channel 0's combo and format row from it again.
    ApplyDisplayMode(0);
    if (AISetRange(m_ChannelPara.nRangeCode, 0, n - 1) >= 1) {
        // Channel 0's combo already shows k; the other combos are set to it and their formats
        // recomputed.
        for (int ch = 1; ch < n; ++ch) {
            if (auto* box = GetDlgItemAs<QComboBox>(IDC_COMBO_RANGE_FIRST + ch))
                box->setCurrentIndex(k);
            ApplyDisplayMode(ch);
        }
    } else {
        // Refused: the module keeps its ranges, and so does the dialog.
        m_ChannelPara = before;
        SelectRange(0);
        ShowFormatRow(0);
    }
    NotifyOwner();
}

// ---- Display format and names ------------------------------------------------------------------------

void CChanParaSetDialog::OnModeChange(UINT id) {
    const int ch = channelOf(id, IDC_COMBO_MODE_FIRST);
    auto* box = ch >= 0 ? GetDlgItemAs<QComboBox>(id) : nullptr;
    if (!box || box->currentIndex() < 0)
        return;
    // The combo index is stored as the mode value, and the limits follow it through
    // ApplyDisplayMode.
    m_ChannelPara.nDisplayMode[ch] = box->currentIndex();
    ApplyDisplayMode(ch);
    NotifyOwner();
}

void CChanParaSetDialog::OnApplyFormat(UINT id) {
    const int ch = channelOf(id, IDC_BUTTON_APPLY_FIRST);
    if (ch < 0)
        return;
    // Takes the edits as they stand. Nothing goes to the module; only the record and the owner
    // change.
    m_ChannelPara.strUnit[ch] = GetDlgItemText(IDC_EDIT_UNIT_FIRST + ch);
    m_ChannelPara.dLower[ch + 1] = decimal::LeadingDouble(GetDlgItemText(IDC_EDIT_LOWER_FIRST + ch));
    m_ChannelPara.dUpper[ch + 1] = decimal::LeadingDouble(GetDlgItemText(IDC_EDIT_UPPER_FIRST + ch));
    NotifyOwner();
}

void CChanParaSetDialog::OnSameFormat() {
    const int n = channels();
    if (n == 0)
        return;
    auto* mode0Box = GetDlgItemAs<QComboBox>(IDC_COMBO_MODE_FIRST);
    // Channel 0's selection, when there is one, becomes its mode first. Its mode, unit and limits
    // are then copied to every other channel, both in the record and in the edits.
    if (mode0Box && mode0Box->currentIndex() >= 0)
        m_ChannelPara.nDisplayMode[0] = mode0Box->currentIndex();
    const int mode = m_ChannelPara.nDisplayMode[0];
    const QString unit = GetDlgItemText(IDC_EDIT_UNIT_FIRST);
    const QString lowerText = GetDlgItemText(IDC_EDIT_LOWER_FIRST);
    const QString upperText = GetDlgItemText(IDC_EDIT_UPPER_FIRST);
    m_ChannelPara.strUnit[0] = unit;
    m_ChannelPara.dLower[1] = decimal::LeadingDouble(lowerText);
    m_ChannelPara.dUpper[1] = decimal::LeadingDouble(upperText);
    for (int ch = 1; ch < n; ++ch) {
        if (auto* box = GetDlgItemAs<QComboBox>(IDC_COMBO_MODE_FIRST + ch))
            box->setCurrentIndex(mode0Box ? mode0Box->currentIndex() : -1);
        m_ChannelPara.nDisplayMode[ch] = mode;
        m_ChannelPara.strUnit[ch] = unit;
        m_ChannelPara.dLower[ch + 1] = m_ChannelPara.dLower[1];
        m_ChannelPara.dUpper[ch + 1] = m_ChannelPara.dUpper[1];
        SetDlgItemText(IDC_EDIT_UNIT_FIRST + ch, unit);
        SetDlgItemText(IDC_EDIT_LOWER_FIRST + ch, lowerText);
        SetDlgItemText(IDC_EDIT_UPPER_FIRST + ch, upperText);
        // The same enable rule as ShowFormatRow: only custom mode is editable.
        for (int first : {IDC_EDIT_LOWER_FIRST, IDC_EDIT_UPPER_FIRST, IDC_EDIT_UNIT_FIRST, IDC_BUTTON_APPLY_FIRST})
            platform::EnableWindow(GetDlgItem(first + ch), mode == DISPLAY_CUSTOM);
    }
    NotifyOwner();
}

void CChanParaSetDialog::OnNameEnter(int ch) {
    if (ch < 0 || ch >= channels())
        return;
    // The name goes into the record and onto the format row's label.
    m_ChannelPara.strName[ch] = GetDlgItemText(IDC_EDIT_NAME_FIRST + ch);
    SetDlgItemText(IDC_STATIC_NAME_FIRST + ch, m_ChannelPara.strName[ch]);
    NotifyOwner();
}

// ---- History resets --------------------------------------------------------------------------------------

void CChanParaSetDialog::OnResetMin(UINT id) {
    const int ch = channelOf(id, IDC_BUTTON_RESET_MIN_FIRST);
    // Ids outside the channels do nothing. The dialog keeps no history values, so nothing else on
    // it changes.
    if (ch >= 0)
        AIResetHistValue_Ex(2, ch);
}

void CChanParaSetDialog::OnResetMax(UINT id) {
    const int ch = channelOf(id, IDC_BUTTON_RESET_MAX_FIRST);
    if (ch >= 0)
        AIResetHistValue_Ex(1, ch);
}

// The average channel is addressed with the channel argument 0.
void CChanParaSetDialog::OnResetAvgMin() { AIResetHistValue_Ex(4, 0); }

void CChanParaSetDialog::OnResetAvgMax() { AIResetHistValue_Ex(3, 0); }

// ---- Digital outputs ---------------------------------------------------------------------------------------

void CChanParaSetDialog::OnSwitchDO(UINT id) {
    const int d = static_cast<int>(id) - IDC_BUTTON_DO_FIRST;
    const int n = channels();
    // d is the button's offset from the first DO button. Ids beyond kDoChannels, or a dialog
    // without outputs or channels, do nothing.
    if (!hasDO() || d < 0 || d >= kDoChannels || n == 0)
        return;
    // Refused while any upper or lower alarm (the average channel's too)
    // drives this output.
    for (int type : {1, 2}) {
        // n + 1 entries are searched, with the average channel's last. An entry equal to d + 1
        // counts as bound to output d, so output 0 is refused when any entry is 1. A failed status
        // read also refuses, with no message.
        short bound[kMaxChannels + 1] = {};
        if (AIGetAlarmBindingStatus_Ex(bound, type, 0, n - 1) < 1)
            return;
        if (std::find(bound, bound + n + 1, static_cast<short>(d + 1)) != bound + n + 1) {
            MessageBox(QStringLiteral("此通道已被绑定，不能进行设置!"));
            return;
        }
    }
    const QString caption = GetDlgItemText(id);
    // The caption chooses the direction: low switches to high and high to low. The new state is
    // shown only after the module accepts.
    if (caption == QStringLiteral("低")) {
        if (DOSetValue_Line(1, d) >= 1)
            ShowDOState(d, true);
    } else if (caption == QStringLiteral("高")) {
        if (DOSetValue_Line(0, d) >= 1)
            ShowDOState(d, false);
    }
}

void CChanParaSetDialog::OnSetSafe() {
    for (int d = 0; d < kDoChannels; ++d)
        m_bySafeValue[d] = static_cast<BYTE>(decimal::Int(GetDlgItemText(IDC_EDIT_SAFE_FIRST + d)) & 0xFF);
    DOSetSafeValue(m_bySafeValue, 0, kDoChannels - 1);
}

void CChanParaSetDialog::OnSetPowerOn() {
    for (int d = 0; d < kDoChannels; ++d)
        m_byPowerOnValue[d] = static_cast<BYTE>(decimal::Int(GetDlgItemText(IDC_EDIT_POWERON_FIRST + d)) & 0xFF);
    DOSetPowerOnValue(m_byPowerOnValue, 0, kDoChannels - 1);
}

// ---- Parameter files ---------------------------------------------------------------------------------------

QString CChanParaSetDialog::ChooseExportPath() {
    QString path = platform::Ui().getSaveFileName(this, QStringLiteral("导出配置"), m_strParamFile,
                                                  QStringLiteral("abc(*.ini);;All(*.*)"));
    // An empty path means the user cancelled.
    if (path.isEmpty())
        return path;
    // A name that already has any suffix is taken as typed. Declining to replace returns an empty
    // path, which OnExport treats as a cancel.
    if (QFileInfo(path).suffix().isEmpty()) {
        // The default extension; the file dialog asked about the name without it.
        path += QStringLiteral(".ini");
        if (QFileInfo::exists(path) &&
            MessageBox(QStringLiteral("%1 已存在。\n要替换它吗?").arg(QFileInfo(path).fileName()), QString(),
                       MB_YESNO | MB_ICONWARNING) != IDYES)
            return QString();
    }
    return path;
}

void CChanParaSetDialog::OnExport() {
    const QString path = ChooseExportPath();
    if (path.isEmpty())
        return;
    QString error;
    // Writes the current record; a failure leaves the record and the module's own file untouched.
    if (!m_params.Save(path, m_ChannelPara, &error))
        MessageBox(QStringLiteral("导出配置失败：\n%1\n%2").arg(path, error), QString(), MB_OK | MB_ICONERROR);
}

void CChanParaSetDialog::OnImport() {
    const QString path = platform::Ui().getOpenFileName(this, QStringLiteral("导入配置"), m_strParamFile,
                                                        QStringLiteral("配置文件(*.ini);;All(*.*)"));
    if (path.isEmpty())
        return;
    QString error;
    // NoFile returns quietly. Imported goes on to show every channel and notify the owner.
    switch (m_params.Import(path, m_ChannelPara, &error)) {
    case analog::CChannelParaFile::ImportResult::NoFile:
        return;
    case analog::CChannelParaFile::ImportResult::Refused:
        // Nothing was taken from the file.
        MessageBox(QStringLiteral("导入配置失败，文件已损坏或不是通道参数文件：\n%1\n%2").arg(path, error), QString(),
                   MB_OK | MB_ICONERROR);
        return;
    case analog::CChannelParaFile::ImportResult::Imported:
        break;
    }
    for (int ch = 0; ch < channels(); ++ch)
        ShowChannel(ch);
    NotifyOwner();
}

void CChanParaSetDialog::OnResetParams() {
    // Ranges are read first, so ResetParameters gets the module's current codes; a failed read
    // leaves the old codes.
    ReadRangeCodes();
    m_params.ResetParameters(m_ChannelPara);
    for (int ch = 0; ch < channels(); ++ch)
        ShowChannel(ch);
    NotifyOwner();
}
