// Images, menus, tray icons and the pages' tables of them, from the main
// window's page, checked against gdk-pixbuf, the X server and a status area on
// a session bus of the test's own.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/processes.hpp"
#include "e2e/support/session_bus.hpp"
#include "e2e/support/shell_fixture.hpp"
#include "e2e/support/status_notifier_watcher.hpp"
#include "e2e/support/x_window.hpp"

namespace tovira::e2e {
namespace {

using namespace std::chrono_literals;

// A file of `width` × `height` pixels whose bytes count up from `first`, in
// gdk-pixbuf's `format` ("png", "jpeg", "ico"), and the pixels themselves.
struct Encoded {
  // Bytes of the encoded file; left empty when gdk-pixbuf cannot save in the asked format, which
  // every test checks before using it.
  std::vector<std::uint8_t> file;
  // The source pixels, four bytes each in R, G, B, A order, row after row with no padding: a 3 × 2
  // picture is 24 bytes.
  std::vector<std::uint8_t> rgba;
};

Encoded encode(int width, int height, std::uint8_t first = 0, const char* format = "png") {
  Encoded encoded;
  // The product is taken in size_t so it cannot overflow int first: 20000 × 1 gives 80000 bytes.
  encoded.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  // Byte i holds first + i modulo 256. With first 7 a 3 × 2 picture runs 7, 8, …, 30; a larger
  // picture wraps from 255 back to 0.
  for (std::size_t i = 0; i < encoded.rgba.size(); ++i)
    encoded.rgba[i] = static_cast<std::uint8_t>(first + i);
  // The pixbuf borrows rgba's storage and has no destroy function, so the vector must outlive it.
  // It does, because the pixbuf is released before returning. The rowstride is width * 4 because
  // the rows are packed.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(encoded.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               width, height, width * 4, nullptr, nullptr);
  gchar* buffer = nullptr;
  gsize size = 0;
  // On failure the buffer stays null and file stays empty; g_free of null does nothing.
  if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr))
    encoded.file.assign(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return encoded;
}

// Its dump() is spliced as written into scripts run in the page, as the rgba, bytes and other
// literal arguments.
Json bytes_json(const std::vector<std::uint8_t>& bytes) {
  return Json(bytes);
}

void append_big_endian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  // Most significant byte first, as PNG stores lengths and sizes: 13 becomes 00 00 00 0D.
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void append_little_endian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int count) {
  // Writes the low `count` bytes, least significant first, and drops the rest: 32 with count 2
  // gives 0x20, 0x00.
  for (int i = 0; i < count; ++i)
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A PNG chunk with the CRC-32 decoders check (ISO 3309, as PNG uses it).
void append_chunk(std::vector<std::uint8_t>& png, const char* type,
                  const std::vector<std::uint8_t>& data) {
  // Layout: the length of the data alone, the four-byte type, the data, then the CRC over type and
  // data. The length is excluded from the CRC, which is why checked_from is taken after it.
  append_big_endian(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t checked_from = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  // Bitwise CRC-32 with the register starting at all ones. 0u - (crc & 1u) is all ones when the
  // low bit is set and zero otherwise, so the polynomial is xored in only on a set bit. The result
  // is inverted when appended.
  std::uint32_t crc = 0xffffffff;
  for (std::size_t i = checked_from; i < png.size(); ++i) {
    crc ^= png[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  append_big_endian(png, ~crc);
}

// A 65-byte PNG that declares `width` × `height` RGBA pixels: a valid header,
// then the start of its image data. A decoder that trusts the header
// allocates the whole picture before it finds the data missing.
std::vector<std::uint8_t> png_declaring(std::uint32_t width, std::uint32_t height) {
  // The eight-byte PNG signature comes first.
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // IHDR data is 13 bytes: four for the width, four for the height, and the five below.
  std::vector<std::uint8_t> header;
  append_big_endian(header, width);
  append_big_endian(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  append_chunk(png, "IHDR", header);
  append_chunk(png, "IDAT", {0x78, 0x9c, 0x62, 0x60, 0x60, 0x60, 0x00, 0x00});
  // Size: 8 for the signature, 25 for IHDR (4 length, 4 type, 13 data, 4 CRC), 20 for the
  // eight-byte IDAT and 12 for the empty IEND. That is the 65 bytes the size test asserts.
  append_chunk(png, "IEND", {});
  return png;
}

// A JPEG whose frame header declares `width` × `height`, and nothing after it.
std::vector<std::uint8_t> jpeg_declaring(std::uint16_t width, std::uint16_t height) {
  // The sizes are big-endian, with height before width. There are no bytes past this header, so a
  // check can go only by the declared size.
  return {0xff,
          0xd8,
          0xff,
          0xc0,
          0x00,
          0x11,
          8,
          static_cast<std::uint8_t>(height >> 8),
          static_cast<std::uint8_t>(height),
          static_cast<std::uint8_t>(width >> 8),
          static_cast<std::uint8_t>(width),
          3,
          1,
          0x22,
          0,
          2,
          0x11,
          1,
          3,
          0x11,
          1};
}

// An ICO whose one entry says 16 × 16 in the directory and `side` × `side`
// in its bitmap header, which is what decoders go by.
std::vector<std::uint8_t> ico_declaring(std::uint32_t side) {
  // The directory entry claims 16 × 16. The bitmap header below carries `side`, so a refusal at
  // side 30000 shows the check reads the bitmap header.
  std::vector<std::uint8_t> ico{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
  append_little_endian(ico, 40, 4);
  append_little_endian(ico, 22, 4);
  append_little_endian(ico, 40, 4);
  append_little_endian(ico, side, 4);
  // The height field holds side * 2. The expected refusal for side 30000 still names 30000 x
  // 30000, so the check halves it.
  append_little_endian(ico, side * 2, 4);
  append_little_endian(ico, 1, 2);
  append_little_endian(ico, 32, 2);
  // 24 zero bytes after the header, far short of the pixels a side of 30000 would need.
  ico.resize(ico.size() + 24);
  return ico;
}

// Runs xdotool on the test's display.
bool xdotool(const std::string& arguments) {
  // True only when the shell reports exit status 0. Output is discarded, so a failure shows only
  // as false. `arguments` reaches the shell as written.
  return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Keeps what the page's listeners of `event` hear in window.heard[event].
std::string record(const std::string& event) {
  // Returns script text, not a result. Put it at the front of a run() script, before the action
  // whose events are wanted, so the listener exists first. The list is created on the first
  // message, so heard() sees [] until then.
  return "window.heard = window.heard || {};\n"
         "await call('plugin:event|listen', {event: '" +
         event +
         "', handler: window.__TOVIRA_IPC__.transformCallback((m) => {\n"
         "  (window.heard['" +
         event + "'] = window.heard['" + event + "'] || []).push(m.payload); })});\n";
}

// Adds two page probes to ShellTest: the event logs kept by record(), and the page's vertical
// offset in its window, which tells whether a menu bar sits above it.
class NativeGroupsE2eTest : public ShellTest {
 protected:
  // What the page's listeners of `event` have heard, once there are `count`.
  Json heard(const std::string& event, std::size_t count = 1) {
    // Polls at most 100 times, 50 ms apart, so it gives up after about 5 s. It then returns
    // whatever has arrived, possibly fewer than count or [], so callers assert the size
    // themselves.
    return run("for (let i = 0; i < 100 && ((window.heard || {})['" + event +
               "'] || []).length < " + std::to_string(count) +
               "; ++i) await sleep(50);\n"
               "return (window.heard || {})['" +
               event + "'] || [];");
  }
  // The page's y inside its window, or -1 when the reply has no y. 0 means no menu bar; above 0
  // means a bar pushes the page down.
  int webview_top() { return call("plugin:webview|webview_position")["value"].value("y", -1); }
};

TEST_F(NativeGroupsE2eTest, ImagesComeFromPixelsPngFilesAndPaths) {
  // A 3 × 2 picture whose bytes start at 7. PNG is lossless, so all three routes must give back
  // exactly these bytes.
  const auto png = encode(3, 2, 7);
  ASSERT_FALSE(png.file.empty());
  const auto file = home_.root() / "logo.png";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.file.data()),
             static_cast<std::streamsize>(png.file.size()));
  // An image is queried only if its creation succeeded. A failed creation is pushed as it came, so
  // the size and rgba checks below fail and print it.
  const auto made = run(
      "const fromPixels = await call('plugin:image|new', {rgba: " + bytes_json(png.rgba).dump() +
      ", width: 3, height: 2});\n"
      "const fromBytes = await call('plugin:image|from_bytes', {bytes: " +
      bytes_json(png.file).dump() +
      "});\n"
      "const fromPath = await call('plugin:image|from_path', {path: " +
      js(file.string()) +
      "});\n"
      "const out = [];\n"
      "for (const image of [fromPixels, fromBytes, fromPath]) {\n"
      "  if (!image.ok) { out.push(image); continue; }\n"
      "  out.push({size: (await call('plugin:image|size', {rid: image.value})).value,\n"
      "            rgba: (await call('plugin:image|rgba', {rid: image.value})).value});\n"
      "}\n"
      "return out;");
  ASSERT_EQ(made.size(), 3u) << made.dump();
  for (const auto& image : made) {
    EXPECT_EQ(image["size"], (Json{{"width", 3}, {"height", 2}})) << image.dump();
    EXPECT_EQ(image["rgba"], bytes_json(png.rgba));
  }

  const auto too_wide = encode(20000, 1);
  // The limits in these messages: each side at most 16384, and width × height × 4 at most
  // 67108864. 8192 × 8193 passes the side limit, but 8192 × 8193 × 4 = 268468224 is over. Its
  // empty rgba shows the size is refused before the pixels are looked at.
  expect_cases({
      {{"plugin:image|from_bytes", "{bytes: " + bytes_json(too_wide.file).dump() + "}"},
       Expected::rejects("image too large: 20000 x 1 pixels, at most 16384 on a side")},
      {{"plugin:image|new", R"({"rgba":[],"width":8192,"height":8193})"},
       Expected::rejects("image too large: 8192 x 8193 pixels need 268468224 bytes of RGBA, "
                         "at most 67108864")},
      {{"plugin:image|from_bytes", R"({"bytes":[71,73,70,56,57,97,1,0,1,0]})"},
       Expected::rejects("unsupported image format: give PNG, JPEG or ICO bytes")},
      {{"plugin:image|from_bytes",
        "{bytes: " + bytes_json({png.file.begin(), png.file.begin() + 40}).dump() + "}"},
       Expected::rejects_starting("cannot decode image: ")},
      {{"plugin:image|from_path", R"({"path":"/nowhere/logo.png"})"},
       Expected::rejects("cannot read image file /nowhere/logo.png: No such file or directory")},
  });
}

TEST_F(NativeGroupsE2eTest, JpegAndIcoFilesPassTheirHeaderCheckAndDecode) {
  // gdk-pixbuf writes both formats. JPEG is lossy, so only the size is compared, never the pixels.
  for (const char* format : {"jpeg", "ico"}) {
    SCOPED_TRACE(format);
    const auto encoded = encode(24, 16, 0, format);
    ASSERT_FALSE(encoded.file.empty());
    const auto made = run("const image = await call('plugin:image|from_bytes', {bytes: " +
                          bytes_json(encoded.file).dump() +
                          "});\n"
                          "if (!image.ok) return image;\n"
                          "return (await call('plugin:image|size', {rid: image.value})).value;");
    EXPECT_EQ(made, (Json{{"width", 24}, {"height", 16}}));
  }
}

TEST_F(NativeGroupsE2eTest, ImagesTooLargeByTheirHeaderAreRefusedBeforeAnythingIsDecoded) {
  const auto from_bytes = [](const std::vector<std::uint8_t>& file) {
    return "call('plugin:image|from_bytes', {bytes: " + bytes_json(file).dump() + "})";
  };
  // 30000 fails the side limit. 16384 × 16384 passes it but needs 16384 × 16384 × 4 = 1073741824
  // bytes, over 67108864, so the two are refused by different checks.
  const auto huge = from_bytes(png_declaring(30000, 30000));
  const auto large = from_bytes(png_declaring(16384, 16384));
  ASSERT_EQ(png_declaring(30000, 30000).size(), 65u);
  const std::string too_wide = "image too large: 30000 x 30000 pixels, at most 16384 on a side";
  const std::string too_many =
      "image too large: 16384 x 16384 pixels need 1073741824 bytes of RGBA, at most 67108864";
  // One batch of calls made together, with the refusal each must get, in call order.
  struct Step {
    const char* name;
    std::vector<std::string> calls;
    std::vector<std::string> refusals;
  };
  const Step steps[] = {
      {"30000 x 30000 alone", {huge}, {too_wide}},
      {"16384 x 16384 alone", {large}, {too_many}},
      {"three at once", {huge, huge, large}, {too_wide, too_wide, too_many}},
      {"a JPEG and an ICO",
       {from_bytes(jpeg_declaring(30000, 30000)), from_bytes(ico_declaring(30000))},
       {too_wide, too_wide}},
  };
  // What the program needs anyway is resident before the first step.
  ASSERT_TRUE(call("plugin:image|new", R"({"rgba":[1,2,3,4],"width":1,"height":1})")["ok"]);
  // Taken after the warm-up call, so the baseline already holds what any image call needs; the
  // bound below measures only growth from here.
  const auto before = peak_memory(shell_->pid());
  ASSERT_GT(before, 0);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    std::string all;
    for (const auto& one : step.calls)
      all += (all.empty() ? "" : ", ") + one;
    // Promise.all runs the calls concurrently and keeps results in call order, so outcomes[i]
    // pairs with refusals[i].
    const auto outcomes = run("return await Promise.all([" + all + "]);");
    ASSERT_EQ(outcomes.size(), step.refusals.size()) << outcomes.dump();
    for (std::size_t i = 0; i < outcomes.size(); ++i)
      expect_outcome(outcomes[i], Expected::rejects(step.refusals[i]));
    // Stops at the first step over: a decoder that allocated would take
    // gigabytes more with each.
    ASSERT_LT(peak_memory(shell_->pid()) - before, std::int64_t{100} << 20);
  }
}

TEST_F(NativeGroupsE2eTest, AFifoIsNoImageFileAndNothingWaitsOnIt) {
  // The FIFO takes a picture's file name, so only its file type can tell it apart.
  const auto fifo = (home_.root() / "logo.png").string();
  // 0600 gives the owner read and write only; mkfifo returns 0 on success.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // More reads than the task pool has workers, then a call that needs one.
  // Not const: should no report come, its members read as null.
  auto outcome =
      run("const reads = [];\n"
          "for (let i = 0; i < 300; ++i)\n"
          "  reads.push(call('plugin:image|from_path', {path: " +
          js(fifo) +
          "}));\n"
          "const loaded = await call('plugin:sql|load', {db: 'sqlite:kitchen.db'});\n"
          "const refusals = new Set((await Promise.all(reads)).map((read) => read.error));\n"
          "return {loaded, refusals: [...refusals]};");
  // Opening a FIFO for reading with no writer blocks. The load resolving shows the 300 reads did
  // not hold every worker the load needed.
  EXPECT_EQ(outcome["loaded"], (Json{{"ok", true}, {"value", "sqlite:kitchen.db"}}));
  // A set of the error strings must hold exactly one message, so every read was refused the same
  // way. A read that succeeded would add another entry.
  EXPECT_EQ(outcome["refusals"],
            Json::array({"cannot read image file " + fifo + ": not a regular file"}));
  // The shell must also exit with 0 within 10 s of SIGTERM, which a thread stuck opening the FIFO
  // could prevent.
  shell_->signal(SIGTERM);
  EXPECT_EQ(shell_->wait_exit(10s), 0) << shell_->error_output();
}

TEST_F(NativeGroupsE2eTest, AWindowMenuBarIsShownAndItsItemsReachThePage) {
  const auto window = find_window(kMainTitle, 60s);
  ASSERT_TRUE(window.has_value());
  // No menu bar yet: the page starts at the top of the window.
  EXPECT_EQ(webview_top(), 0);
  // The listener is registered in the same script, before the menu exists, so no activation can be
  // missed.
  const auto menu =
      run(record("menu:activated") +
          "const menu = await call('plugin:menu|new', {items: [{text: 'Orders', items: [\n"
          "  {id: 'open', text: 'Open', accelerator: 'CmdOrCtrl+Shift+P'},\n"
          "  {id: 'bump', text: 'Bump', checked: false}]}]});\n"
          "const shown = await call('plugin:menu|set_as_window_menu', {rid: menu.value});\n"
          "return [menu, shown];");
  // The first set_as_window_menu resolves null. Compare the null-rid call at the end, which
  // resolves with the menu it replaces.
  ASSERT_EQ(menu[1], (Json{{"ok", true}, {"value", nullptr}})) << menu.dump();
  const auto rid = menu[0]["value"];
  // The page now starts below the menu bar.
  ASSERT_TRUE(eventually(10s, [&] { return webview_top() > 0; }));

  // The accelerator works while the window has the focus.
  ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(window->id)));
  // --clearmodifiers releases any modifiers xdotool finds held, so exactly Ctrl+Shift+P arrives.
  ASSERT_TRUE(xdotool("key --clearmodifiers ctrl+shift+p"));
  const auto opened = heard("menu:activated");
  ASSERT_EQ(opened.size(), 1u) << "the accelerator did not activate the item";
  EXPECT_EQ(opened[0]["id"], "open");
  // The event carries the item's own rid, the same one menu|get returns for id 'open' within the
  // menu.
  const auto open_rid = call("plugin:menu|get", "{rid: " + rid.dump() + ", id: 'open'}")["value"];
  EXPECT_EQ(opened[0]["rid"], open_rid);

  // A click on the bar opens its menu, a window of its own on the X server;
  // the keyboard then picks the second item.
  MapWatcher maps;
  // 20, 10 pixels in from the window's corner aims at the bar's first entry, Orders.
  ASSERT_TRUE(xdotool("mousemove " + std::to_string(window->x + 20) + " " +
                      std::to_string(window->y + 10) + " click 1"));
  ASSERT_TRUE(eventually(10s, [&] { return maps.windows_mapped() > 0; })) << "no menu opened";
  // The activation expected below is bump, the second item of Orders.
  ASSERT_TRUE(xdotool("key Down Down Return"));
  const auto bumped = heard("menu:activated", 2);
  ASSERT_EQ(bumped.size(), 2u) << bumped.dump();
  EXPECT_EQ(bumped[1]["id"], "bump");
  const auto bump_rid = bumped[1]["rid"];
  // Bump was made with checked: false, so is_checked true means activation toggled it. Setting a
  // null window menu resolves with the rid it replaced, and the bar goes away.
  expect_cases({
      {{"plugin:menu|is_checked", "{rid: " + bump_rid.dump() + "}"}, Expected::resolves(true)},
      {{"plugin:menu|set_as_window_menu", "{rid: null}"}, Expected::resolves(rid)},
  });
  EXPECT_TRUE(eventually(10s, [&] { return webview_top() == 0; }));
}

TEST_F(NativeGroupsE2eTest, AContextMenuOpensWhereThePageAsksAndReportsItsItem) {
  const auto window = find_window(kMainTitle, 60s);
  ASSERT_TRUE(window.has_value());
  // The window gets the focus before the popup so the keys below reach the menu.
  ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(window->id)));
  MapWatcher maps;
  // The rid is kept in window.popupMenu so later scripts can pop up the same menu.
  const auto shown =
      run(record("menu:activated") +
          "const menu = await call('plugin:menu|new', {items: [\n"
          "  {id: 'void', text: 'Void ticket'}, {id: 'reprint', text: 'Reprint'}]});\n"
          "window.popupMenu = menu.value;\n"
          "return await call('plugin:menu|popup', {rid: menu.value, at: {x: 200, "
          "y: 150}});");
  ASSERT_EQ(shown, (Json{{"ok", true}, {"value", nullptr}})) << shown.dump();
  ASSERT_TRUE(eventually(10s, [&] { return maps.windows_mapped() > 0; })) << "no menu opened";
  // Down then Return picks the first item, void.
  ASSERT_TRUE(xdotool("key Down Return"));
  const auto picked = heard("menu:activated");
  ASSERT_EQ(picked.size(), 1u) << picked.dump();
  EXPECT_EQ(picked[0]["id"], "void");

  // Its first item lies just below and right of where it opens: at the
  // point asked for, or at the pointer; a click there picks it.
  const struct {
    const char* at;
    int x;
    int y;
  } places[] = {{", at: {x: 400, y: 300}", 400, 300}, {"", 300, 250}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.at);
    // The count before this popup, so the wait needs a new mapping rather than an earlier one.
    const int opened = maps.windows_mapped();
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(window->x + 300) + " " +
                        std::to_string(window->y + 250)));
    run("return await call('plugin:menu|popup', {rid: window.popupMenu" + std::string(place.at) +
        "});");
    ASSERT_TRUE(eventually(10s, [&] { return maps.windows_mapped() > opened; }));
    // 20 right and 12 down from the expected opening point lands on the first item; a menu opened
    // elsewhere would make this click miss void.
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(window->x + place.x + 20) + " " +
                        std::to_string(window->y + place.y + 12) + " click 1"));
  }
  // Three activations in all: the keyboard pick plus one click per place.
  const auto clicked = heard("menu:activated", 3);
  ASSERT_EQ(clicked.size(), 3u) << clicked.dump();
  EXPECT_EQ(clicked[1]["id"], "void");
  EXPECT_EQ(clicked[2]["id"], "void");
  expect_cases({
      {{"plugin:menu|popup", "{rid: 1}"}, Expected::rejects("resource id 1 not found")},
  });
  // None of the popups above may leave that phrase on the shell's standard error.
  EXPECT_EQ(shell_->error_output().find("no trigger event"), std::string::npos)
      << shell_->error_output();
}

