#include "MainView.h"

#include "ZavixDoc.h"

#include <dialog.h>
#include <thread.h>
#include <usermsg.h>

#include <QChildEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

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
    if (event->type() == QEvent::ChildAdded) {
        // Showing and hiding a panel changes what the pane must hold.
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
    }
    // A panel whose minimum changed (its pages, its controls) asks for room
    // with a layout request: the pane scrolls or gives it.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished ||
        event->type() == QEvent::ChildRemoved || event->type() == QEvent::LayoutRequest) {
        LayoutPanels();
        updateGeometry();
        // Told only when it changes: a live panel asks for layout at every
        // new value it shows.
        if (const int width = PanelsSize().width(); width != m_nPanelsWidth) {
            m_nPanelsWidth = width;
            emit PanelsWidthChanged();
        }
    }
    return r;
}

bool CMainView::eventFilter(QObject* watched, QEvent* event) {
    if (watched->parent() == this && qobject_cast<CDialog*>(watched) &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        updateGeometry();
        // A panel that is shown starts at its top left corner, not where the
        // panel shown before it was scrolled to.
        // (Not when the whole window comes back from being minimised.)
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
                if (auto* area = qobject_cast<QScrollArea*>(p)) {
                    area->horizontalScrollBar()->setValue(0);
                    area->verticalScrollBar()->setValue(0);
                    break;
                }
            }
        }
    }
    return CWnd::eventFilter(watched, event);
}

QSize CMainView::sizeHint() const {
    QSize s(550, 630);
    for (QObject* o : children())
        if (auto* dlg = qobject_cast<CDialog*>(o); dlg && !dlg->isHidden())
            s = s.expandedTo(dlg->sizeHint());
    return s;
}

QSize CMainView::PanelsSize() const {
    QSize s(0, 0);
    for (QObject* o : children())
        if (auto* dlg = qobject_cast<CDialog*>(o))
            s = s.expandedTo(dlg->minimumSizeHint()).expandedTo(dlg->minimumSize());
    return s;
}

QSize CMainView::minimumSizeHint() const {
    // The shown panel, when larger than the pane, makes the pane scroll
    // instead of being squeezed; hidden panels take no room.
    QSize s(0, 0);
    for (QObject* o : children())
        if (auto* dlg = qobject_cast<CDialog*>(o); dlg && !dlg->isHidden())
            s = s.expandedTo(dlg->minimumSizeHint()).expandedTo(dlg->minimumSize());
    return s;
}
