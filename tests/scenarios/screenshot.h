#pragma once
// The simulator's screenshots read back, and parts of two pictures compared: what a player would
// see change between two moments.

#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace scenario {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    bool Empty() const { return rgba.empty(); }
};

// Empty when the file is missing or is not a PNG.
inline Picture ReadPicture(const std::filesystem::path& path) {
    Picture picture;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) return Picture{};
    return picture;
}

// A rectangle of surface pixels, both ends included.
struct Region {
    int left;
    int top;
    int right;
    int bottom;
};

// How many pixels of the region differ between the two pictures (every pixel of it when either
// picture is missing or they differ in size).
inline int PixelsChanged(const Picture& a, const Picture& b, const Region& r) {
    const int all = (r.right - r.left + 1) * (r.bottom - r.top + 1);
    if (a.Empty() || b.Empty() || a.width != b.width || a.height != b.height) return all;
    int changed = 0;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) {
            const size_t at = (static_cast<size_t>(y) * a.width + x) * 4;
            changed += std::memcmp(&a.rgba[at], &b.rgba[at], 3) != 0 ? 1 : 0;
        }
    return changed;
}

}  // namespace scenario
