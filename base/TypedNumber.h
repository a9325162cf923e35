// Numbers typed into edits that a page checks against a range before it
// writes anything.
#pragma once

#include <QString>

// A decimal integer as typed: leading white space and a sign, digits up to
// the first other character.  hasDigits tells whether there was any digit;
// the value saturates instead of overflowing, so a range check never sees a
// wrapped value.
long long ReadTypedDecimal(const QString& text, bool* hasDigits = nullptr);
