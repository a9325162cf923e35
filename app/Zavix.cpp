/*
 * Implements the application object that the panels reach as their host. The constructor installs
 * the global theApp as host, and the destructor withdraws it only while it is still the installed
 * one. InitInstance builds the document and the main frame, loads the colours and icons and sets
 * the connection defaults; ExitInstance closes the frame, flushes the log and frees the document,
 * in that order. Settings are read one word at a time through LoadSetting, and the device list
 * changes only under DeviceStateLock. Config.ini beside the program holds the colours and the
 * about box's web address.
 */
#include "Zavix.h"

#include "AboutDlg.h"
#include "DeviceHandles.h"
#include "ErrorList.h"
#include "KVLP7000S_BaseClass.h"
#include "MainFrm.h"
#include "ModuleTree.h"
#include "ZavixDoc.h"
#include "resource.h"
#include "ZavixStrings.h"

#include <appdir.h>
#include <profile.h>
#include <images.h>
#include <uiservices.h>
#include <uilocale.h>

#include <QApplication>
#include <QFileInfo>
#include <QLocale>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>

// The single instance, constructed during static initialisation, which makes it the host from then
// on.
CZavixApp theApp;

CZavixApp::CZavixApp() {
    zavix::InstallPanelHost(this);
}

CZavixApp::~CZavixApp() {
    // Another host may have been installed since; only this object's own registration is cleared.
    if (&zavix::Host() == this)
        zavix::InstallPanelHost(nullptr);
}

void CZavixApp::AddLog(const QString& moduleType, const QString& ip, const QString& text) {
    if (CZavixDoc* doc = m_pDoc)
        doc->AddLog(moduleType, ip, text);
}

zavix::PanelSettings CZavixApp::Settings() const {
    // Worker threads ask while the settings dialogs may change them: one
    // word at a time.
    zavix::PanelSettings s;
    s.port = LoadSetting(m_nPort);
    s.sendTimeoutMs = LoadSetting(m_nSendTimeout);
    s.recvTimeoutMs = LoadSetting(m_nRecvTimeout);
    s.reconnectIntervalS = LoadSetting(m_nReconnectInterval);
    s.reconnectCount = LoadSetting(m_nReconnectCount);
    s.logMask = LoadSetting(m_nLogMask);
    s.background = m_crBackground;
    s.frame = m_crFrame;
    return s;
}

QIcon CZavixApp::StateIcon(bool on) const {
    const QIcon& icon = on ? m_hIconOn : m_hIconOff;
    // When the cached icon is null, for example before InitInstance has loaded it, the resource is
    // loaded instead.
    return icon.isNull() ? platform::LoadIcon(on ? platform::IDI_STATE_ON : platform::IDI_STATE_OFF) : icon;
}

std::list<CKVLP7000S_BaseClass*>* CZavixApp::PageList() {
    CZavixDoc* doc = m_pDoc;
    // This is null while there is no document or no tree, so callers must check it.
    return doc && doc->m_pModuleTree ? &doc->m_pModuleTree->m_PanelList : nullptr;
}

bool CZavixApp::IsRegisterCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Only arguments that start with '/' or '-' count as switches; null and other arguments
        // are skipped.
        if (!a || (a[0] != '/' && a[0] != '-'))
            continue;
        // The rest is compared without regard to case, so "-REGSERVER" and "/register" both match.
        if (strcasecmp(a + 1, "Register") == 0 || strcasecmp(a + 1, "Regserver") == 0)
            return true;
    }
    return false;
}

BOOL CZavixApp::Register(const char* fileName) {
    // RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails here and
    // gives FALSE.
    void* lib = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return FALSE;
    using RegisterFn = int32_t (*)();
    auto fn = reinterpret_cast<RegisterFn>(::dlsym(lib, "DllRegisterServer"));
    BOOL ok = FALSE;
    // A result of 0 from the export is success; any other result, or a missing export, gives
    // FALSE, and the library is closed either way.
    if (fn)
        ok = fn() == 0 ? TRUE : FALSE;
    ::dlclose(lib);
    return ok;
}

QString CZavixApp::ConfigIniPath() const {
    return platform::programDirectory() + QStringLiteral("/Config.ini");
}

void CZavixApp::LoadColors() {
    const QString path = ConfigIniPath();
    // The web address starts at its default and is replaced only by a non-blank value from the
    // file; a colour missing from an existing file reads as 0.
    m_strWebAddress = QString::fromUtf8(zavix::str::DefaultWebAddress);
    if (QFileInfo::exists(path)) {
        const QString section = QStringLiteral("Color");
        m_crBackground = static_cast<COLORREF>(platform::getProfileInt(section, QStringLiteral("background"), 0, path));
        m_crFrame = static_cast<COLORREF>(platform::getProfileInt(section, QStringLiteral("frame"), 0, path));
        const QString web = platform::getProfileString(QStringLiteral("About"), QStringLiteral("WebAddress"),
                                                       QString(), path);
        if (!web.trimmed().isEmpty())
            m_strWebAddress = web.trimmed();
    } else {
        // Without the file, the defaults are used and no file is created.
        m_crBackground = kDefaultBackground;
        m_crFrame = kDefaultFrame;
    }
}

