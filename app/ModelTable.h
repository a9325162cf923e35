// The one table, keyed by the 4-character model code of the version text
// (VersionText.h), that says which panels the device tree builds for a
// module after its login.
//
// The shell fills the rows (ModelTable.cpp): a model whose panel exists
// names its factory (MakeModelPanel<CKVLP7132S>, MakeKVLP7157S ...) and takes
// its dialog resource from the panel's own traits row, so that every id has
// one source.  A row without a panel factory gives its module the login and
// the main panel only, and no child node.
#pragma once

#include "VersionText.h"
#include "ZavixDefs.h"

#include <QString>

#include <cstddef>

class CKVLP7000S_BaseClass;

// ---- Model table -----------------------------------------------------------

// Builds a module panel (not yet its window) from a copy of the module's
// record and the panel's name; the tree then creates its window.
using PanelFactory = CKVLP7000S_BaseClass* (*)(const _DEVICE_INFO& info, const QString& name);
// Builds the alarm display of an analog module, owned by its data panel.
using AlarmFactory = CKVLP7000S_BaseClass* (*)(const _DEVICE_INFO& info, const QString& name,
                                              CKVLP7000S_BaseClass* ownerPanel);
// Tells a data panel about its alarm display (the KVL-P7176S keeps it).
using AlarmLink = void (*)(CKVLP7000S_BaseClass* panel, CKVLP7000S_BaseClass* alarm);

// Factories for a row made from a panel class with the usual constructors
// (the digital panels and stand-ins in tests use them):
// panel (record by value, name, parent window), alarm display (record by
// value, name, parent window, owner panel), and a panel that keeps its alarm
// display in m_pLimitValueDlg.
template <class Panel>
CKVLP7000S_BaseClass* MakeModelPanel(const _DEVICE_INFO& info, const QString& name) {
    return new Panel(info, name, nullptr);
}
template <class Alarm>
CKVLP7000S_BaseClass* MakeAlarmDisplay(const _DEVICE_INFO& info, const QString& name,
                                       CKVLP7000S_BaseClass* ownerPanel) {
    return new Alarm(info, name, nullptr, ownerPanel);
}
template <class Panel, class Alarm>
void LinkAlarmDisplay(CKVLP7000S_BaseClass* panel, CKVLP7000S_BaseClass* alarm) {
    static_cast<Panel*>(panel)->m_pLimitValueDlg = static_cast<Alarm*>(alarm);
}

enum class ModelFamily { Digital, Analog };

struct ModelRow {
    const char* code = nullptr;       // "7132"
    char letter = 0;                  // compared only when not 0 ("7174": 'R' or 'S')
    const char* model = nullptr;      // "KVL-P7132S"
    ModelFamily family = ModelFamily::Digital;
    const char* panelName = nullptr;  // name passed to the panel: "功能设置" or "数据采集"
    UINT panelDialog = 0;             // dialog resource of the panel
    bool hasAlarmDisplay = false;     // analog models but the KVL-P7199S
    UINT alarmDialog = 0;             // dialog resource of the alarm display
    PanelFactory makePanel = nullptr; // null until the model's panel exists
    AlarmFactory makeAlarm = nullptr; // null until the alarm display exists
    AlarmLink linkAlarm = nullptr;    // null unless the panel keeps its alarm display
};

// Name and dialog resource of the alarm display of the analog models.
inline constexpr const char* kAlarmDisplayName = "报警显示";
inline constexpr UINT kAlarmDisplayDialog = 202;
inline constexpr const char* kDigitalPanelName = "功能设置";
inline constexpr const char* kAnalogPanelName = "数据采集";

// The row of a version text: the code compared as a whole, the letter only
// where the row names one; null for a model outside the table.
const ModelRow* FindModelRow(const char* version, size_t size);
const ModelRow* FindModelRow(const _DEVICE_INFO& info);
// Every row, in catalogue order.
const ModelRow* ModelRows(size_t* count);

// Replaces the row with the same code and letter (panels registered at
// start-up, tests); false when the table has no such row.  The row replaced
// is copied to `previous` when given.  User-interface thread only.
bool ReplaceModelRow(const ModelRow& row, ModelRow* previous = nullptr);
