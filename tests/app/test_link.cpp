// The connect dialog against simulated modules on loopback: connect by IP,
// its status texts and message boxes, the duplicate rule, the limit, and the
// handling of one search reply (the UDP search itself runs in
// tests/app_netns).
#include "DeviceHandles.h"
#include "DlgLink.h"
#include "KVLP7000S_BaseClass.h"
#include "Login.h"
#include "ModuleTree.h"
#include "Zavix.h"
#include "ZavixDoc.h"

#include <server.h>
#include <settings.h>

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app_test_util.h"
#include "device_test_util.h"

namespace {

// Converts with toStdString, which gives UTF-8, so texts read back from the dialog and its message
// boxes compare with the UTF-8 literals in this file.
std::string Utf8(const QString& s) {
    return s.toStdString();
}

// Network record of a simulated module (file 1, record 0) as 13 registers.
std::vector<uint16_t> NetRegs(sim::Device& dev) {
    // Joins the record's bytes in big-endian pairs: register i takes byte 2i as its high byte and
    // byte 2i+1 as its low byte, so the bytes 0x12, 0x34 give 0x1234. The loop reads 26 bytes, so
    // the record must hold at least that many.
    const auto bytes = sim::settings::networkRecord(dev);
    std::vector<uint16_t> r(13);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return r;
}

void SetRecordIP(sim::Device& dev, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t ip[4] = {a, b, c, d}, mask[4] = {255, 255, 255, 0}, gw[4] = {a, b, c, 1};
    sim::settings::setAddresses(dev, ip, mask, gw);
}

void SetIPMode(sim::Device& dev, uint16_t mode) {
    // Reads the current record first, so only register 12 changes and the addresses already in it
    // stay as they are when all 13 registers are written back.
    auto regs = NetRegs(dev);
    regs[12] = mode;
    dev.setFileRecord(1, 0, regs);
}

void SetVersion(sim::Device& dev, const std::string& text) {
    // The text is padded with spaces or cut to 28 characters, then packed two to a register with
    // the first character high, so "AB" becomes 0x4142. The result is written as 14 registers to
    // file 0, record 0.
    std::string v = text;
    v.resize(28, ' ');
    std::vector<uint16_t> regs(14);
    for (size_t i = 0; i < regs.size(); ++i)
        regs[i] = uint16_t(uint8_t(v[2 * i]) << 8 | uint8_t(v[2 * i + 1]));
    dev.setFileRecord(0, 0, regs);
}

// Each test runs one application instance whose program and configuration directories point at a
// fresh temporary directory. Settings one test stores, such as the address offered next time,
// therefore never reach another test.
class Link : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // InitInstance runs after the members are built, so the ScopedEnv variables are already in
        // place when the program looks for its directories.
        ASSERT_TRUE(theApp.InitInstance());
        // No test here waits for a time-out (a module that is off refuses
        // the connection at once): the program's connections get room on a
        // loaded machine, but a request the module refuses costs one receive
        // time-out (the library drains the connection after it).
        theApp.m_nSendTimeout = devtest::kRoomMs;
        theApp.m_nRecvTimeout = devtest::kRefusalRecvMs;
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the program closes its connections
        // while every simulated module still exists.
        theApp.ExitInstance();
    }

    // A module listening on 127.0.0.<host>.
    sim::Module& AddModule(const std::string& model, int host) {
        // The module is owned by mods and lives until the fixture ends. The returned reference
        // stays valid when the vector grows, because only the unique_ptr moves. A failed start is
        // only expected, so the test goes on and reports the module's error.
        mods.push_back(std::make_unique<sim::Module>(model, "127.0.0." + std::to_string(host)));
        EXPECT_TRUE(mods.back()->start()) << mods.back()->error();
        return *mods.back();
    }

    // The dialog, open, with the IP and TCP port typed in.
    std::unique_ptr<CDlgLink> OpenDialog(const QString& ip, int port) {
        // Create opens the dialog without a modal loop, so tests call its handlers directly and
        // then read IsEnded, the status text and m_hDevice.
        auto dlg = std::make_unique<CDlgLink>(nullptr);
        EXPECT_TRUE(dlg->Create(CDlgLink::IDD, nullptr));
        dlg->SetDlgItemText(CDlgLink::IDC_EDIT_IP, ip);
        dlg->SetDlgItemText(CDlgLink::IDC_EDIT_TCPPORT, QString::number(port));
        return dlg;
    }

    static QString Status(const CDlgLink& dlg) { return dlg.GetDlgItemText(CDlgLink::IDC_STATIC_STATUS); }

    // Returns the text of every message box the scripted UI has recorded, in the order they
    // appeared.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const auto& b : ui.boxes)
            out.push_back(Utf8(b.text));
        return out;
    }

    // An entry that is listed, without a connection.
    static void ListPlaceholder(const char* ip) {
        // Lists an entry with no handle and the given IP. It counts toward m_nDeviceCount without
        // opening any connection.
        auto* item = new _DIALOG_ITEM{};
        item->info.hDevice = KVL_NO_DEVICE;
        // snprintf cuts an address that is too long to fit szIP and always ends it with a NUL.
        std::snprintf(item->info.szIP, sizeof item->info.szIP, "%s", ip);
        zavix::ClearEntryPanels(item);
        theApp.AppendDevice(item);
    }

    // dir is declared before the two ScopedEnv members because they read dir.path() when they are
    // built, and members are built in declaration order.
    QTemporaryDir dir;
    apptest::ScopedEnv programDir{"ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path())};
    apptest::ScopedEnv configDir{"XDG_CONFIG_HOME", QFile::encodeName(dir.path())};
    apptest::ScriptedUi ui;
    std::vector<std::unique_ptr<sim::Module>> mods;
};

