// Saved files on POSIX: the target's folder opened once, and every later
// step taken in it (the link followed or refused, the temporary file made
// with openat, synced, renamed with renameat, the folder synced), so that
// nothing swapped in along the path between the steps can redirect them.
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "platform/saved_file.h"
#include "platform/system_posix.h"

namespace zcurve::platform {

// The folder the file is written in and the temporary file there, as the
// signal handler reads them: set before the record is linked into the list,
// with the signals blocked.
struct PendingSave {
    int folder = -1;
    bool syncable = false;  // opened for reading, which fsync takes
    char temporary[16] = "";
    PendingSave* next = nullptr;
};

namespace {

// Fills failure with the errno of the call that failed (0 for none) and the
// words, where the errno alone does not say it.
void tell(Failure& failure, int error, std::string reason = {}) {
    failure.error = error;
    failure.reason = std::move(reason);
}

// Fills failure with a new file that cannot be made in the folder shown.
void tellNoNewFile(Failure& failure, const std::string& shown, int error, const char* text) {
    tell(failure, error, "cannot create a file in " + (shown.empty() ? std::string("./") : shown) + ": " + text);
}

// The folder part of path, with its closing slash; empty for a bare name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name after the folder part of path.
std::string nameOf(const std::string& path) { return path.substr(folderOf(path).size()); }

// Whether a link that is in folder may be followed: in a folder that is
// sticky and that all may write, only a link of the user's own or of the
// folder's owner, so that no other user's link there can send a save to a
// file of the user's.
bool mayFollow(const struct stat& folder, const struct stat& link) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == systemCalls.geteuid() || link.st_uid == folder.st_uid;
}

constexpr const char* kRefusedLink = "a link that another user made in a sticky folder that all may write, not followed";

// Where a save to a name writes: its folder, opened, and the name in it.
struct Place {
    int folder = -1;
    bool syncable = false;
    std::string shown;  // the folder as named, with its closing slash; empty for the current one
    std::string name;
    bool exists = false;
    struct stat status {};  // the file there, when it exists
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        if (folder >= 0) systemCalls.close(folder);
    }
};

// Opens the folder of path for place: for reading, which fsync takes; else,
// where it may be searched and written but not read, only as a place to
// name files in. False with errno when neither can be had.
bool openFolder(const std::string& path, Place& place) {
    if (place.folder >= 0) systemCalls.close(place.folder);
    place.shown = folderOf(path);
    // A name that ends in a slash names the folder itself.
    place.name = nameOf(path).empty() ? "." : nameOf(path);
    const char* folder = place.shown.empty() ? "." : place.shown.c_str();
    place.folder = systemCalls.open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    place.syncable = place.folder >= 0;
    if (place.folder < 0 && errno == EACCES) {
        place.folder = systemCalls.open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    }
    return place.folder >= 0;
}

// Finds where a save to path writes: each symbolic link at the end of the
// name followed, live or dangling, to the name it holds, unless mayFollow
// refuses it; the folders along the way are the system's to follow. On
// failure returns false and fills failure: the folder that cannot be
// opened, the refused link, a chain of links too long to be followed.
bool resolve(const char* path, Place& place, Failure& failure) {
    // As many links as the kernel follows in one lookup.
    constexpr int kMostLinks = 40;
    std::string name = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        if (!openFolder(name, place)) {
            const int error = errno;
            tellNoNewFile(failure, place.shown, error, std::strerror(error));
            return false;
        }
        struct stat status {};
        if (systemCalls.fstatat(place.folder, place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return true;
            tell(failure, errno);
            return false;
        }
        if (!S_ISLNK(status.st_mode)) {
            place.exists = true;
            place.status = status;
            return true;
        }
        struct stat folder {};
        if (systemCalls.fstat(place.folder, &folder) != 0) {
            tell(failure, errno);
            return false;
        }
        if (!mayFollow(folder, status)) {
            tell(failure, 0, kRefusedLink);
            return false;
        }
        std::string held(static_cast<std::size_t>(status.st_size) + 1, '\0');
        const ssize_t length = systemCalls.readlinkat(place.folder, place.name.c_str(), held.data(), held.size());
        if (length < 0) {
            tell(failure, errno);
            return false;
        }
        // A link that grew since it was looked at is looked at again.
        if (static_cast<std::size_t>(length) >= held.size()) continue;
        held.resize(static_cast<std::size_t>(length));
        name = held[0] == '/' ? held : place.shown + held;
    }
    tell(failure, ELOOP);
    return false;
}