TEST_F(NativeGroupsE2eTest, AcceleratorsActOnlyInWindowsOfTheApplicationOrigin) {
  TestSite other_origin(3001);
  ASSERT_TRUE(other_origin.listening()) << "127.0.0.1:3001 is taken";
  const auto shown =
      run(record("menu:activated") +
          "const menu = await call('plugin:menu|new', {items: [{text: 'Orders', items: [\n"
          "  {id: 'lookup', text: 'Look up', accelerator: 'Ctrl+K'}]}]});\n"
          "return await call('plugin:menu|set_as_app_menu', {rid: menu.value});");
  ASSERT_EQ(shown, (Json{{"ok", true}, {"value", nullptr}})) << shown.dump();
  // Opened from the main page; it resolves null.
  expect_outcome(call("open_secondary_window",
                      R"({"label":"pay","title":"Payment","url":"http://127.0.0.1:3001/pay"})"),
                 Expected::resolves(nullptr));
  ASSERT_TRUE(other_origin.wait_loads("/pay", 1, 60s));
  const auto payment = find_window("Payment", 60s);
  ASSERT_TRUE(payment.has_value());
  // The application's menu bar, with its accelerator, is on that window too.
  ASSERT_TRUE(eventually(10s, [&] {
    // Defaults to 0 when the reply has no y, so a missing value counts as no bar.
    return call("plugin:webview|webview_position", R"({"label":"pay"})")["value"].value("y", 0) > 0;
  }));

  // A key typed into a text field of the other origin's page stays there
  // (the modifiers arrive as keys of their own and are left out).
  ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(payment->id)));
  // Only single-character keys are logged. Ctrl's own keydown, whose key is 'Control', is left
  // out, so the press shows as 'ctrl+k'.
  const auto focused =
      run_on(other_origin, "/pay",
             "const field = document.createElement('input');\n"
             "document.body.append(field);\n"
             "window.keys = [];\n"
             "field.addEventListener('keydown', (e) => {\n"
             "  if (e.key.length === 1) window.keys.push((e.ctrlKey ? 'ctrl+' : '') + e.key);\n"
             "});\n"
             "field.focus();\n"
             "return document.activeElement === field;");
  ASSERT_EQ(focused, true);
  ASSERT_TRUE(xdotool("key --clearmodifiers ctrl+k"));
  const auto typed = run_on(other_origin, "/pay",
                            "for (let i = 0; i < 100 && window.keys.length < 1; ++i)\n"
                            "  await sleep(50);\n"
                            "return window.keys;");
  EXPECT_EQ(typed, Json::array({"ctrl+k"})) << "the field did not get the key";

  // In the application's own window the same key is the menu's.
  const auto main_window = find_window(kMainTitle, 10s);
  ASSERT_TRUE(main_window.has_value());
  ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(main_window->id)));
  ASSERT_TRUE(xdotool("key --clearmodifiers ctrl+k"));
  // Only one activation may be recorded. An activation from the payment window would have come
  // earlier and made two.
  const auto activated = heard("menu:activated");
  ASSERT_EQ(activated.size(), 1u) << activated.dump();
  EXPECT_EQ(activated[0]["id"], "lookup");
}