TEST_F(Link, OpensWaitingInStaticModeWithItsDefaults) {
    CDlgLink dlg(nullptr);
    ASSERT_TRUE(dlg.Create(CDlgLink::IDD, nullptr));
    EXPECT_EQ(dlg.GetWindowText(), QStringLiteral("连接模块"));
    EXPECT_EQ(Status(dlg), QStringLiteral("等待连接"));
    EXPECT_EQ(dlg.GetDlgItemText(CDlgLink::IDC_EDIT_IP), QStringLiteral("192.168.127.254"));
    EXPECT_EQ(dlg.GetDlgItemText(CDlgLink::IDC_EDIT_UDPPORT), QStringLiteral("5001"));
    EXPECT_EQ(dlg.GetDlgItemText(CDlgLink::IDC_EDIT_TCPPORT), QStringLiteral("502"));
    // 15 characters fill the 16-byte IP field.
    EXPECT_EQ(dlg.GetDlgItemAs<QLineEdit>(CDlgLink::IDC_EDIT_IP)->maxLength(), 15);

    // Compares against FALSE, so any nonzero result counts as enabled.
    auto enabled = [&](int id) { return platform::IsWindowEnabled(dlg.GetDlgItem(id)) != FALSE; };
    EXPECT_TRUE(enabled(CDlgLink::IDC_EDIT_IP));
    EXPECT_TRUE(enabled(CDlgLink::IDC_BUTTON_CONNECT));
    EXPECT_FALSE(enabled(CDlgLink::IDC_EDIT_UDPPORT));
    EXPECT_FALSE(enabled(CDlgLink::IDC_BUTTON_SEARCH));

    dlg.CheckRadioButton(CDlgLink::IDC_RADIO_STATIC, CDlgLink::IDC_RADIO_DYNAMIC, CDlgLink::IDC_RADIO_DYNAMIC);
    // Dynamic mode swaps the enabled controls: the IP field and Connect turn off, the UDP port and
    // Search turn on. The TCP port stays enabled in both modes.
    dlg.OnBnClickedDynamicMode();
    EXPECT_FALSE(enabled(CDlgLink::IDC_EDIT_IP));
    EXPECT_FALSE(enabled(CDlgLink::IDC_BUTTON_CONNECT));
    EXPECT_TRUE(enabled(CDlgLink::IDC_EDIT_UDPPORT));
    EXPECT_TRUE(enabled(CDlgLink::IDC_BUTTON_SEARCH));
    EXPECT_TRUE(enabled(CDlgLink::IDC_EDIT_TCPPORT));

    dlg.CheckRadioButton(CDlgLink::IDC_RADIO_STATIC, CDlgLink::IDC_RADIO_DYNAMIC, CDlgLink::IDC_RADIO_STATIC);
    dlg.OnBnClickedStaticMode();
    EXPECT_TRUE(enabled(CDlgLink::IDC_BUTTON_CONNECT));
    EXPECT_FALSE(enabled(CDlgLink::IDC_BUTTON_SEARCH));
}

