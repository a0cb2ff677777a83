#include <exception>
#include <memory>

#include "shell/call_arguments.hpp"
#include "shell/decode_slots.hpp"
#include "shell/geometry_json.hpp"
#include "shell/image.hpp"
#include "shell/native_objects.hpp"
#include "shell/window_host.hpp"

namespace tovira::shell {

namespace {

using calls::ArgumentReader;
using calls::Call;

// Any size is read; check_image_size then says why one is refused.
constexpr std::int64_t kAnySide = std::int64_t{1} << 40;

// At most this many image reads and decodes at once: each may hold the file,
// the decoder's picture and the copy made of it, up to 64 MiB of pixels.
constexpr std::size_t kDecodesAtOnce = 2;

using Decode = std::function<Result<std::shared_ptr<Image>>(const ArgumentReader&)>;

// Decoding may take a while for a large image: it runs on the task pool, in
// one of the decode slots, and only the table, which lives on the UI thread,
// is reached from there.
void decoding_command(calls::CommandRegistry& registry, const NativeObjects& native,
                      std::shared_ptr<DecodeSlots> slots, const char* command, Decode decode) {
  registry.add({calls::group_command_name("image", command), calls::RunsOn::task_pool,
                [native, slots = std::move(slots), command, decode = std::move(decode)](Call call) {
                  slots->run([native, command, decode, call = std::move(call)]() mutable {
                    auto image = [&]() -> Result<std::shared_ptr<Image>> {
                      // A slot must not be lost to an exception (memory
                      // exhaustion, say).
                      try {
                        return decode(ArgumentReader(command, call.payload));
                      } catch (const std::exception& failure) {
                        return Error{std::string("internal error: ") + failure.what()};
                      }
                    }();
                    if (!image) {
                      call.reply(Error{image.error()});
                      return;
                    }
                    native.windows.post_to_ui([native, window = std::move(call.window_label),
                                               reply = std::move(call.reply),
                                               image = std::move(image).value()]() mutable {
                      reply(JsonText{std::to_string(native.resources.add(window, image))});
                    });
                  });
                }});
}

}  // namespace

void register_image_commands(calls::CommandRegistry& registry, const NativeObjects& native) {
  const auto add = [&registry](const char* command, UiCommand run) {
    add_ui_command(registry, "image", command, std::move(run));
  };
  add("new", [native](const ArgumentReader& args, const Call& call) -> Answer {
    const auto width = TRY(required_integer(args, "width", 0, kAnySide));
    const auto height = TRY(required_integer(args, "height", 0, kAnySide));
    // Refused before the pixels are copied out of the arguments.
    TRY(check_image_size(width, height));
    auto image = TRY(make_image(width, height, TRY(args.byte_array("rgba"))));
    return JsonText{std::to_string(native.resources.add(call.window_label, std::move(image)))};
  });
  const auto slots = std::make_shared<DecodeSlots>(kDecodesAtOnce);
  decoding_command(registry, native, slots, "from_bytes",
                   [native](const ArgumentReader& args) -> Result<std::shared_ptr<Image>> {
                     return native.images.decode(TRY(args.byte_array("bytes")));
                   });
  decoding_command(
      registry, native, slots, "from_path",
      [native](const ArgumentReader& args) -> Result<std::shared_ptr<Image>> {
        return native.images.decode(TRY(read_image_bytes(TRY(args.required_string("path")))));
      });
  add("rgba", [native](const ArgumentReader& args, const Call& call) -> Answer {
    const auto image =
        TRY(native.resources.get<Image>(call.window_label, TRY(required_id(args, "rid"))));
    return write_json([&](JsonWriter& json) { json.byte_array(image->rgba()); });
  });
  add("size", [native](const ArgumentReader& args, const Call& call) -> Answer {
    const auto image =
        TRY(native.resources.get<Image>(call.window_label, TRY(required_id(args, "rid"))));
    return write_json([&](JsonWriter& json) {
      write_size(json, Size{image->width(), image->height()});
    });
  });
}

}  // namespace tovira::shell
