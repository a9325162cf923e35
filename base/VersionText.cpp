/*
 * Reads fields out of a module's version text, with every helper first bounding the text through
 * BoundedLength so a field without a NUL is read only up to its size. FindVersionV feeds
 * IsVersionTextAccepted, and ModelNameFromVersion feeds both ModelNameText overloads, which
 * convert its bytes with platform::fromAnsi.
 */
#include "VersionText.h"

#include <ansi.h>

#include <cstring>

namespace {

// Length of the text in a field of `size` bytes that may lack its NUL.
size_t BoundedLength(const char* text, size_t size) {
    if (!text)
        return 0;
    // memchr looks at no more than size bytes, so a full field without a terminator gives size.
    const void* nul = std::memchr(text, '\0', size);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
}

constexpr size_t kModelNameMax = 10;
constexpr size_t kCodeFirst = 5;
constexpr size_t kCodeLength = 4;
constexpr size_t kLetterPos = 9;

}  // namespace

int FindVersionV(const char* version, size_t size) {
    const size_t len = BoundedLength(version, size);
    // For "KVL-P7178S V2.06" the prefix "V" at index 1 is skipped and index 11 is returned, which
    // is accepted.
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
    // The name ends at the first blank or at 10 bytes, whichever comes first: "KVL-P7178S V2.06"
    // gives "KVL-P7178S".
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
    // Needs at least 9 characters before any NUL; "KVL-P7178S" gives "7178".
    if (BoundedLength(version, size) < kCodeFirst + kCodeLength)
        return std::string();
    return std::string(version + kCodeFirst, kCodeLength);
}

char ModelLetterFromVersion(const char* version, size_t size) {
    // "KVL-P7178S" gives 'S'.
    if (BoundedLength(version, size) <= kLetterPos)
        return 0;
    return version[kLetterPos];
}
