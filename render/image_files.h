#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/raster_context.h"

struct GifFileType;

namespace wyrmeld {

// An animated GIF made in memory, frame by frame (giflib), that plays in a
// loop. Its palette holds every colour the arena's figures use; a colour
// outside it is shown as the nearest one.
class GifAnimation {
public:
    GifAnimation(int width, int height);
    ~GifAnimation();
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    // Adds a frame of the animation's size, shown for delay hundredths of a
    // second. False once anything failed; Finish tells why.
    bool AddFrame(const RasterImage& image, int delay);
    // Ends the animation: its bytes, or nothing and the reason.
    std::optional<std::vector<std::uint8_t>> Finish(std::string& reason);
    int Frames() const { return frames_; }

private:
    GifFileType* file_ = nullptr;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint8_t> line_;
    std::string failure_;
    int width_;
    int height_;
    int frames_ = 0;
};

// The image as a PNG file's bytes (libpng, 8-bit RGB); nothing and the reason
// when libpng fails.
std::optional<std::vector<std::uint8_t>> EncodePng(const RasterImage& image, std::string& reason);

}  // namespace wyrmeld
