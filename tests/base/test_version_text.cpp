// Reading a version text: the firmware "V", the model name.
#include "VersionText.h"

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

}  // namespace
