/*
 * Dialog for the send and receive timeouts, the reconnect interval and the reconnect count. Each
 * of the first three uses an edit with a spin buddy and a Spin record whose lastPos holds the last
 * accepted value within range. OnOK reads each edit, falls back to lastPos when the text is not a
 * whole in-range number and stores the result with StoreSetting. The reconnect count is parsed on
 * its own and raised to -1 when lower. Up and Down keys in the three edits step their spins, and
 * saving leaves the dialog open.
 */
#include "SetTimeOut.h"

#include "BackgroundPainter.h"
#include "Zavix.h"

#include <controls.h>

#include <QEvent>
#include <QKeyEvent>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CSetTimeOut;

namespace {
const bool kTemplate = platform::RegisterDialogTemplate({Self::IDD, "设置超时间隔", {
    C(IDC_STATIC, Ctl::Static, "发送超时间隔").at(0, 0),
    C(Self::IDC_EDIT_SEND_TIMEOUT, Ctl::Edit).at(0, 1).style(ctl::Right).minSize(80),
    C(Self::IDC_SPIN_SEND_TIMEOUT, Ctl::Spin).at(0, 2).buddy(Self::IDC_EDIT_SEND_TIMEOUT),
    C(IDC_STATIC, Ctl::Static, "(ms)").at(0, 3),
    C(IDC_STATIC, Ctl::Static, "接收超时间隔").at(1, 0),
    C(Self::IDC_EDIT_RECV_TIMEOUT, Ctl::Edit).at(1, 1).style(ctl::Right).minSize(80),
    C(Self::IDC_SPIN_RECV_TIMEOUT, Ctl::Spin).at(1, 2).buddy(Self::IDC_EDIT_RECV_TIMEOUT),
    C(IDC_STATIC, Ctl::Static, "(ms)").at(1, 3),
    C(IDC_STATIC, Ctl::Static, "设备掉线重连时间间隔").at(2, 0),
    C(Self::IDC_EDIT_RECONNECT_INTERVAL, Ctl::Edit).at(2, 1).style(ctl::Right).minSize(80),
    C(Self::IDC_SPIN_RECONNECT_INTERVAL, Ctl::Spin).at(2, 2).buddy(Self::IDC_EDIT_RECONNECT_INTERVAL),
    C(IDC_STATIC, Ctl::Static, "(s)").at(2, 3),
    C(IDC_STATIC, Ctl::Static, "设备掉线重连次数").at(3, 0),
    C(Self::IDC_EDIT_RECONNECT_COUNT, Ctl::Edit).at(3, 1).minSize(80),
    C(IDC_STATIC, Ctl::Static, "(次)").at(3, 3),
    C(IDC_STATIC, Ctl::Static, "-1:一直重连\n n:重连n次").at(4, 1, 1, 3),
    C(IDOK, Ctl::DefButton, "保存").at(5, 0),
    C(IDCANCEL, Ctl::Button, "关闭").at(5, 1, 1, 3),
}});
}  // namespace

// Ranges are 20 to 60000 ms for both timeouts and 1 to 86400 s for the interval. lastPos is 0
// until OnInitDialog sets it.
CSetTimeOut::CSetTimeOut(QWidget* pParent)
    : CDialog(IDD, pParent),
      m_spins{{IDC_SPIN_SEND_TIMEOUT, IDC_EDIT_SEND_TIMEOUT, 20, 60000, 0},
              {IDC_SPIN_RECV_TIMEOUT, IDC_EDIT_RECV_TIMEOUT, 20, 60000, 0},
              {IDC_SPIN_RECONNECT_INTERVAL, IDC_EDIT_RECONNECT_INTERVAL, 1, 86400, 0}} {
}

BOOL CSetTimeOut::OnInitDialog() {
    CDialog::OnInitDialog();
    // The order of values must match the order of m_spins.
    const int values[3] = {theApp.m_nSendTimeout, theApp.m_nRecvTimeout, theApp.m_nReconnectInterval};
    for (int i = 0; i < 3; ++i) {
        Spin& s = m_spins[i];
        auto* spin = GetDlgItemAs<CSpinButtonCtrl>(s.spinId);
        if (!spin)
            continue;
        spin->SetRange32(s.lo, s.hi);
        spin->SetBuddy(GetDlgItem(s.editId));
        spin->SetPos32(values[i]);
        // The stored value is clamped into range. For example, a send timeout of 10 gives lastPos
        // 20.
        s.lastPos = values[i] < s.lo ? s.lo : values[i] > s.hi ? s.hi : values[i];
        // The filter lets Up and Down in the edit step the spin.
        if (QWidget* edit = GetDlgItem(s.editId))
            edit->installEventFilter(this);
        // An arrow click moves the position the control holds.
        connect(spin, &CSpinButtonCtrl::deltaPos, this, [this, i] {
            if (auto* sp = GetDlgItemAs<CSpinButtonCtrl>(m_spins[i].spinId))
                m_spins[i].lastPos = sp->GetPos32();
        });
    }
    // The count field always opens at -1, not at theApp.m_nReconnectCount.
    SetDlgItemText(IDC_EDIT_RECONNECT_COUNT, QStringLiteral("-1"));
    return TRUE;
}

// Returns the typed value when it is valid, otherwise lastPos. For example, " 150 " is trimmed to
// "150", which is whole and in range, so it becomes lastPos and is returned. "12ab" fails the
// digit check and "5" is below 20 for a timeout, so both return the previous lastPos.
int CSetTimeOut::SpinValue(Spin& s) {
    const QString text = GetDlgItemText(s.editId).trimmed();
    BOOL ok = FALSE;
    const int v = platform::ParseDlgInt(text, &ok, TRUE);
    // A whole number: digits only after an optional sign, nothing after them.
    bool whole = ok && !text.isEmpty();
    for (qsizetype i = (text.startsWith(QLatin1Char('-')) ? 1 : 0); whole && i < text.size(); ++i)
        whole = text[i].isDigit();
    if (whole && v >= s.lo && v <= s.hi)
        s.lastPos = v;
    return s.lastPos;
}

void CSetTimeOut::OnOK() {
    StoreSetting(theApp.m_nSendTimeout, SpinValue(m_spins[0]));
    StoreSetting(theApp.m_nRecvTimeout, SpinValue(m_spins[1]));
    StoreSetting(theApp.m_nReconnectInterval, SpinValue(m_spins[2]));

    BOOL ok = FALSE;
    // Text that does not parse stores 0. There is no upper limit. "-7" is rewritten to -1 both in
    // the field and in the stored value.
    int count = platform::ParseDlgInt(GetDlgItemText(IDC_EDIT_RECONNECT_COUNT), &ok, TRUE);
    if (!ok)
        count = 0;  // no digits
    if (count < -1) {
        SetDlgItemText(IDC_EDIT_RECONNECT_COUNT, QStringLiteral("-1"));
        count = -1;
    }
    StoreSetting(theApp.m_nReconnectCount, count);
    // The dialog stays open.
}

// Returning true consumes the arrow key so the edit does not handle it. Other keys, and edits not
// listed in m_spins, go on to the base filter.
bool CSetTimeOut::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            for (const Spin& s : m_spins) {
                if (watched != GetDlgItem(s.editId))
                    continue;
                if (auto* spin = GetDlgItemAs<CSpinButtonCtrl>(s.spinId))
                    spin->Step(key == Qt::Key_Up ? +1 : -1);
                return true;
            }
        }
    }
    return CDialog::eventFilter(watched, event);
}

void CSetTimeOut::paintEvent(QPaintEvent*) {
    PaintAppBackground(this);
}
