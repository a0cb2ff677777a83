/*
 * Table-driven tests of how ArgumentReader binds named arguments for print_raw_lan. bind reduces
 * every outcome to one string (the value as JSON, "absent", or the error text), so each case needs
 * a single comparison. The cases cover case-sensitive keys, missing and null values, integer
 * ranges, rejection of fractional and non-integral numbers, how the value found is described in
 * errors, extra keys, integers built in code, payloads that carry raw bytes, and the summarising
 * of long strings by describe_json_value.
 */
#include "calls/argument_reader.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace tovira::calls {
namespace {

using nlohmann::json;

// Chooses which reader method bind calls.
enum class Kind { kString, kU16, kU8, kBytes };

// One binding, rendered as text: the value, "absent", or the error text.
std::string bind(Kind kind, const Payload& payload, const std::string& key) {
  // The command name given here is the one every error text names, matching what rejected()
  // builds.
  const ArgumentReader args("print_raw_lan", payload);
  switch (kind) {
    case Kind::kString: {
      auto r = args.required_string(key);
      return r ? json(r.value()).dump() : r.error();
    }
    case Kind::kU16: {
      auto r = args.optional_u16(key);
      if (!r)
        return r.error();
      // The optional readers return an optional inside the result: an error means rejection, an
      // empty optional means the key was missing or null.
      return r.value() ? std::to_string(*r.value()) : "absent";
    }
    case Kind::kU8: {
      auto r = args.optional_u8(key);
      if (!r)
        return r.error();
      return r.value() ? std::to_string(*r.value()) : "absent";
    }
    case Kind::kBytes: {
      auto r = args.byte_array(key);
      return r ? json(r.value()).dump() : r.error();
    }
  }
  // Reached only if kind holds a value outside the enumerators; it gives the function a return on
  // every path.
  return "unreachable";
}

// Every rejection carries this prefix naming the key and the command.
std::string rejected(const std::string& key, const std::string& reason) {
  return "invalid args `" + key + "` for command `print_raw_lan`: " + reason;
}

struct Case {
  const char* payload;  // JSON text
  Kind kind;
  const char* key;
  std::string expected;
};

TEST(ArgumentReader, BindsJsonArgumentsByKey) {
  const std::string missing_ip =
      rejected("printerIp", "command print_raw_lan missing required key printerIp");
  // The description of the value found is appended per case, e.g. port_range + "70000".
  const std::string port_range = "expected an integer from 0 to 65535, found ";
  const std::string pin_range = "expected an integer from 0 to 255, found ";
  // Notable cases below: keys are case-sensitive, and an array or null payload counts as a missing
  // key, not a type error. 9100.0 and 1e3 are rejected even though they are whole, and 1e3 is
  // described as 1000.0. 2^64 is out of range for an integer and is described as a float. "Port"
  // leaves the optional port absent instead of rejected.
  const Case cases[] = {
      // Required string.
      {R"({"printerIp":" 10.0.0.9 "})", Kind::kString, "printerIp", R"(" 10.0.0.9 ")"},
      {R"({"printerIp":""})", Kind::kString, "printerIp", R"("")"},
      {R"({})", Kind::kString, "printerIp", missing_ip},
      {R"({"PrinterIp":"10.0.0.9"})", Kind::kString, "printerIp", missing_ip},
      {R"({"printerip":"10.0.0.9"})", Kind::kString, "printerIp", missing_ip},
      {R"({"printerIp":null})", Kind::kString, "printerIp",
       rejected("printerIp", "expected a string, found null")},
      {R"({"printerIp":9100})", Kind::kString, "printerIp",
       rejected("printerIp", "expected a string, found 9100")},
      {R"({"printerIp":["10.0.0.9"]})", Kind::kString, "printerIp",
       rejected("printerIp", "expected a string, found an array")},
      {R"([])", Kind::kString, "printerIp", missing_ip},
      {R"(null)", Kind::kString, "printerIp", missing_ip},
      // Optional 16-bit port: missing and null mean absent.
      {R"({})", Kind::kU16, "port", "absent"},
      {R"({"port":null})", Kind::kU16, "port", "absent"},
      {R"({"port":9100})", Kind::kU16, "port", "9100"},
      {R"({"port":0})", Kind::kU16, "port", "0"},
      {R"({"port":65535})", Kind::kU16, "port", "65535"},
      {R"({"port":65536})", Kind::kU16, "port", rejected("port", port_range + "65536")},
      {R"({"port":70000})", Kind::kU16, "port", rejected("port", port_range + "70000")},
      {R"({"port":-1})", Kind::kU16, "port", rejected("port", port_range + "-1")},
      {R"({"port":"9100"})", Kind::kU16, "port",
       rejected("port", port_range + R"(the string "9100")")},
      {R"({"port":9100.5})", Kind::kU16, "port", rejected("port", port_range + "9100.5")},
      {R"({"port":9100.0})", Kind::kU16, "port", rejected("port", port_range + "9100.0")},
      {R"({"port":1e3})", Kind::kU16, "port", rejected("port", port_range + "1000.0")},
      {R"({"port":true})", Kind::kU16, "port", rejected("port", port_range + "the boolean true")},
      {R"({"port":[9100]})", Kind::kU16, "port", rejected("port", port_range + "an array")},
      {R"({"port":{}})", Kind::kU16, "port", rejected("port", port_range + "an object")},
      {R"({"port":18446744073709551616})", Kind::kU16, "port",
       rejected("port", port_range + "1.8446744073709552e+19")},
      {R"({"Port":70000})", Kind::kU16, "port", "absent"},
      // Optional 8-bit pin.
      {R"({"pin":5})", Kind::kU8, "pin", "5"},
      {R"({"pin":255})", Kind::kU8, "pin", "255"},
      {R"({"pin":null})", Kind::kU8, "pin", "absent"},
      {R"({"pin":256})", Kind::kU8, "pin", rejected("pin", pin_range + "256")},
      {R"({"pin":300})", Kind::kU8, "pin", rejected("pin", pin_range + "300")},
      {R"({"pin":-5})", Kind::kU8, "pin", rejected("pin", pin_range + "-5")},
      // Byte array.
      {R"({"data":[]})", Kind::kBytes, "data", "[]"},
      {R"({"data":[0,27,255]})", Kind::kBytes, "data", "[0,27,255]"},
      {R"({})", Kind::kBytes, "data",
       rejected("data", "command print_raw_lan missing required key data")},
      {R"({"data":[256]})", Kind::kBytes, "data",
       rejected("data", "expected an integer from 0 to 255 at index 0, found 256")},
      {R"({"data":[1,2,-1]})", Kind::kBytes, "data",
       rejected("data", "expected an integer from 0 to 255 at index 2, found -1")},
      {R"({"data":[1.5]})", Kind::kBytes, "data",
       rejected("data", "expected an integer from 0 to 255 at index 0, found 1.5")},
      {R"({"data":[[1]]})", Kind::kBytes, "data",
       rejected("data", "expected an integer from 0 to 255 at index 0, found an array")},
      {R"({"data":["1"]})", Kind::kBytes, "data",
       rejected("data", R"(expected an integer from 0 to 255 at index 0, found the string "1")")},
      {R"({"data":"abc"})", Kind::kBytes, "data",
       rejected("data", R"(expected an array of integers from 0 to 255, found the string "abc")")},
      {R"({"data":null})", Kind::kBytes, "data",
       rejected("data", "expected an array of integers from 0 to 255, found null")},
      {R"({"data":{"0":1}})", Kind::kBytes, "data",
       rejected("data", "expected an array of integers from 0 to 255, found an object")},
  };
  for (const auto& c : cases) {
    // The trace names the key and the payload text, so a failing case can be found in the table.
    SCOPED_TRACE(std::string(c.key) + " from " + c.payload);
    // Each case parses its own payload, so no case can affect another.
    EXPECT_EQ(bind(c.kind, Payload{json::parse(c.payload)}, c.key), c.expected);
  }
}

TEST(ArgumentReader, ExtraKeysAreIgnored) {
  // Unknown keys, including "PORT", which differs from "port" only in case, neither fail nor
  // shadow the keys that are read.
  const Payload payload{
      json::parse(R"({"printerIp":"10.0.0.9","port":9101,"data":[1,2],"copies":3,"PORT":1})")};
  EXPECT_EQ(bind(Kind::kString, payload, "printerIp"), R"("10.0.0.9")");
  EXPECT_EQ(bind(Kind::kU16, payload, "port"), "9101");
  EXPECT_EQ(bind(Kind::kBytes, payload, "data"), "[1,2]");
}

// Values built in C++ rather than parsed carry signed integers; they are
// the same JSON numbers and must bind the same way.
TEST(ArgumentReader, SignedIntegersBuiltInCodeBindLikeParsedOnes) {
  // nlohmann::json stores integer literals as signed numbers, while parsing stores non-negative
  // ones as unsigned; both kinds must pass the same range checks.
  const Payload payload{json{{"port", 9100}, {"pin", 5}, {"data", {0, 27, 255}}}};
  EXPECT_EQ(bind(Kind::kU16, payload, "port"), "9100");
  EXPECT_EQ(bind(Kind::kU8, payload, "pin"), "5");
  EXPECT_EQ(bind(Kind::kBytes, payload, "data"), "[0,27,255]");
  // A negative signed value must fail the range check with the same text a parsed -1 gets.
  const Payload negative{json{{"port", -1}, {"data", {-1}}}};
  EXPECT_EQ(bind(Kind::kU16, negative, "port"),
            rejected("port", "expected an integer from 0 to 65535, found -1"));
  EXPECT_EQ(bind(Kind::kBytes, negative, "data"),
            rejected("data", "expected an integer from 0 to 255 at index 0, found -1"));
}

TEST(ArgumentReader, RawBytesPayloadFailsEveryKeyedArgument) {
  // A bytes payload has no keys, so every keyed read fails with a message naming the key and the
  // payload kind.
  const Payload raw{RawBytes{0x7B, 0x7D}};
  for (const auto& [kind, key] :
       {std::pair{Kind::kString, "printerIp"}, std::pair{Kind::kU16, "port"},
        std::pair{Kind::kU8, "pin"}, std::pair{Kind::kBytes, "data"}}) {
    // The message is the same for required and optional readers: a bytes payload is not treated as
    // "absent".
    EXPECT_EQ(bind(kind, raw, key),
              rejected(key, std::string("command print_raw_lan expected a value for key ") + key +
                                " but the IPC call used a bytes payload"));
  }
}

TEST(DescribeJsonValue, LongStringsAreSummarised) {
  // The limit lies between 64 and 65 bytes: 64 are quoted in full, 65 are summarised by their
  // size.
  EXPECT_EQ(describe_json_value(json(std::string(64, 'a'))),
            "the string \"" + std::string(64, 'a') + "\"");
  EXPECT_EQ(describe_json_value(json(std::string(65, 'a'))), "a string of 65 bytes");
  // A quote inside the string stays escaped in the description, as JSON text would show it.
  EXPECT_EQ(describe_json_value(json::parse(R"("a\"b")")), R"(the string "a\"b")");
}

}  // namespace
}  // namespace tovira::calls