TEST_F(Link, ConnectsByIPListsTheModuleAndOffersTheAddressNextTime) {
    sim::Module& mod = AddModule("KVL-P7141S", 21);
    // Sixteen registers make the 32-byte name in file 1, record 32. The registers left unset are
    // zero, so the name ends after its six characters.
    const uint16_t name[16] = {0x4265, 0x6C74, 0x2D31};  // "Belt-1"
    mod.device().setFileRecord(1, 32, std::vector<uint16_t>(name, name + 16));

    // Through the menu command, as the user runs it.
    ui.modalScripts[CDlgLink::IDD] = [&](CDialog& d) {
        d.SetDlgItemText(CDlgLink::IDC_EDIT_IP, QStringLiteral("127.0.0.21"));
        d.SetDlgItemText(CDlgLink::IDC_EDIT_TCPPORT, QString::number(mod.port()));
        d.OnCommand(CDlgLink::IDC_BUTTON_CONNECT, BN_CLICKED);
        EXPECT_EQ(Status(static_cast<CDlgLink&>(d)), QStringLiteral("连接正常"));
        EXPECT_TRUE(d.IsEnded());
        EXPECT_EQ(d.GetModalResult(), IDOK);
    };
    // OnConnectModule opens the dialog modally, which runs the script above. The script types the
    // address, clicks Connect, and checks that the dialog ended with IDOK and a status of 连接正常.
    theApp.m_pDoc->OnConnectModule();
    EXPECT_TRUE(ui.boxes.empty());

    ASSERT_EQ(theApp.m_nDeviceCount, 1);
    const _DEVICE_INFO& info = theApp.m_DeviceList.front()->info;
    EXPECT_NE(info.hDevice, KVL_NO_DEVICE);
    EXPECT_STREQ(info.szIP, "127.0.0.21");
    EXPECT_STREQ(info.szConfigIP, "127.0.0.21");
    EXPECT_EQ(info.nTcpPort, mod.port());
    // 17 characters is six two-digit groups with five separators between them, as in
    // 02-4b-11-22-33-44.
    EXPECT_EQ(std::strlen(info.szMAC), 17u);
    // Only the first 10 bytes are compared: the model name starts the version text, and the
    // version number follows it.
    EXPECT_EQ(std::string(info.szVersion, 10), "KVL-P7141S");
    EXPECT_STREQ(info.szName, "Belt-1");
    EXPECT_EQ(info.nIPMode, 0);
    EXPECT_EQ(info.bLogin, 0);
    EXPECT_EQ(theApp.m_nPort, mod.port());

    // The next time the dialog offers the address used.
    CDlgLink again(nullptr);
    // A new dialog's fields come from the last connection made, not from the defaults checked in
    // the first test.
    ASSERT_TRUE(again.Create(CDlgLink::IDD, nullptr));
    EXPECT_EQ(again.GetDlgItemText(CDlgLink::IDC_EDIT_IP), QStringLiteral("127.0.0.21"));
    EXPECT_EQ(again.GetDlgItemText(CDlgLink::IDC_EDIT_TCPPORT), QString::number(mod.port()));
}

TEST_F(Link, AnAddressListedAlreadyIsRefusedWithoutAConnection) {
    sim::Module& mod = AddModule("KVL-P7132S", 22);
    auto first = OpenDialog(QStringLiteral("127.0.0.22"), mod.port());
    first->OnBnClickedConnect();
    ASSERT_EQ(theApp.m_nDeviceCount, 1);
    // The test waits until the first connection is open before clearing frames, so all of that
    // connection's traffic is gone. A frame count of zero afterwards then shows that the second
    // click sent nothing.
    ASSERT_TRUE(mod.waitForOpenConnections(1, 3000));
    mod.clearFrames();

    auto second = OpenDialog(QStringLiteral("127.0.0.22"), mod.port());
    second->OnBnClickedConnect();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"已经连接上了此卡！请重新输入IP"});
    EXPECT_FALSE(second->IsEnded());
    EXPECT_EQ(theApp.m_nDeviceCount, 1);
    // The refused address opens no second connection and leaves the first one open.
    EXPECT_EQ(mod.openConnections(), 1);
    EXPECT_EQ(mod.frameCount(), 0u);
}