TEST_F(NativeGroupsE2eTest, TheDefaultMenuHasTheApplicationEditAndWindowMenus) {
  const auto items =
      run("const menu = (await call('plugin:menu|create_default')).value;\n"
          "const top = (await call('plugin:menu|items', {rid: menu})).value;\n"
          "const out = [];\n"
          "for (const item of top) out.push([item.text, (await call('plugin:menu|items', "
          "{rid: item.rid})).value.map((i) => i.kind + ':' + i.text)]);\n"
          "await call('plugin:menu|set_as_app_menu', {rid: menu});\n"
          "return out;");
  // One list per top-level item, each of kind:text from menu|items; some items have empty text and
  // show as 'predefined:'.
  EXPECT_EQ(items, Json::parse(R"([
    ["Tovira KDS", ["predefined:About Tovira KDS", "predefined:", "predefined:Quit Tovira KDS"]],
    ["Edit", ["predefined:Undo", "predefined:Redo", "predefined:", "predefined:Cut",
              "predefined:Copy", "predefined:Paste", "predefined:Select All"]],
    ["Window", ["predefined:Minimize", "predefined:Maximize", "predefined:",
                "predefined:Close Window"]]])"));
  // As the application menu it shows in every window, later ones too.
  EXPECT_TRUE(eventually(10s, [&] { return webview_top() > 0; }));
  expect_outcome(call("open_secondary_window", R"({"label":"expo","title":"Expo","url":"/expo"})"),
                 Expected::resolves(nullptr));
  ASSERT_TRUE(app_site_->wait_loads("/expo", 1, 60s));
  EXPECT_TRUE(eventually(10s, [&] {
    return call("plugin:webview|webview_position", R"({"label":"expo"})")["value"].value("y", 0) >
           0;
  }));
}

