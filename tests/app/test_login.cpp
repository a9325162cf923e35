// The login dialog against a simulated module, and the device-information
// panel with its tabs and page slots.
#include "tree_test_util.h"

#include "OperationLog.h"

#include <TitleTab.h>

#include <QGroupBox>
#include <QTabBar>
#include <QTest>

namespace treetest {
namespace {

// Fixture over TreeTest: Record opens a real handle to a simulated module and keeps it in handles,
// and Run installs a script under CLogin::IDD and returns what DoModal gives once the scripted UI
// has run it.
class LoginTest : public TreeTest {
protected:
    // A record of a connected module, not listed in the tree.  The first
    // exchange of a new connection (its version read) may outlast the short
    // time-out on a loaded machine: the attempt is made again, within a
    // bound.
    _DEVICE_INFO Record(sim::Module& m) {
        // Value-initialised, so every field not set below is zero.
        _DEVICE_INFO info{};
        QElapsedTimer bound;
        bound.start();
        // Repeats KVLP7000S_CreateDevice until it returns a handle other than KVL_NO_DEVICE or
        // 10000 ms have passed since the first attempt.
        do
            info.hDevice = KVLP7000S_CreateDevice(m.address().c_str(), m.port(), 200, 300);
        while (info.hDevice == KVL_NO_DEVICE && bound.elapsed() < 10000);
        // A connection still failing after the bound fails the test, but the record is still
        // returned and its handle still stored.
        EXPECT_NE(info.hDevice, KVL_NO_DEVICE);
        std::strncpy(info.szIP, m.address().c_str(), 15);
        // The version is a fixed text, not one read from the module.
        std::memcpy(info.szVersion, "KVL-P7141S V2.06", 16);
        // Kept so that TearDown releases every handle this test opened.
        handles.push_back(info.hDevice);
        return info;
    }
    // The handles are released before the base fixture's teardown runs.
    void TearDown() override {
        for (hDevice h : handles)
            KVLP7000S_ReleaseDevice(h);
        TreeTest::TearDown();
    }
    // Runs the dialog modally with the script; returns DoModal's result.
    INT_PTR Run(const _DEVICE_INFO& info, std::function<void(CDialog&)> script) {
        // Scripts are keyed by dialog template, so a later Run with the same IDD replaces the
        // earlier script.
        ui.modalScripts[CLogin::IDD] = std::move(script);
        CLogin dlg(info, nullptr);
        return dlg.DoModal();
    }
    static QLineEdit* Password(CDialog& d) { return d.GetDlgItemAs<QLineEdit>(CLogin::IDC_EDIT_PASSWORD); }
    static void Press(CDialog& d) { qobject_cast<QPushButton*>(d.GetDlgItem(CLogin::IDC_BUTTON_LOGIN))->click(); }

