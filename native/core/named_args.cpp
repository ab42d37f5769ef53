/*
 * Turns JSON arguments into typed ArgValue variants, or into refusal texts that name the call and
 * the key. decode_fields first passes the whole arguments value through args_object, then calls
 * decode_arg for each field against the object it got back. decode_arg settles missing keys itself
 * and leaves present values to decode_value, which checks the JSON type before reading it. A value
 * that is absent but allowed comes back as monostate, and store decides what that means for the
 * member.
 */
#include "core/named_args.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace zt {

using nlohmann::json;

namespace {

// Strings go through dump() as well, so they appear quoted and escaped in the refusal text. Arrays
// and objects are named only by kind, which keeps large input out of the message.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::string: return "string " + v.dump();
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "an unsupported value";
  }
}

// Nothing is rounded: 3.0 is stored as a float, so it is refused just as 3.5 is.
std::optional<int> as_whole(const json& v) {
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    // Reading an unsigned value above the int64 maximum as int64 wraps: 18446744073709551615 would
    // become -1 and pass the int range test below.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
      return std::nullopt;
    }
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(n);
  }
  return std::nullopt;
}

constexpr std::string_view kWholeExpected = "a whole number that fits a signed 32-bit value";

template <std::size_t N>
Result<ArgValue> decode_tuples(const json& v, std::string_view what) {
  // Null gives monostate, which leaves the optional member unset, while [] gives a list that is
  // present but empty.
  if (v.is_null()) return ArgValue{};
  std::string expected = "null or a list of [" + std::string(what) + "] whole numbers";
  if (!v.is_array()) return make_error("invalid type: " + describe(v) + ", expected " + expected);
  std::vector<std::array<int, N>> out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const json& item = v[i];
    if (!item.is_array() || item.size() != N) {
      return make_error("item " + std::to_string(i) + ": " + describe(item) + ", expected an array of " +
                        std::to_string(N) + " whole numbers [" + std::string(what) + "]");
    }
    std::array<int, N> tuple{};
    for (std::size_t k = 0; k < N; ++k) {
      auto n = as_whole(item[k]);
      if (!n) {
        return make_error("item " + std::to_string(i) + ": invalid value: " + describe(item[k]) + ", expected " +
                          std::string(kWholeExpected));
      }
      tuple[k] = *n;
    }
    out.push_back(tuple);
  }
  if constexpr (N == 4) {
    return ArgValue{RectList(std::move(out))};
  } else {
    return ArgValue{CircleList(std::move(out))};
  }
}

Result<ArgValue> decode_value(const json& v, ArgType type) {
  switch (type) {
    case ArgType::Text:
      if (v.is_string()) return ArgValue{v.get<std::string>()};
      return make_error("invalid type: " + describe(v) + ", expected a string");
    case ArgType::Whole:
      if (auto n = as_whole(v)) return ArgValue{*n};
      // A number of the wrong kind or size is an invalid value, anything else an invalid type: 2.5
      // reads "invalid value: floating point `2.5`".
      return make_error("invalid " + std::string(v.is_number() ? "value: " : "type: ") + describe(v) + ", expected " +
                        std::string(kWholeExpected));
    case ArgType::Real:
      // Integers are accepted here too, so 3 arrives as 3.0.
      if (v.is_number()) return ArgValue{v.get<double>()};
      return make_error("invalid type: " + describe(v) + ", expected a number");
    case ArgType::Flag:
      if (v.is_boolean()) return ArgValue{v.get<bool>()};
      return make_error("invalid type: " + describe(v) + ", expected a boolean");
    case ArgType::RectList: return decode_tuples<4>(v, "x, y, w, h");
    case ArgType::CircleList: return decode_tuples<3>(v, "cx, cy, r");
  }
  return make_error("unknown argument type");
}

}  // namespace

namespace detail {

Result<const json*> args_object(std::string_view name, const json& args) {
  // The result points at this static object or at the caller's args, never at a copy, so args must
  // outlive the pointer.
  static const json kEmpty = json::object();
  const json& obj = args.is_null() ? kEmpty : args;
  if (!obj.is_object()) {
    return make_error("invalid args for command `" + std::string(name) + "`: " + describe(obj) +
                      ", expected an object of named arguments");
  }
  return &obj;
}

Result<ArgValue> decode_arg(std::string_view name, const ArgDesc& arg, const json& obj) {
  auto it = obj.find(arg.key);
  if (it == obj.end()) {
    // Only an absent key counts as missing. An explicit null goes on to decode_value, which
    // accepts it for the two list types and refuses it for the others, even when the argument is
    // optional.
    if (arg.optional) return ArgValue{};
    return make_error("command " + std::string(name) + " missing required key " + std::string(arg.key));
  }
  auto value = decode_value(*it, arg.type);
  if (!value) {
    return make_error("invalid args `" + std::string(arg.key) + "` for command `" + std::string(name) +
                      "`: " + value.error());
  }
  return value;
}

}  // namespace detail
}  // namespace zt
