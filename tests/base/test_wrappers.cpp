// Device-call wrappers: one per library function, the operation text and
// category each logs under the log mask, the early returns, and the calls
// reaching a simulated module.
#include "DeviceCalls.h"

#include <server.h>
#include <usermsg.h>

#include <QRegularExpression>

#include <QFile>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "device_test_util.h"

namespace {

using devtest::MakeInfo;
using devtest::TestPanel;

// What the fake library saw last.
std::string g_called;
hDevice g_handle = nullptr;
int g_result = 0;

zavix::DeviceApi RecordingApi() {
    zavix::DeviceApi api;
#define ZAVIX_FAKE(name, exp, guard, op, params, args)     \
    api.name = [](hDevice h, auto...) {                    \
        g_called = #name;                                  \
        g_handle = h;                                      \
        return g_result;                                   \
    };
    ZAVIX_DEVICE_CALLS(ZAVIX_FAKE)
#undef ZAVIX_FAKE
    return api;
}

// Calls a wrapper with zero or null for every argument.
template <typename... P>
int CallWithDefaults(CKVLP7000S_BaseClass& panel, int (CKVLP7000S_BaseClass::*wrapper)(P...)) {
    return (panel.*wrapper)(P{}...);
}

using WrapperPtr = int (*)(CKVLP7000S_BaseClass&);
std::map<std::string, WrapperPtr> AllWrappers() {
    std::map<std::string, WrapperPtr> all;
#define ZAVIX_ENTRY(name, exp, guard, op, params, args) \
    all[#name] = [](CKVLP7000S_BaseClass& p) { return CallWithDefaults(p, &CKVLP7000S_BaseClass::name); };
    ZAVIX_DEVICE_CALLS(ZAVIX_ENTRY)
#undef ZAVIX_ENTRY
    return all;
}

// The exports the public headers declare, by header.
std::map<std::string, std::set<std::string>> LibraryExports() {
    const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "devlib";
    const QRegularExpression re(QStringLiteral("KVL_API\\s+[\\w\\s\\*]*?\\b(\\w+)\\s*\\("));
    std::map<std::string, std::set<std::string>> result;
    for (const char* header : {"KVLP7000S.h", "KVLP7000S_digital.h", "KVLP7000S_analog.h", "KVLP7000S_network.h",
                               "KVLP7000S_search.h"}) {
        QFile f(QString::fromStdString((dir / header).string()));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << header;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = re.globalMatch(text); it.hasNext();)
            result[header].insert(it.next().captured(1).toStdString());
    }
    return result;
}

class Wrappers : public devtest::DeviceTest {};

TEST_F(Wrappers, TableCoversTheChannelExportsAndNamesItsExport) {
    std::size_t n = 0;
    const zavix::DeviceCallInfo* table = zavix::DeviceCallTable(&n);
    ASSERT_EQ(n, 83u);
    std::set<std::string> wrapped;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string w = table[i].wrapper, e = table[i].exportName;
        const QString op = QString::fromUtf8(table[i].operation);
        // The export is named after the wrapper; "_7141S" wrappers call the
        // 7141S family export.
        const std::string suffix = "_7141S";
        const std::string expected = w.size() > suffix.size() && w.ends_with(suffix)
                                         ? "KVLP7000S_7141S_" + w.substr(0, w.size() - suffix.size())
                                         : "KVLP7000S_" + w;
        EXPECT_EQ(e, expected);
        EXPECT_TRUE(wrapped.insert(e).second) << "twice: " << e;
        // Readers log a "获取" text, writers a "设置" text.
        const bool reader = w.find("Get") != std::string::npos || w.find("Read") != std::string::npos;
        EXPECT_EQ(op.contains(QStringLiteral("获取")), reader) << w;
        EXPECT_TRUE(op.contains(QStringLiteral("获取")) || op.contains(QStringLiteral("设置"))) << w;
        EXPECT_EQ(zavix::FindDeviceCall(w.c_str()), &table[i]);
    }

