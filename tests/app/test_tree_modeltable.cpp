// The rows of the model table: found by model code and letter, one per
// model, replaced under their key.
#include "ModelTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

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
