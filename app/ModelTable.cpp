#include "ModelTable.h"

#include "analog/KVLP7176S.h"
#include "analog/KVLP7199S.h"
#include "analog/TabbedAnalogPanels.h"
#include "analog/pages/KVLP7000S_SetLimitValue.h"
#include "digital/DigitalPanels.h"
#include "digital/KVLP7141S.h"

#include <cstring>
#include <iterator>

namespace {

constexpr ModelFamily D = ModelFamily::Digital;
constexpr ModelFamily A = ModelFamily::Analog;

// A digital model's row: its panel's traits row gives the model name and the
// dialog resource.
constexpr ModelRow DigitalRow(const char* code, const DigitalPanelTraits& traits, PanelFactory make) {
    return {.code = code, .model = traits.model, .family = D, .panelName = kDigitalPanelName,
            .panelDialog = traits.dialogId, .makePanel = make};
}

// The alarm display's dialog resource is its own.
static_assert(CKVLP7000S_SetLimitValue::IDD == kAlarmDisplayDialog);

// An analog model's row with its panel and its alarm display where it has one.
constexpr ModelRow AnalogRow(const char* code, char letter, const char* model, UINT dialog, bool alarm,
                             PanelFactory make = nullptr) {
    return {.code = code, .letter = letter, .model = model, .family = A, .panelName = kAnalogPanelName,
            .panelDialog = dialog, .hasAlarmDisplay = alarm, .alarmDialog = alarm ? kAlarmDisplayDialog : 0,
            .makePanel = make, .makeAlarm = alarm ? MakeAlarmDisplay<CKVLP7000S_SetLimitValue> : nullptr};
}

// A tabbed analog model's row: the model and the dialog resource from its
// panel's traits row.
constexpr ModelRow TabbedRow(const char* code, char letter, const TabbedPanelTraits& traits, PanelFactory make) {
    return AnalogRow(code, letter, traits.model, traits.dialogId, true, make);
}

// The models and what the tree builds for them after the login.  A panel
// enters its factory here when it is built (null: not yet).
ModelRow g_rows[] = {
    DigitalRow("7132", kTraitsKVLP7132S, MakeModelPanel<CKVLP7132S>),
    DigitalRow("7134", kTraitsKVLP7134S, MakeModelPanel<CKVLP7134S>),
    DigitalRow("7136", kTraitsKVLP7136S, MakeModelPanel<CKVLP7136S>),
    DigitalRow("7137", kTraitsKVLP7137S, MakeModelPanel<CKVLP7137S>),
    DigitalRow("7138", kTraitsKVLP7138S, MakeModelPanel<CKVLP7138S>),
    DigitalRow("7141", kTraitsKVLP7141S, MakeModelPanel<CKVLP7141S>),
    DigitalRow("7142", kTraitsKVLP7142S, MakeModelPanel<CKVLP7142S>),
    DigitalRow("7145", kTraitsKVLP7145S, MakeModelPanel<CKVLP7145S>),
    DigitalRow("7146", kTraitsKVLP7146S, MakeModelPanel<CKVLP7146S>),
    TabbedRow("7157", 0, kTraitsKVLP7157S, MakeKVLP7157S),
    TabbedRow("7166", 0, kTraitsKVLP7166S, MakeKVLP7166S),
    TabbedRow("7174", 'R', kTraitsKVLP7174R, MakeKVLP7174R),
    TabbedRow("7174", 'S', kTraitsKVLP7174S, MakeKVLP7174S),
    // The KVL-P7176S panel also keeps its alarm display (linkAlarm).
    {.code = "7176", .model = "KVL-P7176S", .family = A, .panelName = kAnalogPanelName,
     .panelDialog = CKVLP7176S::IDD, .hasAlarmDisplay = true, .alarmDialog = kAlarmDisplayDialog,
     .makePanel = MakeKVLP7176S, .makeAlarm = MakeAlarmDisplay<CKVLP7000S_SetLimitValue>,
     .linkAlarm = LinkLimitValueDlg<CKVLP7176S>},
    TabbedRow("7178", 0, kTraitsKVLP7178S, MakeKVLP7178S),
    // The KVL-P7199S has no alarm display.
    {.code = "7199", .model = "KVL-P7199S", .family = A, .panelName = kAnalogPanelName,
     .panelDialog = CKVLP7199S::IDD, .makePanel = MakeKVLP7199S},
};

}  // namespace

const ModelRow* FindModelRow(const char* version, size_t size) {
    const std::string code = ModelCodeFromVersion(version, size);
    if (code.empty())
        return nullptr;
    const char letter = ModelLetterFromVersion(version, size);
    for (const ModelRow& row : g_rows) {
        if (code != row.code)
            continue;
        if (row.letter != 0 && row.letter != letter)
            continue;
        return &row;
    }
    return nullptr;
}

const ModelRow* FindModelRow(const _DEVICE_INFO& info) {
    return FindModelRow(info.szVersion, sizeof info.szVersion);
}

const ModelRow* ModelRows(size_t* count) {
    if (count)
        *count = std::size(g_rows);
    return g_rows;
}

bool ReplaceModelRow(const ModelRow& row, ModelRow* previous) {
    if (!row.code)
        return false;
    for (ModelRow& r : g_rows) {
        if (std::strcmp(r.code, row.code) != 0 || r.letter != row.letter)
            continue;
        if (previous)
            *previous = r;
        r = row;
        return true;
    }
    return false;
}
