// The real-time and history list pages: columns and their renaming, row caps
// and the read number over the four pages, the split of history rows of any
// size, rows read from a simulated module and sent from a worker thread
// while the user-interface thread waits for it, and pages destroyed while a
// send to them is waiting.
#include "analog/pages/AnalogListPages.h"

#include <analog.h>
#include <controls.h>
#include <thread.h>
#include <usermsg.h>

#include <QAbstractButton>
#include <QHeaderView>
#include <QScrollBar>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "sim_test_util.h"

namespace {

// One page of the family, as a panel makes it.
struct PageKind {
    const char* cls;
    std::function<CAnalogListPage*(const _DEVICE_INFO&)> make;
    UINT idd;
    int channels;
    bool history;
    const char* maxFirst;  // column 0 of the maxima table
    int maxFirstWidth;
};

template <class P>
CAnalogListPage* Make(const _DEVICE_INFO& info) {
    auto* page = new P(info);
    EXPECT_TRUE(page->Create(P::IDD, nullptr));
    return page;
}

const PageKind kPages[] = {
    {"CKVLP7000S_AI8Set", &Make<CKVLP7000S_AI8Set>, 223, 8, false, nullptr, 0},
    {"CKVLP7000S_AI6", &Make<CKVLP7000S_AI6>, 277, 6, false, nullptr, 0},
    {"CKVLP7000S_HistData", &Make<CKVLP7000S_HistData>, 200, 8, true, "读取次数", 60},
    {"CKVLP7000S_HistData6", &Make<CKVLP7000S_HistData6>, 278, 6, true, "序号", 50},
};

struct PageDeleter {
    void operator()(CAnalogListPage* p) const {
        p->DestroyWindow();
        delete p;
    }
};
using PagePtr = std::unique_ptr<CAnalogListPage, PageDeleter>;

QStringList Texts(const char* prefix, int n) {
    QStringList row;
    for (int i = 0; i < n; ++i)
        row.append(QString::fromUtf8(prefix) + QString::number(i));
    return row;
}

// A row that fills the page: N + 1 texts, or 2 × (N + 1) on a history page.
QStringList FullRow(const PageKind& k) { return Texts("t", (k.channels + 1) * (k.history ? 2 : 1)); }

// One row, then what the tables show after the next refresh.
void Feed(CAnalogListPage* page, const QStringList& row) {
    ASSERT_EQ(page->SendMessage(WM_USER_UPDATEDATA, 0, reinterpret_cast<LPARAM>(&row)), 1);
    page->RefreshTables();
}

QStringList Numbers(const CListCtrl* list) {
    QStringList n;
    for (int r = 0; r < list->GetItemCount(); ++r)
        n.append(list->GetItemText(r, 0));
    return n;
}

QStringList Range(int first, int last) {
    QStringList n;
    for (int i = first; i <= last; ++i)
        n.append(QString::number(i));
    return n;
}

// The cells of a table's row after its number.
QStringList Cells(const CListCtrl* list, int row) {
    QStringList c;
    for (int col = 1; col < list->GetColumnCount(); ++col)
        c.append(list->GetItemText(row, col));
    return c;
}

class ListPages : public devtest::SimModuleTest {
protected:
    _DEVICE_INFO info = devtest::MakeInfo("127.0.0.71", "KVL-P7178S");
};

TEST_F(ListPages, ColumnsAreNumberChannelsAverageAndTakeTheChannelNames) {
    for (const PageKind& k : kPages) {
        SCOPED_TRACE(k.cls);
        PagePtr page(k.make(info));
        EXPECT_EQ(page->GetTemplateId(), k.idd);
        EXPECT_EQ(page->m_strTitle, k.history ? QStringLiteral("7178S_历史数据(127.0.0.71)")
                                              : QStringLiteral("7178S_AI8(127.0.0.71)"));
        const std::vector<CListCtrl*> tables =
            k.history ? std::vector<CListCtrl*>{page->m_listMin, page->m_listMax} : std::vector{page->m_listData};
        for (size_t t = 0; t < tables.size(); ++t) {
            CListCtrl* list = tables[t];
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->GetColumnCount(), k.channels + 2);
            const bool maxima = t == 1;
            EXPECT_EQ(list->GetColumnText(0), QString::fromUtf8(maxima ? k.maxFirst : "读取次数"));
            EXPECT_EQ(list->GetColumnWidth(0), maxima ? k.maxFirstWidth : 60);
            for (int ch = 0; ch < k.channels; ++ch) {
                EXPECT_EQ(list->GetColumnText(ch + 1), QStringLiteral("通道%1").arg(ch));
                EXPECT_EQ(list->GetColumnWidth(ch + 1), 80);
            }
            EXPECT_EQ(list->GetColumnText(k.channels + 1), QStringLiteral("平均值"));
            for (int col = 0; col < list->GetColumnCount(); ++col)
                EXPECT_TRUE(list->headerItem()->textAlignment(col) & Qt::AlignHCenter) << col;
        }

        // Renamed "name(unit)"; an eight-entry array on a six-channel page
        // renames its six channels and leaves the average alone.
        QString names[8], units[8];
        for (int i = 0; i < 8; ++i)
            names[i] = QStringLiteral("通道%1").arg(i);
        names[0] = QStringLiteral("温度");
        units[0] = QStringLiteral("℃");
        units[3] = QStringLiteral("mA");
        page->SetColumnHeaders(names, units);
        for (CListCtrl* list : tables) {
            EXPECT_EQ(list->GetColumnText(1), QStringLiteral("温度(℃)"));
            EXPECT_EQ(list->GetColumnText(2), QStringLiteral("通道1()"));
            EXPECT_EQ(list->GetColumnText(4), QStringLiteral("通道3(mA)"));
            EXPECT_EQ(list->GetColumnText(k.channels), QStringLiteral("通道%1()").arg(k.channels - 1));
            EXPECT_EQ(list->GetColumnText(k.channels + 1), QStringLiteral("平均值"));
            EXPECT_EQ(list->GetColumnCount(), k.channels + 2);
        }
    }
}

