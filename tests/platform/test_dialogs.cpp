// Dialogs from resource tables: controls by id with texts, notifications by
// id, data exchange, modal runs scripted through the UI services, modeless
// pages in a tab control, and message boxes.
#include "controls.h"
#include "dialog.h"
#include "images.h"
#include "uiservices.h"
#include "thread.h"
#include "usermsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

using namespace platform;

namespace {

constexpr UINT IDD_TEST = 9001;
constexpr UINT IDD_PAGE = 9002;

const bool reg = RegisterDialogTemplate({IDD_TEST, "测试对话框", {
    C(IDC_STATIC, Ctl::Static, "IP地址").at(0, 0),
    C(1064, Ctl::IPAddress).at(0, 1),
    C(1008, Ctl::Edit, "100").at(1, 1),
    C(1010, Ctl::Spin).at(1, 2).buddy(1008),
    C(1100, Ctl::Group, "数字量输出配置").at(2, 0, 1, 3),
    C(1200, Ctl::Radio, "A").at(0, 0).in(1100),
    C(1201, Ctl::Radio, "B").at(0, 1).in(1100),
    C(1202, Ctl::Radio, "X").at(1, 0).in(1100).style(ctl::GroupStart),
    C(1203, Ctl::Radio, "Y").at(1, 1).in(1100),
    C(1300, Ctl::Check, "保存DI状态").at(3, 0),
    C(1301, Ctl::Check, "DO0 高").at(3, 1).style(ctl::PushLike | ctl::Bitmap).image(188),
    C(1400, Ctl::Combo, "0-10V\n4-20mA").at(4, 0),
    C(1500, Ctl::Edit).at(5, 0).style(ctl::MultiLine | ctl::ReadOnly),
    C(1600, Ctl::Button, "设置").at(6, 0).style(ctl::Disabled),
    C(1601, Ctl::Button, "读取").at(6, 1).name("readButton"),
    C(1700, Ctl::Tab).at(7, 0, 1, 3),
    C(IDOK, Ctl::DefButton, "确定").at(8, 0),
    C(IDCANCEL, Ctl::Button, "取消").at(8, 1),
    C(1800, Ctl::Static, "点击选择窗体背景颜色").at(9, 0).style(ctl::Notify),
    C(1801, Ctl::Slider).at(9, 1),
}});

const bool regPage = RegisterDialogTemplate({IDD_PAGE, "", {C(2001, Ctl::Static, "页").at(0, 0)}});

class TestDlg : public CDialog {
public:
    explicit TestDlg(QWidget* parent = nullptr) : CDialog(IDD_TEST, parent) {
        OnBnClicked(1601, &TestDlg::OnRead);
        OnEnChange(1008, &TestDlg::OnEdit);
        OnCbnSelChange(1400, &TestDlg::OnRange);
        OnNotifyRange(BN_CLICKED, 1200, 1203, &TestDlg::OnRadio);
        OnMessage(WM_USER_RELEASEDEVICE, [this](WPARAM, LPARAM) { m_hDevice = -1; return LRESULT(1); });
        OnNotify(STN_CLICKED, 1800, [this](int) { ++staticClicks; });
    }
    void OnHScroll(UINT code, UINT pos, QWidget* bar) override {
        scrolls.push_back({code, pos});
        EXPECT_EQ(bar, GetDlgItem(1801));
    }
    int staticClicks = 0;
    std::vector<std::pair<UINT, UINT>> scrolls;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        ++inits;
        SetDlgItemText(1064, "192.168.1.5");
        CheckRadioButton(1200, 1201, 1201);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 1008, m_nValue);
        DDX_Check(pDX, 1300, m_nSave);
        DDX_Control(pDX, 1064, m_pIP);
    }
    void OnRead() { ++reads; }
    void OnEdit() { ++edits; }
    void OnRange() { range = GetDlgItemAs<QComboBox>(1400)->currentIndex(); }
    void OnRadio(UINT id) { lastRadio = int(id); }
    int inits = 0, reads = 0, edits = 0, range = -1, lastRadio = 0;
    int m_nValue = 7, m_nSave = 1;
    long m_hDevice = 5;
    CIPAddressCtrl* m_pIP = nullptr;
};

}  // namespace

