// What a run left in its folder: the names there, and whether a saved PNG
// shows the model's picture.
#pragma once

#include <dirent.h>

#include <set>
#include <string>

#include "picture_model.h"
#include "png_reader.h"

namespace zcurve::testing {

inline std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()); dir != nullptr) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

// True when the PNG at path is the model's picture for the two colours.
inline bool showsPicture(const std::string& path, int frame, int point) {
    Image image;
    return readPng(path, image) && image.rgb == toRgb(modelPicture(frame, point));
}

}  // namespace zcurve::testing
