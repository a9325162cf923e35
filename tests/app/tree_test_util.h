// Fixture of the device-tree tests: the program's main window, simulated
// modules on 127.0.0.x, entries built as the connect dialog builds them, and
// stand-in panels entered in the model table.
#pragma once

#include "DeviceHandles.h"
#include "KVLP7000S_BaseClass.h"
#include "KVLP7000SBaseInfo.h"
#include "Login.h"
#include "MainView.h"
#include "ModelTable.h"
#include "ModuleTree.h"
#include "Zavix.h"
#include "ZavixDoc.h"

#include <dialog.h>

#include <server.h>
#include <settings.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app_test_util.h"

namespace treetest {

constexpr UINT kFakePanelDialog = 9100;
constexpr UINT kFakeAlarmDialog = 9101;
constexpr UINT kFakePageDialog = 9102;

// A module panel standing in for the models' own panels, so that a tree
// test sees the tree's part alone.  It counts its instances and notes, when
// it goes, whether its module's handle was still open.
class FakePanel : public CKVLP7000S_BaseClass {
public:
    FakePanel(const _DEVICE_INFO& info, const QString& name, CWnd* parent,
              CKVLP7000S_BaseClass* owner = nullptr)
        : CKVLP7000S_BaseClass(kFakePanelDialog, info, name, owner ? FALSE : TRUE, parent, owner) {
        ++alive;
    }
    ~FakePanel() override {
        --alive;
        const hDevice h = DeviceHandle();
        if (h != KVL_NO_DEVICE)
            handleOpenAtDestruction.push_back(KVLP7000S_GetLastErrorCode(h) == 1);
    }
    CKVLP7000S_BaseClass* m_pLimitValueDlg = nullptr;
    static inline int alive = 0;
    static inline std::vector<bool> handleOpenAtDestruction;
};
using FakeAlarm = FakePanel;

// A device-information page standing in for the panel's own pages, so that
// a login test can count the pages built and ended.
class FakePage : public CKVLP7000S_BaseClass {
public:
    FakePage(_DEVICE_INFO info, CWnd* parent)
        : CKVLP7000S_BaseClass(kFakePageDialog, info, QStringLiteral("page"), FALSE, parent, nullptr) {
        ++alive;
    }
    ~FakePage() override { --alive; }
    static inline int alive = 0;
};

void RegisterFakeTemplates();

// Enters the stand-in panels for every model of the table, restoring the
// table afterwards.
class ScopedFakePanels {
public:
    ScopedFakePanels() {
        RegisterFakeTemplates();
        size_t n = 0;
        const ModelRow* rows = ModelRows(&n);
        for (size_t i = 0; i < n; ++i) {
            ModelRow row = rows[i];
            m_saved.push_back(row);
            row.makePanel = MakeModelPanel<FakePanel>;
            row.panelDialog = kFakePanelDialog;
            if (row.hasAlarmDisplay) {
                row.makeAlarm = MakeAlarmDisplay<FakeAlarm>;
                row.alarmDialog = kFakeAlarmDialog;
                if (std::strcmp(row.code, "7176") == 0)
                    row.linkAlarm = LinkAlarmDisplay<FakePanel, FakeAlarm>;
            }
            ReplaceModelRow(row);
        }
    }
    ~ScopedFakePanels() {
        for (const ModelRow& row : m_saved)
            ReplaceModelRow(row);
    }

private:
    std::vector<ModelRow> m_saved;
};

// The automatic reconnection at test speed for a scope: an attempt every 50
// ms, as many as it takes.
struct FastReconnect {
    FastReconnect() {
        theApp.m_nReconnectInterval = 1;
        theApp.m_nReconnectCount = -1;
        CKVLP7000S_BaseClass::SetReconnectSecondMs(50);
    }
    ~FastReconnect() {
        CKVLP7000S_BaseClass::SetReconnectSecondMs(1000);
        theApp.m_nReconnectInterval = 5;
    }
    FastReconnect(const FastReconnect&) = delete;
    FastReconnect& operator=(const FastReconnect&) = delete;
};

// The texts of the tree's nodes (those of expanded nodes included) that it
// does not show whole: ending past its viewport's right edge, that is behind
// its vertical scroll bar where that shows, or when the tree scrolls
// sideways.
inline std::vector<std::string> CutNodes(const CModuleTree* tree) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    std::vector<std::string> cut;
    const bool sideways = tree->horizontalScrollBar()->maximum() > 0;
    const int room = tree->viewport()->width();
    std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
        for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
            const QModelIndex i = tree->model()->index(r, 0, parent);
            const int right = tree->visualRect(i).left() + tree->sizeHintForIndex(i).width();
            if (sideways || right > room)
                cut.push_back(i.data().toString().toStdString() + " (ends at " + std::to_string(right) + " of " +
                              std::to_string(room) + ")");
            if (tree->isExpanded(i))
                visit(i);
        }
    };
    visit(tree->rootIndex());
    return cut;
}

