// The time-out, colour, prompt-settings and about dialogs, and Config.ini.
#include "AboutDlg.h"
#include "DisplayListInfo.h"
#include "SetColor.h"
#include "SetTimeOut.h"
#include "Zavix.h"
#include "ZavixDoc.h"
#include "resource.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app_test_util.h"

namespace {

// Gives each test a temporary program directory, so that Config.ini is read from and written to a
// fresh, empty folder. It also resets the application's settings to known starting values and
// attaches a document to the application for the duration of the test.
class Settings : public ::testing::Test {
protected:
    // Later tests compare against these exact values. For example, TimeOutDialog expects a
    // rejected entry to leave 100 in place, and the prompt tests start from mask 0x1110.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        theApp.m_nSendTimeout = theApp.m_nRecvTimeout = 100;
        theApp.m_nReconnectInterval = 5;
        theApp.m_nReconnectCount = -1;
        theApp.m_nLogMask = 0x1110;
        theApp.m_crBackground = CZavixApp::kDefaultBackground;
        theApp.m_crFrame = CZavixApp::kDefaultFrame;
        theApp.m_pDoc = &doc;
    }
    void TearDown() override {
        // Clears the scripted colour chooser so that no later test inherits it. The document
        // pointer is cleared because `doc` is destroyed together with the fixture.
        CSetColor::SetColorChooser({});
        theApp.m_pDoc = nullptr;
        theApp.m_nLogMask = 0x1110;
    }
    QString IniPath() const { return dir.filePath(QStringLiteral("Config.ini")); }
    void WriteIni(const QByteArray& content) {
        QFile f(IniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QByteArray ReadIni() const {
        QFile f(IniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // If the control is missing or is not a button, the failed ASSERT returns only from this
    // helper. The calling test goes on, with the failure recorded.
    static void Click(CDialog& dlg, int id) {
        auto* b = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }

    // `dir` is declared before `env` so that it is constructed first. That way `dir.path()` is
    // valid when `env` points ZAVIX_PROGRAM_DIR at it.
    QTemporaryDir dir;
    apptest::ScopedEnv env{"ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path())};
    apptest::ScriptedUi ui;
    CZavixDoc doc;
};

// With no Config.ini present, LoadColors overwrites the placeholder 1 with the built-in values.
TEST_F(Settings, ColoursWithoutConfigIni) {
    theApp.m_crBackground = theApp.m_crFrame = 1;
    theApp.LoadColors();
    EXPECT_EQ(theApp.m_crBackground, 12048549u);
    EXPECT_EQ(theApp.m_crFrame, 12632256u);

    // "背景颜色" confirmed: the colours change for this run, no file appears.
    CSetColor::SetColorChooser([](COLORREF) { return std::optional<COLORREF>(RGB(1, 2, 3)); });
    // Clicking the background label runs the chooser, which answers RGB(1,2,3). The dialog is then
    // cancelled, yet the new colour still applies to this run. Because no Config.ini exists, none
    // is created, so the next LoadColors falls back to the built-in colour.
    ui.modalScripts[CSetColor::IDD] = [](CDialog& dlg) {
        QTest::mouseClick(dlg.GetDlgItem(CSetColor::IDC_STATIC_BKCOLOR), Qt::LeftButton);
        dlg.EndDialog(IDCANCEL);
    };
    doc.OnBackgroundColor();
    EXPECT_EQ(theApp.m_crBackground, RGB(1, 2, 3));
    EXPECT_FALSE(QFile::exists(IniPath()));
    theApp.LoadColors();  // the next start
    EXPECT_EQ(theApp.m_crBackground, 12048549u);
}

// The section and key names match in any case, and spaces around '=' are accepted. A key that is
// missing or not a number yields 0. A file without a [Color] section yields 0 for both colours.
// Each case's expected frame of 0 shows that values do not carry over from the previous case.
TEST_F(Settings, ColoursFromConfigIni) {
    struct Case {
        QByteArray ini;
        COLORREF background, frame;
    } cases[] = {
        {"[Color]\r\nbackground=255\r\n", RGB(255, 0, 0), 0},
        {"[Color]\r\nbackground=65280\r\nframe=16711680\r\n", RGB(0, 255, 0), RGB(0, 0, 255)},
        {"[color]\r\nBACKGROUND = 12\r\nframe=abc\r\n", 12, 0},
        {"[Other]\r\nbackground=255\r\n", 0, 0},
    };
    for (const Case& c : cases) {
        WriteIni(c.ini);
        theApp.LoadColors();
        EXPECT_EQ(theApp.m_crBackground, c.background) << c.ini.toStdString();
        EXPECT_EQ(theApp.m_crFrame, c.frame) << c.ini.toStdString();
    }
}

TEST_F(Settings, ColourCommandWritesAnExistingConfigIni) {
    WriteIni("; settings\r\n[Color]\r\nbackground=255\r\n[About]\r\nWebAddress=https://example.invalid/\r\n");
    std::vector<COLORREF> answers = {RGB(10, 20, 30), RGB(40, 50, 60)};
    // The chooser is offered RGB(0,0,0) both times. It hands out the answers in order: the first
    // click gets the background, the second the frame.
    CSetColor::SetColorChooser([&](COLORREF initial) -> std::optional<COLORREF> {
        EXPECT_EQ(initial, RGB(0, 0, 0));
        COLORREF c = answers.front();
        answers.erase(answers.begin());
        return c;
    });
    ui.modalScripts[CSetColor::IDD] = [](CDialog& dlg) {
        QTest::mouseClick(dlg.GetDlgItem(CSetColor::IDC_STATIC_BKCOLOR), Qt::LeftButton);
        QTest::mouseClick(dlg.GetDlgItem(CSetColor::IDC_STATIC_FRAMECOLOR), Qt::LeftButton);
    };
    doc.OnBackgroundColor();
    EXPECT_EQ(theApp.m_crBackground, RGB(10, 20, 30));
    EXPECT_EQ(theApp.m_crFrame, RGB(40, 50, 60));
    // When an existing file is rewritten, the leading comment line and the [About] section are
    // kept. Only the two colour keys change.
    const QByteArray ini = ReadIni();
    EXPECT_TRUE(ini.contains("background=" + QByteArray::number(RGB(10, 20, 30)))) << ini.toStdString();
    EXPECT_TRUE(ini.contains("frame=" + QByteArray::number(RGB(40, 50, 60)))) << ini.toStdString();
    EXPECT_TRUE(ini.startsWith("; settings\r\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("WebAddress=https://example.invalid/")) << ini.toStdString();

    theApp.LoadColors();
    EXPECT_EQ(theApp.m_crBackground, RGB(10, 20, 30));
    EXPECT_EQ(theApp.m_crFrame, RGB(40, 50, 60));
    EXPECT_EQ(theApp.m_strWebAddress, QStringLiteral("https://example.invalid/"));
}

// A chooser that returns no value leaves both colours as they were. The label texts and the title
// are checked as the dialog shows them.
TEST_F(Settings, ColourDialogCancelKeepsTheColour) {
    CSetColor::SetColorChooser([](COLORREF) { return std::optional<COLORREF>(); });
    CSetColor dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.OnClickBackground();
    dlg.OnClickFrame();
    EXPECT_EQ(theApp.m_crBackground, CZavixApp::kDefaultBackground);
    EXPECT_EQ(theApp.m_crFrame, CZavixApp::kDefaultFrame);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("颜色设置"));
    EXPECT_EQ(dlg.GetDlgItemText(CSetColor::IDC_STATIC_BKCOLOR), QStringLiteral("点击选择窗体背景颜色"));
    EXPECT_EQ(dlg.GetDlgItemText(CSetColor::IDC_STATIC_FRAMECOLOR), QStringLiteral("点击选择边框颜色"));
}

// Each row lists the four texts typed in and the values expected afterwards. A rejected or
// out-of-range field keeps its previous value: send 10 stays at 100, receive 60001 stays at 100,
// and interval 0 stays at 5. Leading blanks are accepted (" 250"), but trailing letters reject the
// send field ("300x"). The count takes the leading number of "12abc" and shows that text
// unchanged. It turns "" into 0 and brings -5 up to -1.
TEST_F(Settings, TimeOutDialog) {
    struct Case {
        const char* send;
        const char* recv;
        const char* interval;
        const char* count;
        int expSend, expRecv, expInterval, expCount;
        const char* countShown;
    } cases[] = {
        {"10", "60000", "86400", "-5", 100, 60000, 86400, -1, "-1"},  // below range: the last position
        {"20", "abc", "0", "0", 20, 100, 5, 0, "0"},
        {" 250", "60001", "1", "3", 250, 100, 1, 3, "3"},
        {"300x", "-20", "65536", "", 100, 100, 65536, 0, ""},
        {"500", "500", "7", "12abc", 500, 500, 7, 12, "12abc"},
    };
    for (const Case& c : cases) {
        // Resets the settings before each row, since "保存" stores them and the next row would
        // otherwise start from them.
        theApp.m_nSendTimeout = theApp.m_nRecvTimeout = 100;
        theApp.m_nReconnectInterval = 5;
        theApp.m_nReconnectCount = 3;
        QString shown;
        ui.modalScripts[CSetTimeOut::IDD] = [&](CDialog& dlg) {
            // The count always opens as "-1"; the others show the settings.
            EXPECT_EQ(dlg.GetDlgItemText(CSetTimeOut::IDC_EDIT_RECONNECT_COUNT), QStringLiteral("-1"));
            EXPECT_EQ(dlg.GetDlgItemText(CSetTimeOut::IDC_EDIT_SEND_TIMEOUT), QStringLiteral("100"));
            EXPECT_EQ(dlg.GetDlgItemText(CSetTimeOut::IDC_EDIT_RECONNECT_INTERVAL), QStringLiteral("5"));
            dlg.SetDlgItemText(CSetTimeOut::IDC_EDIT_SEND_TIMEOUT, QString::fromUtf8(c.send));
            dlg.SetDlgItemText(CSetTimeOut::IDC_EDIT_RECV_TIMEOUT, QString::fromUtf8(c.recv));
            dlg.SetDlgItemText(CSetTimeOut::IDC_EDIT_RECONNECT_INTERVAL, QString::fromUtf8(c.interval));
            dlg.SetDlgItemText(CSetTimeOut::IDC_EDIT_RECONNECT_COUNT, QString::fromUtf8(c.count));
            // IDOK stores the values without ending the dialog, so the count shown afterwards can
            // still be read. IDCANCEL then closes it.
            Click(dlg, IDOK);  // "保存" stores and stays open
            EXPECT_FALSE(dlg.IsEnded());
            shown = dlg.GetDlgItemText(CSetTimeOut::IDC_EDIT_RECONNECT_COUNT);
            Click(dlg, IDCANCEL);
        };
        doc.OnTimeOutSettings();
        EXPECT_EQ(theApp.m_nSendTimeout, c.expSend) << c.send;
        EXPECT_EQ(theApp.m_nRecvTimeout, c.expRecv) << c.recv;
        EXPECT_EQ(theApp.m_nReconnectInterval, c.expInterval) << c.interval;
        EXPECT_EQ(theApp.m_nReconnectCount, c.expCount) << c.count;
        EXPECT_EQ(shown, QString::fromUtf8(c.countShown)) << c.count;
    }

    // "关闭" alone changes nothing; "保存" without a change stores -1.
    theApp.m_nSendTimeout = 100;
    theApp.m_nReconnectCount = 3;
    // Closing alone keeps the stored count of 3. Saving straight away stores the -1 the count
    // field opened with, while the other fields keep their settings.
    ui.modalScripts[CSetTimeOut::IDD] = [&](CDialog& dlg) { Click(dlg, IDCANCEL); };
    doc.OnTimeOutSettings();
    EXPECT_EQ(theApp.m_nReconnectCount, 3);
    ui.modalScripts[CSetTimeOut::IDD] = [&](CDialog& dlg) {
        Click(dlg, IDOK);
        Click(dlg, IDCANCEL);
    };
    doc.OnTimeOutSettings();
    EXPECT_EQ(theApp.m_nReconnectCount, -1);
    EXPECT_EQ(theApp.m_nSendTimeout, 100);
}

// OnOK takes each value from the position its spin control holds, not from the edit text. After
// one step up the send value is 101, so typing "5" into the edit is ignored.
TEST_F(Settings, TimeOutArrowsMoveThePositionKept) {
    CSetTimeOut dlg;
    ASSERT_TRUE(dlg.Create());
    auto* spin = dlg.GetDlgItemAs<CSpinButtonCtrl>(CSetTimeOut::IDC_SPIN_SEND_TIMEOUT);
    ASSERT_NE(spin, nullptr);
    spin->Step(+1);
    EXPECT_EQ(dlg.GetDlgItemText(CSetTimeOut::IDC_EDIT_SEND_TIMEOUT), QStringLiteral("101"));
    QTest::keyClick(dlg.GetDlgItem(CSetTimeOut::IDC_EDIT_RECONNECT_INTERVAL), Qt::Key_Up);  // arrow keys step too
    EXPECT_EQ(dlg.GetDlgItemText(CSetTimeOut::IDC_EDIT_RECONNECT_INTERVAL), QStringLiteral("6"));
    dlg.SetDlgItemText(CSetTimeOut::IDC_EDIT_SEND_TIMEOUT, QStringLiteral("5"));  // not taken
    dlg.OnOK();
    EXPECT_EQ(theApp.m_nSendTimeout, 101);
}

TEST_F(Settings, PromptSettingsEditTheMask) {
    struct Check {
        int id;
        int bit;
    } checks[] = {{CDisplayListInfo::IDC_CHECK_SET_OK, LOG_SET_OK}, {CDisplayListInfo::IDC_CHECK_SET_FAIL, LOG_SET_FAIL},
                  {CDisplayListInfo::IDC_CHECK_GET_OK, LOG_GET_OK}, {CDisplayListInfo::IDC_CHECK_GET_FAIL, LOG_GET_FAIL}};
    // The check boxes open from mask 0x1110. Each click changes theApp.m_nLogMask at once:
    // checking GET_OK turns 0x1110 into 0x1111. The loop then unchecks every box that is still
    // checked, so the mask is 0 after the dialog closes.
    ui.modalScripts[CDisplayListInfo::IDD] = [&](CDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("提示信息配置"));
        for (const Check& c : checks)
            EXPECT_EQ(dlg.IsDlgButtonChecked(c.id) == BST_CHECKED, (0x1110 & c.bit) != 0) << c.id;
        EXPECT_EQ(dlg.GetDlgItemText(CDisplayListInfo::IDC_CHECK_GET_OK), QStringLiteral("获取(读取)成功信息"));
        Click(dlg, CDisplayListInfo::IDC_CHECK_GET_OK);
        EXPECT_EQ(theApp.m_nLogMask, 0x1111);  // takes effect at once
        for (const Check& c : checks)
            if (dlg.IsDlgButtonChecked(c.id) == BST_CHECKED)
                Click(dlg, c.id);
        // Closed with the close box: the change stays.
    };
    doc.OnPromptSettings();
    EXPECT_EQ(theApp.m_nLogMask, 0);

    // Each case gives a starting mask, a check-box id and its new state, and the mask ApplyCheck
    // returns. An unknown id such as 1234 returns the mask unchanged. For 0x7FFFF, unchecking
    // SET_OK returns 0xF0FF.
    struct Case {
        int mask;
        UINT id;
        BOOL checked;
        int result;
    } cases[] = {
        {0x1110, CDisplayListInfo::IDC_CHECK_GET_OK, TRUE, 0x1111},   {0x1110, CDisplayListInfo::IDC_CHECK_SET_FAIL, FALSE, 0x0110},
        {0x0003, CDisplayListInfo::IDC_CHECK_GET_FAIL, TRUE, 0x0013}, {0x7FFFF, CDisplayListInfo::IDC_CHECK_SET_OK, FALSE, 0xF0FF},
        {0x1110, 1234, TRUE, 0x1110},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDisplayListInfo::ApplyCheck(c.mask, c.id, c.checked), c.result) << std::hex << c.mask;
}

TEST_F(Settings, AboutBoxOpensTheWebAddressOfTheSettings) {
    theApp.m_strWebAddress = QStringLiteral("https://www.example.invalid/zavix");
    // The link button shows the configured address. Clicking it opens that address exactly once,
    // and only the about dialog runs modally.
    ui.modalScripts[CAboutDlg::IDD] = [&](CDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("关于 Zavix"));
        EXPECT_EQ(dlg.GetDlgItemText(CAboutDlg::IDC_BUTTON_WEBLINK), theApp.m_strWebAddress);
        Click(dlg, CAboutDlg::IDC_BUTTON_WEBLINK);
        Click(dlg, IDOK);
    };
    theApp.OnAppAbout();
    ASSERT_EQ(ui.openedUrls.size(), 1u);
    EXPECT_EQ(ui.openedUrls[0], QUrl(QStringLiteral("https://www.example.invalid/zavix")));
    EXPECT_EQ(ui.modalRuns, std::vector<UINT>{CAboutDlg::IDD});

    // Anything but an http or https address is not opened.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "www.example.invalid", "http://",
                                "ftp://example.invalid/", "https://exa mple.invalid/"}) {
        // Each of these addresses is refused, so the list of opened URLs stays at the single entry
        // from the first part of the test.
        theApp.m_strWebAddress = QString::fromUtf8(address);
        CAboutDlg dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.OnBnClickedWebLink();
        EXPECT_EQ(ui.openedUrls.size(), 1u) << address;
    }
}

}  // namespace
