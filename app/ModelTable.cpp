#include "ModelTable.h"

#include "digital/DigitalPanels.h"
#include "digital/KVLP7141S.h"

#include <ansi.h>

#include <cstring>
#include <iterator>

namespace {

// Length of the text in a field of `size` bytes that may lack its NUL.
size_t BoundedLength(const char* text, size_t size) {
    if (!text)
        return 0;
    const void* nul = std::memchr(text, '\0', size);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
}

constexpr size_t kModelNameMax = 10;
constexpr size_t kCodeFirst = 5;
constexpr size_t kCodeLength = 4;
constexpr size_t kLetterPos = 9;

constexpr ModelFamily D = ModelFamily::Digital;
constexpr ModelFamily A = ModelFamily::Analog;

// The models and what the tree builds for them after the login.  A panel
// enters its factory here when it is built (null: not yet).
ModelRow g_rows[] = {
    {"7132", 0, "KVL-P7132S", D, kDigitalPanelName, 248, false, 0, MakeKVLP7132S, nullptr, nullptr},
    {"7134", 0, "KVL-P7134S", D, kDigitalPanelName, 251, false, 0, MakeKVLP7134S, nullptr, nullptr},
    {"7136", 0, "KVL-P7136S", D, kDigitalPanelName, 241, false, 0, MakeKVLP7136S, nullptr, nullptr},
    {"7137", 0, "KVL-P7137S", D, kDigitalPanelName, 250, false, 0, MakeKVLP7137S, nullptr, nullptr},
    {"7138", 0, "KVL-P7138S", D, kDigitalPanelName, 252, false, 0, MakeKVLP7138S, nullptr, nullptr},
    {"7141", 0, "KVL-P7141S", D, kDigitalPanelName, 191, false, 0, MakeKVLP7141S, nullptr, nullptr},
    {"7142", 0, "KVL-P7142S", D, kDigitalPanelName, 247, false, 0, MakeKVLP7142S, nullptr, nullptr},
    {"7145", 0, "KVL-P7145S", D, kDigitalPanelName, 232, false, 0, MakeKVLP7145S, nullptr, nullptr},
    {"7146", 0, "KVL-P7146S", D, kDigitalPanelName, 253, false, 0, MakeKVLP7146S, nullptr, nullptr},
    {"7157", 0, "KVL-P7157S", A, kAnalogPanelName, 195, true, kAlarmDisplayDialog, nullptr, nullptr, nullptr},
    {"7166", 0, "KVL-P7166S", A, kAnalogPanelName, 224, true, kAlarmDisplayDialog, nullptr, nullptr, nullptr},
    {"7174", 'R', "KVL-P7174R", A, kAnalogPanelName, 279, true, kAlarmDisplayDialog, nullptr, nullptr, nullptr},
    {"7174", 'S', "KVL-P7174S", A, kAnalogPanelName, 255, true, kAlarmDisplayDialog, nullptr, nullptr, nullptr},
    // The KVL-P7176S panel also keeps its alarm display (linkAlarm).
    {"7176", 0, "KVL-P7176S", A, kAnalogPanelName, 235, true, kAlarmDisplayDialog, nullptr, nullptr, nullptr},
    {"7178", 0, "KVL-P7178S", A, kAnalogPanelName, 222, true, kAlarmDisplayDialog, nullptr, nullptr, nullptr},
    {"7199", 0, "KVL-P7199S", A, kAnalogPanelName, 226, false, 0, nullptr, nullptr, nullptr},
};

}  // namespace

int FindVersionV(const char* version, size_t size) {
    const size_t len = BoundedLength(version, size);
    for (size_t i = kCodeFirst; i < len; ++i)
        if (version[i] == 'V')
            return static_cast<int>(i);
    return -1;
}

bool IsVersionTextAccepted(const char* version, size_t size) {
    const int v = FindVersionV(version, size);
    return v >= 10 && v <= 12;
}

std::string ModelNameFromVersion(const char* version, size_t size) {
    size_t len = BoundedLength(version, size);
    if (len > kModelNameMax)
        len = kModelNameMax;
    const void* blank = std::memchr(version, ' ', len);
    if (blank)
        len = static_cast<size_t>(static_cast<const char*>(blank) - version);
    return std::string(version ? version : "", len);
}

QString ModelNameText(const char* version, size_t size) {
    const std::string name = ModelNameFromVersion(version, size);
    return platform::fromAnsi(name.data(), static_cast<qsizetype>(name.size()));
}

QString ModelNameText(const _DEVICE_INFO& info) {
    return ModelNameText(info.szVersion, sizeof info.szVersion);
}

std::string ModelCodeFromVersion(const char* version, size_t size) {
    if (BoundedLength(version, size) < kCodeFirst + kCodeLength)
        return std::string();
    return std::string(version + kCodeFirst, kCodeLength);
}

char ModelLetterFromVersion(const char* version, size_t size) {
    if (BoundedLength(version, size) <= kLetterPos)
        return 0;
    return version[kLetterPos];
}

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
