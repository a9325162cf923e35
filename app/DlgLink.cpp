#include "DlgLink.h"

#include "Conversions.h"
#include "DeviceHandles.h"
#include "KVLP7000S_BaseClass.h"
#include "ModelTable.h"
#include "ModuleTree.h"
#include "Zavix.h"
#include "ZavixDoc.h"

#include <ansi.h>
#include <uiservices.h>

#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>


using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CDlgLink;

namespace {

// Every control lies inside the one group box.
const bool kTemplate = platform::RegisterDialogTemplate({Self::IDD, "连接模块", {
    C(Self::IDC_GROUP_LINK, Ctl::Group).at(0, 0),
    C(Self::IDC_RADIO_STATIC, Ctl::Radio, "静态连接").at(0, 0).in(Self::IDC_GROUP_LINK).style(ctl::GroupStart),
    C(Self::IDC_RADIO_DYNAMIC, Ctl::Radio, "动态连接").at(0, 1).in(Self::IDC_GROUP_LINK),
    C(Self::IDC_STATIC_UDPPORT, Ctl::Static, "UDP端口号").at(1, 0).in(Self::IDC_GROUP_LINK),
    C(Self::IDC_EDIT_UDPPORT, Ctl::Edit).at(1, 1).in(Self::IDC_GROUP_LINK).minSize(120),
    C(Self::IDC_BUTTON_SEARCH, Ctl::Button, "搜寻设备").at(1, 2).in(Self::IDC_GROUP_LINK),
    C(Self::IDC_STATIC_IP, Ctl::Static, "IP地址").at(2, 0).in(Self::IDC_GROUP_LINK),
    C(Self::IDC_EDIT_IP, Ctl::Edit).at(2, 1).in(Self::IDC_GROUP_LINK).minSize(120),
    C(Self::IDC_BUTTON_CONNECT, Ctl::Button, "连接设备").at(2, 2).in(Self::IDC_GROUP_LINK),
    C(Self::IDC_STATIC_TCPPORT, Ctl::Static, "TCP端口号").at(3, 0).in(Self::IDC_GROUP_LINK),
    C(Self::IDC_EDIT_TCPPORT, Ctl::Edit).at(3, 1).in(Self::IDC_GROUP_LINK).minSize(120),
    C(Self::IDC_STATIC_STATUS, Ctl::Static, "连接成功").at(4, 0, 1, 3).in(Self::IDC_GROUP_LINK),
}});

constexpr const char* kStatusWaiting = "等待连接";
constexpr const char* kStatusCannotConnect = "不能连接设备";
constexpr const char* kStatusNoInfo = "获得设备信息错误";
constexpr const char* kStatusNoVersion = "获得设备版本错误";
constexpr const char* kStatusFound = "已搜索到";
constexpr const char* kStatusConnected = "连接正常";
constexpr const char* kMsgLimit = "已经连接到最大限制";
constexpr const char* kMsgDuplicate = "已经连接上了此卡！请重新输入IP";
constexpr const char* kMsgBadModule = "模块操作异常，请重新操作...";
constexpr const char* kDefaultIP = "192.168.127.254";
constexpr int kDefaultUdpPort = 5001;
constexpr size_t kVersionBuffer = 50;  // the library writes 28 characters and a NUL

// The firmware "V" stands at character 10, 11 or 12.
bool VersionAccepted(const char* version, size_t size) {
    return IsVersionTextAccepted(version, size);
}

// Copies a text field into a fixed field: at most dstSize - 1 bytes, up to
// the source's NUL or its own bound, and a NUL after them.
void CopyText(char* dst, size_t dstSize, const char* src, size_t srcSize) {
    std::memset(dst, 0, dstSize);
    if (!src || dstSize == 0)
        return;
    const size_t n = std::min(strnlen(src, srcSize), dstSize - 1);
    std::memcpy(dst, src, n);
}

bool SameIP(const char* a, const char* b) {
    return std::strncmp(a, b, 16) == 0;
}

// Same MAC text (hexadecimal in either case).
bool SameMAC(const char* a, size_t aSize, const char* b, size_t bSize) {
    const size_t na = strnlen(a, aSize), nb = strnlen(b, bSize);
    return na == nb && strncasecmp(a, b, na) == 0;
}

CModuleTree* Tree() {
    return theApp.m_pDoc ? theApp.m_pDoc->m_pModuleTree : nullptr;
}

// Copies of the fields of the entries listed under an IP text, taken under
// the device-list lock.
struct ListedEntry {
    _DIALOG_ITEM* item;
    hDevice handle;
    char version[10];
    char mac[18];
};

std::vector<ListedEntry> EntriesAt(const char* ip) {
    std::vector<ListedEntry> out;
    zavix::DeviceStateLock lock;
    for (_DIALOG_ITEM* item : theApp.m_DeviceList) {
        if (!SameIP(item->info.szIP, ip))
            continue;
        ListedEntry e{item, LoadDeviceHandle(item->info), {}, {}};
        std::memcpy(e.version, item->info.szVersion, sizeof e.version);
        std::memcpy(e.mac, item->info.szMAC, sizeof e.mac);
        out.push_back(e);
    }
    return out;
}

bool IsListed(const char* ip) {
    return theApp.FindDeviceByIP(ip) != nullptr;
}

void RemoveListed(const char* ip) {
    char copy[16];
    CopyText(copy, sizeof copy, ip, 16);
    if (CModuleTree* tree = Tree())
        tree->DeleteDeviceByIP(copy);
}

}  // namespace

