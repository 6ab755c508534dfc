// Every variant of every shader asset in the repository (the engine's built-ins, and each
// *.shader file) compiled by the reference GLSL ES compiler, and built on llvmpipe, so a broken
// variant fails with its file and line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "gles_fixture.h"
#include "torvo/render/graphics.h"
#include "torvo/render/shader.h"

namespace torvo {
namespace {

namespace fs = std::filesystem;

/// One shader document and where it is written.
struct ShaderDoc {
  std::string file;  // relative to the source folder
  int line = 1;      // where the document starts in the file
  std::string text;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int LineAt(const std::string& text, std::size_t pos) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

/// The built-ins (raw JSON literals in the render layer's sources) and every *.shader file.
std::vector<ShaderDoc> RepositoryShaders() {
  const fs::path root = testing::SourceDir();
  std::vector<ShaderDoc> docs;
  for (const auto& entry : fs::directory_iterator(root / "engine/render/src")) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string text = ReadFile(entry.path());
    const std::string file = fs::relative(entry.path(), root).string();
    for (std::size_t at = text.find("R\"json("); at != std::string::npos; at = text.find("R\"json(", at + 1)) {
      const std::size_t begin = at + 7, end = text.find(")json\"", begin);
      if (end == std::string::npos) break;
      std::string body = text.substr(begin, end - begin);
      if (body.find("\"passes\"") != std::string::npos) docs.push_back({file, LineAt(text, begin), std::move(body)});
    }
  }
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name == ".git" || name == "build" || name.starts_with("build-"))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && it->path().extension() == ".shader")
      docs.push_back({fs::relative(it->path(), root).string(), 1, ReadFile(it->path())});
  }
  return docs;
}

/// Every subset of the shader's variant keywords, the empty set first.
std::vector<KeywordSet> Variants(const Shader& shader) {
  const auto& keys = shader.variant_keywords();
  std::vector<KeywordSet> sets;
  for (std::size_t mask = 0; mask < (std::size_t{1} << keys.size()); ++mask) {
    KeywordSet set;
    for (std::size_t k = 0; k < keys.size(); ++k)
      if (mask & (std::size_t{1} << k)) set.Enable(keys[k]);
    sets.push_back(set);
  }
  return sets;
}

std::vector<std::string> Defines(const Shader& shader, const KeywordSet& set) {
  std::vector<std::string> out;
  for (const auto& k : shader.variant_keywords())
    if (set.IsEnabled(k)) out.push_back(k);
  return out;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& k : v) s += (s.empty() ? "" : " ") + k;
  return s.empty() ? "no keywords" : s;
}

/// Runs the validator on one stage; empty when it compiles, else its messages.
std::string Validate(const std::string& source, bool vertex, const fs::path& dir, int serial) {
  const fs::path file = dir / ("stage" + std::to_string(serial) + (vertex ? ".vert" : ".frag"));
  std::ofstream(file, std::ios::binary) << source;
  const std::string command = "glslangValidator \"" + file.string() + "\" 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "could not run glslangValidator";
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  const int status = pclose(pipe);
  if (status == 0) return {};
  return out.empty() ? "glslangValidator failed to run (is glslang-tools installed?)" : out;
}

/// Where the `n`-th (0-based) value of `key` starts in the document, as a line of the file.
int KeyLine(const ShaderDoc& doc, const std::string& key, int n) {
  std::size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = doc.text.find("\"" + key + "\"", i == 0 ? 0 : at + 1);
    if (at == std::string::npos) return doc.line;
  }
  return doc.line + LineAt(doc.text, at) - 1;
}

