// Errors as values: a Result holds either a value or one error text, and,
// for an error the other side acts on, a stable code beside the text.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace zt {

struct Error {
  explicit Error(std::string text, std::string error_code = {})
      : message(std::move(text)), code(std::move(error_code)) {}
  std::string message;
  std::string code;  // empty: the text is all there is
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}      // NOLINT implicit
  Result(Error error) : m_v(std::in_place_index<1>, std::move(error)) {}  // NOLINT implicit

  bool ok() const { return m_v.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(m_v); }
  const T& value() const { return std::get<0>(m_v); }
  const std::string& error() const { return std::get<1>(m_v).message; }
  const std::string& error_code() const { return std::get<1>(m_v).code; }

 private:
  std::variant<T, Error> m_v;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : m_error(std::move(error.message)), m_code(std::move(error.code)), m_failed(true) {}  // NOLINT

  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return m_error; }
  const std::string& error_code() const { return m_code; }

 private:
  std::string m_error;
  std::string m_code;
  bool m_failed = false;
};

}  // namespace zt