TEST(Dialogs, ControlsReachableByIdAndNameWithTheirTexts) {
    QWidget area;
    TestDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST, &area));
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(dlg.parentWidget(), &area);
    EXPECT_FALSE(dlg.isWindow());
    EXPECT_TRUE(dlg.isHidden());   // shown by its creator
    EXPECT_EQ(dlg.GetWindowText(), QString("测试对话框"));

    EXPECT_EQ(dlg.GetDlgItemText(1100), QString("数字量输出配置"));
    EXPECT_EQ(dlg.GetDlgItemText(IDOK), QString("确定"));
    EXPECT_EQ(dlg.GetDlgItemText(1064), QString("192.168.1.5"));   // set in OnInitDialog
    EXPECT_EQ(dlg.GetDlgItemText(1008), QString("7"));             // from DoDataExchange
    EXPECT_EQ(dlg.IsDlgButtonChecked(1300), BST_CHECKED);
    EXPECT_EQ(dlg.m_pIP, dlg.GetDlgItem(1064));
    EXPECT_EQ(dlg.findChild<QWidget*>("IDC_1064"), dlg.GetDlgItem(1064));
    EXPECT_EQ(dlg.findChild<QWidget*>("readButton"), dlg.GetDlgItem(1601));
    EXPECT_EQ(dlg.GetDlgItem(4242), nullptr);
    EXPECT_EQ(dlg.GetDlgItemText(4242), QString());
    // Controls of a group box sit inside it.
    EXPECT_EQ(dlg.GetDlgItem(1200)->parentWidget(), dlg.GetDlgItem(1100));
    EXPECT_FALSE(dlg.GetDlgItem(1600)->isEnabled());
    // A push-like check box that shows only its bitmap keeps its window text.
    auto* led = qobject_cast<QPushButton*>(dlg.GetDlgItem(1301));
    EXPECT_TRUE(led->isCheckable());
    EXPECT_FALSE(led->icon().isNull());
    EXPECT_TRUE(led->text().isEmpty());
    EXPECT_EQ(dlg.GetDlgItemText(1301), QString("DO0 高"));
    dlg.SetDlgItemText(1301, "DO0 低");
    SetBitmap(led, LoadBitmap(IDB_LED_OFF));
    EXPECT_EQ(dlg.GetDlgItemText(1301), QString("DO0 低"));
    EXPECT_TRUE(led->text().isEmpty());
    EXPECT_EQ(GetBitmapKey(led), LoadBitmap(IDB_LED_OFF).cacheKey());
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.GetDlgItem(1400))->count(), 2);

    EnableWindow(dlg.GetDlgItem(1600), TRUE);
    EXPECT_TRUE(dlg.GetDlgItem(1600)->isEnabled());
    ShowWindow(dlg.GetDlgItem(1601), SW_HIDE);
    EXPECT_TRUE(dlg.GetDlgItem(1601)->isHidden());

    // Two radio groups: checking in one leaves the other alone.
    EXPECT_EQ(dlg.GetCheckedRadioButton(1200, 1201), 1201);
    dlg.CheckRadioButton(1202, 1203, 1202);
    EXPECT_EQ(dlg.GetCheckedRadioButton(1200, 1201), 1201);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1202), BST_CHECKED);
    dlg.CheckDlgButton(1202, BST_UNCHECKED);   // an exclusive group may be cleared by the program
    EXPECT_EQ(dlg.GetCheckedRadioButton(1202, 1203), 0);

    // Message map of the dialog.
    EXPECT_EQ(dlg.SendMessage(WM_USER_RELEASEDEVICE), 1);
    EXPECT_EQ(dlg.m_hDevice, -1);
}