    // Every export of the channel families has its wrapper, but for these,
    // which no module panel calls (the panels use the "_Ex" forms, and two
    // are exported with C++ linkage for other programs).
    const std::set<std::string> unwrappedChannelExports = {
        "KVLP7000S_AIReadHistData", "KVLP7000S_AIReadHistData_Avg", "KVLP7000S_AIGetLimitVal",
        "KVLP7000S_AIGetLimitVal_Avg", "KVLP7000S_AISetLimitVal", "KVLP7000S_AIGetAlarmMode",
        "KVLP7000S_AIGetAlarmMode_Avg", "KVLP7000S_AISetAlarmMode", "KVLP7000S_AIGetAlarmBindingStatus",
        "KVLP7000S_AIGetAlarmBindingStatus_Avg", "KVLP7000S_SetGroundModeAD",
        "KVLP7000S_GetDevicePulseOutputLeftNum"};
    const auto exports = LibraryExports();
    std::set<std::string> channelExports;
    for (const char* h : {"KVLP7000S_digital.h", "KVLP7000S_analog.h"})
        channelExports.insert(exports.at(h).begin(), exports.at(h).end());
    ASSERT_GT(channelExports.size(), 90u);
    for (const std::string& e : channelExports)
        EXPECT_TRUE(wrapped.count(e) || unwrappedChannelExports.count(e)) << "no wrapper for " << e;
    for (const std::string& e : unwrappedChannelExports)
        EXPECT_TRUE(channelExports.count(e)) << e;
    // Every wrapped export exists in the headers.
    for (const std::string& e : wrapped)
        EXPECT_TRUE(channelExports.count(e)) << e;
    // The device-lifecycle, network, settings, search and raw exports belong
    // to the dialogs that call the library directly; none is wrapped.
    for (const char* h : {"KVLP7000S.h", "KVLP7000S_network.h", "KVLP7000S_search.h"})
        for (const std::string& e : exports.at(h))
            EXPECT_FALSE(wrapped.count(e)) << e;
}

// Every wrapper calls its own export with the panel's handle and logs its
// own text; with the mask letting everything through, "失败" or "成功".
TEST_F(Wrappers, EveryWrapperCallsItsExportAndLogsItsText) {
    const zavix::DeviceApi fake = RecordingApi();
    zavix::DeviceApi::Install(&fake);
    const hDevice h = reinterpret_cast<hDevice>(0x5a5a0);
    TestPanel panel(MakeInfo("127.0.0.23", "KVL-P7166S", h), FALSE);  // called by every guard
    host.logMask = 0x1111;
    const auto wrappers = AllWrappers();
    std::size_t n = 0;
    const zavix::DeviceCallInfo* table = zavix::DeviceCallTable(&n);
    for (int result : {0, 1}) {
        g_result = result;
        for (std::size_t i = 0; i < n; ++i) {
            g_called.clear();
            host.ClearRows();
            EXPECT_EQ(wrappers.at(table[i].wrapper)(panel), result) << table[i].wrapper;
            EXPECT_EQ(g_called, table[i].wrapper);
            EXPECT_EQ(g_handle, h);
            const QStringList rows = Rows();
            ASSERT_EQ(rows.size(), 1) << table[i].wrapper;
            EXPECT_EQ(rows[0], QString::fromUtf8(table[i].operation) +
                                   (result ? QStringLiteral("成功") : QStringLiteral("失败")));
            EXPECT_EQ(host.Rows().at(0).moduleType, QStringLiteral("KVL-P7166S"));
            EXPECT_EQ(host.Rows().at(0).ip, QStringLiteral("127.0.0.23"));
        }
    }
}

