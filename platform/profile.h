// Windows-style profile (ini) files: "[section]" lines and "key=value" lines.
//
// Sections and keys match without regard to case; blanks around names and
// values are ignored; ';' starts a comment line. The file is read in the
// ANSI code page (a UTF-8 or UTF-16LE byte-order mark is honoured).
//
// Writing differs from the Windows call in one point on purpose: a file that
// does not exist is never created. Writing changes only the line of the key
// (or adds it); every other line is kept byte for byte. The new content goes
// to a temporary file that then replaces the old one, so a failed write
// leaves the old file whole.
#pragma once

#include <QString>

namespace platform {

// The value of `key` in `section`, or `defaultValue` when the file, the
// section or the key is missing. A value in matching quotes loses them. The
// result is cut to size-1 characters, as a caller's buffer of `size`
// characters would cut it.
QString getProfileString(const QString& section, const QString& key, const QString& defaultValue,
                         const QString& path, int size = 260);

// The value read as a decimal integer (leading blanks and a sign allowed,
// reading stops at the first non-digit, no digit gives 0); `defaultValue`
// when the file, the section or the key is missing.
int getProfileInt(const QString& section, const QString& key, int defaultValue, const QString& path);

// Sets `key` in `section` to `value`, adding the section or key when missing.
// Returns false, and creates nothing, when the file does not exist; false
// also when it cannot be read or replaced (the old content then stays), for
// names or values that would break the file's structure (line breaks, an
// empty name, ']' in a section name, '=' in a key), and when the new content
// would not give the value back to a reader (a damaged file, such as a
// UTF-16 file of odd size, or characters the ANSI code page lacks): the file
// then stays as it was.
bool writeProfileString(const QString& section, const QString& key, const QString& value,
                        const QString& path);

// Replaces the content of the file at `path` safely: the bytes go to a new
// file in the same directory (every byte written and synced), which then
// takes the old file's place by rename. On any failure the old file stays
// as it was and no temporary file is left; `error` then says, in Chinese,
// what failed for which file and why. A symbolic link is followed, a chain
// of them to its end, and the file it leads to is replaced where the system
// reads it (a ".." after a link to a folder is that folder's parent); the
// links stay; a loop of links fails with its reason. An existing file's
// permission bits are kept. Creates the file when missing.
// The new file is named ".<name>.<8 hex digits>.tmp" and claimed
// (ClaimNewFile, filelock.h) while it is written; stale ones
// (removeStaleTempFiles) go first. Where the file system gives no locks the
// new file is written unclaimed; a claim held elsewhere (a cleanup took the
// new file) makes it try another name.
bool replaceFileContents(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Removes what replacements of the file at `path` (a link followed) left
// when they were killed mid-write: the files beside it named exactly as
// replaceFileContents names its new files, plain files of this user that no
// running replacement claims. Nothing else is touched: on a file system
// without locks nothing is removed. Returns how many were removed.
int removeStaleTempFiles(const QString& path);

}  // namespace platform