TEST(Dialogs, GetDlgItemIntReadsLikeTheDialogManager) {
    struct Case { const char* text; BOOL sign; int value; BOOL ok; };
    const Case cases[] = {
        {"123", TRUE, 123, TRUE},     {"  -45", TRUE, -45, TRUE}, {"-45", FALSE, 0, FALSE},
        {"12ab", TRUE, 12, TRUE},     {"abc", TRUE, 0, FALSE},    {"", TRUE, 0, FALSE},
        {"2147483647", TRUE, 2147483647, TRUE}, {"2147483648", TRUE, 0, FALSE},
        {"4294967295", FALSE, -1, TRUE},        {"99999999999", FALSE, 0, FALSE},
        {"+5", TRUE, 0, FALSE},
    };
    TestDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    for (const auto& c : cases) {
        dlg.SetDlgItemText(1008, c.text);
        BOOL ok = 2;
        int v = int(dlg.GetDlgItemInt(1008, &ok, c.sign));
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    dlg.SetDlgItemInt(1008, UINT(-3));
    EXPECT_EQ(dlg.GetDlgItemText(1008), QString("-3"));
}

TEST(Dialogs, NotificationsReachHandlersById) {
    TestDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    dlg.ShowWindow(SW_SHOW);
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.GetDlgItem(1601)), Qt::LeftButton);
    EXPECT_EQ(dlg.reads, 1);
    const int edits = dlg.edits;
    QTest::keyClicks(dlg.GetDlgItem(1008), "5");
    EXPECT_EQ(dlg.edits, edits + 1);
    auto* combo = qobject_cast<QComboBox*>(dlg.GetDlgItem(1400));
    combo->setCurrentIndex(0);   // by the program: no notification
    EXPECT_EQ(dlg.range, -1);
    combo->setCurrentIndex(1);
    emit combo->activated(1);    // as when the user picks it
    EXPECT_EQ(dlg.range, 1);
    qobject_cast<QRadioButton*>(dlg.GetDlgItem(1203))->click();
    EXPECT_EQ(dlg.lastRadio, 1203);
    EXPECT_TRUE(dlg.OnCommand(1601, BN_CLICKED));
    EXPECT_EQ(dlg.reads, 2);
    EXPECT_FALSE(dlg.OnCommand(1600, BN_CLICKED));   // no handler
    // A static that notifies; a slider reports user moves only.
    QTest::mouseClick(dlg.GetDlgItem(1800), Qt::LeftButton);
    EXPECT_EQ(dlg.staticClicks, 1);
    auto* slider = dlg.GetDlgItemAs<QSlider>(1801);
    ASSERT_NE(slider, nullptr);
    slider->setRange(0, 100);
    slider->setValue(10);
    EXPECT_TRUE(dlg.scrolls.empty());
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(dlg.scrolls.size(), 1u);
    EXPECT_EQ(dlg.scrolls[0], std::make_pair(TB_PAGEDOWN, UINT(10 + slider->pageStep())));
    // A destroyed dialog handles nothing more.
    dlg.DestroyWindow();
    EXPECT_FALSE(dlg.OnCommand(1601, BN_CLICKED));
    EXPECT_EQ(dlg.reads, 2);
}

TEST(Dialogs, ModalRunIsScriptedWithoutBlocking) {
    RecordingUiServices ui;
    ScopedUiServices scope(&ui);
    {
        // The script types a value and presses OK: OnOK exchanges the data.
        ui.modalScripts[IDD_TEST] = [](CDialog& d) {
            EXPECT_TRUE(d.IsModal());
            d.SetDlgItemText(1008, "250");
            d.CheckDlgButton(1300, BST_UNCHECKED);
            qobject_cast<QPushButton*>(d.GetDlgItem(IDOK))->click();
        };
        TestDlg dlg;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_nValue, 250);
        EXPECT_EQ(dlg.m_nSave, 0);
        EXPECT_FALSE(IsWindow(dlg.GetSafeHwnd()));   // destroyed after the run
        // It can run again; the cancel button gives IDCANCEL and keeps the data.
        ui.modalScripts[IDD_TEST] = [](CDialog& d) {
            d.SetDlgItemText(1008, "1");
            qobject_cast<QPushButton*>(d.GetDlgItem(IDCANCEL))->click();
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.inits, 2);
        EXPECT_EQ(dlg.m_nValue, 250);
    }
    {
        // OK with text that is not a number: the data exchange fails, the
        // dialog stays open, and a script that stops there gives IDCANCEL.
        ui.modalScripts[IDD_TEST] = [](CDialog& d) {
            d.SetDlgItemText(1008, "x");
            qobject_cast<QPushButton*>(d.GetDlgItem(IDOK))->click();
            EXPECT_FALSE(d.IsEnded());
        };
        TestDlg dlg;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.m_nValue, 7);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, QString("请输入一个整数。"));
    }
    EXPECT_EQ(ui.modalRuns.size(), 3u);
}