/// Compiles every variant of every pass of `doc`; one message per failing stage, naming the
/// file and line of the pass body, the compiler's line within it and the keywords.
std::vector<std::string> CheckDocument(const ShaderDoc& doc, const fs::path& dir, int* compiled) {
  std::vector<std::string> faults;
  std::string error;
  auto shader = Shader::FromJson(doc.text, &error);
  if (!shader) return {doc.file + ":" + std::to_string(doc.line) + ": not a shader document: " + error};
  static const std::regex kLine(R"(ERROR: [^:\n]*:(\d+): ([^\n]*))");
  static int serial = 0;
  std::set<std::string> seen;  // identical sources are compiled once
  for (int p = 0; p < shader->pass_count(); ++p) {
    const ShaderPass& pass = shader->passes()[static_cast<std::size_t>(p)];
    for (const KeywordSet& set : Variants(*shader)) {
      const auto defines = Defines(*shader, set);
      struct Stage {
        const char* key;
        bool vertex, skinned;
        const std::string* body;
      };
      for (const Stage& st : {Stage{"vertex", true, false, &pass.vertex}, Stage{"vertex", true, true, &pass.vertex},
                              Stage{"fragment", false, false, &pass.fragment}}) {
        const std::string source = ShaderPrelude(defines, st.vertex, st.skinned) + *st.body;
        if (!seen.insert(source).second) continue;
        ++*compiled;
        const std::string out = Validate(source, st.vertex, dir, serial++);
        if (out.empty()) continue;
        std::string where = doc.file + ":" + std::to_string(KeyLine(doc, st.key, p)) + ": " + shader->name() +
                            ", pass " + std::to_string(p) + ", " + st.key + (st.skinned ? " (skinned)" : "") + ", " +
                            Joined(defines) + ":";
        std::smatch m;
        if (std::regex_search(out, m, kLine))
          where += " line " + m[1].str() + " of the body: " + m[2].str();
        else
          where += " " + out;
        faults.push_back(where);
      }
    }
  }
  return faults;
}

TEST(ShaderCheckTest, EveryVariantOfEveryShaderCompiles) {
  testing::TempDir dir;
  const auto docs = RepositoryShaders();
  ASSERT_GE(docs.size(), 6u);  // the built-ins at least
  int compiled = 0;
  std::vector<std::string> faults;
  for (const auto& doc : docs)
    for (auto& f : CheckDocument(doc, dir.path(), &compiled)) faults.push_back(std::move(f));
  for (const auto& f : faults) ADD_FAILURE() << f;
  // 16 of the lit shader's keyword combinations alone, each with three stages.
  EXPECT_GT(compiled, 48);
}

TEST(ShaderCheckTest, ABrokenVariantFailsWithItsFileAndLine) {
  testing::TempDir dir;
  const ShaderDoc doc{"demo/broken.shader", 10, R"({"name": "Test/Broken", "keywords": ["FANCY"],
    "passes": [{"vertex": "void main() { gl_Position = vec4(a_position, 1.0); }",
                "fragment": "out vec4 o;\nvoid main() {\n#ifdef FANCY\n  o = vec4(glow, 1.0);\n#else\n  o = vec4(1.0);\n#endif\n}"}]})"};
  int compiled = 0;
  const auto faults = CheckDocument(doc, dir.path(), &compiled);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("demo/broken.shader:12: Test/Broken, pass 0, fragment, FANCY: line 4 of the body"),
            std::string::npos)
      << faults[0];
  EXPECT_NE(faults[0].find("glow"), std::string::npos) << faults[0];
}

class ShaderBuildTest : public GlesTest {};

// The device builds what the validator accepted: every variant, on llvmpipe.
TEST_F(ShaderBuildTest, EveryVariantBuildsOnTheDevice) {
  for (const auto& doc : RepositoryShaders()) {
    std::string error;
    auto shader = Shader::FromJson(doc.text, &error);
    ASSERT_TRUE(shader) << doc.file << ":" << doc.line << ": " << error;
    const auto sets = Variants(*shader);
    EXPECT_TRUE(Graphics::WarmUp(*shader, sets)) << doc.file << ":" << doc.line << ": " << shader->name();
  }
}

}  // namespace
}  // namespace torvo
