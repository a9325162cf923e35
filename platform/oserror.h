// Why a file operation failed, in the interface's language: the reasons a
// user meets with the program's own files in Chinese, the system's text for
// the rest.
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

}  // namespace platform
