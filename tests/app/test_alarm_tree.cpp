// The alarm display through the device tree: built beside a data panel
// after the login for every analog model the table marks, its pages in the
// page list, shown with its node, handed the new handle by a reconnection
// and removed with its module, beside the models' own data panels.
#include "analog/KVLP7176S.h"
#include "analog/pages/KVLP7000S_AlarmSet.h"
#include "analog/pages/KVLP7000S_SetLimitValue.h"

#include "DeviceHandles.h"
#include "MainFrm.h"
#include "tree_test_util.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using treetest::FakePanel;

// A stand-in data panel for an analog row that has no panel of its own
// (every row of the table has one, so these tests build the real panels); the
// alarm display is always the table's own.
class ScopedStubDataPanels {
public:
    ScopedStubDataPanels() {
        treetest::RegisterFakeTemplates();
        size_t n = 0;
        const ModelRow* rows = ModelRows(&n);
        for (size_t i = 0; i < n; ++i) {
            ModelRow row = rows[i];
            if (row.family != ModelFamily::Analog || row.makePanel)
                continue;
            m_saved.push_back(row);
            row.makePanel = MakeModelPanel<FakePanel>;
            row.panelDialog = treetest::kFakePanelDialog;
            if (std::strcmp(row.code, "7176") == 0)
                row.linkAlarm = LinkLimitValueDlg<FakePanel>;
            ReplaceModelRow(row);
        }
    }
    ~ScopedStubDataPanels() {
        for (const ModelRow& row : m_saved)
            ReplaceModelRow(row);
    }

private:
    std::vector<ModelRow> m_saved;
};

class AlarmTree : public treetest::TreeTest {
protected:
    ScopedStubDataPanels stubs;
};

TEST_F(AlarmTree, BuiltBesideTheDataPanelAndRemovedWithItsModule) {
    size_t n = 0;
    const ModelRow* rows = ModelRows(&n);
    int host = 150;
    for (size_t i = 0; i < n; ++i) {
        const ModelRow& row = rows[i];
        if (row.family != ModelFamily::Analog)
            continue;
        SCOPED_TRACE(row.model);
        ASSERT_EQ(row.makeAlarm != nullptr, row.hasAlarmDisplay);
        _DIALOG_ITEM* e = LogIn(row.model, host++);
        const QString prefix = QString::fromLatin1(row.model).mid(5) + QLatin1Char('_');
        if (!row.hasAlarmDisplay) {
            EXPECT_EQ(e->nFuncDlgCount, 1);
            tree->setCurrentItem(Node(e));
            tree->DeleteSelectedDevice();
            continue;
        }
        EXPECT_EQ(ChildTexts(e), (std::vector<QString>{prefix + "数据采集", prefix + "报警显示"}));
        ASSERT_EQ(e->nFuncDlgCount, 2);
        auto* dlg = qobject_cast<CKVLP7000S_SetLimitValue*>(e->pFuncDlg[1]);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->m_pOwnerPanel, e->pFuncDlg[0]);
        EXPECT_FALSE(dlg->m_bMainPanel);
        EXPECT_EQ(dlg->m_strTitle, prefix + "报警显示(" + QString::fromLatin1(e->info.szIP) + ")");
        // Only the KVL-P7176S panel keeps its alarm display.
        CKVLP7000S_BaseClass* linked = nullptr;
        if (auto* p7176 = dynamic_cast<CKVLP7176S*>(e->pFuncDlg[0]))
            linked = p7176->m_pLimitValueDlg;
        else if (auto* fake = dynamic_cast<FakePanel*>(e->pFuncDlg[0]))
            linked = fake->m_pLimitValueDlg;
        EXPECT_EQ(linked, std::strcmp(row.code, "7176") == 0 ? dlg : nullptr);
        CKVLP7000S_AlarmSet* pages[] = {dlg->UpperPage(), dlg->LowerPage()};
        for (CKVLP7000S_AlarmSet* page : pages) {
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(zavix::HasPanelPage(page));
        }

        // Selecting its node shows it with the chosen channel's range, within
        // the panel area of the window as it opens.
        QTreeWidgetItem* node = Node(e)->child(1);
        tree->setCurrentItem(node);
        tree->OnSelChanged();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_FALSE(dlg->GetDlgItemText(CKVLP7000S_SetLimitValue::IDC_EDIT_RANGE).isEmpty());
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        auto* area = theApp.MainFrame()->findChild<QScrollArea*>(QStringLiteral("PanelAreaScroll"));
        ASSERT_NE(area, nullptr);
        EXPECT_LE(dlg->minimumSizeHint().width(), area->maximumViewportSize().width());
        EXPECT_LE(dlg->minimumSizeHint().height(), area->maximumViewportSize().height());
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(area->verticalScrollBar()->isVisible());

        tree->setCurrentItem(Node(e));
        tree->DeleteSelectedDevice();
        size_t listed = 0;
        {
            zavix::DeviceStateLock lock;
            listed = tree->m_PanelList.size();
        }
        EXPECT_EQ(listed, 0u);
    }
}

// The menu reconnection hands the new handle to the display and its pages;
// reading goes on with it.
TEST_F(AlarmTree, ReconnectionHandsTheDisplayTheNewHandle) {
    _DIALOG_ITEM* e = LogIn("KVL-P7176S", 160);
    auto* dlg = qobject_cast<CKVLP7000S_SetLimitValue*>(e->pFuncDlg[1]);
    ASSERT_NE(dlg, nullptr);
    CKVLP7000S_SetLimitValue::SetReadCycleMs(20);
    dlg->OnBnClickedReadAlarm();
    const hDevice h0 = dlg->DeviceHandle();
    const hDevice h1 = zavix::ReconnectDeviceEntry(e);
    ASSERT_NE(h1, KVL_NO_DEVICE);
    EXPECT_NE(h1, h0);
    EXPECT_EQ(dlg->DeviceHandle(), h1);
    EXPECT_EQ(dlg->UpperPage()->DeviceHandle(), h1);
    EXPECT_EQ(dlg->LowerPage()->DeviceHandle(), h1);
    const size_t frames = modules.back()->frameCount();
    EXPECT_TRUE(apptest::WaitFor([&] { return modules.back()->frameCount() > frames; }));
    dlg->OnBnClickedStopRead();
    CKVLP7000S_SetLimitValue::SetReadCycleMs(0);
    tree->setCurrentItem(Node(e));
    tree->DeleteSelectedDevice();
}

}  // namespace
