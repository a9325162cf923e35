// The list pages of the tabbed analog panels: the real-time page (one table,
// one row per analog read pushed to it) and the history page (minima above,
// maxima below, one row in each per history read). One design; the named
// pages (AnalogListPages.h) differ by their traits row.
//
// Every table starts with the read number ("读取次数"), then one column per
// channel ("通道0"...; renamed "name(unit)" by SetColumnHeaders), then the
// average ("平均值"); all centred, grid lines, whole rows selected.
//
// Feeding: the panel's acquisition thread sends WM_USER_UPDATEDATA with
// lParam -> _AI_TEXT_ROW (wParam ignored) to the page's handle; the handler
// copies the texts while the sender waits and keeps no pointer to the row.
// The send gives up (the handler never runs) once the page's window is
// destroyed or the sending thread is asked to stop, so a thread may keep the
// handle (GetSafeHwnd()) and send to it after the page is gone.
//
// Read number: counts every row (both tables of a history page share it);
// "清除" empties its table and keeps the number; ResetReadCount (the panel's
// Stop) restarts the numbering at 1 and keeps the rows.
//
// Showing: rows may arrive every 4 ms, and a list view laid out and drawn for
// each one would keep the user-interface thread busy. So the page keeps the
// rows of each table itself (the read numbers, caps and clears apply there
// at once) and its list views show them, scrolled to the newest row, at most
// every kRefreshMs: a row that comes at least kRefreshMs after the last
// refresh is shown at once, faster rows at the next tick of the window timer
// IDT_REFRESH (RefreshTables is the tick's work and may be called at any
// time). While the page is not visible the rows are kept the same way but
// the list views wait: showing the page refreshes them. "清除" shows its
// empty table at once. Cells are centred one-line
// texts, clipped.
#pragma once

#include "AnalogRecords.h"
#include "KVLP7000S_BaseClass.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <span>

class CListCtrl;

namespace analog {

// What a list page of the family is made of.
struct ListPageTraits {
    UINT dialogId = 0;
    const char* name = "";          // base name of the page
    int channels = kRecordChannels;  // N: channel columns 1..N, the average at N + 1
    bool history = false;            // two tables: minima (first), maxima (second)
    int rowCap = 100;                // a row arriving with this many rows present...
    int dropOnCap = 50;              // ...first deletes this many oldest rows (0: all of them)
    const char* maxFirstHeader = "读取次数";  // column 0 of the maxima table
    int maxFirstWidth = 60;
};

}  // namespace analog

class CAnalogListPage : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    // Controls of the family (the real-time page uses the first list and
    // button, the history page all four).
    enum : int {
        IDC_CLEAR = 2135,      // "清除": the real-time table, or the minima
        IDC_CLEAR_MAX = 2136,  // "清除" of the maxima
        IDC_LIST_MIN = 2207,   // history minima
        IDC_LIST_MAX = 2208,   // history maxima
        IDC_LIST = 2209,       // real-time table
        IDC_GROUP = 2210,      // frame of the real-time table, or of the minima
        IDC_GROUP_MAX = 2211,  // frame of the maxima
    };

    CAnalogListPage(const analog::ListPageTraits& traits, _DEVICE_INFO info, CWnd* pParent);
    ~CAnalogListPage() override;

    const analog::ListPageTraits& Traits() const { return m_traits; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // lParam -> _AI_TEXT_ROW (null: nothing happens). Real-time page: the
    // next number and text k in column k + 1 (texts beyond the last column
    // are dropped). History page: the row's first half goes to the minima,
    // its second half to the maxima, at most N + 1 pairs (a text without its
    // pair, or beyond the columns, is shown nowhere). Returns 1.
    LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam);

    // Channel column i + 1 of every table becomes names[i] + "(" + units[i]
    // + ")", for i below N and both sizes; the other columns keep their texts.
    void SetColumnHeaders(std::span<const QString> names, std::span<const QString> units);

    // The next row is numbered 1; the rows shown stay.
    void ResetReadCount() { m_nReadCount = 0; }

    // The refresh of the list views after rows arrived (timer tick).
    enum : UINT_PTR { IDT_REFRESH = 1 };
    static constexpr UINT kRefreshMs = 200;
    void OnTimer(UINT_PTR nIDEvent) override;
    // Every list view shows its table's rows now, scrolled to the newest.
    void RefreshTables();
    // Rows arrived that the list views do not show yet.
    bool IsRefreshPending() const { return m_bRefreshPending; }

protected:
    void showEvent(QShowEvent* event) override;

public:

    // Removes every row of one table ("清除"); the numbering goes on.
    void OnBnClickedClear();     // the real-time table, or the minima
    void OnBnClickedClearMax();  // the maxima

    // Number of the last row appended.
    int m_nReadCount = 0;
    // Bound by OnInitDialog: the real-time page's table, or the history
    // page's two tables; the others stay null.
    CListCtrl* m_listData = nullptr;
    CListCtrl* m_listMin = nullptr;
    CListCtrl* m_listMax = nullptr;

private:
    // One table: its rows (the cells, number first) and what its list view
    // shows. Rows are numbered in arrival order (seq); the table holds the
    // seqs [end - rows.size(), end), the view the seqs [shownFirst,
    // shownFirst + shownCount), a state of the table at an earlier moment.
    struct Table {
        CListCtrl* list = nullptr;
        std::deque<QStringList> rows;
        uint64_t end = 0;
        uint64_t shownFirst = 0;
        uint64_t shownCount = 0;
    };
    void AppendRow(Table& table, const QStringList& texts);
    void Show(Table& table);
    // A refresh now, or at the tick kRefreshMs after the last one.
    void ScheduleRefresh();
    std::span<Table> Tables() { return std::span(m_tables).first(m_nTables); }

    const analog::ListPageTraits& m_traits;
    std::array<Table, 2> m_tables{};
    int m_nTables = 0;
    bool m_bRefreshPending = false;
    bool m_bRefreshed = false;     // a refresh was made; at m_nRefreshTick
    uint64_t m_nRefreshTick = 0;
};

// The dialog resource of a real-time page or a history page: a frame per
// table with its note, its "清除" and the table.
platform::DlgTemplate MakeListPageTemplate(const analog::ListPageTraits& traits);
