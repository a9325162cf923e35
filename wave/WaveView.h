// The waveform dialog of the KVL-P7199S: a modal dialog that reads the
// module itself on a window timer, draws its inputs in a CWaveWnd chart,
// shows the latest values and the module's history extremes, records the
// frames to a .dat file and plays such a file back.
//
// Opened by the AI page with its own record and itself as parent:
//
//   CWaveView dlg(m_DeviceInfo, this);
//   dlg.DoModal();
//
// The device handle is never kept: every call takes the handle the opening
// page holds at that moment (a reconnection while the dialog is open hands
// the page a new one), leased for the length of the call.
#pragma once

#include "ZavixDefs.h"

#include <dialog.h>

#include <QPointer>

class CKVLP7000S_BaseClass;

class CWaveView : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 211;

    // info: a copy of the opening page's record (model and version texts);
    // pParent: the opening page, whose handle every device call uses (a
    // parent that is no panel page: the handle of info).
    CWaveView(_DEVICE_INFO info, CWnd* pParent = nullptr);
    ~CWaveView() override;

    BOOL OnInitDialog() override;
    // Enter does not close the dialog.
    void OnOK() override {}

protected:
    _DEVICE_INFO m_devInfo;
    QPointer<CKVLP7000S_BaseClass> m_pPage;
    bool m_bHasPage = false;
};