void BuildConnectedRecord(_DEVICE_INFO& info, hDevice h, const _NETWORK_CONFIG& cfg, const char* version,
                          size_t versionSize) {
    std::memset(&info, 0, sizeof info);
    info.hDevice = h;
    CopyText(info.szIP, sizeof info.szIP, cfg.szIP, sizeof cfg.szIP);
    CopyText(info.szConfigIP, sizeof info.szConfigIP, cfg.szIP, sizeof cfg.szIP);
    CopyText(info.szMask, sizeof info.szMask, cfg.szMask, sizeof cfg.szMask);
    CopyText(info.szGateway, sizeof info.szGateway, cfg.szGateway, sizeof cfg.szGateway);
    info.nTcpPort = cfg.nTcpPort;
    info.nWebPort = cfg.nWebPort;
    CopyText(info.szMAC, sizeof info.szMAC, cfg.szMAC, sizeof cfg.szMAC);  // cut after 17 characters
    CopyText(info.szVersion, sizeof info.szVersion, version, versionSize);
    info.nUdpPort = cfg.nUdpPort;
    info.nIPMode = cfg.nIPMode;
    // All 32 bytes: a name that fills them has no NUL; readers keep to the bound.
    std::memcpy(info.szName, cfg.szName, sizeof info.szName);
    info.bLogin = 0;
}

void BuildFoundRecord(_DEVICE_INFO& info, const char* ip, const char* model, const char* mac, int udpPort) {
    std::memset(&info, 0, sizeof info);
    info.hDevice = KVL_NO_DEVICE;
    CopyText(info.szIP, sizeof info.szIP, ip, 16);
    CopyText(info.szMAC, sizeof info.szMAC, mac, 20);
    std::memcpy(info.szName, model, sizeof info.szName);
    info.nUdpPort = udpPort;
}

CDlgLink::CDlgLink(QWidget* pParent) : CDialog(IDD, pParent) {
    OnBnClicked(IDC_BUTTON_CONNECT, &CDlgLink::OnBnClickedConnect);
    OnBnClicked(IDC_BUTTON_SEARCH, &CDlgLink::OnBnClickedSearch);
    OnBnClicked(IDC_RADIO_STATIC, &CDlgLink::OnBnClickedStaticMode);
    OnBnClicked(IDC_RADIO_DYNAMIC, &CDlgLink::OnBnClickedDynamicMode);
}

