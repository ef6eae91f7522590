// What a saved file does alike on every host: the writes go through stdio.
#include "platform/saved_file.h"

#include <cerrno>

namespace zcurve::platform {

bool SavedFile::write(const void* data, std::size_t size) {
    if (writeError_ != 0) return false;
    errno = 0;
    if (std::fwrite(data, 1, size, stream_) == size) return true;
    writeError_ = errno != 0 ? errno : EIO;
    return false;
}

}  // namespace zcurve::platform
