// The network dialogs: "网络配置信息" against a simulated module on loopback
// (what it shows, what it writes, what it refuses to write), and what the
// set-IP-by-MAC panel proposes.  The panel's "设  置" broadcasts, so it is
// tested in tests/app_netns.
#include "DlgLink.h"
#include "ModifyIP.h"
#include "NetWorkSetting.h"
#include "Zavix.h"

#include <controls.h>
#include <server.h>
#include <settings.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_test_util.h"

namespace {

std::string SavedIP() {
    char buf[16] = {};
    KVLP7000S_LoadIPAddress(buf);
    return buf;
}

class NetDlg : public ::testing::Test {
protected:
    // The order matters. The module must be listening before the handle is created, and the record
    // is built from the live config and version. clearFrames then drops the frames of those setup
    // reads, so a later frameCount() of 0 counts only what the dialog sent.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(mod.start()) << mod.error();
        // No test here waits for a time-out: room for a loaded machine.
        h = KVLP7000S_CreateDevice("127.0.0.80", mod.port(), 5000, 5000);
        ASSERT_NE(h, KVL_NO_DEVICE);
        _NETWORK_CONFIG cfg{};
        ASSERT_EQ(KVLP7000S_GetNetworkConfig(h, &cfg), 1);
        char version[50] = {};
        ASSERT_EQ(KVLP7000S_GetDeviceVersion(h, version), 1);
        BuildConnectedRecord(info, h, cfg, version, sizeof version);
        // Copies the four letters and their NUL.
        std::memcpy(info.szName, "Pump", 5);
        mod.clearFrames();
        // This is the baseline that every refused or failed write must leave in place.
        ASSERT_EQ(KVLP7000S_SaveIPAddress("127.0.0.1"), 1);
    }
    void TearDown() override { KVLP7000S_ReleaseDevice(h); }

    // Builds a modeless dialog on the fixture's info, so any change to info made before the call
    // shows up in the dialog. It uses EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    std::unique_ptr<CModifyIP> Open() {
        auto dlg = std::make_unique<CModifyIP>(&info, nullptr);
        EXPECT_TRUE(dlg->Create(CModifyIP::IDD, nullptr));
        return dlg;
    }
    static CIPAddressCtrl* Ip(CModifyIP& d, int id) { return d.GetDlgItemAs<CIPAddressCtrl>(id); }
    static bool Enabled(CWnd& d, int id) { return platform::IsWindowEnabled(d.GetDlgItem(id)) != FALSE; }

    // dir is declared before configDir because members are built in declaration order, and
    // configDir's initializer reads dir.path().
    QTemporaryDir dir;
    apptest::ScopedEnv configDir{"XDG_CONFIG_HOME", QFile::encodeName(dir.path())};
    apptest::ScriptedUi ui;
    sim::Module mod{"KVL-P7178S", "127.0.0.80"};
    hDevice h = KVL_NO_DEVICE;
    // Zero-initialized here, then filled by BuildConnectedRecord in SetUp.
    _DEVICE_INFO info{};
};

