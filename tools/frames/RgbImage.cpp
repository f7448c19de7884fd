/*
 * Moves pictures between a drawing surface, a packed RGB buffer and PNG files through libpng's
 * simplified API. Writing first tries to reduce the picture to a palette and falls back to plain
 * RGB when there are too many colours. Reading converts whatever the file holds to the same packed
 * layout. Both report failure as the path followed by libpng's message.
 */
#include "tools/frames/RgbImage.h"

#include <png.h>

#include <cstring>
#include <unordered_map>

#include "platform/drawing/Surface.h"

namespace {

constexpr size_t MaxPaletteColours = 256;

// libpng's simplified-API control block; whatever libpng allocated is freed with it.
class TPngImage {
public:
    TPngImage() {
        // libpng requires a zeroed block with the version set before its first call; the null
        // opaque pointer also lets png_image_free run when nothing was allocated.
        std::memset(&Image, 0, sizeof Image);
        Image.version = PNG_IMAGE_VERSION;
    }
    ~TPngImage() { png_image_free(&Image); }
    // A copy would share libpng's allocated state and free it twice.
    TPngImage(const TPngImage&) = delete;
    TPngImage& operator=(const TPngImage&) = delete;

    png_image* operator->() { return &Image; }
    png_image* get() { return &Image; }

private:
    png_image Image;
};

uint32_t PackedAt(const TRgbImage& image, size_t pixel) {
    const uint8_t* p = &image.Rgb[pixel * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The picture as palette indices and the palette (3 bytes per entry), or false when it has
// more colours than a palette holds.
bool ToPalette(const TRgbImage& image, std::vector<uint8_t>& indices,
               std::vector<uint8_t>& palette) {
    const size_t pixels = size_t(image.Width) * size_t(image.Height);
    std::unordered_map<uint32_t, uint8_t> index;
    indices.resize(pixels);
    palette.clear();
    for (size_t i = 0; i < pixels; ++i) {
        const uint32_t rgb = PackedAt(image, i);
        auto found = index.find(rgb);
        if (found == index.end()) {
            // Checked only for a colour not yet seen, so exactly 256 colours pass and the 257th
            // stops the scan, leaving both vectors partly filled.
            if (index.size() == MaxPaletteColours) return false;
            // The next free number is also the colour's position in the palette: pixels A, B, A
            // give indices 0, 1, 0 and six palette bytes.
            found = index.emplace(rgb, uint8_t(index.size())).first;
            palette.insert(palette.end(), &image.Rgb[i * 3], &image.Rgb[i * 3] + 3);
        }
        indices[i] = found->second;
    }
    return true;
}

}  // namespace

TRgbImage::TRgbImage(int width, int height)
    : Width(width), Height(height), Rgb(size_t(width) * size_t(height) * 3, 0) {}

void TRgbImage::Set(int x, int y, COLORREF color) {
    // Coordinates must lie inside the picture. With Width 4, pixel (1, 2) starts at byte (2 * 4 +
    // 1) * 3 = 27.
    uint8_t* p = &Rgb[(size_t(y) * size_t(Width) + size_t(x)) * 3];
    p[0] = GetRValue(color);
    p[1] = GetGValue(color);
    p[2] = GetBValue(color);
}

COLORREF TRgbImage::At(int x, int y) const {
    const uint8_t* p = &Rgb[(size_t(y) * size_t(Width) + size_t(x)) * 3];
    return RGB(p[0], p[1], p[2]);
}

TRgbImage CopySurface(const TSurface& surface) {
    TRgbImage image(surface.Width(), surface.Height());
    for (int y = 0; y < surface.Height(); ++y)
        for (int x = 0; x < surface.Width(); ++x) image.Set(x, y, surface.ColorAt(x, y));
    return image;
}

std::string WritePng(const std::string& path, const TRgbImage& image) {
    TPngImage png;
    png->width = png_uint_32(image.Width);
    png->height = png_uint_32(image.Height);

    std::vector<uint8_t> indices;
    std::vector<uint8_t> palette;
    int ok;
    if (ToPalette(image, indices, palette)) {
        png->format = PNG_FORMAT_RGB_COLORMAP;
        png->colormap_entries = png_uint_32(palette.size() / 3);
        // The row stride is one byte per pixel here, against three in the RGB branch.
        ok = png_image_write_to_file(png.get(), path.c_str(), 0, indices.data(), image.Width,
                                     palette.data());
    } else {
        png->format = PNG_FORMAT_RGB;
        ok = png_image_write_to_file(png.get(), path.c_str(), 0, image.Rgb.data(), image.Width * 3,
                                     nullptr);
    }
    if (ok) return "";
    return path + ": " + png->message;
}

std::string ReadPng(const std::string& path, TRgbImage& image) {
    TPngImage png;
    if (!png_image_begin_read_from_file(png.get(), path.c_str())) return path + ": " + png->message;
    // Set after the header is read, which fills in the file's own format, so that libpng converts
    // to RGB.
    png->format = PNG_FORMAT_RGB;
    // Decoding into a separate picture leaves the caller's image unchanged on failure.
    TRgbImage read(int(png->width), int(png->height));
    png_color black{0, 0, 0};
    if (!png_image_finish_read(png.get(), &black, read.Rgb.data(), read.Width * 3, nullptr))
        return path + ": " + png->message;
    image = std::move(read);
    return "";
}
