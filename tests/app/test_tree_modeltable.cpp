// The rows of the model table: found by model code and letter, one per
// model, replaced under their key; the panel the device tree builds for each
// row as the row says, and that it fits the default window.
#include "MainFrm.h"
#include "ModelTable.h"
#include "analog/TabbedAnalogPanel.h"
#include "analog/pages/AnalogListPage.h"
#include "digital/DigitalPanel.h"
#include "digital/KVLP7000S_DO2.h"

#include "tree_test_util.h"

#include <controls.h>
#include <models.h>

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ModelTableRows, FoundByCodeAndLetterOnlyFor7174) {
    struct Case {
        const char* version;
        const char* model;  // null: no row
    } cases[] = {
        {"KVL-P7132S V2.06", "KVL-P7132S"}, {"KVL-P7132X V2.06", "KVL-P7132S"},
        {"KVL-P7141S V2.06", "KVL-P7141S"}, {"KVL-P7157S V2.06", "KVL-P7157S"},
        {"KVL-P7174R V2.06", "KVL-P7174R"}, {"KVL-P7174S V2.06", "KVL-P7174S"},
        {"KVL-P7174X V2.06", nullptr},      {"KVL-P7199S V2.06", "KVL-P7199S"},
        {"KVL-P7100S V2.06", nullptr},      {"KVL-P71", nullptr},
        {"KVL-P717", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const ModelRow* row = FindModelRow(c.version, std::strlen(c.version) + 1);
        if (!c.model) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->model, c.model);
    }
}

TEST(ModelTableRows, EveryModelOfTheFamilyHasOneRow) {
    size_t n = 0;
    const ModelRow* rows = ModelRows(&n);
    ASSERT_EQ(n, 16u);
    int analog = 0, alarms = 0;
    for (size_t i = 0; i < n; ++i) {
        const ModelRow& r = rows[i];
        SCOPED_TRACE(r.model);
        EXPECT_EQ(std::strlen(r.code), 4u);
        EXPECT_EQ(std::string(r.model).substr(5, 4), r.code);
        EXPECT_EQ(FindModelRow(r.model, std::strlen(r.model) + 1), &r);
        const bool isAnalog = r.family == ModelFamily::Analog;
        analog += isAnalog;
        alarms += r.hasAlarmDisplay;
        EXPECT_STREQ(r.panelName, isAnalog ? kAnalogPanelName : kDigitalPanelName);
        EXPECT_EQ(r.alarmDialog, r.hasAlarmDisplay ? kAlarmDisplayDialog : 0u);
    }
    EXPECT_EQ(analog, 7);
    EXPECT_EQ(alarms, 6);  // every analog model but the KVL-P7199S
}

TEST(ModelTableRows, ReplaceRowKeepsTheKey) {
    const char v[] = "KVL-P7174R V2.06";
    ModelRow row = *FindModelRow(v, sizeof v);
    row.panelDialog = 9999;
    ModelRow previous{};
    ASSERT_TRUE(ReplaceModelRow(row, &previous));
    EXPECT_EQ(FindModelRow(v, sizeof v)->panelDialog, 9999u);
    EXPECT_EQ(previous.panelDialog, 279u);
    ASSERT_TRUE(ReplaceModelRow(previous));
    EXPECT_EQ(FindModelRow(v, sizeof v)->panelDialog, 279u);
    ModelRow unknown = row;
    unknown.code = "0000";
    EXPECT_FALSE(ReplaceModelRow(unknown));
}

// Walks the model table through the device tree: every row with a panel
// gets it, under the row's name, from the row's dialog resource, the model's
// own traits row, with the channels the model has.
class ModelTablePanels : public treetest::TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        digital::SetPollPeriodMs(50);
    }
    void TearDown() override {
        digital::SetPollPeriodMs(0);
        TreeTest::TearDown();
    }

    // Logs in on a simulated module of the row's model; its entry then holds
    // the panels the tree built.
    _DIALOG_ITEM* OpenModule(const ModelRow& row, int host) {
        _DIALOG_ITEM* e = LogIn(row.model, host);
        EXPECT_EQ(e->info.bLogin, 1);
        return e;
    }
    // Every row that has a panel.
    static std::vector<const ModelRow*> RowsWithPanels() {
        size_t n = 0;
        const ModelRow* rows = ModelRows(&n);
        std::vector<const ModelRow*> out;
        for (size_t i = 0; i < n; ++i)
            if (rows[i].makePanel)
                out.push_back(&rows[i]);
        return out;
    }
};