TEST_F(Link, AModuleIsListedUnderItsRecordsAddressAndThatAddressStaysUnique) {
    // Reached at .23, its record says .24: listed (and compared) under .24.
    sim::Module& a = AddModule("KVL-P7145S", 23);
    // The module answers at .23, but its record names .24.
    SetRecordIP(a.device(), 127, 0, 0, 24);
    auto dlg = OpenDialog(QStringLiteral("127.0.0.23"), a.port());
    dlg->OnBnClickedConnect();
    ASSERT_EQ(theApp.m_nDeviceCount, 1);
    EXPECT_STREQ(theApp.m_DeviceList.front()->info.szIP, "127.0.0.24");

    // Another module whose record names .24 as well is refused, and its
    // connection released.
    sim::Module& b = AddModule("KVL-P7146S", 25);
    SetRecordIP(b.device(), 127, 0, 0, 24);
    auto dlg2 = OpenDialog(QStringLiteral("127.0.0.25"), b.port());
    dlg2->OnBnClickedConnect();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"已经连接上了此卡！请重新输入IP"});
    EXPECT_EQ(theApp.m_nDeviceCount, 1);
    // m_hDevice is back to KVL_NO_DEVICE, and the wait for zero open connections on b shows its
    // connection was released.
    EXPECT_EQ(dlg2->m_hDevice, KVL_NO_DEVICE);
    EXPECT_FALSE(dlg2->IsEnded());
    EXPECT_TRUE(b.waitForOpenConnections(0, 3000));
}

TEST_F(Link, EachFailureLeavesTheDialogOpenWithItsTextAndNothingListed) {
    struct Case {
        const char* name;
        std::function<void(sim::Module&)> prepare;
        const char* status;  // status text after the click, or null
        const char* box;     // message box, or null
    };
    const std::vector<Case> cases = {
        {"no module answers", [](sim::Module& m) { m.stop(); }, "不能连接设备", nullptr},
        {"network record refused",
         [](sim::Module& m) {
             m.inject(sim::Fault::late(0, 1));  // the connection reads the version text once
             m.inject(sim::Fault::exception(4, 1));
         },
         "获得设备信息错误", nullptr},
        {"version refused",
         [](sim::Module& m) {
             m.inject(sim::Fault::late(0, 3));  // the connection's read and the network record pass
             m.inject(sim::Fault::exception(4, 1));
         },
         "获得设备版本错误", nullptr},
        {"V at 9", [](sim::Module& m) { SetVersion(m.device(), "KVL-P7141V2.06 20240815"); }, "等待连接",
         "模块操作异常，请重新操作..."},
        {"V at 13", [](sim::Module& m) { SetVersion(m.device(), "KVL-P7141S   V2.06"); }, "等待连接",
         "模块操作异常，请重新操作..."},
        {"no V after the prefix", [](sim::Module& m) { SetVersion(m.device(), "KVL-P7141S 2.06"); }, "等待连接",
         "模块操作异常，请重新操作..."},
    };
    // Each case gets its own loopback host, since modules from earlier cases stay in mods and keep
    // listening. Positions count from zero: "KVL-P7141S" fills 0 to 9, so "KVL-P7141SV2.06" puts
    // the V at 10.
    int host = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes are cleared for each case, so the comparison covers only what this click showed.
        ui.boxes.clear();
        sim::Module& mod = AddModule("KVL-P7141S", host);
        const uint16_t port = mod.port();
        c.prepare(mod);
        auto dlg = OpenDialog(QStringLiteral("127.0.0.%1").arg(host), port);
        dlg->OnBnClickedConnect();
        EXPECT_EQ(Utf8(Status(*dlg)), c.status);
        EXPECT_EQ(Boxes(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_FALSE(dlg->IsEnded());
        EXPECT_EQ(dlg->m_hDevice, KVL_NO_DEVICE);
        EXPECT_EQ(theApp.m_nDeviceCount, 0);
        // The "no module answers" case has stopped its module, so there is no connection to wait
        // on.
        if (mod.running()) {
            EXPECT_TRUE(mod.waitForOpenConnections(0, 3000)) << "the connection is released";
        }
        ++host;
    }
    // The accepted positions of the "V": 10, 11 and 12.
    for (const char* v : {"KVL-P7141SV2.06", "KVL-P7141S V2.06", "KVL-P7141S  V2.06"}) {
        SCOPED_TRACE(v);
        sim::Module& mod = AddModule("KVL-P7141S", host);
        SetVersion(mod.device(), v);
        auto dlg = OpenDialog(QStringLiteral("127.0.0.%1").arg(host), mod.port());
        dlg->OnBnClickedConnect();
        EXPECT_TRUE(dlg->IsEnded());
        ++host;
    }
    // Only the three accepted V positions are listed, which shows that none of the failed cases
    // added an entry.
    EXPECT_EQ(theApp.m_nDeviceCount, 3);
}

TEST_F(Link, TheTCPPortKeepsItsLow16Bits) {
    sim::Module& mod = AddModule("KVL-P7137S", 40);
    // The port typed is 65536 more than the module's port. Only its low 16 bits are kept: 65536 +
    // 502 is stored as 502.
    auto dlg = OpenDialog(QStringLiteral("127.0.0.40"), 65536 + mod.port());
    dlg->OnBnClickedConnect();
    EXPECT_EQ(theApp.m_nPort, mod.port());
    EXPECT_EQ(theApp.m_nDeviceCount, 1);
}

TEST_F(Link, With256Listed257thIsAcceptedAndThe258thRefused) {
    for (int i = 0; i < 256; ++i)
        ListPlaceholder(("10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1)).c_str());
    sim::Module& mod = AddModule("KVL-P7142S", 41);
    auto dlg = OpenDialog(QStringLiteral("127.0.0.41"), mod.port());
    dlg->OnBnClickedConnect();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(theApp.m_nDeviceCount, 257);

    sim::Module& more = AddModule("KVL-P7142S", 42);
    auto dlg2 = OpenDialog(QStringLiteral("127.0.0.42"), more.port());
    dlg2->OnBnClickedConnect();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"已经连接到最大限制"});
    EXPECT_EQ(theApp.m_nDeviceCount, 257);
    // The limit is checked before connecting, so the 258th module never sees a connection.
    EXPECT_EQ(more.openConnections(), 0);

    // Every search reply is refused the same way.
    ui.boxes.clear();
    // The buffers match the sizes of the search reply's slots. With the list full, both replies
    // are refused whatever address they carry.
    char model[32] = "KVL-P7142S";
    char mac[20] = "02-4b-00-00-00-01";
    EXPECT_FALSE(dlg2->ConnectFoundDevice("127.0.0.42", model, mac, 5001));
    EXPECT_FALSE(dlg2->ConnectFoundDevice("127.0.0.43", model, mac, 5001));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"已经连接到最大限制", "已经连接到最大限制"}));
    EXPECT_EQ(theApp.m_nDeviceCount, 257);
}