TEST_F(NativeGroupsE2eTest, APagesObjectsGoWhenItNavigates) {
  const auto made = run(
      "const image = await call('plugin:image|new', {rgba: [1, 2, 3, 4], width: 1, height: 1});\n"
      "const menu = await call('plugin:menu|new', {items: [{text: 'Orders'}]});\n"
      "await call('plugin:menu|set_as_window_menu', {rid: menu.value});\n"
      "return [image.value, menu.value];");
  ASSERT_EQ(made.size(), 2u) << made.dump();
  ASSERT_TRUE(eventually(10s, [&] { return webview_top() > 0; }));
  // The reload is delayed 300 ms so this script can return its result before the page goes away.
  run("setTimeout(() => location.reload(), 300); return null;");
  // The second load of /kds is the reloaded page; the first was the initial load.
  ASSERT_TRUE(app_site_->wait_loads("/kds", 2, 60s));
  const std::string image = made[0].dump();
  const std::string menu = made[1].dump();
  // Size, items and a plain close all fail after navigation, so both ids are gone for the new
  // page, not just the menu's bar.
  expect_cases({
      {{"plugin:image|size", "{rid: " + image + "}"},
       Expected::rejects("resource id " + image + " not found")},
      {{"plugin:menu|items", "{rid: " + menu + "}"},
       Expected::rejects("resource id " + menu + " not found")},
      {{"plugin:resources|close", "{rid: " + image + "}"},
       Expected::rejects("resource id " + image + " not found")},
  });
  // Its menu bar went with it.
  EXPECT_TRUE(eventually(10s, [&] { return webview_top() == 0; }));
}

