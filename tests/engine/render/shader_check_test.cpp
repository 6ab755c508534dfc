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

struct Run {
  bool ok = false;
  std::string out;
};

/// The validator on one stage written to a file of `dir` (`options`: "" compiles, "-E" only
/// preprocesses).
Run Validator(const std::string& source, bool vertex, const fs::path& dir, const char* options = "") {
  static int serial = 0;
  const fs::path file = dir / ("stage" + std::to_string(serial++) + (vertex ? ".vert" : ".frag"));
  std::ofstream(file, std::ios::binary) << source;
  const std::string command = std::string("glslangValidator ") + options + " \"" + file.string() + "\" 2>&1";
  Run run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {false, "could not run glslangValidator"};
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) run.out += buf;
  run.ok = pclose(pipe) == 0;
  if (!run.ok && run.out.empty()) run.out = "glslangValidator failed to run (is glslang-tools installed?)";
  return run;
}

/// Empty when the stage compiles, else the validator's messages.
std::string Validate(const std::string& source, bool vertex, const fs::path& dir) {
  Run run = Validator(source, vertex, dir);
  return run.ok ? std::string() : run.out;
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
  auto parsed = Shader::FromJson(doc.text);
  if (!parsed) return {doc.file + ":" + std::to_string(doc.line) + ": not a shader document: " + parsed.status().detail()};
  const auto& shader = *parsed;
  static const std::regex kLine(R"(ERROR: [^:\n]*:(\d+): ([^\n]*))");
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
        const std::string out = Validate(source, st.vertex, dir);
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

constexpr const char* kQualityKeywords[] = {"SHADER_QUALITY_LOW", "SHADER_QUALITY_MEDIUM", "SHADER_QUALITY_HIGH"};
bool IsQualityKeyword(const std::string& k) {
  return std::find(std::begin(kQualityKeywords), std::end(kQualityKeywords), k) != std::end(kQualityKeywords);
}

/// The preprocessed text without blank lines and line markers.
std::string Preprocessed(const std::string& source, bool vertex, const fs::path& dir) {
  const Run run = Validator(source, vertex, dir, "-E");
  if (!run.ok) return "(does not preprocess) " + run.out;
  std::istringstream in(run.out);
  std::string line, out;
  while (std::getline(in, line))
    if (line.find_first_not_of(" \t") != std::string::npos && !line.starts_with("#line")) out += line + "\n";
  return out;
}

/// Until the start pushes a level, no quality keyword is on: a shader that switches on them must
/// read "none" as high. One message per pass and stage where the two texts differ.
std::vector<std::string> CheckNoQualityKeywordIsHigh(const ShaderDoc& doc, const fs::path& dir, int* checked) {
  auto parsed = Shader::FromJson(doc.text);
  if (!parsed) return {doc.file + ": " + parsed.status().detail()};
  const auto& shader = *parsed;
  const auto& keys = shader->variant_keywords();
  if (std::find(keys.begin(), keys.end(), "SHADER_QUALITY_HIGH") == keys.end()) return {};
  std::vector<std::string> others;
  for (const auto& k : keys)
    if (!IsQualityKeyword(k)) others.push_back(k);
  std::vector<std::string> faults;
  for (int p = 0; p < shader->pass_count(); ++p) {
    const ShaderPass& pass = shader->passes()[static_cast<std::size_t>(p)];
    for (std::size_t mask = 0; mask < (std::size_t{1} << others.size()); ++mask) {
      std::vector<std::string> none;
      for (std::size_t k = 0; k < others.size(); ++k)
        if (mask & (std::size_t{1} << k)) none.push_back(others[k]);
      std::vector<std::string> high = none;
      high.push_back("SHADER_QUALITY_HIGH");
      for (const bool vertex : {true, false}) {
        const std::string& body = vertex ? pass.vertex : pass.fragment;
        ++*checked;
        if (Preprocessed(ShaderPrelude(none, vertex, false) + body, vertex, dir) !=
            Preprocessed(ShaderPrelude(high, vertex, false) + body, vertex, dir))
          faults.push_back(doc.file + ":" + std::to_string(KeyLine(doc, vertex ? "vertex" : "fragment", p)) + ": " +
                           shader->name() + ", pass " + std::to_string(p) + ", " + (vertex ? "vertex" : "fragment") +
                           ", " + Joined(none) + ": without a quality keyword it is not the high variant");
      }
    }
  }
  return faults;
}

TEST(ShaderCheckTest, NoQualityKeywordMeansHigh) {
  testing::TempDir dir;
  int checked = 0;
  for (const auto& doc : RepositoryShaders())
    for (const auto& f : CheckNoQualityKeywordIsHigh(doc, dir.path(), &checked)) ADD_FAILURE() << f;
  EXPECT_GT(checked, 0);  // the demo's showcase shader switches on the quality keywords

  // A shader that adds its highlight only when asked reads "none" as low, and is caught.
  const ShaderDoc lowByDefault{"demo/low.shader", 1, R"({"name": "Test/LowByDefault",
    "keywords": ["SHADER_QUALITY_LOW", "SHADER_QUALITY_MEDIUM", "SHADER_QUALITY_HIGH"],
    "passes": [{"vertex": "void main() { gl_Position = vec4(a_position, 1.0); }",
                "fragment": "out vec4 o;\nvoid main() {\n  o = vec4(0.5);\n#ifdef SHADER_QUALITY_HIGH\n  o += vec4(0.5);\n#endif\n}"}]})"};
  const auto faults = CheckNoQualityKeywordIsHigh(lowByDefault, dir.path(), &checked);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("demo/low.shader:4: Test/LowByDefault, pass 0, fragment"), std::string::npos) << faults[0];
}

class ShaderBuildTest : public GlesTest {};

// The device builds what the validator accepted: every variant, on llvmpipe.
TEST_F(ShaderBuildTest, EveryVariantBuildsOnTheDevice) {
  for (const auto& doc : RepositoryShaders()) {
    auto parsed = Shader::FromJson(doc.text);
    ASSERT_TRUE(parsed.ok()) << doc.file << ":" << doc.line << ": " << parsed.status();
    const auto& shader = *parsed;
    const auto sets = Variants(*shader);
    EXPECT_TRUE(Graphics::WarmUp(*shader, sets)) << doc.file << ":" << doc.line << ": " << shader->name();
  }
}

}  // namespace
}  // namespace torvo
