// What the panels and the panel base take from the program around them, and
// nothing else: an operation-log row, the settings (connection, reconnection,
// log mask, colours), the state icons, the device list with its two locks and
// the page list.  The program installs its host once at start-up; tests
// install their own (ScopedPanelHost).  Nothing under panels/ or in the base
// names the application object, the document or the device tree.
//
// Without an installed host a quiet default answers: rows go nowhere, the
// default settings, the drawn state icons, a device list of its own and no
// page list.
#pragma once

#include "ZavixDefs.h"

#include <QIcon>
#include <QString>

#include <list>
#include <mutex>

class CKVLP7000S_BaseClass;

namespace zavix {

// The settings as they are at one moment.  Worker threads read them, so a
// host hands out a copy made one word at a time.
struct PanelSettings {
    int port = 502;                 // TCP port of new connections
    int sendTimeoutMs = 100;
    int recvTimeoutMs = 100;
    int reconnectIntervalS = 5;     // wait after each automatic attempt
    int reconnectCount = -1;        // attempts of a run; -1: until one succeeds
    int logMask = 0x1110;           // LOG_* groups that reach the operation log
    COLORREF background = 12048549; // RGB(165, 216, 183)
    COLORREF frame = 12632256;      // RGB(192, 192, 192)
};

class PanelHost {
public:
    virtual ~PanelHost();

    // Adds one row to the operation log, unfiltered.  Any thread; never waits
    // for the user-interface thread.
    virtual void AddLog(const QString& moduleType, const QString& ip, const QString& text) = 0;
    // The settings now.  Any thread.
    virtual PanelSettings Settings() const = 0;
    // The state icons (on: module or output on).  User-interface thread.
    virtual QIcon StateIcon(bool on) const = 0;

    // The device list: every module of the program with its panels.  Read and
    // changed under DeviceListMutex() only.
    virtual std::list<_DIALOG_ITEM*>& DeviceList() = 0;
    // The device-list lock (also guards the entries' panel slots and the page
    // list) and the attempt lock of a reconnection, taken in that order.
    virtual std::recursive_mutex& DeviceListMutex() = 0;
    virtual std::recursive_mutex& AttemptMutex() = 0;
    // The open pages that a hand-out of a new handle must reach (the panels
    // enter them with AddPanelPage); null when the program has none.  Under
    // DeviceListMutex() only.
    virtual std::list<CKVLP7000S_BaseClass*>* PageList() = 0;
};

// The host installed now (the default when none is).
PanelHost& Host();
// Installs a host (null: the default).  The caller keeps it alive while it is
// installed; install before any panel or worker thread exists.
void InstallPanelHost(PanelHost* host);

// Installs a host for a scope and puts the one before it back.
class ScopedPanelHost {
public:
    explicit ScopedPanelHost(PanelHost* host);
    ~ScopedPanelHost();
    ScopedPanelHost(const ScopedPanelHost&) = delete;
    ScopedPanelHost& operator=(const ScopedPanelHost&) = delete;

private:
    PanelHost* m_previous;
};

}  // namespace zavix