TEST(Dialogs, ModalRunWithTheRealRunnerEndsOnEndDialog) {
    TestDlg dlg;
    QTimer::singleShot(0, &dlg, [&] { dlg.EndDialog(IDOK); });
    QTimer guard;   // never hang: cancel after 10 s
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dlg, [&] { dlg.EndDialog(IDABORT); });
    guard.start(10000);
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST(Dialogs, PagesOfATabControlFillItsPageArea) {
    TestDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    auto* tab = qobject_cast<CTabCtrl*>(dlg.GetDlgItem(1700));
    ASSERT_NE(tab, nullptr);
    tab->InsertItem(0, "报警上限");
    tab->InsertItem(1, "报警下限");
    dlg.OnTcnSelChange(1700, &TestDlg::OnRead);
    CDialog page0, page1;
    ASSERT_TRUE(page0.Create(IDD_PAGE, tab));
    ASSERT_TRUE(page1.Create(IDD_PAGE, tab));
    EXPECT_EQ(page0.parentWidget(), tab->PageArea());
    dlg.resize(600, 500);
    dlg.ShowWindow(SW_SHOW);
    page0.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, 5000));
    EXPECT_EQ(page0.geometry(), tab->PageArea()->rect());
    EXPECT_EQ(page1.geometry(), tab->PageArea()->rect());
    EXPECT_EQ(page0.GetDlgItemText(2001), QString("页"));
    // SetCurSel is silent; a user's change notifies.
    const int reads = dlg.reads;
    EXPECT_EQ(tab->SetCurSel(1), 0);
    EXPECT_EQ(dlg.reads, reads);
    tab->TabBar()->setCurrentIndex(0);
    EXPECT_EQ(dlg.reads, reads + 1);
    // NM_CLICK comes when the press is released, after the selection changed.
    int clickedSel = -1;
    dlg.OnNotify(NM_CLICK, 1700, [&](int) { clickedSel = tab->GetCurSel(); });
    QTest::mouseClick(tab->TabBar(), Qt::LeftButton, {}, tab->TabBar()->tabRect(1).center());
    EXPECT_EQ(clickedSel, 1);
    EXPECT_EQ(dlg.reads, reads + 2);
    EXPECT_EQ(tab->SetCurSel(5), -1);
}

TEST(Dialogs, TabsFilledWhileHiddenKeepTheirBarAbovePages) {
    // A tab control filled before anything is shown, in a dialog sized by
    // its contents: the tab bar keeps its height and the pages sit below it.
    TestDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    auto* tab = qobject_cast<CTabCtrl*>(dlg.GetDlgItem(1700));
    ASSERT_NE(tab, nullptr);
    for (int i = 0; i < 4; ++i) tab->InsertItem(i, QStringLiteral("页面%1").arg(i));
    CDialog page;
    ASSERT_TRUE(page.Create(IDD_PAGE, tab));
    dlg.adjustSize();
    dlg.ShowWindow(SW_SHOW);
    page.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, 5000));
    EXPECT_GT(tab->TabBar()->height(), 0);
    EXPECT_GE(tab->PageArea()->y(), tab->TabBar()->geometry().bottom());
    EXPECT_TRUE(tab->GetTabsRect().isValid());
}

// A panel that fills its area: its box fills the panel, the tab in it takes
// the height, and a page's box fills the page with its controls at the top
// left.  A page that grows (more of its controls shown) makes its tab and the
// panel ask for the room; a plain dialog keeps its controls together.
constexpr UINT IDD_FILL_PANEL = 9003, IDD_FILL_PAGE = 9004, IDD_PLAIN_PAGE = 9005;
const bool regFill = [] {
    RegisterDialogTemplate(DlgTemplate{IDD_FILL_PANEL, "", {
        C(3000, Ctl::Group, "面板").at(0, 0),
        C(3001, Ctl::Static, "状态").at(0, 0).in(3000),
        C(3002, Ctl::Tab).at(1, 0).in(3000),
        C(3003, Ctl::Frame).at(1, 0),
        C(3004, Ctl::Static, "注:").at(0, 0).in(3003),
    }}.fill());
    std::vector<DlgControl> rows = {C(3100, Ctl::Group, "").at(0, 0)};
    for (int r = 0; r < 12; ++r)
        rows.push_back(C(3101 + r, Ctl::Edit).at(r, 1).in(3100).style(r >= 2 ? ctl::Hidden : 0u));
    RegisterDialogTemplate(DlgTemplate{IDD_FILL_PAGE, "", rows}.fill());
    rows[0].id = 3200;
    for (size_t i = 1; i < rows.size(); ++i) {
        rows[i].id = 3200 + int(i);
        rows[i].parent = 3200;
    }
    return RegisterDialogTemplate(DlgTemplate{IDD_PLAIN_PAGE, "", rows});
}();