    std::vector<hDevice> handles;
};

// Typing "1a2b3-4 56789" leaves "123456": the letters, the dash and the space are refused, and the
// maximum length of 6 stops 7, 8 and 9. Cancelling ends with IDCANCEL and no message box.
TEST_F(LoginTest, ControlsOfTheDialog) {
    auto& m = StartModule("KVL-P7141S", 2);
    const INT_PTR r = Run(Record(m), [](CDialog& d) {
        EXPECT_EQ(d.GetWindowText(), QStringLiteral("用户登陆"));
        auto* user = d.GetDlgItemAs<QLineEdit>(CLogin::IDC_EDIT_USER);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->text(), QStringLiteral("Admin"));
        EXPECT_FALSE(user->isEnabled());
        QLineEdit* pw = Password(d);
        ASSERT_NE(pw, nullptr);
        EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
        EXPECT_EQ(pw->maxLength(), 6);
        // Digits only, at most six of them.
        pw->setFocus();
        QTest::keyClicks(pw, QStringLiteral("1a2b3-4 56789"));
        EXPECT_EQ(pw->text(), QStringLiteral("123456"));
        auto* login = qobject_cast<QPushButton*>(d.GetDlgItem(CLogin::IDC_BUTTON_LOGIN));
        ASSERT_NE(login, nullptr);
        EXPECT_TRUE(login->isDefault());
        ASSERT_NE(d.GetDlgItem(IDCANCEL), nullptr);
        qobject_cast<QPushButton*>(d.GetDlgItem(IDCANCEL))->click();
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_TRUE(ui.boxes.empty());
}

// frames are cleared after Record, so a frame count of 0 shows that neither the empty text nor the
// five-digit one sent a request. Each still shows the length message once and leaves the dialog
// open.
TEST_F(LoginTest, WrongLengthMakesNoDeviceCall) {
    auto& m = StartModule("KVL-P7141S", 2);
    const _DEVICE_INFO info = Record(m);
    m.clearFrames();
    const INT_PTR r = Run(info, [](CDialog& d) {
        for (const char* typed : {"", "12345"}) {
            Password(d)->setText(QString::fromLatin1(typed));
            Press(d);
            EXPECT_FALSE(d.IsEnded());
        }
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(BoxTexts(), std::vector<QString>(2, QStringLiteral("密码错误,应为6位数字,请重新输入!")));
    EXPECT_EQ(m.frameCount(), 0u);
}

// A wrong six-digit password gives one "密码输入错误!" and the dialog stays open; the right one, entered
// with Return, ends it with IDOK.
TEST_F(LoginTest, PasswordGoesAsDigitValuesAndEnterLogsIn) {
    auto& m = StartModule("KVL-P7141S", 2);
    sim::settings::setPassword(m.device(), "731902");
    const _DEVICE_INFO info = Record(m);
    m.clearFrames();
    const INT_PTR r = Run(info, [](CDialog& d) {
        QLineEdit* pw = Password(d);
        pw->setText(QStringLiteral("000000"));
        Press(d);
        EXPECT_FALSE(d.IsEnded());
        // Enter in the password edit acts as the log-in button.
        pw->setText(QStringLiteral("731902"));
        QTest::keyClick(pw, Qt::Key_Return);
        EXPECT_TRUE(d.IsEnded());
        // Ends the dialog anyway if Return failed, so that DoModal still returns and the checks
        // below still run.
        if (!d.IsEnded())
            d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("密码输入错误!")});
    // The last request carried the digits 7 3 1 9 0 2 as values, then six
    // zero bytes for the new password.
    const std::vector<uint8_t> frame = m.lastFrame();
    // Digit values 0 to 9, not the character codes of the digits.
    const uint8_t digits[6] = {7, 3, 1, 9, 0, 2};
    const uint8_t zeros[6] = {};
    // The first place where the six digit values occur in the last frame; the six bytes after it
    // must all be zero.
    auto at = std::search(frame.begin(), frame.end(), digits, digits + 6);
    ASSERT_NE(at, frame.end());
    EXPECT_TRUE(std::equal(zeros, zeros + 6, at + 6));
    // Nothing of the password reaches the operation log.
    EXPECT_EQ(theApp.m_pDoc->Log()->Count(), 0);
}

// A module that never answers the log-in request gets the same message as a wrong password, and
// the dialog stays open.
TEST_F(LoginTest, SilentModuleIsAWrongPassword) {
    auto& m = StartModule("KVL-P7141S", 2);
    const _DEVICE_INFO info = Record(m);
    m.inject(sim::Fault::noReply());
    const INT_PTR r = Run(info, [&](CDialog& d) {
        Password(d)->setText(QString::fromLatin1(sim::kDefaultPassword));
        Press(d);
        EXPECT_FALSE(d.IsEnded());
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("密码输入错误!")});
    // A module that is not connected at all: the same.
    _DEVICE_INFO none = info;
    none.hDevice = KVL_NO_DEVICE;
    // Cleared so that the check below sees only the message from the second run.
    ui.boxes.clear();
    Run(none, [&](CDialog& d) {
        Password(d)->setText(QString::fromLatin1(sim::kDefaultPassword));
        Press(d);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("密码输入错误!")});
}

// PasswordDigits accepts exactly six characters: 5 and 7 are refused. Each character becomes its
// digit value, so "90a1 7" gives 9 0 0 1 0 7, with the letter and the space giving 0.
TEST(LoginDigits, SixCharactersToDigitValues) {
    BYTE d[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(CLogin::PasswordDigits(QStringLiteral("12345"), d));
    EXPECT_FALSE(CLogin::PasswordDigits(QStringLiteral("1234567"), d));
    ASSERT_TRUE(CLogin::PasswordDigits(QStringLiteral("90a1 7"), d));
    const BYTE want[6] = {9, 0, 0, 1, 0, 7};  // a character that is not a digit gives 0
    EXPECT_TRUE(std::equal(d, d + 6, want));
}

// ---- Device-information panel ------------------------------------------------

class BaseInfoTest : public TreeTest {
protected:
    // Every tab's page factory is swapped for one that makes FakePage from the registered fake
    // template, and each previous slot is kept in saved.
    void SetUp() override {
        TreeTest::SetUp();
        RegisterFakeTemplates();
        for (int tab = 0; tab < CKVLP7000SBaseInfo::TabCount; ++tab)
            CKVLP7000SBaseInfo::SetPageFactory(tab, MakeBaseInfoPage<FakePage>, kFakePageDialog, &saved[tab]);
    }
    // The saved factories are put back before the base teardown, so the swap does not reach later
    // tests.
    void TearDown() override {
        for (int tab = 0; tab < CKVLP7000SBaseInfo::TabCount; ++tab)
            CKVLP7000SBaseInfo::SetPageFactory(tab, saved[tab].make, saved[tab].dialog);
        TreeTest::TearDown();
    }
    // One saved slot per tab, zero until SetUp fills it.
    CKVLP7000SBaseInfo::PageSlot saved[CKVLP7000SBaseInfo::TabCount] = {};
};

TEST_F(BaseInfoTest, TabsTitleAndPages) {
    auto& m = StartModule("KVL-P7178S", 2);
    _DIALOG_ITEM* e = AddConnected(m);
    auto* panel = qobject_cast<CKVLP7000SBaseInfo*>(e->pMainDlg);
    ASSERT_NE(panel, nullptr);
    // The title joins "7178S" from the model name with the module's address 127.0.0.2.
    EXPECT_EQ(panel->m_strTitle, QStringLiteral("7178S_基本信息(127.0.0.2)"));
    EXPECT_FALSE(panel->m_bMainPanel);
    ASSERT_NE(panel->TitleBox(), nullptr);
    EXPECT_EQ(panel->TitleBox()->text(), QStringLiteral("KVL-P7178S 设备基本信息"));
    auto* group = panel->GetDlgItemAs<QGroupBox>(CKVLP7000SBaseInfo::IDC_GROUP);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral("设备基本信息"));

    CEnTabCtrl* tabs = panel->TabCtrl();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->GetItemCount(), 4);
    const char* captions[] = {"板卡设置", "IP/MAC过滤", "定时数据发送", "软件看门狗"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tabs->GetItemText(i), QString::fromUtf8(captions[i]));
    EXPECT_EQ(tabs->GetCurSel(), 0);
    // One page per tab; each page is also listed as a panel of the tree and uses the entry's
    // device handle and address.
    EXPECT_EQ(FakePage::alive, 4);
    for (int i = 0; i < 4; ++i) {
        CKVLP7000S_BaseClass* page = panel->GetPage(i);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(tree->HasPanel(page));
        EXPECT_EQ(page->DeviceHandle(), LoadDeviceHandle(e->info));
        EXPECT_EQ(page->m_strIP, QStringLiteral("127.0.0.2"));
    }

    // Shown: the board page only; the title bar never.
    ScriptLogin({QString::fromLatin1(sim::kDefaultPassword)});
    tree->setCurrentItem(Node(e));
    EXPECT_TRUE(panel->GetPage(0)->isVisible());
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(panel->GetPage(i)->isVisible());
    EXPECT_FALSE(panel->TitleBox()->isVisible());

    // The user picks the tabs: one page at a time; the timed-sending page is
    // disabled every time it is shown.
    for (int sel : {2, 1, 3, 2, 0}) {
        tabs->TabBar()->setCurrentIndex(sel);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(panel->GetPage(i)->isVisible(), i == sel) << "tab " << sel << " page " << i;
        if (sel == 2) {
            EXPECT_FALSE(panel->GetPage(2)->isEnabled());
        }
    }

    // Deleting the module takes the pages out of the list and destroys them.
    std::vector<CKVLP7000S_BaseClass*> pages;
    for (int i = 0; i < 4; ++i)
        pages.push_back(panel->GetPage(i));
    // Removing the module by its address destroys all four pages, so FakePage::alive drops to 0
    // and the panel list is left empty.
    tree->DeleteDeviceByIP("127.0.0.2");
    EXPECT_EQ(FakePage::alive, 0);
    for (CKVLP7000S_BaseClass* p : pages)
        EXPECT_FALSE(tree->HasPanel(p));
    EXPECT_TRUE(tree->m_PanelList.empty());
}

// The filter tab has no factory, and the watchdog tab names dialog 4242, for which no template is
// registered. Both pages stay null while all four tabs remain, so only two pages exist and only
// two panels are listed.
TEST_F(BaseInfoTest, MissingPagesLeaveTheirTabsEmpty) {
    CKVLP7000SBaseInfo::SetPageFactory(CKVLP7000SBaseInfo::TabFilter, nullptr);
    CKVLP7000SBaseInfo::SetPageFactory(CKVLP7000SBaseInfo::TabWatchDog, MakeBaseInfoPage<FakePage>, 4242);  // no template
    auto& m = StartModule("KVL-P7141S", 2);
    _DIALOG_ITEM* e = AddConnected(m);
    auto* panel = qobject_cast<CKVLP7000SBaseInfo*>(e->pMainDlg);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->TabCtrl()->GetItemCount(), 4);
    EXPECT_NE(panel->GetPage(0), nullptr);
    EXPECT_EQ(panel->GetPage(1), nullptr);
    EXPECT_NE(panel->GetPage(2), nullptr);
    EXPECT_EQ(panel->GetPage(3), nullptr);
    EXPECT_EQ(FakePage::alive, 2);
    EXPECT_EQ(tree->m_PanelList.size(), 2u);
    // Choosing the empty filter tab still hides the board page.
    panel->TabCtrl()->TabBar()->setCurrentIndex(1);
    EXPECT_FALSE(panel->GetPage(0)->isVisible());
}

}  // namespace
}  // namespace treetest
