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

}  // namespace

SavedFile::~SavedFile() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
}

bool SavedFile::open(char* why, std::size_t whySize) {
    struct stat existing {};
    const bool exists = ::stat(path_, &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        tell(why, whySize, "not a regular file");
        return false;
    }
    // A symbolic link keeps pointing at the file it names: that file is
    // the one replaced.
    target_ = path_;
    if (exists) {
        if (char* resolved = ::realpath(path_, nullptr); resolved != nullptr) {
            target_ = resolved;
            std::free(resolved);
        }
    }

    temporary_ = folderOf(target_) + ".zcurve-XXXXXX";
    const int fd = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd < 0) {
        temporary_.clear();
        tell(why, whySize, std::strerror(errno));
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
    if (error == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) {
        tell(why, whySize, std::strerror(error));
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