TEST_F(NativeGroupsE2eTest, WithoutASessionBusThereIsNoTray) {
  // This fixture sets up no session bus of its own, so creation is refused and the lookup resolves
  // null rather than failing.
  expect_cases({
      {{"plugin:tray|new", R"({"id":"kitchen","title":"Kitchen"})"},
       Expected::rejects("no system tray is available on this desktop")},
      {{"plugin:tray|get_by_id", R"({"id":"kitchen"})"}, Expected::resolves(nullptr)},
  });
}

TEST_F(NativeGroupsE2eTest, ASecondaryWindowMayCallNoneOfTheGroups) {
  expect_outcome(call("open_secondary_window", R"({"label":"expo","title":"Expo","url":"/expo"})"),
                 Expected::resolves(nullptr));
  ASSERT_TRUE(app_site_->wait_loads("/expo", 1, 60s));
  // Each command of the image, menu, tray and resources groups. The count is asserted below, so an
  // edit to the list is noticed.
  const char* const commands[] = {"image|from_bytes",
                                  "image|from_path",
                                  "image|new",
                                  "image|rgba",
                                  "image|size",
                                  "menu|append",
                                  "menu|create_default",
                                  "menu|get",
                                  "menu|insert",
                                  "menu|is_checked",
                                  "menu|is_enabled",
                                  "menu|items",
                                  "menu|new",
                                  "menu|popup",
                                  "menu|prepend",
                                  "menu|remove",
                                  "menu|remove_at",
                                  "menu|set_accelerator",
                                  "menu|set_as_app_menu",
                                  "menu|set_as_help_menu_for_nsapp",
                                  "menu|set_as_window_menu",
                                  "menu|set_as_windows_menu_for_nsapp",
                                  "menu|set_checked",
                                  "menu|set_enabled",
                                  "menu|set_icon",
                                  "menu|set_text",
                                  "menu|text",
                                  "tray|get_by_id",
                                  "tray|new",
                                  "tray|remove_by_id",
                                  "tray|set_icon",
                                  "tray|set_icon_as_template",
                                  "tray|set_icon_with_as_template",
                                  "tray|set_menu",
                                  "tray|set_show_menu_on_left_click",
                                  "tray|set_temp_dir_path",
                                  "tray|set_title",
                                  "tray|set_tooltip",
                                  "tray|set_visible",
                                  "resources|close"};
  std::vector<CallCase> cases;
  for (const char* command : commands) {
    const std::string name = std::string("plugin:") + command;
    // Empty arguments are enough, since the expected refusal names only the ACL, never an
    // argument.
    cases.push_back({{name, "{}"}, Expected::rejects("Command " + name + " not allowed by ACL")});
  }
  ASSERT_EQ(cases.size(), 40u);
  // Made from the /expo page, the secondary window.
  expect_cases(cases, "/expo");
}

