// "The program's directory": where Config.ini, the parameter archives, the
// CSV histories and the logs live.
#pragma once

#include <QString>

namespace platform {

// In this order: the directory named by the environment variable
// ZAVIX_PROGRAM_DIR; the directory of the executable when it is writable;
// else $XDG_DATA_HOME/Zavix (~/.local/share/Zavix without XDG_DATA_HOME),
// created when missing. Absolute, without a trailing slash.
QString programDirectory();

// The directory that holds the executable (whether writable or not).
QString executableDirectory();

// A path given for one of the program's own files (histories, recordings,
// logs, archives), as the program opens it: a relative one taken against the
// program's directory, wherever the program was started from; an absolute
// or empty one as it is.
QString ProgramFilePath(const QString& path);

// Where a file dialog for one of the program's own files (histories,
// recordings, logs, archives) starts: the folder of `chosen`, a file the
// user chose before (relative: to the program's directory), while that
// folder exists; else the program's directory.  The program writes these
// files there, wherever it was started from.
QString FileDialogFolder(const QString& chosen = QString());

}  // namespace platform