// Real-time: 100 rows at most, the 50 oldest dropped. History: 50 rows per
// table, the 51st empties the table first. "清除" keeps the number;
// ResetReadCount restarts it and keeps the rows.
TEST_F(ListPages, RowCapsAndTheReadNumber) {
    for (const PageKind& k : kPages) {
        SCOPED_TRACE(k.cls);
        PagePtr page(k.make(info));
        CListCtrl* first = k.history ? page->m_listMin : page->m_listData;
        const QStringList row = FullRow(k);
        const int cap = k.history ? 50 : 100;

        for (int i = 0; i < cap; ++i)
            Feed(page.get(), row);
        EXPECT_EQ(Numbers(first), Range(1, cap));
        Feed(page.get(), row);
        EXPECT_EQ(page->m_nReadCount, cap + 1);
        if (k.history) {
            EXPECT_EQ(Numbers(page->m_listMin), Range(51, 51));
            EXPECT_EQ(Numbers(page->m_listMax), Range(51, 51));
        } else {
            EXPECT_EQ(Numbers(first), Range(51, 101));
        }

        // "清除" empties its own table; the number goes on.
        page->GetDlgItemAs<QAbstractButton>(CAnalogListPage::IDC_CLEAR)->click();
        EXPECT_EQ(first->GetItemCount(), 0);
        Feed(page.get(), row);
        EXPECT_EQ(Numbers(first), Range(cap + 2, cap + 2));

        // Stop: the next row is number 1, below the rows that stay.
        const int before = first->GetItemCount();
        page->ResetReadCount();
        Feed(page.get(), row);
        EXPECT_EQ(first->GetItemCount(), before + 1);
        EXPECT_EQ(first->GetItemText(before, 0), QStringLiteral("1"));

        if (k.history) {
            // The maxima kept their rows through the clear of the minima:
            // the tables fill up and empty at different times.
            EXPECT_EQ(Numbers(page->m_listMax), (QStringList{"51", "52", "1"}));
            EXPECT_EQ(Numbers(page->m_listMin), (QStringList{"52", "1"}));
            for (int i = 0; i < 47; ++i)
                Feed(page.get(), row);
            EXPECT_EQ(page->m_listMax->GetItemCount(), 50);
            EXPECT_EQ(page->m_listMin->GetItemCount(), 49);
            Feed(page.get(), row);  // number 49
            EXPECT_EQ(Numbers(page->m_listMax), Range(49, 49));
            EXPECT_EQ(page->m_listMin->GetItemCount(), 50);
            Feed(page.get(), row);
            EXPECT_EQ(Numbers(page->m_listMin), Range(50, 50));
            EXPECT_EQ(Numbers(page->m_listMax), Range(49, 50));
            page->GetDlgItemAs<QAbstractButton>(CAnalogListPage::IDC_CLEAR_MAX)->click();
            EXPECT_EQ(page->m_listMax->GetItemCount(), 0);
            EXPECT_EQ(page->m_listMin->GetItemCount(), 1);
        }
        // A null row changes nothing.
        const int count = page->m_nReadCount;
        EXPECT_EQ(page->SendMessage(WM_USER_UPDATEDATA, 0, 0), 1);
        EXPECT_EQ(page->m_nReadCount, count);
    }
}

