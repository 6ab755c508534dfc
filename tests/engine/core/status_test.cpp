/*
 * Checks that Status pairs a code to branch on with a text to read, and that Result holds either a
 * value or such a failure. Both convert to true only on success.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "torvo/core/status.h"

namespace torvo {
namespace {

TEST(StatusTest, ErrnoValuesMapToCodesTheCallerBranchesOn) {
  struct Case {
    int error_number;
    StatusCode code;
  };
  // Several errno values share a code: a full disk and an exceeded quota are both kStorageFull.
  for (const Case& c : {Case{ENOENT, StatusCode::kNotFound}, Case{ENOSPC, StatusCode::kStorageFull},
                        Case{EDQUOT, StatusCode::kStorageFull}, Case{EACCES, StatusCode::kRefused},
                        Case{EROFS, StatusCode::kRefused}, Case{ECONNREFUSED, StatusCode::kRefused},
                        Case{ETIMEDOUT, StatusCode::kTimedOut}, Case{EINVAL, StatusCode::kInvalidArgument},
                        Case{EIO, StatusCode::kIoError}}) {
    Status s = Status::FromErrno(c.error_number, "cannot write /p/f");
    EXPECT_EQ(s.code(), c.code) << s;
    // Searching back from position 0 matches only at the start; the text after the prefix is left
    // open.
    EXPECT_EQ(s.detail().rfind("cannot write /p/f: ", 0), 0u) << s;
    EXPECT_FALSE(s);
  }
}

TEST(StatusTest, TextsKeepTheDetailAndAddContext) {
  EXPECT_TRUE(Status::Ok());
  EXPECT_EQ(Status().ToString(), "ok");
  Status s = Status::Damaged("bad magic");
  EXPECT_EQ(s.ToString(), "damaged: bad magic");
  // Context goes between the code's name and the earlier detail.
  EXPECT_EQ(ToString(s.WithContext("bundle a.ab")), "damaged: bundle a.ab: bad magic");
  EXPECT_EQ(s.WithContext("x").code(), StatusCode::kDamaged);
  // Adding context to a success changes nothing, so callers need not check first.
  EXPECT_TRUE(Status().WithContext("x"));
  EXPECT_EQ(Status().WithContext("x").detail(), "");
}

TEST(ResultTest, HoldsAValueOrTheFailure) {
  Result<std::string> good = std::string("text");
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, "text");
  EXPECT_EQ(good->size(), 4u);
  EXPECT_TRUE(good.status());
  EXPECT_TRUE(good == "text");

  Result<std::string> bad = Status::NotFound("no file x");
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.status().code(), StatusCode::kNotFound);
  EXPECT_EQ(bad.ToString(), "not found: no file x");
  EXPECT_EQ(bad.value_or("fallback"), "fallback");
  // A failure equals no value, not even an empty string.
  EXPECT_FALSE(bad == "");
  EXPECT_EQ(std::move(good).value_or("fallback"), "text");
}

}  // namespace
}  // namespace torvo
