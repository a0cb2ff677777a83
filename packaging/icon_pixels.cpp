// Build-time tool: makes the window's built-in icon from the product drawing.
// Its input is the drawing rendered without anti-aliasing at kSamples times
// the icon's size; each icon pixel averages its kSamples x kSamples samples,
// colours weighted by their alpha so that edge pixels keep the drawing's
// colour. The pixels are written as the body of a C++ byte array.
//
//   tovira-icon-pixels <samples.png> <icon size> <output>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int kSamples = 4;
constexpr int kAll = kSamples * kSamples;

struct Unref {
  void operator()(GdkPixbuf* image) const { g_object_unref(image); }
};
struct FreeError {
  void operator()(GError* error) const { g_error_free(error); }
};

int fail(const std::string& message) {
  std::fprintf(stderr, "tovira-icon-pixels: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4)
    return fail("usage: tovira-icon-pixels <samples.png> <icon size> <output>");
  const std::string_view size_text = argv[2];
  const char* const size_end = size_text.data() + size_text.size();
  int size = 0;
  const auto [parsed_to, parse_error] = std::from_chars(size_text.data(), size_end, size);
  if (parse_error != std::errc{} || parsed_to != size_end || size <= 0 || size > 1024)
    return fail("invalid icon size " + std::string(size_text));

  GError* raw_error = nullptr;
  const std::unique_ptr<GdkPixbuf, Unref> image(gdk_pixbuf_new_from_file(argv[1], &raw_error));
  const std::unique_ptr<GError, FreeError> error(raw_error);
  if (!image)
    return fail(std::string("cannot read ") + argv[1] + ": " + error->message);
  const int side = size * kSamples;
  if (gdk_pixbuf_get_width(image.get()) != side || gdk_pixbuf_get_height(image.get()) != side ||
      gdk_pixbuf_get_n_channels(image.get()) != 4 || !gdk_pixbuf_get_has_alpha(image.get()) ||
      gdk_pixbuf_get_bits_per_sample(image.get()) != 8)
    return fail(std::string(argv[1]) + " is not an 8-bit RGBA image of " + std::to_string(side) +
                " x " + std::to_string(side) + " pixels");
  const guint8* samples = gdk_pixbuf_read_pixels(image.get());
  const int stride = gdk_pixbuf_get_rowstride(image.get());

  const std::filesystem::path output = argv[3];
  std::ofstream out(output, std::ios::trunc);
  out << "// " << size << " x " << size
      << " RGBA pixels made from packaging/app.tovira.kds.svg by tovira-icon-pixels.\n";
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int alpha = 0;
      std::array<int, 3> weighted{};
      for (int sy = 0; sy < kSamples; ++sy) {
        const guint8* row = samples + static_cast<std::ptrdiff_t>(y * kSamples + sy) * stride;
        for (int sx = 0; sx < kSamples; ++sx) {
          const guint8* sample = row + (x * kSamples + sx) * 4;
          alpha += sample[3];
          for (int c = 0; c < 3; ++c)
            weighted[c] += sample[c] * sample[3];
        }
      }
      std::array<int, 4> pixel{};
      if (alpha > 0) {
        for (int c = 0; c < 3; ++c)
          pixel[c] = (weighted[c] + alpha / 2) / alpha;
        pixel[3] = (alpha + kAll / 2) / kAll;
      }
      out << pixel[0] << ", " << pixel[1] << ", " << pixel[2] << ", " << pixel[3]
          << (x % 8 == 7 ? ",\n" : ", ");
    }
  }
  out.close();
  if (!out) {
    std::filesystem::remove(output);
    return fail("cannot write " + output.string());
  }
  return 0;
}