// ---- one search reply ----

class FoundReply : public Link {
protected:
    // Copies a reply into zeroed slots the way a search fills them: at most 15 characters of IP,
    // 10 of model and 19 of MAC. Every slot therefore keeps a NUL at its end; "KVL-P7174R" uses
    // exactly 10 characters.
    BOOL Found(CDlgLink& dlg, const char* ip, const char* model, const char* mac, int udpPort = 5001) {
        char slotIP[16] = {}, slotModel[32] = {}, slotMAC[20] = {};
        std::strncpy(slotIP, ip, 15);
        std::memcpy(slotModel, model, std::min<size_t>(std::strlen(model), 10));
        std::strncpy(slotMAC, mac, 19);
        return dlg.ConnectFoundDevice(slotIP, slotModel, slotMAC, udpPort);
    }
    _DEVICE_INFO* Listed(const char* ip) {
        // Returns the listed entry's info, or null when no entry has that IP.
        _DIALOG_ITEM* item = theApp.FindDeviceByIP(ip);
        return item ? &item->info : nullptr;
    }
};

TEST_F(FoundReply, AModuleRefusingTheConnectionIsListedAsFound) {
    // Port 1 refuses the connection, yet the reply is still listed as found. The entry has no
    // handle, no version and TCP port 0; its name holds the model, and its UDP port and MAC come
    // from the reply. The document keeps the typed port 1.
    auto dlg = OpenDialog(QString(), 1);  // nothing listens on port 1
    EXPECT_FALSE(Found(*dlg, "127.0.0.50", "KVL-P7174R", "02-4b-11-22-33-44", 5002));
    EXPECT_EQ(Status(*dlg), QStringLiteral("已搜索到"));
    ASSERT_EQ(theApp.m_nDeviceCount, 1);
    const _DEVICE_INFO* info = Listed("127.0.0.50");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->hDevice, KVL_NO_DEVICE);
    EXPECT_STREQ(info->szMAC, "02-4b-11-22-33-44");
    EXPECT_EQ(std::string(info->szName, 10), "KVL-P7174R");
    EXPECT_EQ(info->nUdpPort, 5002);
    EXPECT_EQ(info->szVersion[0], '\0');
    EXPECT_EQ(info->szConfigIP[0], '\0');
    EXPECT_EQ(info->nTcpPort, 0);
    EXPECT_EQ(theApp.m_pDoc->m_nTcpPort, 1);
}

