// Named arguments decoded into a struct: each struct that a call decodes into
// has a list of fields, one per argument, that binds the argument's key to a
// member. The argument's type follows from the member's type, so a field and
// its argument description cannot disagree; the list also yields the plain
// argument descriptions (ArgDesc rows) of the table.
#pragma once

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/host_ops.h"
#include "core/result.h"

namespace zt {

enum class ArgType { Text, Whole, Real, Flag, RectList, CircleList };

// An argument is required unless it is optional: RectList and CircleList
// arguments always are (missing: none), others when their field says so
// (missing: the member keeps its default).
struct ArgDesc {
  std::string_view key;
  ArgType type;
  bool optional = false;
};

inline constexpr bool kOptional = true;

// The members an argument can land in, in the order of ArgType.
template <class S>
using ArgMember = std::variant<std::string S::*, int S::*, double S::*, bool S::*, std::optional<RectList> S::*,
                               std::optional<CircleList> S::*>;

namespace detail {
struct Probe {};
template <ArgType type, class Member>
inline constexpr bool kMemberFor =
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(type), ArgMember<Probe>>, Member Probe::*>;
static_assert(kMemberFor<ArgType::Text, std::string> && kMemberFor<ArgType::Whole, int> &&
              kMemberFor<ArgType::Real, double> && kMemberFor<ArgType::Flag, bool> &&
              kMemberFor<ArgType::RectList, std::optional<RectList>> &&
              kMemberFor<ArgType::CircleList, std::optional<CircleList>>);
}  // namespace detail

template <class S>
struct Field {
  constexpr Field(std::string_view k, ArgMember<S> m, bool opt = false) : key(k), member(m), optional(opt) {}
  std::string_view key;
  ArgMember<S> member;
  bool optional;
  constexpr ArgDesc desc() const {
    const auto type = static_cast<ArgType>(member.index());
    return {key, type, optional || type == ArgType::RectList || type == ArgType::CircleList};
  }
};

// One decoded argument; monostate stands for a missing optional one.
using ArgValue = std::variant<std::monostate, std::string, int, double, bool, RectList, CircleList>;

namespace detail {

// The arguments' object ({} for null), or the refusal text for anything else.
Result<const nlohmann::json*> args_object(std::string_view name, const nlohmann::json& args);
// One argument of `obj` by its description, with the refusal text naming the call.
Result<ArgValue> decode_arg(std::string_view name, const ArgDesc& arg, const nlohmann::json& obj);

template <class T>
void store(T& member, ArgValue&& value) {
  if (auto* v = std::get_if<T>(&value)) member = std::move(*v);  // else missing: the default stays
}
template <class T>
void store(std::optional<T>& member, ArgValue&& value) {
  if (auto* v = std::get_if<T>(&value)) {
    member = std::move(*v);
  } else {
    member.reset();
  }
}

}  // namespace detail

// Decodes `args` (a JSON object, unknown keys ignored) into S field by field,
// in the list's order; the first bad argument's text is the error.
template <class S, std::size_t N>
Result<S> decode_fields(std::string_view name, const std::array<Field<S>, N>& fields, const nlohmann::json& args) {
  auto obj = detail::args_object(name, args);
  if (!obj) return Error{obj.error()};
  S out{};
  for (const Field<S>& field : fields) {
    auto value = detail::decode_arg(name, field.desc(), *obj.value());
    if (!value) return Error{value.error()};
    std::visit([&](auto member) { detail::store(out.*member, std::move(value.value())); }, field.member);
  }
  return out;
}

// The plain argument descriptions of a field list, for the table.
template <const auto& Fields>
inline constexpr auto kArgDescsOf = [] {
  std::array<ArgDesc, std::tuple_size_v<std::remove_cvref_t<decltype(Fields)>>> descs{};
  for (std::size_t i = 0; i < descs.size(); ++i) descs[i] = Fields[i].desc();
  return descs;
}();

// A field list: `fields<S>({{"key", &S::member}, ...})`, or `fields<S>()` for none.
template <class S, std::size_t N>
constexpr std::array<Field<S>, N> fields(Field<S> (&&list)[N]) {
  return std::to_array(std::move(list));
}
template <class S>
constexpr std::array<Field<S>, 0> fields() {
  return {};
}

// Decodes with `Fields` and hands the struct to `Run(target, struct)`: the
// table's runner for one row.
template <const auto& Fields, auto Run, class Target>
Result<nlohmann::json> decode_and_run(Target& target, std::string_view name, const nlohmann::json& args) {
  auto decoded = decode_fields(name, Fields, args);
  if (!decoded) return Error{decoded.error()};
  return Run(target, decoded.value());
}

// Argument shapes shared by the command table and the web-view operations.
struct WebviewLabel {
  std::string label;
};
inline constexpr auto kWebviewLabel = fields<WebviewLabel>({{"label", &WebviewLabel::label}});
struct NoArgs {};
inline constexpr auto kNoArgs = fields<NoArgs>();

// The answer of a call that has no value of its own: null, or its error.
inline Result<nlohmann::json> done(const Result<void>& r) {
  if (!r) return Error{r.error(), r.error_code()};
  return nlohmann::json(nullptr);
}

}  // namespace zt
