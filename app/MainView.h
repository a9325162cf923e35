// The panel area: the right pane of the main window.  Every module panel is a
// child of it and fills it; the device tree shows one at a time.
#pragma once

#include <wnd.h>

class CZavixDoc;
class QProgressBar;

class CMainView : public CWnd {
    Q_OBJECT
public:
    // The progress bar of the search after an address change.
    enum : int { IDC_PROGRESS_RESEARCH = 99 };

    explicit CMainView(CZavixDoc* doc, QWidget* parent = nullptr);
    ~CMainView() override;

    void OnInitialUpdate();
    // WM_USER_RESEARCH (0, 0): a 5-second progress display, then the silent
    // search with the ports of the last search.  Returns 0.
    LRESULT OnResearch(WPARAM wParam, LPARAM lParam);

    QProgressBar* m_Progress = nullptr;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The room the panels made so far need, shown or not: the widest one's
    // width and the tallest one's height.
    QSize PanelsSize() const;

signals:
    // PanelsSize's width changed: a panel came or went, or asks for other
    // room.
    void PanelsWidthChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutPanels();
    CZavixDoc* m_pDoc;
    int m_nPanelsWidth = 0;   // PanelsSize's width when last told
};
