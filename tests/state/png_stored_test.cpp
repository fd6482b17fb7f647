// The PNG writer of builds without zlib (the web page): stored deflate
// blocks and its own CRC, read back by zlib as any PNG reader would.
#include <gtest/gtest.h>

#include "frontend/png.h"
#include "support/png_read.h"

namespace quibel {
namespace {

TEST(PngStored, PicturesOfEverySizeReadBackExactly) {
    // Sizes around the 65535-byte stored block: one block, just over, many.
    for (const auto& [w, h] : {std::pair{1, 1}, {336, 65}, {336, 66}, {336, 270}, {1008, 270}}) {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
        const std::vector<uint8_t> file = png_encode(pixels.data(), w, h, w, 1);
        test::PngPicture png;
        ASSERT_TRUE(test::png_read(file, png)) << w << " x " << h;
        ASSERT_EQ(png.width, uint32_t(w));
        const std::vector<uint8_t> rgb = test::png_rgb(png);
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(uint32_t(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]), pixels[i])
                << w << " x " << h << " pixel " << i;
    }
}

} // namespace
} // namespace quibel