// A status area on a session bus of the test's own.
class TrayE2eTest : public NativeGroupsE2eTest {
 protected:
  // The test's own bus is started before the base SetUp, and its address is put in session_bus_
  // before that runs. An empty address means dbus-daemon failed to start, and the test stops
  // there.
  void SetUp() override {
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon could not be started";
    session_bus_ = bus_.address();
    NativeGroupsE2eTest::SetUp();
  }
  // A member, so the daemon is started when the fixture is constructed, before SetUp reads its
  // address.
  SessionBus bus_;
};

TEST_F(TrayE2eTest, ATrayIconShowsItsTitleTooltipIconAndMenuToTheStatusArea) {
  // Nothing shows tray icons yet.
  expect_outcome(call("plugin:tray|new", R"({"id":"kitchen"})"),
                 Expected::rejects("no system tray is available on this desktop"));

  // The watcher appears only now, after the first refusal, on the same bus.
  StatusNotifierWatcher area(bus_.address());
  ASSERT_TRUE(area.ready());
  const auto made =
      run(record("menu:activated") + record("tray:click") +
          "const icon = await call('plugin:image|new', {rgba: Array(16).fill(200), width: 2, "
          "height: 2});\n"
          "const menu = await call('plugin:menu|new', {items: [{id: 'recall', text: 'Recall "
          "ticket'}]});\n"
          "return await call('plugin:tray|new', {id: 'kitchen', title: 'Kitchen', tooltip: '3 open "
          "tickets', icon: icon.value, menu: menu.value});");
  ASSERT_TRUE(made.value("ok", false)) << made.dump();
  const auto tray = made["value"];
  // Index 0 is the first item registered with the watcher; waits up to 30 s.
  const auto item = area.wait_for_item(0, 30s);
  ASSERT_TRUE(item.has_value()) << "the icon never registered";

  EXPECT_EQ(area.property(*item, "Title"), "Kitchen");
  // The tooltip reaches the status area as IconAccessibleDesc.
  EXPECT_EQ(area.property(*item, "IconAccessibleDesc"), "3 open tickets");
  // The icon is handed over as the path of a PNG file, which must exist while the icon does.
  const auto icon_file = area.property(*item, "IconName").value_or("");
  EXPECT_TRUE(icon_file.ends_with(".png") && std::filesystem::exists(icon_file)) << icon_file;
  std::optional<int> recall;
  // Polled, since the menu may reach the area after the item. The area's entry ids are its own, so
  // the entry is found by label.
  ASSERT_TRUE(eventually(10s, [&] {
    for (const auto& entry : area.menu(*item)) {
      if (entry.label == "Recall ticket")
        recall = entry.id;
    }
    return recall.has_value();
  }));

  ASSERT_TRUE(area.click(*item, *recall));
  const auto activated = heard("menu:activated");
  ASSERT_EQ(activated.size(), 1u);
  EXPECT_EQ(activated[0]["id"], "recall");
  // about_to_show from the area is what the page hears as tray:click, carrying the tray's id and
  // rid.
  ASSERT_TRUE(area.about_to_show(*item));
  const auto clicked = heard("tray:click");
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], (Json{{"id", "kitchen"}, {"rid", tray}}));

  // A second tray with the same id is refused while the first exists; the title change must then
  // reach the area.
  expect_cases({
      {{"plugin:tray|get_by_id", R"({"id":"kitchen"})"}, Expected::resolves(tray)},
      {{"plugin:tray|new", R"({"id":"kitchen"})"},
       Expected::rejects("a tray icon with id \"kitchen\" already exists")},
      {{"plugin:tray|set_title", "{rid: " + tray.dump() + ", title: 'Grill'}"},
       Expected::resolves(nullptr)},
      {{"plugin:tray|set_icon_as_template", "{rid: " + tray.dump() + ", asTemplate: true}"},
       Expected::resolves(nullptr)},
  });
  EXPECT_TRUE(eventually(10s, [&] { return area.property(*item, "Title") == "Grill"; }));

  expect_outcome(call("plugin:tray|remove_by_id", R"({"id":"kitchen"})"),
                 Expected::resolves(nullptr));
  // Once removed, the item's properties stop answering and the PNG written for it is deleted.
  EXPECT_TRUE(eventually(10s, [&] { return !area.property(*item, "Title").has_value(); }))
      << "the removed icon still answers";
  EXPECT_FALSE(std::filesystem::exists(icon_file));
  expect_outcome(call("plugin:tray|get_by_id", R"({"id":"kitchen"})"), Expected::resolves(nullptr));
}