// A list view refreshed after many rows (caps and clears among them) shows
// what one refreshed after every row shows.
TEST_F(ListPages, ARefreshAfterManyRowsShowsWhatEachRowWouldHaveShown) {
    for (const PageKind& k : kPages) {
        SCOPED_TRACE(k.cls);
        PagePtr eachRow(k.make(info));
        PagePtr batched(k.make(info));
        for (int i = 0; i < 400; ++i) {
            QStringList row = FullRow(k);
            row[0] = QString::number(i);
            Feed(eachRow.get(), row);
            batched->SendMessage(WM_USER_UPDATEDATA, 0, reinterpret_cast<LPARAM>(&row));
            if (i % 37 == 36 || i == 260)
                batched->RefreshTables();
            const int clear = i == 150                 ? int(CAnalogListPage::IDC_CLEAR)
                              : i == 299 && k.history ? int(CAnalogListPage::IDC_CLEAR_MAX)
                                                      : 0;
            if (clear != 0)
                for (CAnalogListPage* p : {eachRow.get(), batched.get()})
                    p->GetDlgItemAs<QAbstractButton>(clear)->click();
        }
        batched->RefreshTables();
        const auto tables = [&](CAnalogListPage* p) {
            return k.history ? std::vector<CListCtrl*>{p->m_listMin, p->m_listMax} : std::vector{p->m_listData};
        };
        for (size_t t = 0; t < tables(eachRow.get()).size(); ++t) {
            CListCtrl* want = tables(eachRow.get())[t];
            CListCtrl* got = tables(batched.get())[t];
            ASSERT_EQ(Numbers(got), Numbers(want)) << "table " << t;
            for (int r = 0; r < want->GetItemCount(); ++r)
                ASSERT_EQ(Cells(got, r), Cells(want, r)) << "table " << t << " row " << r;
        }
    }
}

TEST_F(ListPages, RealTimeRowsFillTheirColumnsAndDropWhatIsBeyond) {
    for (const PageKind& k : kPages) {
        if (k.history)
            continue;
        SCOPED_TRACE(k.cls);
        PagePtr page(k.make(info));
        const int n = k.channels;
        QStringList row = Texts("v", n + 1);
        row[1].clear();  // a channel that is not sampled
        row[n].clear();  // an average that is not shown
        Feed(page.get(), row);
        EXPECT_EQ(Cells(page->m_listData, 0), row);
        Feed(page.get(), Texts("long", n + 3));
        EXPECT_EQ(Cells(page->m_listData, 1), Texts("long", n + 1));
        EXPECT_EQ(page->m_listData->GetColumnCount(), n + 2);
        Feed(page.get(), Texts("short", 2));
        QStringList shortRow = Texts("short", 2);
        while (shortRow.size() < n + 1)
            shortRow.append(QString());
        EXPECT_EQ(Cells(page->m_listData, 2), shortRow);
        page->m_listData->scrollToTop();
    }
}

