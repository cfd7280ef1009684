// PNG files to the bitmap and icon resources (little-endian throughout).
#include "picture.h"

#include <png.h>

namespace rescomp {
namespace {

// Decodes PNG files to RGBA through libpng's simplified API and re-encodes the pixels as
// uncompressed bitmaps, icon images and icon directories. ReadPng fills the Rgba that
// BitmapResource and IconImage take; both begin with InfoHeader and walk the rows from last to
// first, since a positive height in that header means bottom-up storage. IconGroup needs the byte
// sizes and ids of finished images, so it comes after IconImage.
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch
constexpr uint32_t kMaxIconSide = 256;

// Low byte first whatever the host's byte order: Put(out, 0x1234, 2) appends 34 12. Bits above the
// requested width are dropped silently.
void Put(std::vector<uint8_t>* out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

void InfoHeader(std::vector<uint8_t>* out, uint32_t width, uint32_t height, uint16_t bits, uint32_t imageSize) {
  Put(out, kInfoHeaderSize, 4);
  Put(out, width, 4);
  Put(out, height, 4);
  Put(out, 1, 2);  // planes
  Put(out, bits, 2);
  Put(out, 0, 4);  // uncompressed
  Put(out, imageSize, 4);
  Put(out, kPixelsPerMetre, 4);
  Put(out, kPixelsPerMetre, 4);
  Put(out, 0, 4);  // colours used
  Put(out, 0, 4);  // important colours
}

// Bytes in a row, rounded up to a multiple of 4: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
// 3 words, so 12 bytes.
uint32_t Stride(uint32_t width, uint32_t bits) { return (width * bits + 31) / 32 * 4; }

}  // namespace

bool ReadPng(const std::string& path, Rgba* out, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    *error = "cannot read PNG " + path + ": " + image.message;
    return false;
  }
  // Has to be set before PNG_IMAGE_SIZE, which computes the buffer size from the format. libpng
  // converts palette and grey files to it.
  image.format = PNG_FORMAT_RGBA;
  // Only the PNG header has been read so far, so the size is checked before any pixel memory is
  // allocated.
  if (image.width == 0 || image.height == 0 || image.width > 0x8000 || image.height > 0x8000) {
    png_image_free(&image);
    *error = "PNG too large or empty: " + path;
    return false;
  }
  out->width = image.width;
  out->height = image.height;
  out->pixels.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
    *error = "cannot read PNG " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

std::vector<uint8_t> BitmapResource(const Rgba& image) {
  const uint32_t stride = Stride(image.width, 24);
  std::vector<uint8_t> out;
  InfoHeader(&out, image.width, image.height, 24, stride * image.height);
  // The test comes before the decrement, so row runs from height - 1 to 0 and the unsigned wrap
  // after that is never used.
  for (uint32_t row = image.height; row-- > 0;) {
    const uint8_t* p = image.pixels.data() + size_t(row) * image.width * 4;
    for (uint32_t x = 0; x < image.width; ++x, p += 4) {
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
    }
    for (uint32_t pad = image.width * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> IconImage(const Rgba& image) {
  const uint32_t maskStride = Stride(image.width, 1);
  std::vector<uint8_t> out;
  // The height covers colour rows and mask together. For 3 by 2 pixels the size is (12 + 4) * 2 =
  // 32 bytes.
  InfoHeader(&out, image.width, image.height * 2, 32, (image.width * 4 + maskStride) * image.height);
  for (uint32_t row = image.height; row-- > 0;) {
    const uint8_t* p = image.pixels.data() + size_t(row) * image.width * 4;
    for (uint32_t x = 0; x < image.width; ++x, p += 4) {
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
      out.push_back(p[3]);
    }
  }
  for (uint32_t row = image.height; row-- > 0;) {
    std::vector<uint8_t> mask(maskStride, 0);
    const uint8_t* p = image.pixels.data() + size_t(row) * image.width * 4;
    // The leftmost pixel is the highest bit: x = 2 sets 0x80 >> 2 = 0x20 in byte 0.
    for (uint32_t x = 0; x < image.width; ++x)
      if (p[x * 4 + 3] == 0) mask[x / 8] |= uint8_t(0x80 >> (x % 8));
    out.insert(out.end(), mask.begin(), mask.end());
  }
  return out;
}

std::vector<uint8_t> IconGroup(const std::vector<IconMember>& members) {
  std::vector<uint8_t> out;
  Put(&out, 0, 2);
  Put(&out, 1, 2);
  Put(&out, uint32_t(members.size()), 2);
  for (const IconMember& m : members) {
    out.push_back(uint8_t(m.width >= kMaxIconSide ? 0 : m.width));  // 0 stands for 256
    out.push_back(uint8_t(m.height >= kMaxIconSide ? 0 : m.height));
    out.push_back(0);  // colour count: not a palette image
    out.push_back(0);
    Put(&out, 1, 2);   // planes
    Put(&out, 32, 2);  // bits per pixel
    Put(&out, m.bytes, 4);
    Put(&out, m.id, 2);
  }
  return out;
}

}  // namespace rescomp