TEST_F(ModelTablePanels, TheTreeBuildsEveryRowsPanelAsTheRowSays) {
    int host = 120;
    const auto rows = RowsWithPanels();
    ASSERT_FALSE(rows.empty());
    for (const ModelRow* row : rows) {
        SCOPED_TRACE(row->model);
        _DIALOG_ITEM* e = OpenModule(*row, host++);
        const QString prefix = QString::fromLatin1(row->model).mid(5) + QLatin1Char('_');
        std::vector<QString> nodes{prefix + QString::fromUtf8(row->panelName)};
        if (row->hasAlarmDisplay && row->makeAlarm)
            nodes.push_back(prefix + QString::fromUtf8(kAlarmDisplayName));
        EXPECT_EQ(ChildTexts(e), nodes);
        ASSERT_EQ(e->nFuncDlgCount, static_cast<int>(nodes.size()));
        CKVLP7000S_BaseClass* panel = e->pFuncDlg[0];
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetTemplateId(), row->panelDialog);
        EXPECT_EQ(panel->m_strModel, QString::fromLatin1(row->model));
        EXPECT_EQ(panel->m_strTitle, nodes[0] + QLatin1Char('(') + QString::fromLatin1(e->info.szIP) + QLatin1Char(')'));
        if (nodes.size() > 1) {
            ASSERT_NE(e->pFuncDlg[1], nullptr);
            EXPECT_EQ(e->pFuncDlg[1]->GetTemplateId(), row->alarmDialog);
        }
        if (row->family == ModelFamily::Digital) {
            auto* digitalPanel = dynamic_cast<CDigitalPanel*>(panel);
            ASSERT_NE(digitalPanel, nullptr);
            const DigitalPanelTraits& t = digitalPanel->Traits();
            EXPECT_STREQ(t.model, row->model);
            EXPECT_EQ(t.dialogId, row->panelDialog);
            const sim::ModelInfo* model = sim::findModel(row->model);
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(t.ndi, model->di);
            EXPECT_EQ(t.ndo, model->dout);
            if (t.ndi > 0) {
                EXPECT_EQ(panel->GetDlgItemAs<CTabCtrl>(t.tabDI)->GetItemCount(), t.ndi);
            }
            if (t.ndo > 0) {
                EXPECT_EQ(panel->GetDlgItemAs<CTabCtrl>(t.tabDO)->GetItemCount(), t.ndo);
            }
        }
        if (auto* tabbed = dynamic_cast<CTabbedAnalogPanel*>(panel)) {
            // A tabbed analog panel: the row of its model, its channels
            // (eight slots on the four-channel models), its tabs.
            const TabbedPanelTraits& t = tabbed->Traits();
            EXPECT_STREQ(t.model, row->model);
            EXPECT_EQ(t.dialogId, row->panelDialog);
            const sim::ModelInfo* model = sim::findModel(row->model);
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(t.channels, model->ai == 4 ? 8 : model->ai);
            EXPECT_EQ(t.doPage, model->dout == 2);
            EXPECT_EQ(panel->GetDlgItemAs<CTabCtrl>(t.tab)->GetItemCount(), t.doPage ? 3 : 2);
            EXPECT_STREQ(t.channelDialog->model, row->model[8] == '4' ? "KVL-P7174S" : row->model);
        } else if (row->family == ModelFamily::Analog) {
            // The analog panels of designs of their own.
            EXPECT_TRUE(std::string(row->model) == "KVL-P7176S" || std::string(row->model) == "KVL-P7199S");
        }
        tree->setCurrentItem(Node(e));
        tree->DeleteSelectedDevice();
    }
}

// Every panel, and the device-information panel, fits the panel area of the
// window as it opens (no scrolling either way), also with every control of
// its first pages shown, as the longest of their modes shows them.
TEST_F(ModelTablePanels, EveryPanelFitsTheDefaultWindow) {
    CMainFrame* frame = theApp.MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(apptest::WaitFor([&] { return frame->frameGeometry().size() == QSize(1150, 850); }));
    auto* area = frame->findChild<QScrollArea*>(QStringLiteral("PanelAreaScroll"));
    ASSERT_NE(area, nullptr);
    // Every control of a page shown, as some mode of it shows it.
    auto showAll = [](CKVLP7000S_BaseClass* page) {
        if (!page)
            return;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (CWnd::GetDlgCtrlID(w) > 0 && !w->isWindow())
                w->setVisible(true);
    };
    auto fits = [&](CKVLP7000S_BaseClass* panel) {
        // Every layout request the change posted is handled (a bounded
        // number of rounds, no waiting).
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        const QSize room = area->maximumViewportSize();
        const QSize need = panel->minimumSizeHint();
        EXPECT_TRUE(panel->isVisible());
        EXPECT_LE(need.width(), room.width());
        EXPECT_LE(need.height(), room.height());
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    };
    int host = 140;
    bool infoChecked = false;
    for (const ModelRow* row : RowsWithPanels()) {
        SCOPED_TRACE(row->model);
        _DIALOG_ITEM* e = OpenModule(*row, host++);
        if (!infoChecked) {
            auto* info = dynamic_cast<CKVLP7000SBaseInfo*>(e->pMainDlg);
            ASSERT_NE(info, nullptr);
            for (int tab = 0; tab < CKVLP7000SBaseInfo::TabCount; ++tab)
                showAll(info->GetPage(tab));
            fits(info);
            infoChecked = true;
        }
        tree->setCurrentItem(Node(e)->child(0));
        tree->OnSelChanged();
        CKVLP7000S_BaseClass* panel = e->pFuncDlg[0];
        ASSERT_NE(panel, nullptr);
        fits(panel);
        // The pages on the panel's tabs, every control shown: the panel
        // still fits, and nothing of a page is cut off by its page area.
        std::vector<CKVLP7000S_BaseClass*> pages;
        if (auto* digitalPanel = dynamic_cast<CDigitalPanel*>(panel))
            pages = {digitalPanel->DIPageWnd(0), digitalPanel->DOPageWnd(0)};
        if (auto* tabbed = dynamic_cast<CTabbedAnalogPanel*>(panel))
            pages = {tabbed->RealTimePage(), tabbed->HistoryPage(), tabbed->DOPage()};
        for (CKVLP7000S_BaseClass* page : pages)
            showAll(page);
        fits(panel);
        for (CKVLP7000S_BaseClass* page : pages) {
            if (!page)
                continue;
            EXPECT_LE(page->minimumSizeHint().width(), page->parentWidget()->width());
            EXPECT_LE(page->minimumSizeHint().height(), page->parentWidget()->height());
        }
        tree->setCurrentItem(Node(e));
        tree->DeleteSelectedDevice();
    }
}

}  // namespace