// Rows under the mask, and the early returns (no call, no row).
TEST_F(Wrappers, RowsUnderTheMaskAndEarlyReturns) {
    const zavix::DeviceApi fake = RecordingApi();
    zavix::DeviceApi::Install(&fake);
    const hDevice live = reinterpret_cast<hDevice>(0x77770);
    struct Case {
        const char* what;
        const char* model;
        bool device;   // a handle, else -1
        int mask;
        int result;    // of the fake library
        int (*call)(CKVLP7000S_BaseClass&);
        bool called;
        const char* row;   // null: no row
    } cases[] = {
        {"read ok, default mask", "KVL-P7142S", true, 0x1110, 1,
         [](CKVLP7000S_BaseClass& p) { unsigned char v[8]{}; return p.DIGetValue(v, 0, 7); }, true, nullptr},
        {"read failed, default mask", "KVL-P7142S", true, 0x1110, 0,
         [](CKVLP7000S_BaseClass& p) { unsigned char v[8]{}; return p.DIGetValue(v, 0, 7); }, true, "获取DI值失败"},
        {"write ok, default mask", "KVL-P7142S", true, 0x1110, 1,
         [](CKVLP7000S_BaseClass& p) { unsigned char v[8]{}; return p.DOSetValue(v, 0, 7); }, true, "设置DO值成功"},
        {"write failed, default mask", "KVL-P7142S", true, 0x1110, 0,
         [](CKVLP7000S_BaseClass& p) { return p.DOSetValue_Line(1, 3); }, true, "设置DO值(单通道)失败"},
        {"read ok, reads logged", "KVL-P7142S", true, 0x0001, 1,
         [](CKVLP7000S_BaseClass& p) { int v = 0; return p.DIGetEnableFilter(&v, 0); }, true, "获取DI滤波使能成功"},
        {"write failed, only write successes logged", "KVL-P7142S", true, 0x0100, 0,
         [](CKVLP7000S_BaseClass& p) { return p.DIClearCNTValue(2); }, true, nullptr},
        {"mask 0", "KVL-P7142S", true, 0, 0,
         [](CKVLP7000S_BaseClass& p) { unsigned char v[8]{}; return p.DIGetValue(v, 0, 7); }, true, nullptr},
        {"AIReadData without a device", "KVL-P7166S", false, 0x1111, 1,
         [](CKVLP7000S_BaseClass& p) { short v[8]{}; return p.AIReadData(v, 0, 5); }, false, nullptr},
        {"AIReadData_Ex without a device", "KVL-P7166S", false, 0x1111, 1,
         [](CKVLP7000S_BaseClass& p) { short v[8]{}; return p.AIReadData_Ex(v, 0, 5); }, false, nullptr},
        {"AIReadData_Avg without a device reaches the library", "KVL-P7166S", false, 0x1110, 0,
         [](CKVLP7000S_BaseClass& p) { short v = 0; return p.AIReadData_Avg(&v); }, true, "获取AI平均值失败"},
        {"AISetEnable on a KVL-P7157S", "KVL-P7157S", true, 0x1111, 1,
         [](CKVLP7000S_BaseClass& p) { return p.AISetEnable(0, 1); }, false, nullptr},
        {"AIGetEnable on a KVL-P7157S", "KVL-P7157S", true, 0x1111, 1,
         [](CKVLP7000S_BaseClass& p) { unsigned char v[8]{}; return p.AIGetEnable(v, 0, 7); }, false, nullptr},
        {"AISetEnable on a KVL-P7166S", "KVL-P7166S", true, 0x1111, 1,
         [](CKVLP7000S_BaseClass& p) { return p.AISetEnable(0, 1); }, true, "设置AI采样使能成功"},
        {"open-circuit states on a KVL-P7178S", "KVL-P7178S", true, 0x1111, 1,
         [](CKVLP7000S_BaseClass& p) { unsigned char v[8]{}; return p.AIGetBrokenLotusSts(v, 0, 7); }, false, nullptr},
        {"open-circuit states on a KVL-P7157S", "KVL-P7157S", true, 0x1111, 1,
         [](CKVLP7000S_BaseClass& p) { unsigned char v[8]{}; return p.AIGetBrokenLotusSts(v, 0, 7); }, true,
         "获取断偶状态成功"},
        {"7141S pulse start", "KVL-P7141S", true, 0x1110, 0,
         [](CKVLP7000S_BaseClass& p) { return p.DOStartPulseOutput_7141S(1); }, true, "设置DO脉冲输出(7141S)失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPanel panel(MakeInfo("127.0.0.24", c.model, c.device ? live : KVL_NO_DEVICE), FALSE);
        host.logMask = c.mask;
        g_result = c.result;
        g_called.clear();
        host.ClearRows();
        const int r = c.call(panel);
        EXPECT_EQ(r, c.called ? c.result : 0);
        EXPECT_EQ(!g_called.empty(), c.called);
        const QStringList rows = Rows();
        if (c.row)
            EXPECT_EQ(rows, QStringList{QString::fromUtf8(c.row)});
        else
            EXPECT_TRUE(rows.isEmpty()) << rows.join(QLatin1Char('|')).toStdString();
    }
}

// While the panel reconnects its wrappers return 0 without a call, a row or
// a count; a page's wrappers read the page's own flag.
TEST_F(Wrappers, APanelThatReconnectsMakesNoCall) {
    const zavix::DeviceApi fake = RecordingApi();
    zavix::DeviceApi::Install(&fake);
    host.logMask = 0x1111;
    g_result = 0;
    const _DEVICE_INFO info = MakeInfo("127.0.0.25", "KVL-P7142S", reinterpret_cast<hDevice>(0x4440));
    TestPanel panel(info, TRUE);
    TestPanel page(info, FALSE);
    panel.m_bReconnecting = TRUE;
    g_called.clear();
    unsigned char v[8]{};
    EXPECT_EQ(panel.DIGetValue(v, 0, 7), 0);
    EXPECT_TRUE(g_called.empty());
    EXPECT_EQ(panel.m_dwFailWindowStart, 0u);
    EXPECT_EQ(page.DIGetValue(v, 0, 7), 0);
    EXPECT_EQ(g_called, "DIGetValue");
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("获取DI值失败")});
    panel.m_bReconnecting = FALSE;
}