TEST(Dialogs, AFillingPanelGivesItsRoomToItsBoxesAndTabs) {
    CWnd area;
    area.resize(700, 260);
    CDialog panel;
    ASSERT_TRUE(panel.Create(IDD_FILL_PANEL, &area));
    auto* tab = panel.GetDlgItemAs<CTabCtrl>(3002);
    ASSERT_NE(tab, nullptr);
    tab->InsertItem(0, "DI-0");
    CDialog page;
    ASSERT_TRUE(page.Create(IDD_FILL_PAGE, tab));
    panel.resize(700, 260);
    panel.ShowWindow(SW_SHOW);
    page.ShowWindow(SW_SHOW);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area, 5000));
    auto settle = [] {
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    settle();
    QWidget* box = panel.GetDlgItem(3000);
    QWidget* note = panel.GetDlgItem(3003);
    // The box fills the panel's width; below it only the note.
    EXPECT_GE(box->width(), panel.width() - 30);
    EXPECT_LE(panel.height() - note->geometry().bottom(), 20);
    // The tab takes the height of its box; the page's box fills the page,
    // its two edits at the top left at their natural width.
    EXPECT_GE(tab->geometry().bottom(), box->height() - 20);
    QWidget* pageBox = page.GetDlgItem(3100);
    EXPECT_GE(pageBox->width(), page.width() - 30);
    EXPECT_GE(pageBox->height(), page.height() - 30);
    QWidget* edit = page.GetDlgItem(3101);
    EXPECT_LT(edit->y(), 40);
    EXPECT_LE(edit->width(), edit->sizeHint().width() + 2);

    // All twelve edits shown: the page asks for room, and so do the tab and
    // the panel, so that nothing of the page is cut off.
    const int before = panel.minimumSizeHint().height();
    for (int r = 2; r < 12; ++r)
        page.GetDlgItem(3101 + r)->show();
    settle();
    EXPECT_GT(page.minimumSizeHint().height(), 200);
    EXPECT_GE(tab->minimumSizeHint().height(), page.minimumSizeHint().height());
    EXPECT_GT(panel.minimumSizeHint().height(), before);

    // Without fill the same controls keep together at the top left.
    CDialog plain;
    ASSERT_TRUE(plain.Create(IDD_PLAIN_PAGE, &area));
    plain.setGeometry(0, 0, 700, 260);
    plain.ShowWindow(SW_SHOW);
    settle();
    EXPECT_LT(plain.GetDlgItem(3200)->width(), 400);
}

// An address control is as wide as its four fields, however wide its cell.
TEST(Dialogs, AnAddressControlIsAsWideAsItsFields) {
    QWidget host;
    auto* grid = new QGridLayout(&host);
    auto* ip = new CIPAddressCtrl(&host);
    auto* wide = new QLineEdit(&host);
    wide->setMinimumWidth(600);
    grid->addWidget(ip, 0, 0);
    grid->addWidget(wide, 1, 0);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, 5000));
    EXPECT_LE(ip->width(), ip->sizeHint().width());
    EXPECT_GE(ip->Field(3)->geometry().right(), ip->width() - 10);
}

TEST(Dialogs, ChildWindowsDieWithTheirDialog) {
    TestDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    auto* tab = dlg.GetDlgItemAs<CTabCtrl>(1700);
    CDialog page;
    ASSERT_TRUE(page.Create(IDD_PAGE, tab));
    HWND hPage = page.GetSafeHwnd();
    EXPECT_TRUE(IsWindow(hPage));
    dlg.DestroyWindow();
    EXPECT_FALSE(IsWindow(hPage));
    EXPECT_FALSE(page.Create(IDD_PAGE, tab));   // created once
}

TEST(Dialogs, UnknownResourceFailsCleanly) {
    CDialog dlg(4711);
    EXPECT_FALSE(dlg.Create(4711));
    EXPECT_EQ(dlg.DoModal(), -1);
}

TEST(MessageBoxes, CarryTheApplicationTitleAndAreScripted) {
    RecordingUiServices ui;
    ScopedUiServices scope(&ui);
    ui.boxAnswers = {IDNO};
    EXPECT_EQ(AfxMessageBox("删除设备?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(AfxMessageBox("设置成功!"), IDOK);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].caption, QString("VarnikKVL-P7000S设备测试系统"));
    EXPECT_EQ(ui.boxes[1].text, QString("设置成功!"));
    ui.fileNames = {"/tmp/x.txt"};
    EXPECT_EQ(Ui().getSaveFileName(nullptr, "保存", {}, {}), QString("/tmp/x.txt"));
    EXPECT_EQ(Ui().getSaveFileName(nullptr, "保存", {}, {}), QString());
}

TEST(MessageBoxes, NeverShownFromAWorkerThread) {
    struct ThreadCheckingUi : RecordingUiServices {
        bool offUi = false;
        int messageBox(QWidget* p, const QString& t, const QString& c, UINT type) override {
            offUi = offUi || !IsUiThread();
            return RecordingUiServices::messageBox(p, t, c, type);
        }
    } ui;
    ScopedUiServices scope(&ui);
    int r1 = 0, r2 = 0;
    std::thread t([&] {
        r1 = AfxMessageBox("浮点值超出量程，请重新设置!");
        r2 = AfxMessageBox("继续?", MB_YESNO);
    });
    t.join();   // returned without the UI thread's help
    EXPECT_EQ(r1, IDOK);
    EXPECT_EQ(r2, IDNO);
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.boxes.size() == 2; }, 5000));   // shown by the UI thread
    EXPECT_FALSE(ui.offUi);
    EXPECT_EQ(ui.boxes[0].text, QString("浮点值超出量程，请重新设置!"));
    EXPECT_EQ(ui.boxes[0].caption, AppTitle());
}

