// The raw frame tester "模块测试" on a connection of its own to the simulated
// module.
#include "LinkedModule.h"
#include "Zavix.h"
#include "ZavixDoc.h"

#include <controls.h>
#include <server.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "app_test_util.h"

namespace {

class LinkedModule : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        module = std::make_unique<sim::Module>("KVL-P7141S");
        ASSERT_TRUE(module->start()) << module->error();
        savedPort = theApp.m_nPort;
        theApp.m_nPort = module->port();
        const char ip[16] = "127.0.0.1";
        ASSERT_EQ(KVLP7000S_SaveIPAddress(ip), 1);
    }
    void TearDown() override { theApp.m_nPort = savedPort; }

    static void Click(CWnd& w, int id) {
        auto* b = qobject_cast<QAbstractButton*>(w.GetDlgItem(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }
    QStringList Boxes() const {
        QStringList out;
        for (const auto& b : ui.boxes)
            out << b.text;
        return out;
    }

    // The tester connects and exchanges with fixed time-outs of 100 ms, its
    // own; the tests do not check them.  On a loaded machine the simulator
    // may answer later, so a step that must succeed is tried again within
    // this bound.
    static constexpr int kRoomMs = 10000;

    // "连接设备" until it connects: a click whose connection or version read
    // outlasted the time-outs shows its message and leaves the caption, and
    // the click is made again; only the messages of the click that connected
    // remain.
    void Connect(CWnd& dlg) {
        QElapsedTimer bound;
        bound.start();
        for (;;) {
            const size_t shown = ui.boxes.size();
            Click(dlg, CLinkedModule::IDC_BUTTON_CONNECT);
            if (ui.boxes.size() == shown || bound.elapsed() >= kRoomMs)
                return;
            ui.boxes.resize(shown);
        }
    }
    // The frame typed and sent until the reply shown is `reply`: a reply
    // later than the tester's receive time-out leaves the text as it was
    // (and reaches a later read of the same stream, which keeps replies in
    // order).  Returns how many times the frame went out.
    int SendUntilShown(CLinkedModule& dlg, const QString& frame, const QString& reply) {
        dlg.SetDlgItemText(CLinkedModule::IDC_EDIT_SEND, frame);
        QElapsedTimer bound;
        bound.start();
        int sent = 0;
        do {
            Click(dlg, CLinkedModule::IDC_BUTTON_SEND);
            ++sent;
        } while (dlg.GetDlgItemText(CLinkedModule::IDC_EDIT_REPLY) != reply && bound.elapsed() < kRoomMs);
        return sent;
    }

    QTemporaryDir dir;
    apptest::ScopedEnv env{"XDG_CONFIG_HOME", QFile::encodeName(dir.path())};
    apptest::ScriptedUi ui;
    std::unique_ptr<sim::Module> module;
    int savedPort = 502;
};

TEST(LinkedModuleParse, GroupsOfThreeCharacters) {
    struct Case {
        QString text;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {"00 01 00 00 00 06 00 03 00 64 00 02", {0, 1, 0, 0, 0, 6, 0, 3, 0, 0x64, 0, 2}},
        {"0a0B", {0x0a, 0x0b}},        // the third character is a separator
        {"-1", {0xFF}},
        {"zz 7", {0x00, 0x07}},
        {"1", {0x01}},
        {"", {}},
    };
    for (const Case& c : cases) {
        BYTE frame[CLinkedModule::kFrameCapacity];
        const int n = CLinkedModule::ParseFrame(c.text, frame, CLinkedModule::kFrameCapacity);
        EXPECT_EQ(std::vector<BYTE>(frame, frame + n), c.bytes) << c.text.toStdString();
    }
    // A text longer than the buffer stops at its capacity.
    QString longText;
    for (int i = 0; i < 400; ++i)
        longText += "AB ";
    std::vector<BYTE> frame(CLinkedModule::kFrameCapacity + 16, 0x11);
    EXPECT_EQ(CLinkedModule::ParseFrame(longText, frame.data(), CLinkedModule::kFrameCapacity),
              CLinkedModule::kFrameCapacity);
    EXPECT_EQ(frame[CLinkedModule::kFrameCapacity], 0x11);
}

TEST_F(LinkedModule, SendsTheTypedFrameAndShowsOnlyTheReply) {
    module->device().setHolding(100, 0x12ab);
    module->device().setHolding(101, 0x0005);
    bool ran = false;
    ui.modalScripts[CLinkedModule::IDD] = [&](CDialog& d) {
        auto& dlg = static_cast<CLinkedModule&>(d);
        ran = true;
        EXPECT_EQ(dlg.GetWindowText(), "模块测试");
        EXPECT_EQ(dlg.GetDlgItemAs<CIPAddressCtrl>(CLinkedModule::IDC_IP_ADDRESS)->text(), "127.0.0.1") << "the saved address";
        EXPECT_FALSE(dlg.GetDlgItem(CLinkedModule::IDC_BUTTON_SEND)->isEnabled());
        EXPECT_FALSE(dlg.GetDlgItem(CLinkedModule::IDC_EDIT_SEND)->isEnabled());
        Connect(dlg);
        EXPECT_TRUE(Boxes().isEmpty());
        EXPECT_EQ(dlg.GetDlgItemText(CLinkedModule::IDC_BUTTON_CONNECT), "重新连接设备");
        EXPECT_TRUE(dlg.GetDlgItem(CLinkedModule::IDC_BUTTON_SEND)->isEnabled());
        EXPECT_FALSE(dlg.GetDlgItem(CLinkedModule::IDC_IP_ADDRESS)->isEnabled());
        EXPECT_TRUE(module->waitForOpenConnections(1, 3000));

        // Every send reaches the module as exactly the bytes typed.
        module->clearFrames();
        const int sent = SendUntilShown(dlg, "00 01 00 00 00 06 00 03 00 64 00 02",
                                        "00 01 00 00 00 07 00 03 04 12 AB 00 05 ");
        EXPECT_EQ(dlg.GetDlgItemText(CLinkedModule::IDC_EDIT_REPLY), "00 01 00 00 00 07 00 03 04 12 AB 00 05 ");
        ASSERT_TRUE(module->waitForFrames(size_t(sent), 3000));
        EXPECT_EQ(module->frameCount(), size_t(sent));
        for (const auto& f : module->frames())
            EXPECT_EQ(f, (std::vector<uint8_t>{0, 1, 0, 0, 0, 6, 0, 3, 0, 0x64, 0, 2}));

        // A shorter reply replaces the longer one whole.
        SendUntilShown(dlg, "00 02 00 00 00 06 00 03 00 64 00 01", "00 02 00 00 00 05 00 03 02 12 AB ");
        EXPECT_EQ(dlg.GetDlgItemText(CLinkedModule::IDC_EDIT_REPLY), "00 02 00 00 00 05 00 03 02 12 AB ");

        // No reply: the text stays.
        module->inject(sim::Fault::noReply());
        dlg.SetDlgItemText(CLinkedModule::IDC_EDIT_SEND, "00 03 00 00 00 06 00 03 00 64 00 01");
        Click(dlg, CLinkedModule::IDC_BUTTON_SEND);
        EXPECT_EQ(dlg.GetDlgItemText(CLinkedModule::IDC_EDIT_REPLY), "00 02 00 00 00 05 00 03 02 12 AB ");

        // Connect, "重新连接设备", connect: one open connection.
        Click(dlg, CLinkedModule::IDC_BUTTON_CONNECT);
        EXPECT_EQ(dlg.GetDlgItemText(CLinkedModule::IDC_BUTTON_CONNECT), "连接设备");
        EXPECT_TRUE(dlg.GetDlgItem(CLinkedModule::IDC_IP_ADDRESS)->isEnabled());
        EXPECT_FALSE(dlg.GetDlgItem(CLinkedModule::IDC_BUTTON_SEND)->isEnabled());
        Connect(dlg);
        EXPECT_EQ(dlg.GetDlgItemText(CLinkedModule::IDC_BUTTON_CONNECT), "重新连接设备");
        EXPECT_TRUE(module->waitForOpenConnections(1, 3000));
        EXPECT_EQ(module->openConnections(), 1);

        Click(dlg, IDOK);  // "退出"
        EXPECT_EQ(dlg.DeviceHandle(), KVL_NO_DEVICE);
    };
    {
        CLinkedModule dlg(nullptr);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(ran);
        EXPECT_TRUE(module->waitForOpenConnections(0, 3000)) << "leaving releases the connection";
    }
}

TEST_F(LinkedModule, ConnectFailureAndEscapeRelease) {
    ui.modalScripts[CLinkedModule::IDD] = [&](CDialog& d) {
        auto& dlg = static_cast<CLinkedModule&>(d);
        dlg.GetDlgItemAs<CIPAddressCtrl>(CLinkedModule::IDC_IP_ADDRESS)->setText("127.0.0.2");  // nobody listens there
        Click(dlg, CLinkedModule::IDC_BUTTON_CONNECT);
        EXPECT_EQ(Boxes(), QStringList{"不能连接设备"});
        EXPECT_EQ(dlg.DeviceHandle(), KVL_NO_DEVICE);
        EXPECT_EQ(dlg.GetDlgItemText(CLinkedModule::IDC_BUTTON_CONNECT), "连接设备");
        EXPECT_FALSE(dlg.GetDlgItem(CLinkedModule::IDC_BUTTON_SEND)->isEnabled());

        dlg.GetDlgItemAs<CIPAddressCtrl>(CLinkedModule::IDC_IP_ADDRESS)->setText("127.0.0.1");
        Connect(dlg);
        EXPECT_TRUE(module->waitForOpenConnections(1, 3000));
        dlg.OnCancel();  // Esc
    };
    CLinkedModule dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.DeviceHandle(), KVL_NO_DEVICE);
    EXPECT_TRUE(module->waitForOpenConnections(0, 3000));
}

TEST_F(LinkedModule, TheDocumentCommandRunsItModally) {
    bool ran = false;
    ui.modalScripts[CLinkedModule::IDD] = [&](CDialog& d) {
        ran = dynamic_cast<CLinkedModule*>(&d) != nullptr;
        Connect(d);
        EXPECT_TRUE(module->waitForOpenConnections(1, 3000));
        d.EndDialog(IDCANCEL);  // closed without "退出"
    };
    CZavixDoc doc;
    doc.OnTestModule();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(module->waitForOpenConnections(0, 3000)) << "the connection does not outlive the dialog";
}

}  // namespace