TEST_F(FoundReply, TheListedAddressFollowsTheIPMode) {
    struct Case {
        uint16_t mode;
        const char* listedAs;
    };
    // The record names .61 while .60 answered.
    const Case cases[] = {{0, "127.0.0.61"}, {1, "127.0.0.60"}, {7, "127.0.0.60"}};
    // Each case closes the document and drops the modules, so the list is empty and .60 is free
    // again. Mode 0 lists the module under its record's .61; modes 1 and 7 list it under .60, the
    // address that answered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        theApp.m_pDoc->OnCloseDocument();
        mods.clear();
        sim::Module& mod = AddModule("KVL-P7166S", 60);
        SetRecordIP(mod.device(), 127, 0, 0, 61);
        SetIPMode(mod.device(), c.mode);
        auto dlg = OpenDialog(QString(), mod.port());
        EXPECT_TRUE(Found(*dlg, "127.0.0.60", "KVL-P7166S", "02-4b-00-00-00-60"));
        EXPECT_EQ(Status(*dlg), QStringLiteral("连接正常"));
        ASSERT_EQ(theApp.m_nDeviceCount, 1);
        const _DEVICE_INFO* info = Listed(c.listedAs);
        ASSERT_NE(info, nullptr);
        EXPECT_NE(info->hDevice, KVL_NO_DEVICE);
        EXPECT_STREQ(info->szConfigIP, "127.0.0.61");
        EXPECT_EQ(info->nIPMode, c.mode);
    }
}

TEST_F(FoundReply, APortAbove65535IsKeptAsTypedAndConnectsWithItsLow16Bits) {
    sim::Module& mod = AddModule("KVL-P7134S", 67);
    auto dlg = OpenDialog(QString(), 65536 + mod.port());
    EXPECT_TRUE(Found(*dlg, "127.0.0.67", "KVL-P7134S", "02-4b-00-00-00-67"));
    // Unlike a connect by IP, a found module keeps the typed port unmasked in m_nPort and in the
    // document, while the connection itself uses the low 16 bits.
    EXPECT_EQ(theApp.m_nPort, 65536 + mod.port());
    EXPECT_EQ(theApp.m_pDoc->m_nTcpPort, 65536 + mod.port());
    ASSERT_NE(Listed("127.0.0.67"), nullptr);
    EXPECT_NE(Listed("127.0.0.67")->hDevice, KVL_NO_DEVICE);
}

TEST_F(FoundReply, AModuleListedAndConnectedStaysAsItIs) {
    sim::Module& mod = AddModule("KVL-P7178S", 62);
    auto dlg = OpenDialog(QStringLiteral("127.0.0.62"), mod.port());
    dlg->OnBnClickedConnect();
    ASSERT_EQ(theApp.m_nDeviceCount, 1);
    const hDevice before = theApp.m_DeviceList.front()->info.hDevice;
    // Frames are cleared after the connection, so the zero count below shows that the second reply
    // sent nothing to the module.
    mod.clearFrames();

    auto search = OpenDialog(QString(), mod.port());
    EXPECT_TRUE(Found(*search, "127.0.0.62", "KVL-P7178S", "02-4b-00-00-00-62"));
    EXPECT_EQ(theApp.m_nDeviceCount, 1);
    EXPECT_EQ(theApp.m_DeviceList.front()->info.hDevice, before);
    EXPECT_EQ(mod.openConnections(), 1);
    EXPECT_EQ(mod.frameCount(), 0u);
}

TEST_F(FoundReply, AModuleReportingAnAddressListedConnectedIsNotListedTwice) {
    sim::Module& a = AddModule("KVL-P7157S", 63);
    auto dlg = OpenDialog(QStringLiteral("127.0.0.63"), a.port());
    dlg->OnBnClickedConnect();
    ASSERT_EQ(theApp.m_nDeviceCount, 1);

    // Answers at .64 with a static record naming .63.
    sim::Module& b = AddModule("KVL-P7157S", 64);
    // b's record names .63, which a already holds, so the reply is refused. b's connection is
    // released, and the search dialog is left with no handle.
    SetRecordIP(b.device(), 127, 0, 0, 63);
    auto search = OpenDialog(QString(), b.port());
    EXPECT_TRUE(Found(*search, "127.0.0.64", "KVL-P7157S", "02-4b-00-00-00-64"));
    EXPECT_EQ(theApp.m_nDeviceCount, 1);
    EXPECT_EQ(search->m_hDevice, KVL_NO_DEVICE);
    EXPECT_TRUE(b.waitForOpenConnections(0, 3000));
}