// Whether two places are one folder.
bool sameFolder(const Place& one, const Place& other) {
    struct stat a {}, b {};
    return systemCalls.fstat(one.folder, &a) == 0 && systemCalls.fstat(other.folder, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// The signals that end a process by default and that a user or a session
// sends to end a run, with the dispositions they had before a temporary
// file was pending; caught is false for one that was ignored, which stays so.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
struct sigaction before[std::size(kEndingSignals)];
bool caught[std::size(kEndingSignals)];

// The temporary files not yet renamed or removed, newest first; changed only
// with the signals blocked.
PendingSave* volatile pendingFiles = nullptr;

// Removes every pending temporary file, gives the signal its disposition
// back and sends it again, to take its course once the handler returns.
// Async-signal-safe calls alone.
extern "C" void removePendingFiles(int signal) {
    const int saved = errno;
    for (PendingSave* file = pendingFiles; file != nullptr; file = file->next) {
        systemCalls.unlinkat(file->folder, file->temporary, 0);
    }
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (kEndingSignals[i] == signal) systemCalls.sigaction(signal, &before[i], nullptr);
    }
    systemCalls.raise(signal);
    errno = saved;
}

// The ending signals blocked for the life of one, so that the list and the
// handlers change between two signals, never during one. sigprocmask fails
// only for a bad argument, which these are not.
class EndingSignalsBlocked {
public:
    EndingSignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : kEndingSignals) sigaddset(&set, signal);
        systemCalls.sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~EndingSignalsBlocked() { systemCalls.sigprocmask(SIG_SETMASK, &old_, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

private:
    sigset_t old_;
};

// Links file into the list, the handlers set when it is the first. With the
// signals blocked; sigaction fails only for a bad argument.
void holdPending(PendingSave* file) {
    if (pendingFiles == nullptr) {
        struct sigaction handler {};
        handler.sa_handler = removePendingFiles;
        handler.sa_flags = SA_RESTART;
        sigemptyset(&handler.sa_mask);
        for (const int signal : kEndingSignals) sigaddset(&handler.sa_mask, signal);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            systemCalls.sigaction(kEndingSignals[i], nullptr, &before[i]);
            caught[i] = before[i].sa_handler != SIG_IGN;
            if (caught[i]) systemCalls.sigaction(kEndingSignals[i], &handler, nullptr);
        }
    }
    file->next = pendingFiles;
    pendingFiles = file;
}

// Takes file out of the list, the dispositions given back when it was the
// last. With the signals blocked.
void releasePending(PendingSave* file) {
    for (PendingSave* volatile* link = &pendingFiles; *link != nullptr; link = &(*link)->next) {
        if (*link == file) {
            *link = file->next;
            break;
        }
    }
    if (pendingFiles != nullptr) return;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (caught[i]) systemCalls.sigaction(kEndingSignals[i], &before[i], nullptr);
    }
}

// Makes a temporary file of a name of its own in folder, as mkostemp would,
// but in the folder opened; the name in temporary. -1 with errno on failure.
int createTemporary(int folder, char (&temporary)[16]) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (systemCalls.getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        std::snprintf(temporary, sizeof temporary, ".zcurve-");
        for (std::size_t i = 0; i < sizeof random; ++i) temporary[8 + i] = kLetters[random[i] % (sizeof kLetters - 1)];
        temporary[8 + sizeof random] = '\0';
        const int fd =
            systemCalls.openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool nameSameFile(const char* first, const char* second) {
    Place one, other;
    Failure failure;
    if (!resolve(first, one, failure) || !resolve(second, other, failure)) return false;
    // Two files that exist are one when they are one inode: hard links too.
    if (one.exists && other.exists) {
        return one.status.st_dev == other.status.st_dev && one.status.st_ino == other.status.st_ino;
    }
    // Else the one folder and the one name in it; Linux file systems compare
    // names byte for byte.
    return sameFolder(one, other) && one.name == other.name;
}

int standardStreamNamed(const char* name) {
    // The system's own lookup follows the links a save follows, and those of
    // /proc/self/fd besides, which reach what is in no folder: a pipe, a
    // terminal's device, a file since removed.
    struct stat named {};
    if (systemCalls.fstatat(AT_FDCWD, name, &named, 0) != 0) return -1;
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat stream {};
        const bool same = systemCalls.fstat(fd, &stream) == 0 && named.st_dev == stream.st_dev &&
                          named.st_ino == stream.st_ino;
        if (same) return fd;
    }
    return -1;
}

