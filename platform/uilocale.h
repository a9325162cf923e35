// The locale of what Qt itself shows: its file and colour dialogs format
// dates, sizes and file types in the interface's language, Chinese (China),
// whatever the user's locale; the C library's locale (the character set of
// the program's files among it) stays the user's.
#pragma once

namespace platform {

// Before the QApplication is made: Qt reads the system locale it formats a
// file's date with from the environment, once.  Takes the user's C library
// locale first, then names Chinese (China) for the dates and the messages
// (LC_TIME, LC_MESSAGES) in the environment, leaving every other category as
// the user's environment gives it.  Nothing changes where the user's locale
// is Chinese already.
void UseInterfaceLocale();

// With the application made: the texts of Qt's file dialogs that its own
// translations leave in English (a folder's type) in the interface's
// language.  A second call changes nothing.
void InstallInterfaceTexts();

}  // namespace platform