TEST_F(FoundReply, AVersionTextRefusedInTheSilentSearchStillShowsItsMessage) {
    sim::Module& mod = AddModule("KVL-P7176S", 65);
    // A V at 14 lies outside the accepted positions 10 to 12.
    SetVersion(mod.device(), "KVL-P7176S    V2.06");  // the "V" at 14
    theApp.m_pDoc->m_nTcpPort = mod.port();
    theApp.m_pDoc->m_bAutoSearch = 1;
    // With m_bAutoSearch set, the reply is handled by a dialog that was never created. The refusal
    // still shows its message box. The port comes from the document's m_nTcpPort, which is also
    // what m_nPort ends up holding.
    CDlgLink silent(nullptr);  // no window
    EXPECT_FALSE(Found(silent, "127.0.0.65", "KVL-P7176S", "02-4b-00-00-00-65"));
    theApp.m_pDoc->m_bAutoSearch = 0;
    EXPECT_EQ(Boxes(), std::vector<std::string>{"模块操作异常，请重新操作..."});
    EXPECT_EQ(theApp.m_nDeviceCount, 0);
    EXPECT_EQ(theApp.m_nPort, mod.port());
    EXPECT_TRUE(mod.waitForOpenConnections(0, 3000));
}

TEST_F(FoundReply, AModuleWhoseNameFillsAll32BytesKeepsThemAll) {
    sim::Module& mod = AddModule("KVL-P7199S", 66);
    // All 16 registers are filled, so the 32-byte name has no NUL. It is compared over all 32
    // bytes, and nIPMode staying 0 shows the copy did not run past the name.
    mod.device().setFileRecord(1, 32, std::vector<uint16_t>(16, 0x4142));  // "ABAB..." without a NUL
    auto dlg = OpenDialog(QString(), mod.port());
    EXPECT_TRUE(Found(*dlg, "127.0.0.66", "KVL-P7199S", "02-4b-00-00-00-66"));
    const _DEVICE_INFO* info = Listed("127.0.0.66");
    ASSERT_NE(info, nullptr);
    std::string expected;
    for (int i = 0; i < 16; ++i)
        expected += "AB";
    EXPECT_EQ(std::string(info->szName, 32), expected);
    EXPECT_EQ(info->nIPMode, 0);  // the field after the name is untouched
    EXPECT_EQ(info->bLogin, 0);
}

}  // namespace

namespace {

// A module that was connected and logged in, then lost its connection.
class Returning : public FoundReply {
protected:
    _DIALOG_ITEM* ConnectThenLose(sim::Module& mod, const char* ip) {
        // Connects by IP and marks the entry as logged in. The entry's handle is set to none
        // before the old handle is released, so the entry never holds a handle that is already
        // gone. Returns null when the connect listed nothing.
        auto dlg = OpenDialog(QString::fromLatin1(ip), mod.port());
        dlg->OnBnClickedConnect();
        _DIALOG_ITEM* item = theApp.FindDeviceByIP(ip);
        if (!item)
            return nullptr;
        item->info.bLogin = 1;
        const hDevice h = item->info.hDevice;
        zavix::StoreEntryHandle(item, KVL_NO_DEVICE);
        KVLP7000S_ReleaseDevice(h);
        return item;
    }
    static std::string MacOf(const _DIALOG_ITEM* item) { return item->info.szMAC; }
};

TEST_F(Returning, TheSameModuleIsReconnectedKeepingItsEntryAndLogin) {
    sim::Module& mod = AddModule("KVL-P7141S", 69);
    _DIALOG_ITEM* old = ConnectThenLose(mod, "127.0.0.69");
    ASSERT_NE(old, nullptr);
    ASSERT_NE(old->pMainDlg, nullptr);
    ASSERT_TRUE(mod.waitForOpenConnections(0, 3000));

    auto search = OpenDialog(QString(), mod.port());
    std::string mac = MacOf(old);
    for (char& ch : mac)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));  // the reply's case does not matter
    // The MAC is upper-cased, yet the reply is matched to the old entry. The entry is reused with
    // a new handle, its main panel gets the same handle, and the login stays.
    EXPECT_TRUE(Found(*search, "127.0.0.69", "KVL-P7141S", mac.c_str()));
    ASSERT_EQ(theApp.m_nDeviceCount, 1);
    EXPECT_EQ(theApp.m_DeviceList.front(), old);
    EXPECT_NE(old->info.hDevice, KVL_NO_DEVICE);
    EXPECT_EQ(old->pMainDlg->DeviceHandle(), old->info.hDevice);
    EXPECT_EQ(old->info.bLogin, 1);
    EXPECT_TRUE(mod.waitForOpenConnections(1, 3000));
}