// The first pixel of the picture in `file`, as RGBA; nothing when it cannot be
// read.
std::optional<std::vector<int>> first_pixel(const std::string& file) {
  // Errors are dropped: a missing or unreadable file gives null and so nullopt.
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (picture == nullptr)
    return std::nullopt;
  const guchar* pixel = gdk_pixbuf_read_pixels(picture);
  // Copies just the first pixel, n_channels values (4 with alpha, 3 without), from the start of
  // the first row.
  std::vector<int> rgba(pixel, pixel + gdk_pixbuf_get_n_channels(picture));
  // Released only after the copy, since pixel points into the pixbuf's data.
  g_object_unref(picture);
  return rgba;
}

TEST_F(TrayE2eTest, IdsThatDifferOnlyInPunctuationAreTwoIconsWithPicturesOfTheirOwn) {
  StatusNotifierWatcher area(bus_.address());
  ASSERT_TRUE(area.ready());
  const auto made =
      run("const red = await call('plugin:image|new', {rgba: [255, 0, 0, 255], width: 1, height: "
          "1});\n"
          "const blue = await call('plugin:image|new', {rgba: [0, 0, 255, 255], width: 1, height: "
          "1});\n"
          "return [await call('plugin:tray|new', {id: 'till-1', title: 'Dash', icon: red.value}),\n"
          "        await call('plugin:tray|new', {id: 'till_1', title: 'Underscore', icon: "
          "blue.value})];");
  ASSERT_EQ(made.size(), 2u) << made.dump();
  ASSERT_TRUE(made[0].value("ok", false) && made[1].value("ok", false)) << made.dump();

  // Both reach the status area, in either order.
  std::optional<NotifierItem> dash;
  std::optional<NotifierItem> underscore;
  // Registration order is not fixed, so each item is told apart by its Title.
  for (std::size_t n = 0; n < 2; ++n) {
    const auto item = area.wait_for_item(n, 30s);
    ASSERT_TRUE(item.has_value()) << "only " << n << " of the two icons registered";
    (area.property(*item, "Title") == "Dash" ? dash : underscore) = item;
  }
  ASSERT_TRUE(dash && underscore);
  // Distinct object paths and distinct files: the two ids must not map to one name.
  EXPECT_NE(dash->path, underscore->path);
  const auto dash_file = area.property(*dash, "IconName").value_or("");
  const auto underscore_file = area.property(*underscore, "IconName").value_or("");
  EXPECT_NE(dash_file, underscore_file);
  // Each file holds its own colour, so neither picture overwrote the other.
  EXPECT_EQ(first_pixel(dash_file), (std::vector<int>{255, 0, 0, 255})) << dash_file;
  EXPECT_EQ(first_pixel(underscore_file), (std::vector<int>{0, 0, 255, 255})) << underscore_file;

  // Closing one leaves the other's picture where the status area reads it.
  expect_outcome(call("plugin:tray|remove_by_id", R"({"id":"till_1"})"),
                 Expected::resolves(nullptr));
  // Removing till_1 must delete only its own file, leaving Dash's title and red pixel in place.
  EXPECT_TRUE(eventually(10s, [&] { return !area.property(*underscore, "Title").has_value(); }));
  EXPECT_FALSE(std::filesystem::exists(underscore_file));
  EXPECT_EQ(area.property(*dash, "Title"), "Dash");
  EXPECT_EQ(first_pixel(dash_file), (std::vector<int>{255, 0, 0, 255})) << dash_file;
}

