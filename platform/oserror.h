// Why a file operation failed, in the interface's language: the reasons a
// user meets with the program's own files in Chinese, the system's text for
// the rest; and the opening of a file to read that never waits.
#pragma once

#include <QString>

namespace platform {

// The reason for the errno-style code `err`: Chinese for a missing file or
// folder, no permission, a folder in the way, a loop of links, a name too
// long, an input/output error, a full disk, an exceeded quota, a read-only
// file system, a part of the path that is no folder, a file too large, too
// many open files, too little memory, a name in use, and a resource busy
// for the moment; otherwise the system's own text.
QString OsErrorText(int err);

// The reason given for a file that is neither a regular file nor a folder.
QString NotRegularFileText();

// Opens a regular file for reading, never waiting (a FIFO would hold the
// open until a writer comes, and opening a device may act on it); what was
// opened is looked at again, in case the path changed in between.  The
// descriptor (blocking, close-on-exec), or -1 with the reason (OsErrorText,
// or NotRegularFileText) when it cannot be opened or is no regular file.
int OpenRegularFile(const QString& path, QString* reason);

}  // namespace platform