CDlgLink::~CDlgLink() = default;

void CDlgLink::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
}

bool CDlgLink::IsSilent() const {
    return theApp.m_pDoc && theApp.m_pDoc->m_bAutoSearch == 1;
}

void CDlgLink::SetStatus(const char* text) {
    if (IsSilent() || !GetDlgItem(IDC_STATIC_STATUS))
        return;
    SetDlgItemText(IDC_STATIC_STATUS, QString::fromUtf8(text));
}

BOOL CDlgLink::OnInitDialog() {
    CDialog::OnInitDialog();
    SetStatus(kStatusWaiting);

    // An IP text is held in 16-byte fields: 15 characters and a NUL.
    if (auto* ipEdit = GetDlgItemAs<QLineEdit>(IDC_EDIT_IP))
        ipEdit->setMaxLength(15);
    char saved[16] = {};
    KVLP7000S_LoadIPAddress(saved);
    const QString ip = platform::fromAnsiField(saved, sizeof saved);
    SetDlgItemText(IDC_EDIT_IP, ip.isEmpty() ? QString::fromLatin1(kDefaultIP) : ip);

    SetDlgItemText(IDC_EDIT_UDPPORT, QString::number(kDefaultUdpPort));
    SetDlgItemText(IDC_EDIT_TCPPORT, QString::number(theApp.m_nPort));

    CheckRadioButton(IDC_RADIO_STATIC, IDC_RADIO_DYNAMIC, IDC_RADIO_STATIC);
    ApplyMode();
    return TRUE;
}

void CDlgLink::ApplyMode() {
    const BOOL staticMode = IsDlgButtonChecked(IDC_RADIO_STATIC) == BST_CHECKED;
    platform::EnableWindow(GetDlgItem(IDC_EDIT_IP), staticMode);
    platform::EnableWindow(GetDlgItem(IDC_BUTTON_CONNECT), staticMode);
    platform::EnableWindow(GetDlgItem(IDC_EDIT_UDPPORT), !staticMode);
    platform::EnableWindow(GetDlgItem(IDC_BUTTON_SEARCH), !staticMode);
    platform::EnableWindow(GetDlgItem(IDC_EDIT_TCPPORT), TRUE);
}

void CDlgLink::OnBnClickedStaticMode() {
    ApplyMode();
}

void CDlgLink::OnBnClickedDynamicMode() {
    ApplyMode();
}

void CDlgLink::DropConnection() {
    if (m_hDevice != KVL_NO_DEVICE)
        zavix::DeviceHandles::Instance().Retire(m_hDevice);
    m_hDevice = KVL_NO_DEVICE;
}

void CDlgLink::AddToList(const _DEVICE_INFO& info) {
    auto* item = new _DIALOG_ITEM{};
    item->info = info;
    zavix::ClearEntryPanels(item);
    theApp.AppendDevice(item);
    if (CModuleTree* tree = Tree())
        tree->AddDevice(theApp.m_nDeviceCount - 1);
}

