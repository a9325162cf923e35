// The application object: start-up and end of the program, the settings that
// several parts share, the device list and the locks of the reconnection.  It
// is the panels' host (PanelHost.h): it installs itself when it is made, so
// the panels and the panel base reach the operation log, the settings, the
// icons, the device list and the page list through it.
#pragma once

#include "PanelHost.h"
#include "ZavixDefs.h"

#include <QIcon>
#include <QString>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CZavixDoc;
class CMainFrame;
class QWidget;

// The settings below are plain ints that worker threads (wrappers,
// reconnection) read while the settings dialogs may change them: both sides
// go through these, one word at a time.
inline int LoadSetting(const int& value) {
    return std::atomic_ref<int>(const_cast<int&>(value)).load(std::memory_order_relaxed);
}
inline void StoreSetting(int& value, int v) { std::atomic_ref<int>(value).store(v, std::memory_order_relaxed); }

class CZavixApp final : public zavix::PanelHost {
public:
    CZavixApp();
    ~CZavixApp() override;
    CZavixApp(const CZavixApp&) = delete;
    CZavixApp& operator=(const CZavixApp&) = delete;

    // Start-up after the QApplication exists: document, frame, panes, log
    // columns, colours, defaults.  FALSE ends the program.
    BOOL InitInstance();
    // Closes the main window (and with it the document), frees the locks.
    int ExitInstance();

    // The command line asks for registration ("/Register", "/RegServer",
    // "-register" ..., any case).
    static bool IsRegisterCommandLine(int argc, const char* const* argv);
    // Registers the control file: loads it by its file name, calls its
    // "DllRegisterServer" when it exports one.  TRUE only when the export
    // existed and returned 0.  Shows nothing.
    BOOL Register(const char* fileName = "Lumo.OCX");

    // Device-list changes take m_csDevice, so that a running automatic
    // reconnection never sees the list change under it.
    void AppendDevice(_DIALOG_ITEM* item);
    void RemoveDevice(_DIALOG_ITEM* item);
    _DIALOG_ITEM* FindDeviceByIP(const char* ip);

    void OnAppAbout();

    // Full path of Config.ini in the program's directory.
    QString ConfigIniPath() const;
    // Reads the colours (and the about box's web address) from Config.ini
    // when it exists, else takes the defaults.
    void LoadColors();
    // Writes both colours to Config.ini, only when the file exists.
    bool SaveColors() const;

    CMainFrame* MainFrame() const { return m_pMainFrame; }

    // ---- The panels' host ------------------------------------------------
    // Rows go to the document's operation log (none without a document).
    void AddLog(const QString& moduleType, const QString& ip, const QString& text) override;
    zavix::PanelSettings Settings() const override;
    QIcon StateIcon(bool on) const override;
    std::list<_DIALOG_ITEM*>& DeviceList() override { return m_DeviceList; }
    std::recursive_mutex& DeviceListMutex() override { return m_csDevice; }
    std::recursive_mutex& AttemptMutex() override { return m_hDeviceMutex; }
    // The device tree's list of open pages (null without a tree).
    std::list<CKVLP7000S_BaseClass*>* PageList() override;

    // Settings (plain values; worker threads read them without a lock).
    int m_nPort = 502;
    int m_nSendTimeout = 100;
    int m_nRecvTimeout = 100;
    int m_nReconnectInterval = 5;
    int m_nReconnectCount = -1;
    int m_nLogMask = 0x1110;
    COLORREF m_crBackground = 12048549;
    COLORREF m_crFrame = 12632256;
    QIcon m_hIconOn, m_hIconOff;
    QString m_strWebAddress;

    CZavixDoc* m_pDoc = nullptr;

    // Every module in the device tree, in the order of addition.  Entries
    // are allocated with new, start with zavix::ClearEntryPanels, are added
    // with AppendDevice and freed with delete after zavix::DestroyEntryPanels.
    std::list<_DIALOG_ITEM*> m_DeviceList;
    int m_nDeviceCount = 0;

    // Locks of every automatic reconnection attempt, taken in this order.
    // m_csDevice also guards every change of the device list and of an
    // entry's panel slots.  Whoever holds it never sends a message to the
    // user-interface thread (which may be waiting for it) and never waits
    // for a worker thread.
    std::recursive_mutex m_csDevice;
    std::recursive_mutex m_hDeviceMutex;

    char m_szSearchIP[256][16] = {};
    char m_szSearchModel[256][32] = {};
    char m_szSearchMAC[256][20] = {};
    int m_nSearchAdded = 0;

    static constexpr COLORREF kDefaultBackground = 12048549;  // RGB(165, 216, 183)
    static constexpr COLORREF kDefaultFrame = 12632256;       // RGB(192, 192, 192)

private:
    std::unique_ptr<CZavixDoc> m_doc;
    CMainFrame* m_pMainFrame = nullptr;
};

extern CZavixApp theApp;