TEST(MessageBoxes, TheRealServiceNeverBlocksATest) {
    ASSERT_EQ(QGuiApplication::platformName(), QString("offscreen"));
    UiServices real;
    EXPECT_EQ(real.messageBox(nullptr, "删除设备?", AppTitle(), MB_YESNO), IDNO);
    EXPECT_EQ(real.messageBox(nullptr, "设置成功!", AppTitle(), MB_OK), IDOK);
    EXPECT_EQ(real.getSaveFileName(nullptr, "保存", {}, {}), QString());
    EXPECT_EQ(real.getFileNameToAppend(nullptr, {}, {}, {}, "csv"), QString());
}

// The dialog for a file to append to: the save form (Qt's caption and button
// of a save dialog), the default suffix, no question before an existing file
// is taken, a question before a new one, which keeps the dialog open on
// "否"; the dialog itself creates nothing.
TEST(FileDialogs, ToAppendIsTheSaveFormThatAsksBeforeCreating) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath("old.csv");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        const auto dlg = MakeFileDialogToAppend(nullptr, {}, dir.path(), "数据文件(*.csv)", "csv");
        EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dlg->fileMode(), QFileDialog::AnyFile);
        EXPECT_EQ(dlg->windowTitle(), QFileDialog::tr("Save As"));
        EXPECT_EQ(dlg->labelText(QFileDialog::Accept), QFileDialog::tr("&Save"));
        EXPECT_TRUE(dlg->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(dlg->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dlg->defaultSuffix(), QString("csv"));
        EXPECT_EQ(dlg->nameFilters(), QStringList{"数据文件(*.csv)"});
    }

    // answer: that of the question, 0 when none may come; named: the file
    // the typed name stands for.
    struct Case { const char* typed; int answer; bool accepted; const char* named; };
    const Case cases[] = {
        {"old.csv", 0, true, "old.csv"},       // existing: taken as it is
        {"old", 0, true, "old.csv"},           // the suffix makes it the existing one
        {"new", IDNO, false, "new.csv"},       // not created: the dialog stays
        {"new", IDYES, true, "new.csv"},
        {"run.txt", IDYES, true, "run.txt"},   // a suffix of its own is kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        RecordingUiServices ui;
        ScopedUiServices scope(&ui);
        if (c.answer)
            ui.boxAnswers = {c.answer};
        const auto dlg = MakeFileDialogToAppend(nullptr, "选择文件", dir.path(), "数据文件(*.csv)", "csv");
        dlg->selectFile(dir.filePath(c.typed));
        static_cast<QDialog*>(dlg.get())->accept();  // as its button does
        EXPECT_EQ(dlg->result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(dlg->selectedFiles(), QStringList{dir.filePath(c.named)});
        ASSERT_EQ(ui.boxes.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_TRUE(ui.boxes[0].text.startsWith(QString(c.named) + "\n")) << ui.boxes[0].text.toStdString();
            EXPECT_EQ(ui.boxes[0].caption, QString("选择文件"));
            EXPECT_EQ(ui.boxes[0].type & MB_TYPEMASK, UINT(MB_YESNO));
            EXPECT_EQ(ui.boxes[0].parent, dlg.get());
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.csv"});
}

// A window placed over its owner: centred on it, and always inside the
// owner's screen, even when the owner reaches past an edge.
TEST(Dialogs, CentredOverTheOwnerInsideItsScreen) {
    QWidget owner;
    owner.show();
    const QRect area = owner.screen()->availableGeometry();
    QWidget w;
    w.resize(200, 100);
    struct Case { QPoint ownerAt; QSize ownerSize; };
    const Case cases[] = {
        {area.topLeft() + QPoint(50, 40), QSize(400, 300)},         // inside: centred
        {area.topLeft() - QPoint(300, 200), QSize(400, 300)},       // past the top left
        {area.bottomRight() - QPoint(100, 80), QSize(400, 300)},    // past the bottom right
    };
    for (const Case& c : cases) {
        owner.setGeometry(QRect(c.ownerAt, c.ownerSize));
        CenterOver(&w, &owner);
        const QRect placed = w.frameGeometry();
        EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y();
        if (area.contains(owner.frameGeometry())) {
            EXPECT_EQ(placed.center(), owner.frameGeometry().center());
        }
    }
}

// Qt's own dialogs: from a folder without its translations nothing is
// installed (they speak English); from Qt's folder, when present, Chinese.
TEST(QtTranslations, MissingLeaveEnglishAndPresentGiveChinese) {
    auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    if (cancel() == QLatin1String("Cancel")) {
        QTemporaryDir empty;
        EXPECT_FALSE(InstallQtTranslations(empty.path()));
        EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
    }
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "Qt's translations (qt6-translations-l10n) are not installed";
    EXPECT_TRUE(InstallQtTranslations());
    EXPECT_EQ(cancel(), QStringLiteral("取消"));
}

TEST(MessageBoxes, OnlyWebAddressesAreOpened) {
    RecordingUiServices ui;
    EXPECT_TRUE(ui.openUrl(QUrl("https://example.com/")));
    EXPECT_FALSE(ui.openUrl(QUrl("file:///etc/passwd")));
    UiServices real;
    EXPECT_FALSE(real.openUrl(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(real.openUrl(QUrl("javascript:alert(1)")));
}

TEST(Dialogs, ChildDialogsTakeTheirSizeOrTheirPageArea) {
    CPageHost area;
    QWidget plain;
    area.resize(640, 480);
    CDialog panel, loose;   // declared after their parents, destroyed before them
    ASSERT_TRUE(panel.Create(IDD_TEST, &area));
    EXPECT_EQ(panel.geometry(), QRect(0, 0, 640, 480));   // before and after showing
    ASSERT_TRUE(loose.Create(IDD_TEST, &plain));
    EXPECT_EQ(loose.size(), loose.sizeHint());            // the layout's size, not a default
    area.show();
    panel.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area, 5000));
    EXPECT_EQ(panel.geometry(), QRect(0, 0, 640, 480));
    area.resize(700, 500);
    EXPECT_EQ(panel.geometry(), QRect(0, 0, 700, 500));
}

namespace {
// The pattern of a module panel: pages in a tab control, a poll thread that
// hands its reads to the panel and the shown page by sent messages, and the
// destruction order of the class library (window first, then the thread,
// then the pages).
class PollPage : public CDialog {
public:
    PollPage() : CDialog(IDD_PAGE) {
        OnMessage(WM_USER_UPDATEDATA, [this](WPARAM, LPARAM l) { value = int(l); ++updates; return LRESULT(1); });
    }
    int value = -1, updates = 0;
};

class PollPanel : public CDialog {
public:
    PollPanel() : CDialog(IDD_TEST) {
        OnMessage(WM_USER_UPDATEDATA, [this](WPARAM w, LPARAM) { if (w == 2) ++ledRefreshes; return LRESULT(1); });
    }
    ~PollPanel() override {
        m_thread.Stop();   // cuts the 1-second wait short
        m_thread.Join();
        for (auto*& p : m_pages) { p->DestroyWindow(); delete p; p = nullptr; }
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        auto* tab = GetDlgItemAs<CTabCtrl>(1700);
        for (int i = 0; i < 2; ++i) {
            tab->InsertItem(i, QStringLiteral("DI-%1").arg(i));
            m_pages[i] = new PollPage;
            m_pages[i]->Create(IDD_PAGE, tab);
        }
        m_pages[0]->ShowWindow(SW_SHOW);
        HWND self = GetSafeHwnd(), page = m_pages[0]->GetSafeHwnd();
        m_thread.Start([self, page](CWorkerThread& t) {
            int reads = 0;
            while (t.IsRunning()) {
                ++reads;
                ::SendMessage(self, WM_USER_UPDATEDATA, 2, 0);
                ::SendMessage(page, WM_USER_UPDATEDATA, 2, reads);
                t.StopEvent().Wait(reads < 3 ? 1 : 1000);
            }
        });
        return TRUE;
    }
    PollPage* m_pages[2] = {};
    CWorkerThread m_thread;
    int ledRefreshes = 0;
};
}  // namespace

TEST(Dialogs, PanelWithPollThreadAndPagesIsDestroyedWithoutWaitingOutThePause) {
    auto* panel = new PollPanel;
    ASSERT_TRUE(panel->Create(IDD_TEST));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->m_pages[0]->updates >= 3; }, 10000));
    EXPECT_GE(panel->ledRefreshes, 3);
    EXPECT_EQ(panel->m_pages[0]->value, panel->m_pages[0]->updates);
    EXPECT_EQ(panel->m_pages[1]->updates, 0);
    const auto t0 = GetTickCount64();
    panel->DestroyWindow();
    delete panel;   // the thread is in its 1000 ms pause: cut short
    EXPECT_LT(GetTickCount64() - t0, 900u);
}

