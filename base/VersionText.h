// Reading a module's version text, such as "KVL-P7178S V2.06 20240815": the
// model name (at most 10 characters, up to the first blank), the 4-character
// model code at characters 5 to 8, the variant letter at 9, then the firmware
// version, introduced by a "V".  Every helper reads at most `size` bytes and
// stops at a NUL, so a field without a terminator is never overrun.
#pragma once

#include "ZavixDefs.h"

#include <QString>

#include <cstddef>
#include <string>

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
