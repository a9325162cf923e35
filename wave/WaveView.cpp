#include "WaveView.h"

#include "KVLP7000S_BaseClass.h"

using platform::C;
using platform::Ctl;
using Self = CWaveView;

namespace {
const bool kTemplate = platform::RegisterDialogTemplate({Self::IDD, "波形窗口", {
    C(IDCANCEL, Ctl::Button, "关闭").at(0, 0),
}});
}  // namespace

CWaveView::CWaveView(_DEVICE_INFO info, CWnd* pParent)
    : CDialog(IDD, pParent), m_devInfo(info),
      m_pPage(qobject_cast<CKVLP7000S_BaseClass*>(pParent)) {
    m_bHasPage = !m_pPage.isNull();
}

CWaveView::~CWaveView() = default;

BOOL CWaveView::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}
