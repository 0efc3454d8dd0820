/*
 * Encodes pictures in memory, as a looping GIF through giflib or as a single PNG through libpng;
 * both libraries hand their output to a callback that appends it to a byte vector. The GIF header
 * is written at construction, AddFrame then appends one image at a time, and Finish closes the
 * stream and gives up the bytes. The first GIF failure is kept in failure_, which makes later
 * AddFrame calls return false and is what Finish reports. GIF pixels are reduced to a fixed
 * palette, while PNG pixels keep their exact colour.
 */
#include "render/image_files.h"

#include <gif_lib.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>

namespace wyrmeld {
namespace {

// Every colour the figures draw (world/display_objects.cpp) and the arena's
// outline and fill: white first, so a cleared arena is colour 0.
constexpr Colour kPalette[] = {
    {255, 255, 255}, {0, 0, 0},                                            // fill, outline
    {128, 128, 128}, {0, 255, 0}, {0, 0, 255}, {255, 0, 255},              // robots and bright shells
    {64, 64, 64},    {0, 200, 0}, {0, 0, 200}, {200, 0, 200},              // dim shells
    {255, 0, 0},                                                           // robot explosion
    {224, 0, 0},     {192, 0, 0}, {160, 0, 0}, {128, 0, 0},   {96, 0, 0},  // shell explosion
    {64, 0, 0},      {32, 0, 0},
};
constexpr int kPaletteSize = 32;  // a power of two, as GIF wants
static_assert(std::size(kPalette) <= kPaletteSize);

// The squared distance between two colours: enough for comparing, with no square root, and at most
// 3 * 255 * 255 = 195075, which fits an int.
int Distance(Colour a, Colour b)
{
    const int red = a.red - b.red;
    const int green = a.green - b.green;
    const int blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}

// An exact match returns at once; otherwise the nearest entry wins, and on a tie the earlier one.
// {240, 0, 0} is 225 from {255, 0, 0} and 256 from {224, 0, 0}, so it becomes index 10.
std::uint8_t PaletteIndex(Colour colour)
{
    std::size_t best = 0;
    for (std::size_t index = 0; index < std::size(kPalette); ++index) {
        if (kPalette[index] == colour)
            return static_cast<std::uint8_t>(index);
        if (Distance(kPalette[index], colour) < Distance(kPalette[best], colour))
            best = index;
    }
    return static_cast<std::uint8_t>(best);
}

// giflib's write callback. It has to return the number of bytes taken, as giflib treats a smaller
// count as a write error.
int Collect(GifFileType* file, const GifByteType* data, int length)
{
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    bytes->insert(bytes->end(), data, data + length);
    return length;
}

}  // namespace

GifAnimation::GifAnimation(int width, int height)
    : line_(static_cast<std::size_t>(width)), width_(width), height_(height)
{
    int error = 0;
    // giflib keeps the address of bytes_ and writes there until the file is closed, so this object
    // must not be copied or moved while the file is open.
    file_ = EGifOpen(&bytes_, Collect, &error);
    if (file_ == nullptr) {
        failure_ = GifErrorString(error);
        return;
    }
    // Extensions belong to the 89a version of GIF, so it is chosen before the header goes out with
    // the screen description.
    EGifSetGifVersion(file_, true);
    // The entries past the end of kPalette stay black; PaletteIndex never returns them.
    std::array<GifColorType, kPaletteSize> colours{};
    for (std::size_t index = 0; index < std::size(kPalette); ++index)
        colours[index] = {kPalette[index].red, kPalette[index].green, kPalette[index].blue};
    ColorMapObject* map = GifMakeMapObject(kPaletteSize, colours.data());
    const bool described = map != nullptr && EGifPutScreenDesc(file_, width, height, 8, 0, map) == GIF_OK;
    // giflib took its own copy of the map for the screen description, so this one is freed whether
    // or not that call succeeded.
    GifFreeMapObject(map);
    // The application extension that makes viewers play the frames in a loop.
    static const GifByteType kLoop[] = {1, 0, 0};
    // The order is fixed by the format: the loop extension follows the screen description and
    // comes before the first frame. The chain stops at the first call that fails.
    const bool looped = described && EGifPutExtensionLeader(file_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                        EGifPutExtensionBlock(file_, 11, "NETSCAPE2.0") == GIF_OK &&
                        EGifPutExtensionBlock(file_, 3, kLoop) == GIF_OK && EGifPutExtensionTrailer(file_) == GIF_OK;
    if (!looped)
        failure_ = GifErrorString(file_->Error);
}

GifAnimation::~GifAnimation()
{
    // Still open only if Finish was not called or returned early on a failure; the bytes written
    // by this close are dropped with the object.
    if (file_ != nullptr)
        EGifCloseFile(file_, nullptr);
}

bool GifAnimation::AddFrame(const RasterImage& image, int delay)
{
    if (!failure_.empty() || file_ == nullptr)
        return false;
    if (image.width != width_ || image.height != height_) {
        failure_ = "a frame is not the size of the animation";
        return false;
    }
    // The delay goes out as 16 bits, low byte first: 300 hundredths becomes 44 and 1, as 1 * 256 +
    // 44 = 300.
    const GifByteType control[4] = {0, static_cast<GifByteType>(delay & 0xff),
                                    static_cast<GifByteType>(delay >> 8 & 0xff), 0};
    // The control extension applies to the image that follows it, so it must come first. The null
    // colour map makes the frame use the animation's global palette.
    if (EGifPutExtension(file_, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_OK ||
        EGifPutImageDesc(file_, 0, 0, width_, height_, false, nullptr) != GIF_OK) {
        failure_ = GifErrorString(file_->Error);
        return false;
    }
    // Most pixels repeat their neighbour's colour: remember the last lookup.
    Colour last = kPalette[0];
    // Must be the index of the colour in last, or the leading pixels of that colour would be
    // written wrongly.
    std::uint8_t lastIndex = 0;
    for (int y = 0; y < height_; ++y) {
        const Colour* row = &image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)];
        for (int x = 0; x < width_; ++x) {
            if (!(row[x] == last)) {
                last = row[x];
                lastIndex = PaletteIndex(last);
            }
            line_[static_cast<std::size_t>(x)] = lastIndex;
        }
        if (EGifPutLine(file_, line_.data(), width_) != GIF_OK) {
            failure_ = GifErrorString(file_->Error);
            return false;
        }
    }
    // Reached only when all lines were written, so a frame that broke off is not counted.
    ++frames_;
    return true;
}

std::optional<std::vector<std::uint8_t>> GifAnimation::Finish(std::string& reason)
{
    if (file_ == nullptr || !failure_.empty()) {
        reason = failure_.empty() ? "the animation was finished before" : failure_;
        return std::nullopt;
    }
    int error = 0;
    const int closed = EGifCloseFile(file_, &error);
    // Closing releases the file even when it reports an error, so the pointer is cleared before
    // the result is checked; otherwise the destructor would close it again.
    file_ = nullptr;
    if (closed != GIF_OK) {
        reason = GifErrorString(error);
        return std::nullopt;
    }
    // Complete only now, since closing writes the GIF's trailer. The explicit move is needed
    // because a member is not moved implicitly on return.
    return std::move(bytes_);
}

namespace {

void CollectPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

// Does nothing, as memory needs no flushing, but it has to exist: given a null flush function,
// libpng falls back on its own, which treats the io pointer as a C FILE.
void FlushPng(png_structp) {}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodePng(const RasterImage& image, std::string& reason)
{
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        // Copes with either pointer being null, so one call cleans up whichever creation failed.
        png_destroy_write_struct(&png, &info);
        reason = "libpng could not start";
        return std::nullopt;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
    // libpng reports its errors by a long jump back here; nothing that needs
    // a destructor is made between this point and the jumps.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        reason = "libpng failed";
        return std::nullopt;
    }
    png_set_write_fn(png, &bytes, CollectPng, FlushPng);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Colour colour = image.At(x, y);
            // Three bytes per pixel with no padding: pixel 2 fills bytes 6, 7 and 8.
            row[static_cast<std::size_t>(x) * 3] = colour.red;
            row[static_cast<std::size_t>(x) * 3 + 1] = colour.green;
            row[static_cast<std::size_t>(x) * 3 + 2] = colour.blue;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace wyrmeld
