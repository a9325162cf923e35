// Title bar and tab widgets, and the drawn images.
#include "TitleTab.h"
#include "dialog.h"
#include "images.h"

#include <QImage>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;

namespace {
// The same id registers the layout below and is passed to the InfoPanel constructor and to Create,
// so each panel built in these tests finds this template.
constexpr UINT IDD_INFO = 9101;
// Initialising a namespace-scope constant runs the registration before any test starts; 1270
// starts hidden, and 1272 is placed inside group 1271 with a minimum size of 400 by 200.
const bool reg = RegisterDialogTemplate({IDD_INFO, "", {
    C(1270, Ctl::Button, "KVL-P7141S 设备基本信息").at(0, 0).style(ctl::Hidden).as<CTitleBox>(),
    C(1271, Ctl::Group, "KVL-P7141S 设备基本信息").at(1, 0),
    C(1272, Ctl::Tab).at(0, 0).in(1271).minSize(400, 200).as<CEnTabCtrl>(),
}});

class InfoPanel : public CDialog {
public:
    // The handler is bound in the constructor, before the tests call Create, so the click
    // notification from control 1270 already has a target.
    InfoPanel() : CDialog(IDD_INFO) { OnBnClicked(1270, &InfoPanel::OnTitle); }
    void OnTitle() { ++clicks; }
    // The title test reads this to check that exactly one notification reached the panel.
    int clicks = 0;
};
}  // namespace

TEST(TitleTab, TitleBoxIsAHiddenCaptionedButtonOfItsPanel) {
    InfoPanel panel;
    ASSERT_TRUE(panel.Create(IDD_INFO));
    auto* title = panel.GetDlgItemAs<CTitleBox>(1270);
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isHidden());
    // The title box made from the template starts in state 1 with the fixed back colour checked
    // next.
    EXPECT_EQ(title->GetState(), 1);
    EXPECT_EQ(title->GetBackColor(), 14271409u);
    EXPECT_EQ(title->GetTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(panel.GetDlgItemText(1270), QString("KVL-P7141S 设备基本信息"));
    // Setting text by id on the panel changes the CTitleBox object's own text, so the id lookup
    // and GetDlgItemAs reach the same widget.
    panel.SetDlgItemText(1270, "KVL-P7132S 设备基本信息");
    EXPECT_EQ(title->text(), QString("KVL-P7132S 设备基本信息"));
    title->click();   // the standard click notification reaches the holder
    EXPECT_EQ(panel.clicks, 1);
}

TEST(TitleTab, TitleBoxTogglesOnItsCaption) {
    CTitleBox box;
    box.setText("标题");
    box.resize(300, 24);
    box.show();
    // Exposure is awaited and the box repainted before the clicks, so they land on a shown,
    // painted widget.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, 5000));
    box.repaint();
    // A click at x 30, on the caption, leaves state 0; the second click at x 295 lies right of the
    // caption and must not change it.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(30, 12));
    EXPECT_EQ(box.GetState(), 0);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(295, 12));   // right of the caption
    EXPECT_EQ(box.GetState(), 0);
}

TEST(TitleTab, DrawStyleOutsideTheRangeIsRefused) {
    CBaseTabCtrl tab(1);
    EXPECT_EQ(tab.GetDrawStyle(), 1);
    EXPECT_TRUE(tab.IsOwnerDrawFixed());
    // Styles 3 and -1 are refused and the style stays 1; only 0 and 1 are accepted in this test,
    // and only 1 reports owner-draw fixed.
    EXPECT_FALSE(tab.SetDrawStyle(3));
    EXPECT_FALSE(tab.SetDrawStyle(-1));
    EXPECT_EQ(tab.GetDrawStyle(), 1);
    EXPECT_TRUE(tab.SetDrawStyle(0));
    EXPECT_FALSE(tab.IsOwnerDrawFixed());
    CEnTabCtrl en;
    EXPECT_EQ(en.GetDrawStyle(), 0);
    EXPECT_EQ(en.m_crBackColor, COLORREF(-1));
}