TEST(Dialogs, DeletingADialogWhoseEditHasFocusNotifiesNothing) {
    // Deleting the dialog takes the focus from its edit while the dialog's
    // own parts are already gone: no notification may reach it then.
    auto* dlg = new TestDlg;
    ASSERT_TRUE(dlg->Create(IDD_TEST));
    dlg->ShowWindow(SW_SHOW);
    QApplication::setActiveWindow(dlg);
    auto* edit = dlg->GetDlgItem(1008);
    edit->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), 2000);
    QTest::keyClicks(edit, "1");
    delete dlg;   // must not call into the half-destroyed dialog
    SUCCEED();
}

namespace {
constexpr UINT IDD_SIZED = 9010;
constexpr UINT IDD_LOOSE = 9011;
const QString kLongItem = QStringLiteral("Pt100(385)(-200~600℃) and some more");
const QString kLongText = QStringLiteral("数据点数(波形刷新间隔为采集间隔时间)");
// A window of 300 x 200 dialog units with a chart's place that takes the
// spare room; a window sized by its layout.  Both get their texts in
// OnInitDialog, after the controls were built (and, made with Create, after
// the dialog was first measured).
const bool regSized =
    RegisterDialogTemplate(DlgTemplate{IDD_SIZED, "sized", {
        C(3000, Ctl::Frame).at(0, 0).style(ctl::Stretch),
        C(3001, Ctl::Group, "side").at(0, 1),
        C(3002, Ctl::Edit).at(0, 0).in(3001).widthFor(kLongText),
    }}.size(300, 200)) &&
    RegisterDialogTemplate({IDD_LOOSE, "loose", {
        C(3100, Ctl::Combo).at(0, 0),
        C(3101, Ctl::Edit).at(1, 0).widthFor(kLongText),
        C(3102, Ctl::Static, "label").at(2, 0),
    }});

class FilledDlg : public CDialog {
public:
    explicit FilledDlg(UINT id) : CDialog(id) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (auto* cb = GetDlgItemAs<QComboBox>(3100)) cb->addItems({QStringLiteral("a"), kLongItem});
        for (int id : {3002, 3101})
            if (GetDlgItem(id)) SetDlgItemText(id, kLongText);
        return TRUE;
    }
};