SavedFile::~SavedFile() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (pending_ == nullptr) return;
    // A temporary file of the name is pending until it is renamed.
    if (pending_->temporary[0] != '\0') {
        const EndingSignalsBlocked blocked;
        systemCalls.unlinkat(pending_->folder, pending_->temporary, 0);
        releasePending(pending_);
    }
    systemCalls.close(pending_->folder);
    delete pending_;
}

bool SavedFile::open(Failure& failure) {
    Place place;
    if (!resolve(path_, place, failure)) return false;
    if (place.exists && !S_ISREG(place.status.st_mode)) {
        tell(failure, 0, "not a regular file");
        return false;
    }
    target_ = place.name;

    pending_ = new PendingSave;
    pending_->folder = place.folder;
    pending_->syncable = place.syncable;
    place.folder = -1;
    int fd = -1;
    int error = 0;
    {
        // Made and recorded between two signals: none finds the file unrecorded.
        const EndingSignalsBlocked blocked;
        holdPending(pending_);
        fd = createTemporary(pending_->folder, pending_->temporary);
        if (fd < 0) {
            error = errno;
            pending_->temporary[0] = '\0';
            releasePending(pending_);
        }
    }
    if (fd < 0) {
        // The file is written beside the target and renamed: a folder that
        // is there but takes no new file (/proc, /sys) says "no such file".
        tellNoNewFile(failure, place.shown, error,
                      error == ENOENT ? "the folder takes no new files" : std::strerror(error));
        return false;
    }
    temporary_ = pending_->temporary;
    // The file is made private; it gets the permissions the target had, or
    // that a new file would get. The umask is only read back here.
    const mode_t mask = systemCalls.umask(0);
    systemCalls.umask(mask);
    const mode_t mode = place.exists ? (place.status.st_mode & 07777) : (0666 & ~mask);
    if (systemCalls.fchmod(fd, mode) != 0 || (stream_ = ::fdopen(fd, "wb")) == nullptr) {
        tell(failure, errno);
        systemCalls.close(fd);
        return false;
    }
    return true;
}

bool SavedFile::commit(Failure& failure) {
    int error = writeError_;
    if (error == 0 && std::fflush(stream_) != 0) error = errno;
    if (error == 0 && systemCalls.fsync(::fileno(stream_)) != 0) error = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (error == 0 && !closed) error = errno;
    if (error != 0) {
        tell(failure, error);
        return false;
    }
    {
        // Renamed and no longer pending between two signals: none removes
        // the saved file's new name's old one, or leaves the temporary.
        const EndingSignalsBlocked blocked;
        if (systemCalls.renameat(pending_->folder, pending_->temporary, pending_->folder, target_.c_str()) != 0) {
            error = errno;
            tell(failure, error, std::string("cannot put the new file in its place: ") + std::strerror(error));
            return false;
        }
        committed_ = true;
        releasePending(pending_);
        pending_->temporary[0] = '\0';
    }
    // The rename is on the disk once the folder is. A folder opened only to
    // name files in cannot be synced, nor can one whose file system keeps
    // nothing to sync (EINVAL).
    if (pending_->syncable && systemCalls.fsync(pending_->folder) != 0 && errno != EINVAL) {
        error = errno;
        tell(failure, error,
             std::string("the new file is in its place, but its folder could not be synced: ") + std::strerror(error));
        return false;
    }
    return true;
}

}  // namespace zcurve::platform
