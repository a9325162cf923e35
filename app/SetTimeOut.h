// "设置超时间隔": send and receive time-outs of new connections, interval and
// number of automatic reconnection attempts.  "保存" stores at once and keeps
// the dialog open.
#pragma once

#include <dialog.h>

class CSpinButtonCtrl;

class CSetTimeOut : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 133;
    enum : int {
        IDC_EDIT_SEND_TIMEOUT = 1008,
        IDC_EDIT_RECONNECT_INTERVAL = 1009,
        IDC_SPIN_SEND_TIMEOUT = 1010,
        IDC_EDIT_RECV_TIMEOUT = 1011,
        IDC_SPIN_RECONNECT_INTERVAL = 1012,
        IDC_SPIN_RECV_TIMEOUT = 1013,
        IDC_EDIT_RECONNECT_COUNT = 2134,
    };

    explicit CSetTimeOut(QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The arrow keys in an edit step its up-down control.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Spin {
        int spinId, editId, lo, hi;
        int lastPos;
    };
    // The number in the spin's edit when it is a whole number within range,
    // else the position the control held last.
    int SpinValue(Spin& s);
    Spin m_spins[3];
};