bool CZavixApp::SaveColors() const {
    const QString path = ConfigIniPath();
    // Without the file nothing is written and false is returned, so the chosen colours last only
    // until the program ends.
    if (!QFileInfo::exists(path))
        return false;
    const QString section = QStringLiteral("Color");
    bool ok = platform::writeProfileString(section, QStringLiteral("background"),
                                           QString::number(static_cast<qint32>(m_crBackground)), path);
    // The frame colour is written even when the background write failed; the result is true only
    // when both writes succeeded.
    ok = platform::writeProfileString(section, QStringLiteral("frame"),
                                      QString::number(static_cast<qint32>(m_crFrame)), path) && ok;
    return ok;
}

BOOL CZavixApp::InitInstance() {
    // Qt's own dialogs (files, colours) in the interface's language, when
    // its translations are installed; Qt's locale is the interface's too, so
    // that what those dialogs format (file types among it) is Chinese.  The
    // numbers the program writes and reads never go through Qt's locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    platform::InstallQtTranslations();
    platform::InstallInterfaceTexts();
    // What a save of Config.ini killed mid-write left beside it.
    platform::removeStaleTempFiles(ConfigIniPath());

    m_DeviceList.clear();
    m_nDeviceCount = 0;

    m_doc = std::make_unique<CZavixDoc>();
    m_pDoc = m_doc.get();

    m_pMainFrame = new CMainFrame(m_pDoc);
    // When the frame cannot be created, the frame and the document are undone and FALSE ends the
    // program; m_pDoc is cleared before the document is freed.
    if (!m_pMainFrame->Create()) {
        delete m_pMainFrame;
        m_pMainFrame = nullptr;
        m_pDoc = nullptr;
        m_doc.reset();
        return FALSE;
    }
    m_pMainFrame->OnInitialUpdate();

    // The error list's columns are set up only when the frame has created the list.
    if (m_pDoc->m_pErrorList)
        m_pDoc->m_pErrorList->SetupColumns();

    LoadColors();

    m_hIconOn = platform::LoadIcon(platform::IDI_STATE_ON);
    m_hIconOff = platform::LoadIcon(platform::IDI_STATE_OFF);

    m_pMainFrame->PlaceOnScreen();
    m_pMainFrame->show();

    m_pDoc->SetTitle(QString::fromUtf8(zavix::str::DocTitle));

    // These repeat the members' initial values, so each start begins from the same connection
    // settings.
    m_nRecvTimeout = 100;
    m_nSendTimeout = 100;
    m_nReconnectInterval = 5;
    m_nReconnectCount = -1;
    m_nDeviceCount = 0;
    m_nLogMask = 0x1110;
    m_nPort = 502;
    return TRUE;
}

int CZavixApp::ExitInstance() {
    if (m_pMainFrame) {
        // Closing the frame closes the document and releases every module.
        m_pMainFrame->CloseFrame();
        delete m_pMainFrame;
        m_pMainFrame = nullptr;
    }
    // The log is flushed after the frame is gone, so rows that worker threads queued during the
    // shutdown are written before the document goes.
    if (m_doc)
        m_doc->FlushLog();
    // m_pDoc is cleared before the reset, so AddLog and PageList find no document while it is
    // being freed.
    m_pDoc = nullptr;
    m_doc.reset();
    return 0;
}

// The device list and the entries' slots change under m_csDevice.  A
// reconnection attempt holds it across its connect, so the user-interface
// thread takes it through DeviceStateLock, which keeps handling the calls
// sent to it meanwhile.
void CZavixApp::AppendDevice(_DIALOG_ITEM* item) {
    zavix::DeviceStateLock lock;
    m_DeviceList.push_back(item);
    ++m_nDeviceCount;
}

void CZavixApp::RemoveDevice(_DIALOG_ITEM* item) {
    zavix::DeviceStateLock lock;
    // Only the first match is removed and counted down; an entry that is not in the list changes
    // nothing.
    for (auto it = m_DeviceList.begin(); it != m_DeviceList.end(); ++it) {
        if (*it == item) {
            m_DeviceList.erase(it);
            --m_nDeviceCount;
            return;
        }
    }
}

_DIALOG_ITEM* CZavixApp::FindDeviceByIP(const char* ip) {
    // A null address matches nothing.
    if (!ip)
        return nullptr;
    zavix::DeviceStateLock lock;
    for (_DIALOG_ITEM* item : m_DeviceList)
        if (std::strncmp(item->info.szIP, ip, sizeof item->info.szIP) == 0)
            return item;
    return nullptr;
}

void CZavixApp::OnAppAbout() {
    CAboutDlg dlg(m_pMainFrame);
    dlg.DoModal();
}