void CDlgLink::OnBnClickedConnect() {
    if (theApp.m_nDeviceCount > kDeviceLimit) {
        AfxMessageBox(QString::fromUtf8(kMsgLimit));
        return;
    }
    const QString ipText = GetDlgItemText(IDC_EDIT_IP);
    const QString portText = GetDlgItemText(IDC_EDIT_TCPPORT);

    const QByteArray ipAnsi = platform::toAnsi(ipText);
    {
        zavix::DeviceStateLock lock;
        for (const _DIALOG_ITEM* item : theApp.m_DeviceList) {
            if (platform::fromAnsiField(item->info.szIP, sizeof item->info.szIP) == ipText) {
                AfxMessageBox(QString::fromUtf8(kMsgDuplicate));
                return;
            }
        }
    }

    BOOL ok = FALSE;
    StoreSetting(theApp.m_nPort, platform::ParseDlgInt(portText, &ok, TRUE) & 0xFFFF);

    // A text that does not fit the 16-byte field is no address of a module.
    if (ipAnsi.size() > 15) {
        m_hDevice = KVL_NO_DEVICE;
        SetStatus(kStatusCannotConnect);
        return;
    }
    char ip[16] = {};
    platform::toAnsiField(ipText, ip, sizeof ip);

    m_hDevice = zavix::DeviceHandles::Instance().Create(ip, theApp.m_nPort, theApp.m_nSendTimeout,
                                                        theApp.m_nRecvTimeout);
    if (m_hDevice == KVL_NO_DEVICE) {
        SetStatus(kStatusCannotConnect);
        return;
    }
    KVLP7000S_SaveIPAddress(ip);

    _NETWORK_CONFIG cfg{};
    if (!KVLP7000S_GetNetworkConfig(m_hDevice, &cfg)) {
        SetStatus(kStatusNoInfo);
        DropConnection();
        return;
    }
    char version[kVersionBuffer] = {};
    if (!KVLP7000S_GetDeviceVersion(m_hDevice, version)) {
        SetStatus(kStatusNoVersion);
        DropConnection();
        return;
    }
    if (!VersionAccepted(version, sizeof version)) {
        AfxMessageBox(QString::fromUtf8(kMsgBadModule));
        DropConnection();
        return;
    }

    _DEVICE_INFO info;
    BuildConnectedRecord(info, m_hDevice, cfg, version, sizeof version);
    // The module is listed under its record's address, which may differ from
    // the text typed: one entry per address holds for that one too.
    if (IsListed(info.szIP)) {
        AfxMessageBox(QString::fromUtf8(kMsgDuplicate));
        DropConnection();
        return;
    }
    AddToList(info);
    SetStatus(kStatusConnected);
    EndDialog(IDOK);
}

void CDlgLink::OnBnClickedSearch() {
    SearchDevices();
}

BOOL CDlgLink::SearchDevices() {
    struct Lists {
        char ip[KVL_SEARCH_MAX_MODULES][16];
        char model[KVL_SEARCH_MAX_MODULES][32];
        char mac[KVL_SEARCH_MAX_MODULES][20];
    };
    auto lists = std::make_unique<Lists>();
    std::memset(lists.get(), 0, sizeof(Lists));
    int count = 0;

    int udpPort = 0;
    if (IsSilent()) {
        udpPort = theApp.m_pDoc->m_nUdpPort;
    } else {
        BOOL ok = FALSE;
        udpPort = platform::ParseDlgInt(GetDlgItemText(IDC_EDIT_UDPPORT), &ok, TRUE);
        if (theApp.m_pDoc)
            theApp.m_pDoc->m_nUdpPort = udpPort;
    }

    KVLP7000S_SearchDevice(lists->ip, lists->model, lists->mac, udpPort, &count);
    count = std::clamp(count, 0, KVL_SEARCH_MAX_MODULES);

    theApp.m_nSearchAdded = 0;
    for (int i = 0; i < count; ++i) {
        std::memcpy(theApp.m_szSearchIP[i], lists->ip[i], sizeof theApp.m_szSearchIP[i]);
        std::memcpy(theApp.m_szSearchModel[i], lists->model[i], sizeof theApp.m_szSearchModel[i]);
        std::memcpy(theApp.m_szSearchMAC[i], lists->mac[i], sizeof theApp.m_szSearchMAC[i]);
        if (ConnectFoundDevice(theApp.m_szSearchIP[i], theApp.m_szSearchModel[i], theApp.m_szSearchMAC[i], udpPort))
            ++theApp.m_nSearchAdded;
    }
    return theApp.m_nSearchAdded >= 1 ? TRUE : FALSE;
}

