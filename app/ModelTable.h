// What the program knows of each model of the family: how a version text is
// read (model name, model code, variant letter, the check of the firmware
// "V"), and the one table, keyed by the 4-character model code, that says
// which panels the device tree builds for a module after its login.
//
// The panels themselves live in panels/ and are entered in the table's rows
// (ModelTable.cpp) as they are built, e.g. MakeModelPanel<CKVLP7132S> for the
// panel and MakeAlarmDisplay<CKVLP7000S_SetLimitValue> for the alarm display;
// a row without a panel factory gives its module the login and the main panel
// only, and no child node.
#pragma once

#include "ZavixDefs.h"

#include <QString>

#include <cstddef>
#include <string>

class CKVLP7000S_BaseClass;

// ---- Version text ----------------------------------------------------------
//
// A version text such as "KVL-P7178S V2.06 20240815": the model name (at most
// 10 characters, up to the first blank), the 4-character model code at
// characters 5 to 8, the variant letter at 9, then the firmware version,
// introduced by a "V".  Every helper reads at most `size` bytes and stops at
// a NUL, so a field without a terminator is never overrun.

// Position of the firmware "V": the first "V" at or after character 5 (the
// family prefix "KVL-P" has a "V" of its own); -1 when there is none.
int FindVersionV(const char* version, size_t size);
// A module is accepted when that "V" stands at character 10, 11 or 12.
bool IsVersionTextAccepted(const char* version, size_t size);

// Model name: the version text up to its first blank, at most 10 characters
// (ANSI bytes as the module sent them).
std::string ModelNameFromVersion(const char* version, size_t size);
// The same as a string of the program.
QString ModelNameText(const char* version, size_t size);
QString ModelNameText(const _DEVICE_INFO& info);
// The 4-character model code (characters 5 to 8); empty when the text is
// shorter.
std::string ModelCodeFromVersion(const char* version, size_t size);
// The variant letter (character 9); 0 when the text is shorter.
char ModelLetterFromVersion(const char* version, size_t size);

// ---- Model table -----------------------------------------------------------

// Builds a module panel (not yet its window) from a copy of the module's
// record and the panel's name; the tree then creates its window.
using PanelFactory = CKVLP7000S_BaseClass* (*)(const _DEVICE_INFO& info, const QString& name);
// Builds the alarm display of an analog module, owned by its data panel.
using AlarmFactory = CKVLP7000S_BaseClass* (*)(const _DEVICE_INFO& info, const QString& name,
                                              CKVLP7000S_BaseClass* ownerPanel);
// Tells a data panel about its alarm display (the KVL-P7176S keeps it).
using AlarmLink = void (*)(CKVLP7000S_BaseClass* panel, CKVLP7000S_BaseClass* alarm);

// Factories for a row, for panel classes with the usual constructors:
// panel (record by value, name, parent window), alarm display (record by
// value, name, parent window, owner panel), and a panel that keeps its alarm
// display in m_pLimitValueDlg.  Instantiated where the classes are known.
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
    const char* code;        // "7132"
    char letter;             // compared only when not 0 ("7174": 'R' or 'S')
    const char* model;       // "KVL-P7132S"
    ModelFamily family;
    const char* panelName;   // name passed to the panel: "功能设置" or "数据采集"
    UINT panelDialog;        // dialog resource of the panel
    bool hasAlarmDisplay;    // analog models but the KVL-P7199S
    UINT alarmDialog;        // dialog resource of the alarm display
    PanelFactory makePanel;  // null until the model's panel exists
    AlarmFactory makeAlarm;  // null until the alarm display exists
    AlarmLink linkAlarm;     // null unless the panel keeps its alarm display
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
