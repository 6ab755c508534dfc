#pragma once
// Results of ordinary failures: bad data, a full or refusing storage, a failing network, a thing
// that is not there. A Status is a code the caller branches on plus the detail text a log line or
// an error callback shows; Result<T> is a value or a failing Status. A programmer's mistake is an
// assertion, never a Status; exceptions stay at the Lua boundary and in the packer.
//
// Plain values: copy them, keep them, pass them to any thread.

#include <cassert>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace torvo {

enum class StatusCode : std::uint8_t {
  kOk,
  kNotFound,         // the file, entry, class, member or address is not there
  kDamaged,          // the data is there but malformed, truncated or fails its check
  kStorageFull,      // a write found no room (disk or quota full)
  kRefused,          // a peer, the host or the storage said no (permission, read-only, connection refused)
  kTimedOut,         // no answer in the time allowed
  kInvalidArgument,  // the caller's value is outside what the operation accepts
  kUnsupported,      // a well-formed request this build, format version or platform cannot do
  kIoError,          // any other failure of the system underneath (read, write, rename, network)
};

/// "ok", "not found", "damaged", "storage full", "refused", "timed out", "invalid argument",
/// "unsupported" or "i/o error".
std::string_view ToString(StatusCode code);

class [[nodiscard]] Status {
 public:
  /// Success.
  Status() = default;
  /// A failure with its detail text (what failed and why, without the code's own words).
  Status(StatusCode code, std::string detail) : code_(code), detail_(std::move(detail)) {}

  static Status Ok() { return {}; }
  static Status NotFound(std::string detail) { return {StatusCode::kNotFound, std::move(detail)}; }
  static Status Damaged(std::string detail) { return {StatusCode::kDamaged, std::move(detail)}; }
  static Status StorageFull(std::string detail) { return {StatusCode::kStorageFull, std::move(detail)}; }
  static Status Refused(std::string detail) { return {StatusCode::kRefused, std::move(detail)}; }
  static Status TimedOut(std::string detail) { return {StatusCode::kTimedOut, std::move(detail)}; }
  static Status InvalidArgument(std::string detail) { return {StatusCode::kInvalidArgument, std::move(detail)}; }
  static Status Unsupported(std::string detail) { return {StatusCode::kUnsupported, std::move(detail)}; }
  static Status IoError(std::string detail) { return {StatusCode::kIoError, std::move(detail)}; }
  /// The code an errno value stands for (ENOENT not found, ENOSPC/EDQUOT storage full,
  /// EACCES/EPERM/EROFS refused, ETIMEDOUT timed out, EINVAL invalid argument, others i/o error);
  /// the detail is `what` + ": " + the system's text for it.
  static Status FromErrno(int error_number, std::string_view what);

  bool ok() const { return code_ == StatusCode::kOk; }
  explicit operator bool() const { return ok(); }
  StatusCode code() const { return code_; }
  /// The detail text alone (empty on success): what the error lines and callbacks show.
  const std::string& detail() const { return detail_; }
  /// "ok", or the code's words and the detail: "not found: no file /a/b".
  std::string ToString() const;
  /// The same code with "<context>: " before the detail; success stays success.
  Status WithContext(std::string_view context) const;

  /// Drops a result on purpose: failing is as good as succeeding (a best-effort clean-up), or the
  /// failure was reported already.
  void IgnoreError() const {}

 private:
  StatusCode code_ = StatusCode::kOk;
  std::string detail_;
};

inline std::string ToString(const Status& status) { return status.ToString(); }
/// Prints ToString(): tests show the cause of a failed expectation.
inline std::ostream& operator<<(std::ostream& out, const Status& status) { return out << status.ToString(); }

/// A value, or the failing Status that says why there is none.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit, so `return value;` works
  /// A value that converts to T (a derived class's pointer for a base's).
  template <class U>
    requires(!std::is_same_v<std::decay_t<U>, T> && !std::is_same_v<std::decay_t<U>, Status> &&
             !std::is_same_v<std::decay_t<U>, Result> && std::is_convertible_v<U &&, T>)
  Result(U&& value) : value_(T(std::forward<U>(value))) {}  // NOLINT: implicit, as above
  /// A failure. Making a Result from a successful Status without a value is a programming error.
  Result(Status status) : status_(std::move(status)) {  // NOLINT: implicit, so `return status;` works
    assert(!status_.ok() && "a Result needs a value or a failing Status");
    if (status_.ok()) status_ = Status::InvalidArgument("no value");
  }
  /// The value or failure of a Result whose value converts to T (a derived class's pointer to
  /// its base's), so a function can answer another's Result as its own.
  template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U, T>)
  Result(Result<U> other) : status_(other.status()) {  // NOLINT: implicit, so `return other;` works
    if (other.ok()) value_.emplace(std::move(other).value());
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  /// Success when there is a value.
  const Status& status() const { return status_; }
  /// The value; asking a failed Result for it is a programming error.
  T& value() & { return *Checked(); }
  const T& value() const& { return *Checked(); }
  T&& value() && { return std::move(*Checked()); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  /// The value, or `fallback` on failure.
  template <class U>
  T value_or(U&& fallback) const& {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    return value_ ? std::move(*value_) : static_cast<T>(std::forward<U>(fallback));
  }
  std::string ToString() const { return status_.ToString(); }
  /// Drops a result on purpose (the failure was reported already, or the value is not needed).
  void IgnoreError() const {}
  /// True when there is a value equal to `other` (a failure equals no value).
  template <class U>
    requires(!std::is_same_v<std::decay_t<U>, Result> && !std::is_same_v<std::decay_t<U>, Status>)
  friend bool operator==(const Result& result, const U& other) {
    return result.value_.has_value() && *result.value_ == other;
  }

 private:
  T* Checked() {
    assert(value_.has_value() && "value() of a failed Result");
    return &*value_;
  }
  const T* Checked() const {
    assert(value_.has_value() && "value() of a failed Result");
    return &*value_;
  }

  std::optional<T> value_;
  Status status_;
};

}  // namespace torvo
