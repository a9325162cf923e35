// Board settings page: UDP search port, idle time-out, password, calibration,
// restart and factory defaults against the simulated module.
#include "BoardSettingPage.h"
#include "DeviceHandles.h"

#include <QLineEdit>

#include "pages_test_util.h"

namespace {

using pagetest::PageTest;
using pagetest::Req;

// Fixture for the board settings page, built against the simulated module and the handle `h` that
// the PageTest base connects.
class BoardPage : public PageTest {
protected:
    // The page fills its edits when it is created, so any fault a test wants those reads to meet
    // is injected before this is called. `EXPECT_TRUE` lets a failed `Create` be reported without
    // aborting, and the page is returned anyway.
    std::unique_ptr<CBaseInfo> MakePage(_DEVICE_INFO info) {
        auto page = std::make_unique<CBaseInfo>(info, nullptr);
        EXPECT_TRUE(page->Create(CBaseInfo::IDD, nullptr));
        return page;
    }
    // Builds the page for the fixture's own connection; the overload taking an info is there for a
    // different handle or IP text.
    std::unique_ptr<CBaseInfo> MakePage() { return MakePage(Info()); }
};

// The edits show what the module holds, and no message box appears whether the reads succeed or
// fail.
TEST_F(BoardPage, ShowsWhatTheModuleHolds) {
    // 60001 is above 32767, so reading it back as a signed 16-bit value would give -5535; the
    // check on the next line keeps it shown as "60001".
    ASSERT_EQ(KVLP7000S_SetUDPSearchPort(h, 60001), 1);
    ASSERT_EQ(KVLP7000S_SetTCPConnectTime(h, 120), 1);
    auto page = MakePage();
    EXPECT_EQ(page->GetDlgItemText(CBaseInfo::IDC_EDIT_UDPPORT), "60001") << "unsigned, not negative";
    EXPECT_EQ(page->GetDlgItemText(CBaseInfo::IDC_EDIT_TIMEOUT), "120");
    EXPECT_TRUE(ui.boxes.empty());

    // Both reads failing: the port stays empty, the time-out shows 0.
    module->inject(sim::Fault::exception(4, 2));
    // The fault injected above covers both reads made on creation. The two edits then fall back
    // differently: the port is left blank and the time-out shows "0".
    auto failed = MakePage();
    EXPECT_EQ(failed->GetDlgItemText(CBaseInfo::IDC_EDIT_UDPPORT), "");
    EXPECT_EQ(failed->GetDlgItemText(CBaseInfo::IDC_EDIT_TIMEOUT), "0");
    EXPECT_TRUE(ui.boxes.empty());
}

// Each case types a value, clicks its set button, and checks the message box and what reached the
// module.
TEST_F(BoardPage, PortAndIdleTimeAreCheckedBeforeTheyAreWritten) {
    auto page = MakePage();
    const QString badPort = "端口号应为1～65535之间的数字,请重新设置!";
    const QString badTime = "超时时间应为5～65535之间的数字,请重新设置!";
    // `edit` and `button` pick the field. `box` is the expected message, and `reg`/`value` is the
    // holding register and the value it must hold afterwards.
    struct Case {
        int edit, button;
        const char* text;
        QString box;       // empty: none
        int reg, value;    // holding register written, -1: nothing written
    };
    // Ports are accepted in 1..65535 and time-outs in 5..65535. " 65535xyz" is accepted as 65535,
    // so a leading space and trailing letters do not reject a value. 65536, 0, "-1", "abc" and ""
    // are refused. "4" is just below the time-out floor and "5" sits on it. A successful time-out
    // write shows no box, while a port write asks for a new search.
    const Case cases[] = {
        {CBaseInfo::IDC_EDIT_UDPPORT, CBaseInfo::IDC_BUTTON_SET_UDPPORT, "6002", "设置成功,请重新搜索模块!", 515, 6002},
        {CBaseInfo::IDC_EDIT_UDPPORT, CBaseInfo::IDC_BUTTON_SET_UDPPORT, " 65535xyz", "设置成功,请重新搜索模块!", 515, 65535},
        {CBaseInfo::IDC_EDIT_UDPPORT, CBaseInfo::IDC_BUTTON_SET_UDPPORT, "65536", badPort, -1, 0},
        {CBaseInfo::IDC_EDIT_UDPPORT, CBaseInfo::IDC_BUTTON_SET_UDPPORT, "0", badPort, -1, 0},
        {CBaseInfo::IDC_EDIT_UDPPORT, CBaseInfo::IDC_BUTTON_SET_UDPPORT, "-1", badPort, -1, 0},
        {CBaseInfo::IDC_EDIT_UDPPORT, CBaseInfo::IDC_BUTTON_SET_UDPPORT, "abc", badPort, -1, 0},
        {CBaseInfo::IDC_EDIT_UDPPORT, CBaseInfo::IDC_BUTTON_SET_UDPPORT, "", badPort, -1, 0},
        {CBaseInfo::IDC_EDIT_TIMEOUT, CBaseInfo::IDC_BUTTON_SET_TIMEOUT, "30", "", 517, 30},
        {CBaseInfo::IDC_EDIT_TIMEOUT, CBaseInfo::IDC_BUTTON_SET_TIMEOUT, "5", "", 517, 5},
        {CBaseInfo::IDC_EDIT_TIMEOUT, CBaseInfo::IDC_BUTTON_SET_TIMEOUT, "4", badTime, -1, 0},
        {CBaseInfo::IDC_EDIT_TIMEOUT, CBaseInfo::IDC_BUTTON_SET_TIMEOUT, "65536", badTime, -1, 0},
        {CBaseInfo::IDC_EDIT_TIMEOUT, CBaseInfo::IDC_BUTTON_SET_TIMEOUT, "x", badTime, -1, 0},
    };
    // Boxes and frames are cleared at the start of every case, so each expectation sees only this
    // click's traffic.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui.boxes.clear();
        module->clearFrames();
        page->SetDlgItemText(c.edit, c.text);
        Click(*page, c.button);
        EXPECT_EQ(Boxes(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        // A refused value must not reach the module at all; not even a read is sent.
        if (c.reg < 0) {
            EXPECT_EQ(module->frameCount(), 0u) << "nothing is written";
        } else {
            // An accepted value goes out as exactly one request of kind 6 addressed to `c.reg`.
            // The simulated register then holds the parsed number.
            EXPECT_EQ(Requests(), (std::vector<Req>{{6, c.reg}}));
            EXPECT_EQ(dev().holding(c.reg), c.value);
        }
    }

    // The module refusing: the failure texts.
    for (auto [edit, button, text, box] : {std::tuple{CBaseInfo::IDC_EDIT_UDPPORT, CBaseInfo::IDC_BUTTON_SET_UDPPORT, "7000", "设置出错!"},
                                           std::tuple{CBaseInfo::IDC_EDIT_TIMEOUT, CBaseInfo::IDC_BUTTON_SET_TIMEOUT, "40", "设置时间出错!"}}) {
        // This part shows the failure texts when the module refuses a valid value, one text per
        // field.
        ui.boxes.clear();
        page->SetDlgItemText(edit, text);
        // The fault is injected after the text is set and right before the click, so it hits the
        // write.
        module->inject(sim::Fault::exception());
        Click(*page, button);
        EXPECT_EQ(Boxes(), QStringList{box});
    }
}

// The password edits mask their input and take six digits at most. Both byte buffers are zeroed
// after every attempt.
TEST_F(BoardPage, PasswordIsSixDigitsHiddenAndClearedAfterTheCall) {
    auto page = MakePage();
    ASSERT_NE(page->m_editOldPassword, nullptr);
    ASSERT_NE(page->m_editNewPassword, nullptr);
    // "12a456" is rejected as a whole, so the edit stays empty rather than holding "12456".
    for (QLineEdit* e : {page->m_editOldPassword, page->m_editNewPassword}) {
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        EXPECT_EQ(e->maxLength(), 6);
        // A typed or pasted non-digit never gets into the edit.
        e->clear();
        e->insert("12a456");
        EXPECT_EQ(e->text(), "");
    }
    const QString badOld = "原密码应该为6位数字,请重新输入!";
    const QString badNew = "新密码应该为6位数字,请重新设置!";
    // `after` is the module's password once the click is done, and `sent` is whether a request of
    // kind 21 went out.
    struct Case {
        const char* oldPw;
        const char* newPw;
        QString box;
        const char* after;  // password of the module afterwards
        bool sent;
    };
    // The module starts at "000000". The old password is checked before the new one, so each
    // bad-old row stops before the new value is looked at. "999999" passes both checks and is
    // sent, but the module refuses it with the change error, and its password stays "000000". The
    // last row changes it again from the value the row before left.
    const Case cases[] = {
        {"00000", "123456", badOld, "000000", false},   // five digits are not sent with a 0 added
        {"", "123456", badOld, "000000", false},
        {"00000a", "123456", badOld, "000000", false},
        {"000000", "12345", badNew, "000000", false},
        {"000000", "12a456", badNew, "000000", false},  // never 120456
        {"000000", "1234567", badNew, "000000", false},
        {"999999", "123456", "更改密码错误!", "000000", true},
        {"000000", "123456", "", "123456", true},
        {"123456", "000042", "", "000042", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.oldPw) + " -> " + c.newPw);
        ui.boxes.clear();
        module->clearFrames();
        // Set as a program would, past the edits' own filter.
        page->m_editOldPassword->setMaxLength(32767);
        page->m_editNewPassword->setMaxLength(32767);
        page->SetDlgItemText(CBaseInfo::IDC_EDIT_OLD_PASSWORD, c.oldPw);
        page->SetDlgItemText(CBaseInfo::IDC_EDIT_NEW_PASSWORD, c.newPw);
        Click(*page, CBaseInfo::IDC_BUTTON_SET_PASSWORD);
        EXPECT_EQ(Boxes(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        EXPECT_EQ(sim::settings::password(dev()), c.after);
        EXPECT_EQ(Sent(21), c.sent);
        // The buffers must be all zero after every case, including the ones where nothing was
        // sent.
        const BYTE zero[6] = {};
        EXPECT_EQ(std::memcmp(page->m_byOldPassword, zero, 6), 0);
        EXPECT_EQ(std::memcmp(page->m_byNewPassword, zero, 6), 0);
    }
}

// Calibration asks the user to reconnect, but unlike a restart it leaves the list entry's handle
// in place.
TEST_F(BoardPage, CalibrationAsksToReconnectAndKeepsTheHandle) {
    _DIALOG_ITEM item{};
    item.info = Info();
    theApp.m_DeviceList.push_back(&item);
    auto page = MakePage();
    Click(*page, CBaseInfo::IDC_BUTTON_CALIBRATE);
    EXPECT_EQ(Boxes(), QStringList{"请重新连接模块!"});
    EXPECT_EQ(sim::settings::calibrations(dev()), 1);
    EXPECT_EQ(item.info.hDevice, h);

    ui.boxes.clear();
    // The refused calibration shows its own error text.
    module->inject(sim::Fault::exception());
    Click(*page, CBaseInfo::IDC_BUTTON_CALIBRATE);
    EXPECT_EQ(Boxes(), QStringList{"设备校准出错!"});
}

// Both buttons act at once, without asking for confirmation. On success they mark this module's
// entry and its panels with `KVL_NO_DEVICE` and release the handle once; the page itself keeps the
// old value.
TEST_F(BoardPage, RestartAndFactoryResetMarkTheEntryAndReleaseItsHandleOnce) {
    struct Case {
        int button;
        const char* ok;
        const char* fail;
        int resets;
    };
    // Both cases expect one restart in the simulator, so a factory reset counts as a restart there
    // as well as a reset.
    for (const Case& c : {Case{CBaseInfo::IDC_BUTTON_RESTART, "重启设备成功，请重新连接模块!", "重启出错!", 0},
                          Case{CBaseInfo::IDC_BUTTON_FACTORY, "恢复出厂设置，请重新连接模块!", "恢复出厂设置出错!", 1}}) {
        SCOPED_TRACE(c.ok);
        TearDown();
        SetUp();
        ui.boxes.clear();
        // A second open connection, which must come through untouched.
        const hDevice other = Connect();
        ASSERT_NE(other, KVL_NO_DEVICE);

        // This module's entry with a main panel and one module panel, and a
        // second module whose IP text differs.
        _DIALOG_ITEM mine{}, theirs{};
        mine.info = Info();
        // The other entry has a different handle and IP text.
        theirs.info = Info(other, "127.0.0.10");
        CKVLP7000S_BaseClass mainPanel(CBaseInfo::IDD, mine.info, "基本信息", FALSE);
        CKVLP7000S_BaseClass funcPanel(CBaseInfo::IDD, mine.info, "DI", TRUE);
        mine.pMainDlg = &mainPanel;
        mine.pFuncDlg[0] = &funcPanel;
        mine.nFuncDlgCount = 1;
        // The other module's entry is listed first, so the page has to find its own entry among
        // several.
        theApp.m_DeviceList.push_back(&theirs);
        theApp.m_DeviceList.push_back(&mine);
        auto page = MakePage();

        // A failure changes nothing.
        module->inject(sim::Fault::exception());
        // A refused command leaves the entry's handle unchanged.
        Click(*page, c.button);
        EXPECT_EQ(Boxes(), QStringList{c.fail});
        EXPECT_EQ(mine.info.hDevice, h);
        ui.boxes.clear();

        // Now succeeds; no fault is pending.
        Click(*page, c.button);  // no confirmation asked
        EXPECT_EQ(Boxes(), QStringList{c.ok});
        EXPECT_EQ(sim::settings::restarts(dev()), 1);
        EXPECT_EQ(sim::settings::factoryResets(dev()), c.resets);
        // The entry and both panels holding `mine.info` lose the handle, while the page's
        // `DeviceHandle()` still returns `h`.
        EXPECT_EQ(mine.info.hDevice, KVL_NO_DEVICE);
        EXPECT_EQ(mainPanel.DeviceHandle(), KVL_NO_DEVICE);
        EXPECT_EQ(funcPanel.DeviceHandle(), KVL_NO_DEVICE);
        EXPECT_EQ(page->DeviceHandle(), h) << "the page keeps its handle";
        EXPECT_EQ(theirs.info.hDevice, other);
        // The old connection was released by the page: a second release finds
        // nothing, and the other module's handle is still open.
        EXPECT_EQ(KVLP7000S_ReleaseDevice(h), 0);
        EXPECT_EQ(KVLP7000S_ReleaseDevice(other), 1);

        // A second click goes to the page's handle, which is gone.
        ui.boxes.clear();
        // The page still sends to the released `h`, so the click fails. The restart count stays at
        // 1.
        Click(*page, c.button);
        EXPECT_EQ(Boxes(), QStringList{c.fail});
        EXPECT_EQ(sim::settings::restarts(dev()), 1);
        // The page goes before the list is cleared. `h` is reset so that the fixture no longer
        // holds the released handle.
        page.reset();
        theApp.m_DeviceList.clear();
        h = KVL_NO_DEVICE;
    }
}

// A restart releases a handle owned by `DeviceHandles` through that owner, and exactly once even
// across two clicks.
TEST_F(BoardPage, RestartRetiresTheOldHandleThroughTheHandleOwnerOnce) {
    auto& handles = zavix::DeviceHandles::Instance();
    // `Adopt` hands `h` to the owner. The release count is taken after the page exists, so only
    // the clicks are counted.
    handles.Adopt(h);
    _DIALOG_ITEM item{};
    item.info = Info();
    theApp.m_DeviceList.push_back(&item);
    auto page = MakePage();
    const int released = handles.ReleaseCount();
    Click(*page, CBaseInfo::IDC_BUTTON_RESTART);
    EXPECT_TRUE(handles.IsReleased(h));
    EXPECT_FALSE(handles.IsLive(h));
    Click(*page, CBaseInfo::IDC_BUTTON_RESTART);  // the page's handle is released: never sent again
    EXPECT_EQ(Boxes(), (QStringList{"重启设备成功，请重新连接模块!", "重启出错!"}));
    // Two clicks raise the count by exactly one.
    EXPECT_EQ(handles.ReleaseCount(), released + 1);
    EXPECT_EQ(item.info.hDevice, KVL_NO_DEVICE);
    EXPECT_EQ(page->DeviceHandle(), h);
    h = KVL_NO_DEVICE;
}

}  // namespace
