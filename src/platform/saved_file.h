// A file that the run saves (the picture, the animation), written whole or
// not at all.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "protocol/failure.h"

namespace zcurve::platform {

// The host's hold on the folder a file is saved in and its record of the
// temporary file there, for the signals; none on the hosts that name files
// by their whole paths.
struct PendingSave;

// The bytes go to a temporary file in the target's folder, which takes the
// target's place only once it is complete and on the disk. Until then an
// existing target stays as it was, and a save that fails or is given up
// leaves no file behind. On POSIX the new file has the target's
// permissions, or for a new target those the user's umask gives; on Windows
// it has those that its folder gives a new file.
class SavedFile {
public:
    explicit SavedFile(const char* path) : path_(path) {}
    ~SavedFile();  // removes the temporary file unless it was committed
    SavedFile(const SavedFile&) = delete;
    SavedFile& operator=(const SavedFile&) = delete;

    // Creates the temporary file. A symbolic link, live or dangling, is
    // followed: the file it names is written and the link stays. On POSIX a
    // link in a folder that is sticky and that all may write (/tmp) is
    // followed only when it is the user's own or the folder owner's, as the
    // kernel's fs.protected_symlinks has it; another user's is refused.
    // Refuses, without opening it, a target that exists and is not a regular
    // file (a FIFO, a device). On failure returns false and fills failure.
    // While the temporary file exists, a signal that would end the
    // process (SIGHUP, SIGINT, SIGQUIT, SIGTERM, unless it is ignored)
    // removes it first, and then ends the process as it would have.
    bool open(Failure& failure);
    // Appends bytes to the temporary file; false once a write has failed.
    bool write(const void* data, std::size_t size);
    // The errno of the first failed write, 0 while none has failed.
    int writeError() const { return writeError_; }
    // Puts the complete file in the target's place, once, after a successful
    // open: writes out what is buffered, syncs the file to the disk and
    // renames it over the target.
    // On failure returns false and fills failure; the target is untouched.
    bool commit(Failure& failure);

private:
    const char* path_;
    // In UTF-8 on Windows, whose paths are wide.
    std::string target_;     // path_, or the file a symbolic link there names; on POSIX its name in the folder
    std::string temporary_;  // the temporary file's name, once created; on POSIX its name in the folder
    PendingSave* pending_ = nullptr;
    std::FILE* stream_ = nullptr;
    int writeError_ = 0;
    bool committed_ = false;
};

// True when two names given for saves would write one file: the names as
// the host resolves them (a symbolic link followed as a save follows it)
// are one existing file, hard links included, or one name, as the file
// system compares names, in one folder.
bool nameSameFile(const char* first, const char* second);

// The standard stream, 0, 1 or 2, whose file a save to name would replace:
// the file, the pipe or the terminal that the name reaches, its links
// followed, /dev/stdout and a hard link included; -1 for none.
int standardStreamNamed(const char* name);

}  // namespace zcurve::platform
