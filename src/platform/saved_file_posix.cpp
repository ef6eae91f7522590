// Saved files on POSIX: mkostemp beside the target, fsync, rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/saved_file.h"

namespace zcurve::platform {

namespace {

void tell(char* why, std::size_t whySize, const char* reason) { std::snprintf(why, whySize, "%s", reason); }

// The folder part of path, with its closing slash; empty for a bare name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name after the folder part of path.
std::string nameOf(const std::string& path) { return path.substr(folderOf(path).size()); }

// The name a save writes, path with each symbolic link at its end followed,
// live or dangling, to the name the link holds: the file a link names is
// written, and the link stays. Empty, with errno ELOOP, for a chain of links
// too long to be followed.
std::string followLinks(const std::string& path) {
    // As many links as the kernel follows in one lookup.
    constexpr int kMostLinks = 40;
    std::string name = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat status {};
        if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return name;
        std::string held(static_cast<std::size_t>(status.st_size) + 1, '\0');
        const ssize_t length = ::readlink(name.c_str(), held.data(), held.size());
        if (length < 0 || static_cast<std::size_t>(length) >= held.size()) return name;
        held.resize(static_cast<std::size_t>(length));
        name = held[0] == '/' ? held : folderOf(name) + held;
    }
    errno = ELOOP;
    return {};
}

// The identity of path's folder, following links; false when it has none.
bool folderIdentity(const std::string& path, struct stat& identity) {
    const std::string folder = folderOf(path);
    return ::stat(folder.empty() ? "." : folder.c_str(), &identity) == 0;
}

}  // namespace

bool nameSameFile(const char* first, const char* second) {
    const std::string one = followLinks(first);
    const std::string other = followLinks(second);
    if (one.empty() || other.empty()) return false;
    // Two files that exist are one when they are one inode: hard links too.
    struct stat a {}, b {};
    const bool oneExists = ::stat(one.c_str(), &a) == 0;
    const bool otherExists = ::stat(other.c_str(), &b) == 0;
    if (oneExists && otherExists) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    // Else the one folder and the one name in it; Linux file systems compare
    // names byte for byte.
    return folderIdentity(one, a) && folderIdentity(other, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
           nameOf(one) == nameOf(other);
}

SavedFile::~SavedFile() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
}

bool SavedFile::open(char* why, std::size_t whySize) {
    target_ = followLinks(path_);
    if (target_.empty()) {
        tell(why, whySize, std::strerror(errno));
        return false;
    }
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        tell(why, whySize, "not a regular file");
        return false;
    }

    const std::string folder = folderOf(target_);
    temporary_ = folder + ".zcurve-XXXXXX";
    const int fd = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        temporary_.clear();
        // The file is written beside the target and renamed: a folder that
        // is there but takes no new file (/proc, /sys) says "no such file".
        struct stat status {};
        const bool folderIsThere = folderIdentity(target_, status) && S_ISDIR(status.st_mode);
        std::snprintf(why, whySize, "cannot create a file in %s: %s", folder.empty() ? "./" : folder.c_str(),
                      error == ENOENT && folderIsThere ? "the folder takes no new files" : std::strerror(error));
        return false;
    }
    // mkostemp makes the file private; it gets the permissions the target
    // had, or that a new file would get. The umask is only read back here.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~mask);
    if (::fchmod(fd, mode) != 0 || (stream_ = ::fdopen(fd, "wb")) == nullptr) {
        tell(why, whySize, std::strerror(errno));
        ::close(fd);
        return false;
    }
    return true;
}

bool SavedFile::commit(char* why, std::size_t whySize) {
    int error = writeError_;
    if (error == 0 && std::fflush(stream_) != 0) error = errno;
    if (error == 0 && ::fsync(::fileno(stream_)) != 0) error = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (error == 0 && !closed) error = errno;
    if (error != 0) {
        tell(why, whySize, std::strerror(error));
        return false;
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        std::snprintf(why, whySize, "cannot put the new file in its place: %s", std::strerror(errno));
        return false;
    }
    committed_ = true;
    // The rename is on the disk once the folder is; a failure here leaves
    // the saved file in place all the same.
    const std::string folder = folderOf(target_);
    if (const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace zcurve::platform