TEST(TitleTab, StripsAroundTheTabsHaveTheButtonFaceColour) {
    InfoPanel panel;
    ASSERT_TRUE(panel.Create(IDD_INFO));
    auto* tab = panel.GetDlgItemAs<CEnTabCtrl>(1272);
    ASSERT_NE(tab, nullptr);
    // A window colour unlike the button face shows what the erasing filled.
    QPalette pal = tab->palette();
    // Two unlike colours let a pixel show whether the window or the button-face role painted it.
    pal.setColor(QPalette::Window, QColor(10, 20, 30));
    pal.setColor(QPalette::Button, QColor(200, 100, 50));
    tab->setPalette(pal);
    tab->InsertItem(0, "基本设置");
    tab->InsertItem(1, "IP/MAC过滤");
    tab->resize(400, 200);
    QImage img = tab->grab().toImage();
    const QRect tabs = tab->GetTabsRect();
    ASSERT_FALSE(tabs.isEmpty());
    // Right of the last tab, within the tab row's height: button face.
    const QPoint right(std::min(tab->width() - 3, tabs.right() + 40), tabs.top() + 2);
    EXPECT_EQ(QColor(img.pixel(right)), QColor(200, 100, 50));
    // Well below the tabs (the page area): the window colour.
    EXPECT_EQ(QColor(img.pixel(200, 190)), QColor(10, 20, 30));
}

TEST(Images, LedsAndIconsAreDrawnWithTheirSizesAndColours) {
    // r, g and b act as flags: -1 means grey, r of 1 means red dominant, otherwise green dominant.
    struct Case { int id; QSize size; int r, g, b; };   // dominant colour at the centre
    const Case cases[] = {
        {IDB_LED_ON, {24, 24}, 1, 0, 0},
        {IDB_LED_OFF, {24, 24}, 0, 1, 0},
        {IDB_LED_UNKNOWN, {24, 24}, -1, -1, -1},
    };
    for (const auto& c : cases) {
        QImage img = LoadBitmap(c.id).toImage();
        ASSERT_EQ(img.size(), c.size) << c.id;
        // Pixel (12, 14) lies near the centre of each 24 by 24 image.
        QColor px = img.pixelColor(12, 14);
        if (c.r < 0) {
            EXPECT_LT(std::abs(px.red() - px.green()), 12) << c.id;   // grey
            EXPECT_LT(std::abs(px.green() - px.blue()), 12) << c.id;
        } else if (c.r) {
            EXPECT_GT(px.red(), px.green() + 80) << c.id;
        } else {
            EXPECT_GT(px.green(), px.red() + 80) << c.id;
        }
        EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0) << c.id;   // transparent corner
    }
    auto log = LoadImageList(IDB_LOGICONS, 16);
    ASSERT_EQ(log.size(), 2u);
    // Pixel (3, 8) of each 16-pixel icon carries its colour: blue for the first, red for the
    // second.
    QColor info = log[0].toImage().pixelColor(3, 8), err = log[1].toImage().pixelColor(3, 8);
    EXPECT_GT(info.blue(), info.red() + 80);
    EXPECT_GT(err.red(), err.blue() + 80);
    EXPECT_EQ(log[0].toImage().pixelColor(8, 10), QColor(Qt::white));   // the "i"
    EXPECT_EQ(LoadImageList(IDB_TREE, 16).size(), 4u);
    EXPECT_FALSE(AppIcon().isNull());
    EXPECT_FALSE(LoadIcon(IDI_STATE_ON).isNull());
    EXPECT_FALSE(LoadIcon(IDI_STATE_OFF).isNull());
    for (int cmd : {32781, 32780, 32774, 32800, 32801, 32806, 32807, 32784, 57664})
        EXPECT_EQ(ToolbarImage(cmd).size(), QSize(16, 16)) << cmd;
    EXPECT_TRUE(LoadBitmap(4711).isNull());
}