// The first half of a history row is the minima, the second the maxima, at
// most N + 1 pairs; what has no pair or no column is shown nowhere.
TEST_F(ListPages, HistoryRowsOfAnySizeKeepMinimaAndMaximaApart) {
    struct Case {
        int page;  // index in kPages
        int size;
        QStringList minima, maxima;  // cells 1..N+1
    };
    auto texts = [](std::initializer_list<int> idx, int cells) {
        QStringList r;
        for (int i : idx)
            r.append(QStringLiteral("t%1").arg(i));
        while (r.size() < cells)
            r.append(QString());
        return r;
    };
    const Case cases[] = {
        {2, 18, texts({0, 1, 2, 3, 4, 5, 6, 7, 8}, 9), texts({9, 10, 11, 12, 13, 14, 15, 16, 17}, 9)},
        {3, 14, texts({0, 1, 2, 3, 4, 5, 6}, 7), texts({7, 8, 9, 10, 11, 12, 13}, 7)},
        // an eight-channel row on the six-channel page
        {3, 18, texts({0, 1, 2, 3, 4, 5, 6}, 7), texts({9, 10, 11, 12, 13, 14, 15}, 7)},
        // a six-channel row on the eight-channel page
        {2, 14, texts({0, 1, 2, 3, 4, 5, 6}, 9), texts({7, 8, 9, 10, 11, 12, 13}, 9)},
        // odd: text 14 has no pair
        {2, 15, texts({0, 1, 2, 3, 4, 5, 6}, 9), texts({7, 8, 9, 10, 11, 12, 13}, 9)},
        {3, 1, texts({}, 7), texts({}, 7)},
        {2, 40, texts({0, 1, 2, 3, 4, 5, 6, 7, 8}, 9), texts({20, 21, 22, 23, 24, 25, 26, 27, 28}, 9)},
    };
    for (const Case& c : cases) {
        const PageKind& k = kPages[c.page];
        SCOPED_TRACE(std::string(k.cls) + " fed " + std::to_string(c.size) + " texts");
        PagePtr page(k.make(info));
        Feed(page.get(), Texts("t", c.size));
        EXPECT_EQ(Cells(page->m_listMin, 0), c.minima);
        EXPECT_EQ(Cells(page->m_listMax, 0), c.maxima);
    }
}

// The list views follow the rows at most every kRefreshMs: a row after a
// quiet spell at once, faster rows at the timer's tick, scrolled to the
// newest row; "清除" at once.
TEST_F(ListPages, ListViewsShowTheRowsAtMostEveryRefreshInterval) {
    std::atomic<uint64_t> now{5000};
    platform::SetTickSource([&] { return now.load(); });
    PagePtr page(Make<CKVLP7000S_AI8Set>(info));
    page->show();
    CListCtrl* list = page->m_listData;
    const QStringList row = Texts("v", 9);
    auto send = [&] { page->SendMessage(WM_USER_UPDATEDATA, 0, reinterpret_cast<LPARAM>(&row)); };

    send();
    EXPECT_EQ(list->GetItemCount(), 1);
    EXPECT_FALSE(page->IsRefreshPending());
    now += CAnalogListPage::kRefreshMs / 2;
    for (int i = 0; i < 60; ++i)
        send();
    EXPECT_EQ(list->GetItemCount(), 1);
    EXPECT_TRUE(page->IsRefreshPending());
    page->OnTimer(CAnalogListPage::IDT_REFRESH);
    EXPECT_FALSE(page->IsRefreshPending());
    EXPECT_EQ(Numbers(list), Range(1, 61));
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());

    // The timer itself ticks.
    send();
    EXPECT_TRUE(page->IsRefreshPending());
    EXPECT_TRUE(apptest::WaitFor([&] { return !page->IsRefreshPending(); }, 5000));
    EXPECT_EQ(list->GetItemCount(), 62);

    // A row after a quiet spell is shown at once; so is a clear.
    now += CAnalogListPage::kRefreshMs;
    send();
    EXPECT_EQ(list->GetItemCount(), 63);
    page->GetDlgItemAs<QAbstractButton>(CAnalogListPage::IDC_CLEAR)->click();
    EXPECT_EQ(list->GetItemCount(), 0);
}