// Against a simulated module: the calls reach it, results come back, and a
// failed module gives failure rows.
TEST_F(Wrappers, CallsReachASimulatedModule) {
    sim::Module mod("KVL-P7142S", "127.0.0.26");
    ASSERT_TRUE(mod.start()) << mod.error();
    auto& handles = zavix::DeviceHandles::Instance();
    const hDevice h = handles.Create("127.0.0.26", mod.port(), 300, 300);
    ASSERT_NE(h, KVL_NO_DEVICE);
    TestPanel panel(MakeInfo("127.0.0.26", "KVL-P7142S", h), FALSE);
    host.logMask = 0x1111;

    mod.clearFrames();
    unsigned char out[8] = {1, 0, 1, 1, 0, 0, 1, 0};
    EXPECT_EQ(panel.DOSetValue(out, 0, 7), 1);
    unsigned char back[8]{};
    EXPECT_EQ(panel.DOGetValue(back, 0, 7), 1);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 8), std::vector<unsigned char>(out, out + 8));
    EXPECT_GE(mod.frameCount(), 2u);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("设置DO值成功"), QStringLiteral("获取DO值成功")}));

    // A module that answers with an exception: the call fails and is logged.
    host.ClearRows();
    mod.inject(sim::Fault::exception(4));
    EXPECT_EQ(panel.DOGetValue(back, 0, 7), 0);
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("获取DO值失败")});

    // WM_USER_RELEASEDEVICE: this panel forgets the handle (its calls fail in
    // the library), another panel of the module goes on with it.
    TestPanel other(MakeInfo("127.0.0.26", "KVL-P7142S", h), FALSE);
    EXPECT_EQ(panel.SendMessage(WM_USER_RELEASEDEVICE, 0, 0), 1);
    EXPECT_EQ(panel.DeviceHandle(), KVL_NO_DEVICE);
    host.ClearRows();
    EXPECT_EQ(panel.DOGetValue(back, 0, 7), 0);
    EXPECT_EQ(other.DOGetValue(back, 0, 7), 1);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("获取DO值失败"), QStringLiteral("获取DO值成功")}));
    EXPECT_FALSE(handles.IsReleased(h));

    handles.Retire(h);
    mod.stop();
}

}  // namespace