// Waits (bounded) until the tree shows every node whole, as its pane is
// fitted a moment after the nodes came; the nodes still cut then.
inline std::vector<std::string> WaitForWholeNodes(const CModuleTree* tree) {
    std::vector<std::string> cut;
    apptest::WaitFor([&] { return (cut = CutNodes(tree)).empty(); }, 3000);
    return cut;
}

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(theApp.InitInstance());
        tree = theApp.m_pDoc->m_pModuleTree;
        ASSERT_NE(tree, nullptr);
        theApp.m_nSendTimeout = 200;
        theApp.m_nRecvTimeout = 500;
    }
    void TearDown() override {
        theApp.ExitInstance();
        modules.clear();
    }

    // A simulated module of that model on 127.0.0.<host>; every module of a
    // test listens on the same port, which becomes the program's port.
    sim::Module& StartModule(const std::string& model, int host) {
        auto m = std::make_unique<sim::Module>(model, "127.0.0." + std::to_string(host), port);
        if (!m->start())
            ADD_FAILURE() << "module on 127.0.0." << host << ": " << m->error();
        port = m->port();
        StoreSetting(theApp.m_nPort, port);  // poll threads of earlier modules read the settings
        modules.push_back(std::move(m));
        return *modules.back();
    }

    // The module's connection (the program's time-outs of the fixture) with
    // its network record and version text read, as the connect dialog makes
    // it.  The first exchanges of a new connection may outlast those short
    // time-outs on a loaded machine: the whole attempt is made again, within
    // a bound.  KVL_NO_DEVICE when no attempt succeeded.
    static hDevice ConnectAndRead(const sim::Module& m, _NETWORK_CONFIG* cfg, char* version) {
        QElapsedTimer bound;
        bound.start();
        for (;;) {
            const hDevice h = KVLP7000S_CreateDevice(m.address().c_str(), m.port(), 200, 500);
            if (h != KVL_NO_DEVICE) {
                if (KVLP7000S_GetNetworkConfig(h, cfg) == 1 && KVLP7000S_GetDeviceVersion(h, version) == 1)
                    return h;
                KVLP7000S_ReleaseDevice(h);
            }
            if (bound.elapsed() >= 10000)
                return KVL_NO_DEVICE;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Connects the module and lists it as the connect dialog does; then the
    // tree adds it.  versionOverride replaces the version text read.
    _DIALOG_ITEM* AddConnected(sim::Module& m, const char* versionOverride = nullptr,
                               const char* nameOverride = nullptr, size_t nameLen = 0) {
        _NETWORK_CONFIG cfg{};
        char version[50] = {};
        const hDevice h = ConnectAndRead(m, &cfg, version);
        EXPECT_NE(h, KVL_NO_DEVICE) << "connection to " << m.address() << " with its record and version";
        auto* e = new _DIALOG_ITEM{};
        e->info.hDevice = h;
        std::memcpy(e->info.szIP, cfg.szIP, 16);
        std::memcpy(e->info.szConfigIP, cfg.szIP, 16);
        std::memcpy(e->info.szMask, cfg.szMask, 16);
        std::memcpy(e->info.szGateway, cfg.szGateway, 16);
        e->info.nTcpPort = cfg.nTcpPort;
        e->info.nWebPort = cfg.nWebPort;
        std::memcpy(e->info.szMAC, cfg.szMAC, 17);
        if (versionOverride)
            std::strncpy(e->info.szVersion, versionOverride, sizeof e->info.szVersion - 1);
        else
            std::memcpy(e->info.szVersion, version, 29);
        e->info.nUdpPort = cfg.nUdpPort;
        e->info.nIPMode = cfg.nIPMode;
        if (nameOverride)
            std::memcpy(e->info.szName, nameOverride, nameLen);
        else
            std::memcpy(e->info.szName, cfg.szName, 32);
        zavix::ClearEntryPanels(e);
        theApp.AppendDevice(e);
        EXPECT_TRUE(tree->AddDevice(theApp.m_nDeviceCount - 1));
        return e;
    }

    // A simulated module of that model, connected and listed, logged in with
    // the simulator's password by selecting its node: the tree has built its
    // panels.
    _DIALOG_ITEM* LogIn(const char* model, int host) {
        sim::Module& m = StartModule(model, host);
        _DIALOG_ITEM* e = AddConnected(m);
        ScriptLogin({QStringLiteral("000000")});
        Node(e)->setSelected(true);
        tree->setCurrentItem(Node(e));
        tree->OnSelChanged();
        return e;
    }

    // A found module whose connection failed.
    _DIALOG_ITEM* AddFound(const char* ip, const char* name) {
        auto* e = new _DIALOG_ITEM{};
        e->info.hDevice = KVL_NO_DEVICE;
        std::strncpy(e->info.szIP, ip, 15);
        std::strncpy(e->info.szName, name, 31);
        zavix::ClearEntryPanels(e);
        theApp.AppendDevice(e);
        EXPECT_TRUE(tree->AddDevice(theApp.m_nDeviceCount - 1));
        return e;
    }

    // Closes the document with everything it holds, as the program does at
    // its end; returns how long that took (also recorded as the test's
    // "close_ms") and checks that the device list is empty after it.
    qint64 CloseDocumentTimed() {
        QElapsedTimer t;
        t.start();
        theApp.m_pDoc->OnCloseDocument();
        const qint64 ms = t.elapsed();
        EXPECT_TRUE(theApp.m_DeviceList.empty());
        RecordProperty("close_ms", static_cast<int>(ms));
        return ms;
    }

    QTreeWidgetItem* Node(const _DIALOG_ITEM* e) const { return tree->FindDeviceItem(e->info.szIP); }

    std::vector<QString> ChildTexts(const _DIALOG_ITEM* e) const {
        std::vector<QString> texts;
        if (QTreeWidgetItem* n = Node(e))
            for (int i = 0; i < n->childCount(); ++i)
                texts.push_back(n->child(i)->text(0));
        return texts;
    }

    // Scripts the login dialog: each password in turn is typed and the log-in
    // button pressed; when the list runs out the dialog is cancelled.
    void ScriptLogin(std::vector<QString> passwords) {
        ui.modalScripts[CLogin::IDD] = [this, passwords](CDialog& d) {
            ++loginRuns;
            auto* edit = d.GetDlgItemAs<QLineEdit>(CLogin::IDC_EDIT_PASSWORD);
            auto* button = qobject_cast<QPushButton*>(d.GetDlgItem(CLogin::IDC_BUTTON_LOGIN));
            ASSERT_TRUE(edit && button);
            for (const QString& p : passwords) {
                edit->setText(p);
                button->click();
                if (d.IsEnded())
                    return;
            }
            d.EndDialog(IDCANCEL);
        };
    }

    std::vector<QString> BoxTexts() const {
        std::vector<QString> t;
        for (const auto& b : ui.boxes)
            t.push_back(b.text);
        return t;
    }

    QTemporaryDir dir;
    apptest::ScopedEnv env{"ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path())};
    apptest::ScriptedUi ui;
    CModuleTree* tree = nullptr;
    std::vector<std::unique_ptr<sim::Module>> modules;
    uint16_t port = 0;
    int loginRuns = 0;
};

}  // namespace treetest