TEST_F(Returning, AnotherMACAtTheAddressIsANewModuleThatAsksForItsPassword) {
    sim::Module& mod = AddModule("KVL-P7141S", 70);
    _DIALOG_ITEM* old = ConnectThenLose(mod, "127.0.0.70");
    ASSERT_NE(old, nullptr);
    ASSERT_NE(old->pMainDlg, nullptr);
    const std::string oldMac = MacOf(old);

    auto search = OpenDialog(QString(), mod.port());
    EXPECT_TRUE(Found(*search, "127.0.0.70", "KVL-P7141S", "02-4b-99-99-99-99"));
    ASSERT_EQ(theApp.m_nDeviceCount, 1);
    _DIALOG_ITEM* now = theApp.FindDeviceByIP("127.0.0.70");
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now->info.hDevice, KVL_NO_DEVICE);
    // A different MAC at the same address replaces the entry with a new module. It is not logged
    // in, and the tree still has one child.
    EXPECT_EQ(now->info.bLogin, 0);
    CModuleTree* tree = theApp.m_pDoc->m_pModuleTree;
    ASSERT_EQ(tree->RootItem()->childCount(), 1);

    // Its first selection asks for the password.
    int logins = 0;
    // The script counts the login dialogs and cancels each one. processEvents lets the work queued
    // by the selection run before the count is checked.
    ui.modalScripts[CLogin::IDD] = [&](CDialog& d) {
        ++logins;
        d.EndDialog(IDCANCEL);
    };
    tree->setCurrentItem(tree->RootItem()->child(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(logins, 1);
}

TEST_F(Returning, AnEntryOfAnotherModelOrAFoundOneGivesWay) {
    // Every module of a search is reached on the same TCP port.
    sim::Module& b = AddModule("KVL-P7142S", 72);
    const uint16_t port = b.port();
    // a listens on b's port at .71, since every module of a search is reached on one TCP port.
    // emplace_back returns the new unique_ptr, which is then dereferenced.
    auto& a = *mods.emplace_back(std::make_unique<sim::Module>("KVL-P7141S", "127.0.0.71", port));
    ASSERT_TRUE(a.start()) << a.error();
    ASSERT_NE(ConnectThenLose(a, "127.0.0.71"), nullptr);
    // .72 was found before, and refused the connection then.
    auto refused = OpenDialog(QString(), 1);
    // Port 1 refuses the connection, so .72 is listed as found with no handle, next to the lost
    // .71.
    EXPECT_FALSE(Found(*refused, "127.0.0.72", "KVL-P7142S", "02-4b-00-00-00-72"));
    ASSERT_EQ(theApp.m_nDeviceCount, 2);

    // Another model answers at .71 now.
    a.stop();
    // A different model now answers at .71 on the same port. Both replies replace their entries:
    // each gets a handle and no login, .71's version shows the new model, and the tree keeps two
    // children.
    auto& c = *mods.emplace_back(std::make_unique<sim::Module>("KVL-P7132S", "127.0.0.71", port));
    ASSERT_TRUE(c.start()) << c.error();
    auto search = OpenDialog(QString(), port);
    EXPECT_TRUE(Found(*search, "127.0.0.71", "KVL-P7132S", "02-4b-00-00-00-71"));
    EXPECT_TRUE(Found(*search, "127.0.0.72", "KVL-P7142S", "02-4b-00-00-00-72"));
    ASSERT_EQ(theApp.m_nDeviceCount, 2);
    for (const char* ip : {"127.0.0.71", "127.0.0.72"}) {
        SCOPED_TRACE(ip);
        const _DIALOG_ITEM* item = theApp.FindDeviceByIP(ip);
        ASSERT_NE(item, nullptr);
        EXPECT_NE(item->info.hDevice, KVL_NO_DEVICE);
        EXPECT_EQ(item->info.bLogin, 0);
    }
    EXPECT_EQ(std::string(theApp.FindDeviceByIP("127.0.0.71")->info.szVersion, 10), "KVL-P7132S");
    EXPECT_EQ(theApp.m_pDoc->m_pModuleTree->RootItem()->childCount(), 2);
}

}  // namespace