TEST(Controls, ListCtrlRowsColumnsImagesAndData) {
    CListCtrl list;
    EXPECT_EQ(list.InsertColumn(0, "时间", LVCFMT_LEFT, 150), 0);
    EXPECT_EQ(list.InsertColumn(1, "模块类型", LVCFMT_CENTER, 100), 1);
    // Inserting at 1 pushes 模块类型 from column 1 to column 2, as the next checks show.
    EXPECT_EQ(list.InsertColumn(1, "IP地址"), 1);   // inserted between
    EXPECT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(list.GetColumnText(2), QString("模块类型"));
    list.SetImageList(std::vector<QIcon>{QIcon(LoadImageList(IDB_LOGICONS, 16)[0]), QIcon(LoadImageList(IDB_LOGICONS, 16)[1])});
    EXPECT_EQ(list.InsertItem(0, "10:00", 0), 0);
    // Inserting at 0 puts the new row on top; index 99 lies past the two rows and appends at 2.
    EXPECT_EQ(list.InsertItem(0, "10:01", 1), 0);   // newest on top
    EXPECT_EQ(list.InsertItem(99, "10:02"), 2);     // past the end: appended
    EXPECT_TRUE(list.SetItemText(0, 2, "KVL-P7141S"));
    EXPECT_FALSE(list.SetItemText(7, 0, "x"));
    EXPECT_EQ(list.GetItemText(0, 0), QString("10:01"));
    EXPECT_EQ(list.GetItemText(1, 0), QString("10:00"));
    EXPECT_EQ(list.GetItemImage(0), 1);
    // A row inserted without an image reports -1.
    EXPECT_EQ(list.GetItemImage(2), -1);
    EXPECT_EQ(list.topLevelItem(0)->textAlignment(2) & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
    EXPECT_TRUE(list.SetItemData(1, 0xBEEF));
    EXPECT_EQ(list.GetItemData(1), 0xBEEFu);
    EXPECT_TRUE(list.DeleteItem(0));
    // Item data moves with its row: row 1's value is found at row 0 once row 0 is deleted.
    EXPECT_EQ(list.GetItemData(0), 0xBEEFu);
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_TRUE(list.DeleteColumn(0));
    // With column 0 gone, IP地址 moves to 0.
    EXPECT_EQ(list.GetColumnText(0), QString("IP地址"));
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetSelectionMark(), -1);
}

TEST(Controls, IPAddressAndSpinFollowTheirTexts) {
    // fields counts the fields read: 300 is clamped to 255, missing fields show 0, and letters
    // show 0 and are not counted, so a.b.1.2 gives 2.
    struct Case { const char* in; const char* text; int fields; };
    const Case cases[] = {
        {"192.168.1.5", "192.168.1.5", 4}, {"10.0.0", "10.0.0.0", 3},
        {"300.1.2.3", "255.1.2.3", 4},     {"", "0.0.0.0", 0},
        {"a.b.1.2", "0.0.1.2", 2},
    };
    CIPAddressCtrl ip;
    for (const auto& c : cases) {
        ip.setText(c.in);
        EXPECT_EQ(ip.text(), QString(c.text)) << c.in;
        DWORD a = 0;
        EXPECT_EQ(ip.GetAddress(a), c.fields) << c.in;
    }
    ip.SetAddress(0xC0A80105u);
    EXPECT_EQ(ip.text(), QString("192.168.1.5"));
    ip.ClearAddress();
    EXPECT_TRUE(ip.IsBlank());

    QLineEdit edit;
    CSpinButtonCtrl spin;
    spin.SetBuddy(&edit);
    spin.SetRange32(20, 60000);
    edit.setText("59999");
    spin.Step(+1);
    EXPECT_EQ(edit.text(), QString("60000"));
    spin.Step(+1);   // stays at the top of the range
    EXPECT_EQ(edit.text(), QString("60000"));
    edit.setText("abc");
    // 5 lies below the range 20 to 60000 and is clamped to 20, in both the buddy's text and the
    // position.
    spin.SetPos32(5);   // clamped to the range
    EXPECT_EQ(edit.text(), QString("20"));
    EXPECT_EQ(spin.GetPos32(), 20);
}
