#include "MainView.h"

#include "ZavixDoc.h"
#include "resource.h"

#include <dialog.h>
#include <thread.h>
#include <usermsg.h>

#include <QChildEvent>
#include <QPainter>
#include <QProgressBar>

CMainView::CMainView(CZavixDoc* doc, QWidget* parent) : CWnd(parent), m_pDoc(doc) {
    setObjectName(QStringLiteral("CMainView"));
    OnMessage(WM_USER_RESEARCH, &CMainView::OnResearch);
}

CMainView::~CMainView() {
    if (m_pDoc && m_pDoc->m_pMainView == this)
        m_pDoc->m_pMainView = nullptr;
}

void CMainView::OnInitialUpdate() {
    if (m_pDoc)
        m_pDoc->m_pMainView = this;
}

LRESULT CMainView::OnResearch(WPARAM, LPARAM) {
    const QRect rc = rect();
    const int h = rc.height();
    const QRect bar(QPoint(rc.left() + 60, rc.top() + h / 2 - 20), QPoint(rc.right() - 60, rc.bottom() - h / 2 + 10));
    m_Progress = new QProgressBar(this);
    SetDlgCtrlID(m_Progress, IDC_PROGRESS_RESEARCH);
    m_Progress->setGeometry(bar);
    m_Progress->setRange(0, 100);
    m_Progress->show();
    m_Progress->raise();
    // The module needs a few seconds to come up with its new address.
    for (int i = 0; i < 50; ++i) {
        m_Progress->setValue(i);
        m_Progress->repaint();
        platform::Sleep(100);
    }
    if (m_pDoc)
        m_pDoc->AutoSearch();
    delete m_Progress;
    m_Progress = nullptr;
    return 0;
}

void CMainView::LayoutPanels() {
    for (QObject* o : children())
        if (auto* dlg = qobject_cast<CDialog*>(o); dlg && dlg->isWidgetType())
            dlg->setGeometry(rect());
}

void CMainView::resizeEvent(QResizeEvent* event) {
    CWnd::resizeEvent(event);
    LayoutPanels();
}

bool CMainView::event(QEvent* event) {
    const bool r = CWnd::event(event);
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        LayoutPanels();
        updateGeometry();
    }
    return r;
}

QSize CMainView::sizeHint() const {
    QSize s(550, 630);
    for (QObject* o : children())
        if (auto* dlg = qobject_cast<CDialog*>(o))
            s = s.expandedTo(dlg->sizeHint());
    return s;
}

QSize CMainView::minimumSizeHint() const {
    // A panel larger than the pane makes the pane scroll instead of being
    // squeezed.
    QSize s(0, 0);
    for (QObject* o : children())
        if (auto* dlg = qobject_cast<CDialog*>(o))
            s = s.expandedTo(dlg->minimumSizeHint());
    return s;
}
