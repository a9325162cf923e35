// "设置超时间隔": send and receive time-outs of new connections, interval and
// number of automatic reconnection attempts.  "保存" stores at once and keeps
// the dialog open.
#pragma once

#include <dialog.h>

class CSpinButtonCtrl;

class CSetTimeOut : public CDialog {
    Q_OBJECT
public:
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