TEST_F(TrayE2eTest, ChangingAndClosingATraysMenuLeavesNoComplaintOnStandardError) {
  StatusNotifierWatcher area(bus_.address());
  ASSERT_TRUE(area.ready());
  // The tray starts with one menu, switches to a second, then renames the second's item, all
  // before the area is queried.
  const auto made = run(
      "const first = await call('plugin:menu|new', {items: [{id: 'recall', text: 'Recall'}]});\n"
      "const tray = await call('plugin:tray|new', {id: 'kitchen', menu: first.value});\n"
      "const second = await call('plugin:menu|new', {items: [{id: 'bump', text: 'Bump'}]});\n"
      "await call('plugin:tray|set_menu', {rid: tray.value, menu: second.value});\n"
      "const bump = await call('plugin:menu|get', {rid: second.value, id: 'bump'});\n"
      "await call('plugin:menu|set_text', {rid: bump.value, text: 'Bump all'});\n"
      "return tray;");
  ASSERT_TRUE(made.value("ok", false)) << made.dump();
  const auto item = area.wait_for_item(0, 30s);
  ASSERT_TRUE(item.has_value()) << "the icon never registered";
  EXPECT_TRUE(eventually(10s, [&] {
    const auto entries = area.menu(*item);
    // Exactly one entry with the new label: Recall is gone and the rename reached the area.
    return entries.size() == 1 && entries[0].label == "Bump all";
  })) << "the status area does not show the renamed item";
  // Closing through resources|close removes the tray from the area just as remove_by_id does.
  expect_outcome(call("plugin:resources|close", "{rid: " + made["value"].dump() + "}"),
                 Expected::resolves(nullptr));
  EXPECT_TRUE(eventually(10s, [&] { return !area.property(*item, "Title").has_value(); }));

  // Over the whole run no complaint may have been gathered from the shell's output; if any were,
  // the full standard error is printed.
  EXPECT_EQ(shell_->glib_complaints(), std::vector<std::string>()) << shell_->error_output();
}

TEST_F(TrayE2eTest, IconPicturesGoOnlyIntoAFolderNobodyElseCanWriteTo) {
  StatusNotifierWatcher area(bus_.address());
  ASSERT_TRUE(area.ready());
  const auto made =
      run("const icon = await call('plugin:image|new', {rgba: [0, 255, 0, 255], width: 1, height: "
          "1});\n"
          "return await call('plugin:tray|new', {id: 'kitchen', icon: icon.value});");
  ASSERT_TRUE(made.value("ok", false)) << made.dump();
  const std::string rid = made["value"].dump();
  const auto item = area.wait_for_item(0, 30s);
  ASSERT_TRUE(item.has_value()) << "the icon never registered";

  const auto shared = home_.root() / "shared";
  std::filesystem::create_directory(shared);
  // permissions() sets the bits exactly: perms::all is 0777, writable by everyone, so it is
  // refused below, while owner_all is 0700.
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  const auto own = home_.root() / "own";
  std::filesystem::create_directory(own);
  std::filesystem::permissions(own, std::filesystem::perms::owner_all);
  // Builds the case for a path that must be refused, with the reason named in the message.
  const auto refused = [&](const std::string& path, const std::string& why) {
    return CallCase{{"plugin:tray|set_temp_dir_path", "{rid: " + rid + ", path: " + js(path) + "}"},
                    Expected::rejects("cannot use " + path + " for tray icons: " + why)};
  };
  // The refusals come before the accepted folder, so the icon stays where it was until the last
  // case.
  expect_cases({
      refused("icons", "not an absolute path"),
      refused((home_.root() / "missing").string(), "no such folder"),
      refused(shared.string(), "writable by other users"),
      {{"plugin:tray|set_temp_dir_path", "{rid: " + rid + ", path: " + js(own.string()) + "}"},
       Expected::resolves(nullptr)},
  });
  // The missing folder is not created, and nothing is written to the shared one.
  EXPECT_FALSE(std::filesystem::exists(home_.root() / "missing"));
  EXPECT_TRUE(std::filesystem::is_empty(shared));
  const auto file = area.property(*item, "IconName").value_or("");
  // After the accepted call the icon file sits directly in own and still holds the green pixel.
  EXPECT_EQ(std::filesystem::path(file).parent_path(), own) << file;
  EXPECT_EQ(first_pixel(file), (std::vector<int>{0, 255, 0, 255})) << file;
}

}  // namespace
}  // namespace tovira::e2e
