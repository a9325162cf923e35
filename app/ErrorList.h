// The operation log view: the bottom pane of the main window.  It shows the
// document's rows (COperationLog); its context menu clears or saves them.
#pragma once

#include <QString>
#include <QTableView>

class CZavixDoc;
class COperationLog;
class QMenu;

class CErrorList : public QTableView {
    Q_OBJECT
public:
    explicit CErrorList(CZavixDoc* doc, QWidget* parent = nullptr);
    ~CErrorList() override;

    // Links the view into the document and sets the log images.
    void OnInitialUpdate();
    // Report view: the four columns and grid lines.
    void SetupColumns();
    // The height that shows the frame, the header, `rows` whole rows and the
    // horizontal scroll bar (the columns are wider than the window).
    int HeightForRows(int rows) const;

    // Adds one row on top (user-interface thread).
    void AddItem(const QString& moduleType, const QString& ip, const QString& text);

    void OnClearList();
    void OnSaveList();
    bool OnUpdateClearList() const;
    bool OnUpdateSaveList() const;

    // The context menu of the list, built for the current state (enabled
    // items); OnRButtonDown shows it.
    QMenu* BuildContextMenu(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    CZavixDoc* m_pDoc;
    COperationLog* m_pLog;
};