// IP mode 1 selects combo entry 1, and that disables the new address, mask and gateway. Entry 0
// enables them again once the selection handler runs.
TEST_F(NetDlg, ShowsTheRecordAndDisablesTheAddressesUnlessStatic) {
    info.nIPMode = 1;
    std::strcpy(info.szConfigIP, "127.0.0.81");
    auto dlg = Open();
    EXPECT_EQ(dlg->GetWindowText(), QStringLiteral("网络配置信息"));
    EXPECT_EQ(dlg->GetDlgItemText(CModifyIP::IDC_EDIT_NAME), QStringLiteral("Pump"));
    EXPECT_EQ(Ip(*dlg, CModifyIP::IDC_IP_CURRENT)->text(), QStringLiteral("127.0.0.80"));
    EXPECT_EQ(Ip(*dlg, CModifyIP::IDC_IP_NEW)->text(), QStringLiteral("127.0.0.81"));
    EXPECT_EQ(dlg->GetDlgItemText(CModifyIP::IDC_EDIT_MAC), QString::fromLatin1(info.szMAC));
    EXPECT_EQ(dlg->GetDlgItemText(CModifyIP::IDC_EDIT_TCPPORT), QString::number(mod.port()));
    EXPECT_EQ(dlg->GetDlgItemText(CModifyIP::IDC_EDIT_UDPPORT), QStringLiteral("5001"));
    EXPECT_EQ(dlg->GetDlgItemAs<QComboBox>(CModifyIP::IDC_COMBO_IPMODE)->currentIndex(), 1);
    const QString text = dlg->GetDlgItemText(CModifyIP::IDC_EDIT_INFO);
    EXPECT_TRUE(text.startsWith(QStringLiteral("KVL-P7178S V2.06")));
    // One line each (the edit keeps its lines with plain line feeds).
    EXPECT_TRUE(text.contains(QStringLiteral("\nIP地址:127.0.0.80\n子网掩码:255.255.255.0\n网关:127.0.0.1\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("MAC地址:") + QString::fromLatin1(info.szMAC) + QStringLiteral("\n")));
    EXPECT_FALSE(Enabled(*dlg, CModifyIP::IDC_IP_CURRENT));
    EXPECT_TRUE(Enabled(*dlg, CModifyIP::IDC_BUTTON_MODIFY));
    for (int id : {CModifyIP::IDC_IP_NEW, CModifyIP::IDC_IP_MASK, CModifyIP::IDC_IP_GATEWAY})
        EXPECT_FALSE(Enabled(*dlg, id));

    // setCurrentIndex is called directly, so the handler is then called by hand to apply the
    // change.
    dlg->GetDlgItemAs<QComboBox>(CModifyIP::IDC_COMBO_IPMODE)->setCurrentIndex(0);
    dlg->OnSelchangeIPMode();
    for (int id : {CModifyIP::IDC_IP_NEW, CModifyIP::IDC_IP_MASK, CModifyIP::IDC_IP_GATEWAY})
        EXPECT_TRUE(Enabled(*dlg, id));

    // A mode this program does not know: nothing selected.
    info.nIPMode = 5;
    // An unknown mode, 5 here, leaves the combo at -1 rather than falling back to an entry.
    auto other = Open();
    EXPECT_EQ(other->GetDlgItemAs<QComboBox>(CModifyIP::IDC_COMBO_IPMODE)->currentIndex(), -1);
}

// The 32-byte name has no terminator. The dialog must stop at the field's end, and nUdpPort, which
// follows the name, must still read 5001.
TEST_F(NetDlg, ANameFillingAll32BytesIsShownWhole) {
    std::memset(info.szName, 'N', sizeof info.szName);  // no NUL
    auto dlg = Open();
    EXPECT_EQ(dlg->GetDlgItemText(CModifyIP::IDC_EDIT_NAME), QString(32, QLatin1Char('N')));
    EXPECT_EQ(info.nUdpPort, 5001);  // the field after the name
}

// A full successful write: no message box, the success text in the info edit, and the new address
// saved for the next connection.
TEST_F(NetDlg, WritesTheEditedRecordAndOffersTheNewAddressNextTime) {
    auto dlg = Open();
    dlg->SetDlgItemText(CModifyIP::IDC_EDIT_NAME, QStringLiteral("Line-2"));
    Ip(*dlg, CModifyIP::IDC_IP_NEW)->setText(QStringLiteral("127.0.0.99"));
    Ip(*dlg, CModifyIP::IDC_IP_GATEWAY)->setText(QStringLiteral("127.0.0.254"));
    // Leading blanks and trailing non-digits are tolerated, so "  502x" is written as port 502.
    dlg->SetDlgItemText(CModifyIP::IDC_EDIT_TCPPORT, QStringLiteral("  502x"));
    dlg->SetDlgItemText(CModifyIP::IDC_EDIT_WEBPORT, QStringLiteral("8080"));
    dlg->SetDlgItemText(CModifyIP::IDC_EDIT_MAC, QStringLiteral("02-4B-0A-0B-0C-0D"));
    dlg->OnModify();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(dlg->GetDlgItemText(CModifyIP::IDC_EDIT_INFO), QStringLiteral("修改参数成功，模块重新上电才能生效"));
    EXPECT_EQ(SavedIP(), "127.0.0.99");

    // Lets the simulated device apply the received write before its record is read.
    mod.device().tick();
    const auto rec = sim::settings::networkRecord(mod.device());
    // The record puts the IP in bytes 0–3, the gateway in bytes 8–11 and the MAC in bytes 12–17.
    // The TCP port is in bytes 18–19, high byte first: 0x01,0xF6 gives 502. The web port is in
    // bytes 20–21.
    EXPECT_EQ((std::vector<int>{rec[0], rec[1], rec[2], rec[3]}), (std::vector<int>{127, 0, 0, 99}));
    EXPECT_EQ((std::vector<int>{rec[8], rec[9], rec[10], rec[11]}), (std::vector<int>{127, 0, 0, 254}));
    EXPECT_EQ((std::vector<int>{rec[12], rec[13], rec[14], rec[15], rec[16], rec[17]}),
              (std::vector<int>{0x02, 0x4B, 0x0A, 0x0B, 0x0C, 0x0D}));
    EXPECT_EQ(rec[18] << 8 | rec[19], 502);
    EXPECT_EQ(rec[20] << 8 | rec[21], 8080);
    // The name is kept two bytes to a register, high byte first. "Line-2" fills registers 0–2 as
    // "Li", "ne" and "-2", and register 3 holds the NUL.
    const auto name = mod.device().fileRecord(1, 32, 16);
    EXPECT_EQ(name[0], 0x4C69);  // "Li"
    EXPECT_EQ(name[3], 0x0000);  // "Line-2" and its NUL

    // The dialog stays open and may write again.
    EXPECT_FALSE(dlg->IsEnded());
}

// A name with a blank raises one box and sends nothing. The name field then shows the last name
// that was accepted, first "Pump" and later "Line2", not the rejected input.
TEST_F(NetDlg, ANameWithABlankIsRefusedAndTheAcceptedNameComesBack) {
    auto dlg = Open();
    dlg->SetDlgItemText(CModifyIP::IDC_EDIT_NAME, QStringLiteral("Line 2"));
    dlg->OnModify();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("名称内不允许包含空格字符，请重新输入!"));
    EXPECT_EQ(dlg->GetDlgItemText(CModifyIP::IDC_EDIT_NAME), QStringLiteral("Pump"));
    EXPECT_EQ(mod.frameCount(), 0u);
    EXPECT_EQ(SavedIP(), "127.0.0.1");

    dlg->SetDlgItemText(CModifyIP::IDC_EDIT_NAME, QStringLiteral("Line2"));
    dlg->OnModify();
    // The box count stays at 1 because the valid name raised no box of its own.
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(dlg->GetDlgItemText(CModifyIP::IDC_EDIT_INFO), QStringLiteral("修改参数成功，模块重新上电才能生效"));
    // A later refusal brings back the name accepted last.
    dlg->SetDlgItemText(CModifyIP::IDC_EDIT_NAME, QStringLiteral("a b"));
    dlg->OnModify();
    EXPECT_EQ(dlg->GetDlgItemText(CModifyIP::IDC_EDIT_NAME), QStringLiteral("Line2"));
}

// Each case opens a fresh dialog, so no earlier edit leaks into it. Each must raise exactly one
// box with its own message, and must leave the info edit, the saved address and the module
// untouched.
TEST_F(NetDlg, SettingsThatCouldCutTheModuleOffAreNeverWritten) {
    struct Case {
        const char* name;
        std::function<void(CModifyIP&)> edit;
        const char* message;
    };
    const char* badAddress = "IP地址、子网掩码和网关须为完整的地址，请重新输入!";
    const char* badPort = "端口号须在1到65535之间，请重新输入!";
    const char* badMac = "MAC地址格式错误(应为六组十六进制数，以-分隔)，请重新输入!";
    auto text = [](int id, const char* t) { return [id, t](CModifyIP& d) { d.SetDlgItemText(id, QString::fromUtf8(t)); }; };
    // Clearing one of the four octet fields leaves an incomplete address.
    auto field = [](int id, int f) { return [id, f](CModifyIP& d) { Ip(d, id)->Field(f)->clear(); }; };
    const std::vector<Case> cases = {
        {"new IP with a blank field", field(CModifyIP::IDC_IP_NEW, 3), badAddress},
        {"mask with a blank field", field(CModifyIP::IDC_IP_MASK, 0), badAddress},
        {"gateway blank", [](CModifyIP& d) { Ip(d, CModifyIP::IDC_IP_GATEWAY)->ClearAddress(); }, badAddress},
        {"TCP port without digits", text(CModifyIP::IDC_EDIT_TCPPORT, "abc"), badPort},
        {"TCP port 0", text(CModifyIP::IDC_EDIT_TCPPORT, "0"), badPort},
        {"web port 65536", text(CModifyIP::IDC_EDIT_WEBPORT, "65536"), badPort},
        {"UDP port -1", text(CModifyIP::IDC_EDIT_UDPPORT, "-1"), badPort},
        {"MAC of five pairs", text(CModifyIP::IDC_EDIT_MAC, "02-4b-00-00-00"), badMac},
        {"MAC with colons", text(CModifyIP::IDC_EDIT_MAC, "02:4b:00:00:00:01"), badMac},
        {"MAC not hexadecimal", text(CModifyIP::IDC_EDIT_MAC, "02-4b-00-00-00-0g"), badMac},
        {"MAC too long", text(CModifyIP::IDC_EDIT_MAC, "02-4b-00-00-00-01-02"), badMac},
        {"name of 32 bytes", text(CModifyIP::IDC_EDIT_NAME, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"),
         "名称过长(最多31个字节)，请重新输入!"},
        {"no IP mode", [](CModifyIP& d) { d.GetDlgItemAs<QComboBox>(CModifyIP::IDC_COMBO_IPMODE)->setCurrentIndex(-1); },
         "请选择获取IP方式!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ui.boxes is cleared for each case. frameCount() is never reset, so one case that sent a
        // frame would also fail every case after it.
        ui.boxes.clear();
        auto dlg = Open();
        c.edit(*dlg);
        dlg->OnModify();
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(mod.frameCount(), 0u) << "nothing reaches the module";
        EXPECT_EQ(SavedIP(), "127.0.0.1");
        EXPECT_TRUE(dlg->GetDlgItemText(CModifyIP::IDC_EDIT_INFO).startsWith(QStringLiteral("KVL-P7178S")));
    }
    // A 31-byte name is fine.
    auto dlg = Open();
    // Thirty-one bytes is the longest name accepted. The 32-byte case above is refused with the
    // "at most 31 bytes" message.
    dlg->SetDlgItemText(CModifyIP::IDC_EDIT_NAME, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"));
    ui.boxes.clear();
    dlg->OnModify();
    EXPECT_TRUE(ui.boxes.empty());
    // The module is reached only once validation passes.
    EXPECT_GT(mod.frameCount(), 0u);
}

// With no device handle the write fails. The dialog reports this in the info edit, without a box,
// yet the new address is still saved.
TEST_F(NetDlg, AFailedWriteSaysSoAndTheAddressIsStillOffered) {
    info.hDevice = KVL_NO_DEVICE;
    auto dlg = Open();
    Ip(*dlg, CModifyIP::IDC_IP_NEW)->setText(QStringLiteral("127.0.0.98"));
    dlg->OnModify();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(dlg->GetDlgItemText(CModifyIP::IDC_EDIT_INFO), QStringLiteral("修改IP错误，请重新确认模块"));
    EXPECT_EQ(SavedIP(), "127.0.0.98");
}

TEST(NetWorkSettingPanel, ProposesGatewayAndMaskEachTimeItIsShown) {
    _DEVICE_INFO info{};
    // These fixed-size arrays match the search slots that BuildFoundRecord takes.
    const char slotIP[16] = "192.168.0.57", model[32] = "KVL-P7141S", mac[20] = "02-4b-01-02-03-04";  // search slots
    BuildFoundRecord(info, slotIP, model, mac, 5001);
    CNetWorkSetting panel(&info, nullptr);
    ASSERT_TRUE(panel.Create(CNetWorkSetting::IDD, nullptr));
    EXPECT_EQ(panel.m_nUdpPort, 5001);
    EXPECT_EQ(panel.m_strTitle, QStringLiteral("_修改网络参数(192.168.0.57)"));
    panel.ShowWindow(SW_SHOW);
    auto ip = [&](int id) { return panel.GetDlgItemAs<CIPAddressCtrl>(id)->text(); };
    EXPECT_EQ(panel.GetDlgItemText(CNetWorkSetting::IDC_EDIT_MAC), QStringLiteral("02-4b-01-02-03-04"));
    EXPECT_TRUE(panel.GetDlgItemAs<QLineEdit>(CNetWorkSetting::IDC_EDIT_MAC)->isReadOnly());
    EXPECT_EQ(ip(CNetWorkSetting::IDC_IP_ADDRESS), QStringLiteral("192.168.0.57"));
    EXPECT_EQ(ip(CNetWorkSetting::IDC_IP_GATEWAY), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(ip(CNetWorkSetting::IDC_IP_MASK), QStringLiteral("255.255.255.0"));

    panel.GetDlgItemAs<CIPAddressCtrl>(CNetWorkSetting::IDC_IP_GATEWAY)->setText(QStringLiteral("10.0.0.9"));
    panel.GetDlgItemAs<CIPAddressCtrl>(CNetWorkSetting::IDC_IP_MASK)->setText(QStringLiteral("255.0.0.0"));
    panel.ShowWindow(SW_HIDE);
    panel.ShowWindow(SW_SHOW);
    EXPECT_EQ(ip(CNetWorkSetting::IDC_IP_GATEWAY), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(ip(CNetWorkSetting::IDC_IP_MASK), QStringLiteral("255.255.255.0"));
}

}  // namespace
