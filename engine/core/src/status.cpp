/*
 * Turns status codes and errno values into one status type with readable text. FromErrno sorts
 * system errors into the few codes callers tell apart, and WithContext adds to the detail as a
 * failure travels up.
 */
#include "torvo/core/status.h"

#include <cerrno>
#include <cstring>

namespace torvo {

std::string_view ToString(StatusCode code) {
  switch (code) {
    case StatusCode::kOk: return "ok";
    case StatusCode::kNotFound: return "not found";
    case StatusCode::kDamaged: return "damaged";
    case StatusCode::kStorageFull: return "storage full";
    case StatusCode::kRefused: return "refused";
    case StatusCode::kTimedOut: return "timed out";
    case StatusCode::kInvalidArgument: return "invalid argument";
    case StatusCode::kUnsupported: return "unsupported";
    case StatusCode::kIoError: return "i/o error";
  }
  // Reached only by a value outside the enum.
  return "i/o error";
}

Status Status::FromErrno(int error_number, std::string_view what) {
  StatusCode code = StatusCode::kIoError;
  switch (error_number) {
    case ENOENT: case ENOTDIR: code = StatusCode::kNotFound; break;
    case ENOSPC: case EDQUOT: case EFBIG: code = StatusCode::kStorageFull; break;
    case EACCES: case EPERM: case EROFS: case ECONNREFUSED: code = StatusCode::kRefused; break;
    case ETIMEDOUT: code = StatusCode::kTimedOut; break;
    case EINVAL: code = StatusCode::kInvalidArgument; break;
    // Errors not listed keep kIoError, and the detail still carries the system's text.
    default: break;
  }
  return {code, std::string(what) + ": " + std::strerror(error_number)};
}

std::string Status::ToString() const {
  if (ok()) return "ok";
  // Qualified because the member ToString hides the free function.
  std::string out(torvo::ToString(code_));
  if (!detail_.empty()) out += ": " + detail_;
  return out;
}

// The newest context goes in front: detail "b" with context "a" becomes "a: b". Success passes
// through unchanged.
Status Status::WithContext(std::string_view context) const {
  if (ok()) return *this;
  return {code_, std::string(context) + ": " + detail_};
}

}  // namespace torvo