BOOL CDlgLink::ConnectFoundDevice(const char* ip, const char* model, const char* mac, int udpPort) {
    if (theApp.m_nDeviceCount > kDeviceLimit) {
        AfxMessageBox(QString::fromUtf8(kMsgLimit));
        return FALSE;
    }
    if (IsSilent()) {
        StoreSetting(theApp.m_nPort, theApp.m_pDoc->m_nTcpPort);
    } else {
        BOOL ok = FALSE;
        StoreSetting(theApp.m_nPort, platform::ParseDlgInt(GetDlgItemText(IDC_EDIT_TCPPORT), &ok, TRUE));
        if (theApp.m_pDoc)
            theApp.m_pDoc->m_nTcpPort = theApp.m_nPort;
    }

    char replyIP[16];
    CopyText(replyIP, sizeof replyIP, ip, 16);

    // What is listed at the address that answered.
    for (const ListedEntry& e : EntriesAt(replyIP)) {
        if (e.handle != KVL_NO_DEVICE)
            return TRUE;  // listed and connected: nothing changes
        // A module that had been connected before comes back: the same model
        // and the same MAC.  Another MAC is another module of that model.
        if (std::memcmp(e.version, model, sizeof e.version) == 0 && SameMAC(e.mac, sizeof e.mac, mac, 20)) {
            CKVLP7000S_BaseClass* panel = nullptr;
            {
                zavix::DeviceStateLock lock;
                const auto& list = theApp.m_DeviceList;
                if (std::find(list.begin(), list.end(), e.item) != list.end())
                    panel = e.item->pMainDlg;
            }
            // One attempt of the automatic reconnection: the new handle goes
            // to the entry, its panels and its pages.
            if (panel)
                panel->Reconnect();
            return TRUE;
        }
        RemoveListed(replyIP);
    }

    if (IsListed(replyIP))
        return FALSE;  // the stale entry could not be removed: one entry per address

    KVLP7000S_SaveIPAddress(replyIP);
    // The connection uses the low 16 bits of the port typed.
    m_hDevice = zavix::DeviceHandles::Instance().Create(replyIP, theApp.m_nPort & 0xFFFF, theApp.m_nSendTimeout,
                                                        theApp.m_nRecvTimeout);
    if (m_hDevice == KVL_NO_DEVICE) {
        SetStatus(kStatusFound);
        _DEVICE_INFO info;
        BuildFoundRecord(info, replyIP, model, mac, udpPort);
        AddToList(info);
        return FALSE;
    }

    _NETWORK_CONFIG cfg{};
    char version[kVersionBuffer] = {};
    if (!KVLP7000S_GetNetworkConfig(m_hDevice, &cfg) || !KVLP7000S_GetDeviceVersion(m_hDevice, version)) {
        SetStatus(kStatusCannotConnect);
        DropConnection();
        return FALSE;
    }
    if (!VersionAccepted(version, sizeof version)) {
        AfxMessageBox(QString::fromUtf8(kMsgBadModule));
        DropConnection();
        return FALSE;
    }

    _DEVICE_INFO info;
    BuildConnectedRecord(info, m_hDevice, cfg, version, sizeof version);
    // A static address is listed as the module reports it; a module that
    // takes its address otherwise (DHCP, or a mode this program does not
    // know) under the address that answered.
    if (cfg.nIPMode != 0)
        CopyText(info.szIP, sizeof info.szIP, replyIP, sizeof replyIP);

    // One entry per address, also when the module reports another address
    // than the one that answered.
    if (!SameIP(info.szIP, replyIP)) {
        for (const ListedEntry& e : EntriesAt(info.szIP)) {
            if (e.handle != KVL_NO_DEVICE) {
                DropConnection();
                return TRUE;  // listed and connected under that address already
            }
            RemoveListed(info.szIP);  // a stale entry gives way to the live module
        }
        if (IsListed(info.szIP)) {
            DropConnection();
            return FALSE;
        }
    }
    AddToList(info);
    SetStatus(kStatusConnected);
    return TRUE;
}