// A page nobody sees keeps its rows (caps applied) without refreshing its
// list views; showing it shows them.
TEST_F(ListPages, RowsThatArriveWhileThePageIsHiddenAppearWhenItIsShown) {
    for (const PageKind& k : kPages) {
        SCOPED_TRACE(k.cls);
        PagePtr page(k.make(info));
        PagePtr eachRow(k.make(info));
        const auto tables = [&](CAnalogListPage* p) {
            return k.history ? std::vector<CListCtrl*>{p->m_listMin, p->m_listMax} : std::vector{p->m_listData};
        };
        const QStringList row = FullRow(k);
        page->show();
        page->hide();
        for (int i = 0; i < 120; ++i) {
            page->SendMessage(WM_USER_UPDATEDATA, 0, reinterpret_cast<LPARAM>(&row));
            Feed(eachRow.get(), row);
        }
        EXPECT_EQ(tables(page.get())[0]->GetItemCount(), 0);
        EXPECT_TRUE(page->IsRefreshPending());
        page->OnTimer(CAnalogListPage::IDT_REFRESH);   // a tick while hidden waits too
        EXPECT_EQ(tables(page.get())[0]->GetItemCount(), 0);
        page->show();
        EXPECT_FALSE(page->IsRefreshPending());
        for (size_t t = 0; t < tables(page.get()).size(); ++t) {
            EXPECT_GT(tables(page.get())[t]->GetItemCount(), 0);
            EXPECT_EQ(Numbers(tables(page.get())[t]), Numbers(tables(eachRow.get())[t])) << t;
        }
    }
}