// The width a line edit shows its text in.
int EditTextRoom(QLineEdit* e) {
    return e->width() - 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) - 2 * 2;
}
}  // namespace

TEST(Dialogs, WindowsTakeTheirTemplateSizeOrTheirLayoutsWithTextsWhole) {
    EXPECT_EQ(DialogUnitsToPixels(760, 411), QSize(1140, 668));   // 6 x 13 pixels per 4 x 8 units
    EXPECT_EQ(DialogUnitsToPixels(695, 393), QSize(1043, 639));
    RecordingUiServices ui;
    ScopedUiServices scope(&ui);
    QSize sized, frame, loose;
    int comboRoom = 0, editRoom = 0, sideRoom = 0;
    ui.modalScripts[IDD_SIZED] = [&](CDialog& d) {
        d.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        sized = d.size();
        frame = d.GetDlgItem(3000)->size();
        sideRoom = EditTextRoom(d.GetDlgItemAs<QLineEdit>(3002));
        d.EndDialog(IDOK);
    };
    FilledDlg a(IDD_SIZED), b(IDD_LOOSE);
    EXPECT_EQ(a.DoModal(), IDOK);
    // A window made with Create, shown later.
    ASSERT_TRUE(b.Create(IDD_LOOSE));
    b.ShowWindow(SW_SHOW);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    loose = b.size();
    auto* cb = b.GetDlgItemAs<QComboBox>(3100);
    QStyleOptionComboBox opt;
    opt.initFrom(cb);
    comboRoom = cb->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb).width();
    editRoom = EditTextRoom(b.GetDlgItemAs<QLineEdit>(3101));
    const QFontMetrics fm(QApplication::font());
    EXPECT_EQ(sized, QSize(450, 325));
    EXPECT_GT(frame.width(), 450 / 3) << "the chart's place takes the spare width";
    EXPECT_GT(frame.height(), 325 * 2 / 3) << "and height";
    EXPECT_GE(sideRoom, fm.horizontalAdvance(kLongText));
    EXPECT_GE(comboRoom, fm.horizontalAdvance(kLongItem)) << "items added after the controls were built";
    EXPECT_GE(editRoom, fm.horizontalAdvance(kLongText));
    EXPECT_EQ(loose, b.sizeHint());
}
