/*
 * Looks up the launcher's texts by id and compares them with what each channel should show. The
 * table is picked from the channel on first use and then kept in LanguageConfig::Dictionary(). A
 * test that changes the channel therefore has to reset the dictionary first, and the last test
 * shows what happens when it does not.
 */
#include <gtest/gtest.h>

#include "launch/asset_data_path.h"
#include "launch/l.h"
#include "launch/language_config.h"
#include "launch/shell_services.h"

namespace {

class LanguageTest : public ::testing::Test {
 protected:
  ~LanguageTest() override { ShellServices::Release(); }

  std::string TextFor(int channel, int id) {
    // Without the reset the lookup would go on using the table of the channel before.
    LanguageConfig::Dictionary().reset();
    AssetDataPath::ChannelStatus() = channel;
    return L::Language(id);
  }
};

TEST_F(LanguageTest, EveryTableHoldsTheSameIds) {
  const std::vector<int> ids{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 100, 101, 102};
  for (int channel : {0, 2, 3, 5, 14, 15, 16, 17}) {
    LanguageConfig::Dictionary().reset();
    AssetDataPath::ChannelStatus() = channel;
    LanguageConfig::Init();
    std::vector<int> got;
    for (const auto& [id, text] : *LanguageConfig::Dictionary()) {
      got.push_back(id);
      EXPECT_FALSE(text.empty()) << channel << ":" << id;
    }
    // Compares the order too, so the dictionary has to list its ids in ascending order, with none
    // missing and none extra.
    EXPECT_EQ(got, ids) << "channel " << channel;
    // Text 12 must keep its placeholder inside the colour tags in each of these tables, since the
    // download size is put there.
    EXPECT_NE(LanguageConfig::Dictionary()->at(12).find("<color=#00781f>$1</color>"), std::string::npos) << channel;
  }
}

TEST_F(LanguageTest, TextsByChannel) {
  struct Case {
    int channel;
    int id;
    const char* text;
  };
  for (const Case& c : {
           Case{1, 1, "连接服务器配置..."},
           Case{16, 1, "连接服务器配置"},
           Case{16, 4, "正在构建zora"},
           Case{16, 2, "服务器配置连接失败,请检查您的网络情况！"},
           Case{2, 102, "登錄遊戲失敗，請關閉遊戲后從Vadod中心或桌面遊戲圖標進入遊戲!"},
           Case{3, 12, "<color=#00781f>$1</color>용량의 리소스 다운로드가 필요합니다.업데이트 진행하시겠습니까?"},
           Case{5, 10, "Bản nội địa: "},
           Case{5, 14, "Cập nhật tài nguyên thất bại, muốn thử lại?！"},
           Case{14, 19, "exit game?"},
           Case{15, 4, "Building the Vezizeda Divuv"},
           Case{17, 19, "Exit Game?"},
       }) {
    EXPECT_EQ(TextFor(c.channel, c.id), c.text) << "channel " << c.channel << " id " << c.id;
  }
}

TEST_F(LanguageTest, Placeholders) {
  AssetDataPath::ChannelStatus() = 1;
  EXPECT_EQ(L::Language(12, {"3.5MB"}), "您有<color=#00781f>3.5MB</color>资源包需要更新，是否确定下载？");
  EXPECT_EQ(L::Language(1, {}), "连接服务器配置...");
  // Parameters for which the text has no placeholder are ignored.
  EXPECT_EQ(L::Language(1, {"x", "y"}), "连接服务器配置...");

  // Parameter 1 runs first and also rewrites the "$1" at the start of "$10".
  (*LanguageConfig::Dictionary())[999] = "[$1][$10][$2]";
  std::vector<std::string> ten{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  // After parameter 1 has turned "$10" into "A0", nothing is left for parameter 10 to replace, so
  // "J" does not appear.
  EXPECT_EQ(L::Language(999, ten), "[A][A0][B]");
  // An id that is not in the table throws; there is no empty or default text.
  EXPECT_THROW(L::Language(20), std::out_of_range);
}

TEST_F(LanguageTest, TableIsNotRebuiltWhenTheChannelChanges) {
  AssetDataPath::ChannelStatus() = 14;
  EXPECT_EQ(L::Language(16), "Confirm");
  AssetDataPath::ChannelStatus() = 3;
  EXPECT_EQ(L::Language(16), "Confirm");
  // Init keeps a table that is already there, so calling it again does not switch the language
  // either.
  LanguageConfig::Init();
  EXPECT_EQ(L::Language(16), "Confirm");
}

}  // namespace