// Rows read from a simulated KVL-P7178S by a worker thread, formatted by the
// value-text rule and sent to both pages while the user-interface thread
// only waits for the worker: the join runs the sends.
TEST_F(ListPages, RowsReadFromAModuleArriveFromAWorkerWhileTheUiWaitsForIt) {
    const _DEVICE_INFO dev = StartModule("KVL-P7178S", 71, devtest::kRoomMs);
    for (int ch = 0; ch < 8; ++ch)
        sim::analog::setInputCode(Dev(), ch, static_cast<uint16_t>(1000 * (ch + 1)));
    devtest::TestPanel reader(dev, TRUE);

    _CHANNEL_PARA para;
    for (int ch = 0; ch < 8; ++ch) {
        para.bSampleEnable[ch] = ch != 5;
        para.nRangeCode[ch] = 9;  // -10~10V
        para.nDisplayMode[ch] = ch == 2 ? DISPLAY_RAWCODE : DISPLAY_ENGINEERING;
        para.bAvgEnable[ch] = ch < 4;
    }
    const analog::RowShape shape{};

    PagePtr realTime(Make<CKVLP7000S_AI8Set>(dev));
    PagePtr history(Make<CKVLP7000S_HistData>(dev));
    const HWND rtWnd = realTime->GetSafeHwnd();
    const HWND histWnd = history->GetSafeHwnd();

    constexpr int kReads = 120;
    std::atomic<int> handled{0};
    _AI_TEXT_ROW lastRealTime, lastHistory;
    platform::CWorkerThread feeder;
    ASSERT_TRUE(feeder.Start([&](platform::CWorkerThread& t) {
        for (int i = 0; i < kReads && t.IsRunning(); ++i) {
            _AI_RAW_SAMPLE sample;
            if (reader.AIReadData_Ex(reinterpret_cast<short*>(sample.wCode), 0, 7) != 1)
                return;
            const _AI_TEXT_ROW row = analog::RealTimeRow(sample, para, shape);
            handled += static_cast<int>(::SendMessage(rtWnd, WM_USER_UPDATEDATA, 0, reinterpret_cast<LPARAM>(&row)));
            lastRealTime = row;
            _AI_RAW_MAXMIN mm;
            if (reader.AIReadHistData_Ex(reinterpret_cast<short*>(mm.wMin), 2, 0, 7) != 1 ||
                reader.AIReadHistData_Ex(reinterpret_cast<short*>(mm.wMax), 1, 0, 7) != 1)
                return;
            const _AI_TEXT_ROW hist = analog::HistoryRow(mm, para, shape);
            handled += static_cast<int>(::SendMessage(histWnd, WM_USER_UPDATEDATA, 0, reinterpret_cast<LPARAM>(&hist)));
            lastHistory = hist;
        }
    }));
    ASSERT_TRUE(feeder.Join(60000));
    realTime->RefreshTables();
    history->RefreshTables();

    ASSERT_EQ(handled.load(), 2 * kReads);
    EXPECT_EQ(realTime->m_nReadCount, kReads);
    EXPECT_EQ(Numbers(realTime->m_listData), Range(51, kReads));
    EXPECT_EQ(Cells(realTime->m_listData, realTime->m_listData->GetItemCount() - 1), lastRealTime);
    EXPECT_EQ(lastRealTime[2], QStringLiteral("3000"));  // raw mode
    EXPECT_TRUE(lastRealTime[5].isEmpty());              // not sampled
    EXPECT_FALSE(lastRealTime[8].isEmpty());             // average: channels 0..3 on one range
    EXPECT_EQ(Numbers(history->m_listMin), Range(101, kReads));
    const auto [minima, maxima] = analog::HistoryRowHalves(lastHistory, 9);
    EXPECT_EQ(Cells(history->m_listMin, history->m_listMin->GetItemCount() - 1), minima);
    EXPECT_EQ(Cells(history->m_listMax, history->m_listMax->GetItemCount() - 1), maxima);
}

// A page destroyed (its window first, or deleted at once) while a worker's
// send to it waits: the send gives up, the handler never runs on the freed
// page, and the worker, which kept only the handle, ends by itself.
TEST_F(ListPages, APageDestroyedWhileASendToItWaits) {
    for (const PageKind& k : kPages) {
        for (bool windowFirst : {true, false}) {
            SCOPED_TRACE(std::string(k.cls) + (windowFirst ? ": DestroyWindow, then delete" : ": delete"));
            CAnalogListPage* page = k.make(info);
            const HWND wnd = page->GetSafeHwnd();
            const QStringList row = FullRow(k);
            std::atomic<int> handled{0};
            std::atomic<LRESULT> last{1};
            platform::CWorkerThread feeder;
            ASSERT_TRUE(feeder.Start([&](platform::CWorkerThread& t) {
                while (t.IsRunning()) {
                    const QStringList copy = row;  // the sender's own row, as a panel's
                    last = ::SendMessage(wnd, WM_USER_UPDATEDATA, 0, reinterpret_cast<LPARAM>(&copy));
                    if (last == 0)
                        return;
                    ++handled;
                }
            }));
            ASSERT_TRUE(platform::WaitPumping([&] { return handled >= 3; }, 10000));
            // Without running sent calls: the next send is waiting.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (platform::PendingSentMessages() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            ASSERT_GT(platform::PendingSentMessages(), 0);
            const int before = handled;
            if (windowFirst)
                page->DestroyWindow();
            delete page;
            ASSERT_TRUE(feeder.Join(10000));
            EXPECT_EQ(last.load(), 0);
            EXPECT_EQ(handled.load(), before);
        }
    }
}

}  // namespace
