// Reading a version text: the firmware "V", the model name, the model code
// and the row of the model table.
#include "ModelTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A version text with the firmware "V" moved to `vPos` (blanks before it).
std::string VersionWithVAt(const char* model, int vPos) {
    std::string s(model);
    s.resize(static_cast<size_t>(vPos), ' ');
    s += "V2.06 20240815";
    s.resize(28, ' ');
    return s;
}

TEST(VersionText, FirmwareVIsSearchedFromCharacterFive) {
    // The prefix "KVL-P" has its own "V" at 1; it is not the firmware's.
    struct Case {
        int vPos;
        bool accepted;
    } cases[] = {{9, false}, {10, true}, {11, true}, {12, true}, {13, false}, {20, false}};
    for (const Case& c : cases) {
        std::string v = c.vPos == 9 ? std::string("KVL-P7178V 2.06 20240815    ") : VersionWithVAt("KVL-P7178S", c.vPos);
        SCOPED_TRACE(v);
        EXPECT_EQ(FindVersionV(v.c_str(), v.size() + 1), c.vPos);
        EXPECT_EQ(IsVersionTextAccepted(v.c_str(), v.size() + 1), c.accepted);
    }
    // No "V" after the prefix at all, an empty text, a null pointer.
    const char noV[] = "KVL-P7178S 2.06";
    EXPECT_EQ(FindVersionV(noV, sizeof noV), -1);
    EXPECT_FALSE(IsVersionTextAccepted(noV, sizeof noV));
    EXPECT_FALSE(IsVersionTextAccepted("", 1));
    EXPECT_FALSE(IsVersionTextAccepted(nullptr, 0));
}

TEST(VersionText, ReadsNoFurtherThanItsField) {
    // A field without a NUL: the "V" behind it is not seen.
    char field[11];
    std::memcpy(field, "KVL-P7178S ", 11);
    char buf[32] = {};
    std::memcpy(buf, field, sizeof field);
    buf[11] = 'V';
    EXPECT_EQ(FindVersionV(buf, sizeof field), -1);
    EXPECT_EQ(FindVersionV(buf, sizeof buf), 11);
    // A NUL ends the text even when the field goes on.
    const char cut[] = "KVL-P7178S\0V2.06";
    EXPECT_EQ(FindVersionV(cut, sizeof cut), -1);
}

TEST(VersionText, ModelNameIsUpToFirstBlankAndAtMostTenCharacters) {
    struct Case {
        const char* version;
        const char* name;
    } cases[] = {
        {"KVL-P7178S V2.06 20240815", "KVL-P7178S"},
        {"KVL-P7178SX2V2.06", "KVL-P7178S"},   // no blank: cut at 10
        {"KVL-P71 V2", "KVL-P71"},
        {"KVL-P7178S", "KVL-P7178S"},
        {" KVL", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(ModelNameFromVersion(c.version, std::strlen(c.version) + 1), c.name);
        EXPECT_EQ(ModelNameText(c.version, std::strlen(c.version) + 1), QString::fromLatin1(c.name));
    }
    _DEVICE_INFO info{};
    std::memset(info.szVersion, 'K', sizeof info.szVersion);  // no NUL, no blank
    EXPECT_EQ(ModelNameText(info), QString(10, QLatin1Char('K')));
}

TEST(ModelTableRows, FoundByCodeAndLetterOnlyFor7174) {
    struct Case {
        const char* version;
        const char* model;  // null: no row
    } cases[] = {
        {"KVL-P7132S V2.06", "KVL-P7132S"}, {"KVL-P7132X V2.06", "KVL-P7132S"},
        {"KVL-P7141S V2.06", "KVL-P7141S"}, {"KVL-P7157S V2.06", "KVL-P7157S"},
        {"KVL-P7174R V2.06", "KVL-P7174R"}, {"KVL-P7174S V2.06", "KVL-P7174S"},
        {"KVL-P7174X V2.06", nullptr},      {"KVL-P7199S V2.06", "KVL-P7199S"},
        {"KVL-P7100S V2.06", nullptr},      {"KVL-P71", nullptr},
        {"KVL-P717", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const ModelRow* row = FindModelRow(c.version, std::strlen(c.version) + 1);
        if (!c.model) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->model, c.model);
    }
}

TEST(ModelTableRows, EveryModelOfTheFamilyHasOneRow) {
    size_t n = 0;
    const ModelRow* rows = ModelRows(&n);
    ASSERT_EQ(n, 16u);
    int analog = 0, alarms = 0;
    for (size_t i = 0; i < n; ++i) {
        const ModelRow& r = rows[i];
        SCOPED_TRACE(r.model);
        EXPECT_EQ(std::strlen(r.code), 4u);
        EXPECT_EQ(std::string(r.model).substr(5, 4), r.code);
        EXPECT_EQ(FindModelRow(r.model, std::strlen(r.model) + 1), &r);
        const bool isAnalog = r.family == ModelFamily::Analog;
        analog += isAnalog;
        alarms += r.hasAlarmDisplay;
        EXPECT_STREQ(r.panelName, isAnalog ? kAnalogPanelName : kDigitalPanelName);
        EXPECT_EQ(r.alarmDialog, r.hasAlarmDisplay ? kAlarmDisplayDialog : 0u);
    }
    EXPECT_EQ(analog, 7);
    EXPECT_EQ(alarms, 6);  // every analog model but the KVL-P7199S
}

TEST(ModelTableRows, ReplaceRowKeepsTheKey) {
    const char v[] = "KVL-P7174R V2.06";
    ModelRow row = *FindModelRow(v, sizeof v);
    row.panelDialog = 9999;
    ModelRow previous{};
    ASSERT_TRUE(ReplaceModelRow(row, &previous));
    EXPECT_EQ(FindModelRow(v, sizeof v)->panelDialog, 9999u);
    EXPECT_EQ(previous.panelDialog, 279u);
    ASSERT_TRUE(ReplaceModelRow(previous));
    EXPECT_EQ(FindModelRow(v, sizeof v)->panelDialog, 279u);
    ModelRow unknown = row;
    unknown.code = "0000";
    EXPECT_FALSE(ReplaceModelRow(unknown));
}

}  // namespace
