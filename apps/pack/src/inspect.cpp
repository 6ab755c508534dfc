/*
 * Prints what a package file holds, as a listing for people. The file is read whole, both XOR keys
 * are taken off, and the resulting bytes decide the kind: a bundle by its opening mark, a version
 * file by the shape of its first line. Anything else throws PackError, which is also what a
 * missing or wrong key usually leads to.
 */
#include "inspect.h"

#include <ostream>
#include <cctype>

#include "crypto.h"
#include "json_tree.h"
#include "torvo/assets/bundle.h"
#include "torvo/files/files.h"
#include "torvo/core/strings.h"

namespace torvo::pack {
namespace {

// An empty list becomes "-", so the column never looks blank.
std::string Join(const std::vector<std::string>& list) {
  std::string s;
  for (const auto& item : list) s += (s.empty() ? "" : ", ") + item;
  return s.empty() ? "-" : s;
}

// Accepts a first line that starts with a whole number and a true/false field in any case, such as
// "-3,True" or "7,false"; further fields do not matter.
bool LooksLikeVersionFile(std::string_view text) {
  const auto first = SplitFields(text.substr(0, text.find('\n')), ',');
  if (first.size() < 2 || first[0].empty()) return false;
  for (std::size_t i = 0; i < first[0].size(); ++i)
    if (!(std::isdigit(static_cast<unsigned char>(first[0][i])) || (i == 0 && first[0][i] == '-'))) return false;
  const std::string flag = AsciiLower(first[1]);
  return flag == "true" || flag == "false";
}

}  // namespace

void Inspect(const std::filesystem::path& file, const InspectOptions& options, std::ostream& out) {
  auto bytes = files::ReadAll(file);
  if (!bytes) throw PackError(file.string() + ": cannot read");
  // An empty key changes nothing, and since XOR can be applied in either order, a copy under both
  // keys is restored as well.
  XorWithKey(*bytes, options.alternate_key);
  XorWithKey(*bytes, options.xor_key);
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());

  if (text.starts_with("TVBUNDLE")) {
    // The buffer that text looks into is handed over here, so text must not be used after this
    // line.
    auto opened = AssetBundle::OpenBytes(std::move(*bytes), file.string());
    if (!opened) throw PackError(opened.status().detail());
    const auto bundle = *opened;
    out << "bundle " << file.string() << ": " << bundle->entries().size() << " entries"
        << (bundle->is_scene() ? ", scene bundle" : "") << "\n";
    for (const auto& e : bundle->entries()) {
      out << "  " << e.name << "  " << ToString(e.type) << "  " << e.size << " bytes";
      if (e.lz4) out << " (lz4, " << e.stored_size << " stored)";
      out << "\n";
      if (e.type != AssetType::kManifest) continue;
      auto loaded = bundle->LoadAsset(e.name);
      // A failed load and an asset of another type both end up as null; the fault is printed and
      // the listing goes on with the next entry.
      auto manifest = std::dynamic_pointer_cast<BundleManifest>(loaded.value_or(nullptr));
      if (!manifest) {
        out << "    (unreadable: " << loaded.status().detail() << ")\n";
        continue;
      }
      for (const auto& b : manifest->bundles())
        out << "    " << b.name << "  direct: " << Join(b.direct) << "  all: " << Join(b.all) << "\n";
    }
    return;
  }
  if (LooksLikeVersionFile(text)) {
    const auto lines = SplitFields(text, '\n');
    const auto head = SplitFields(lines[0], ',');
    out << "version file " << file.string() << ": ResVersion " << head[0] << ", IsResFull " << head[1] << "\n";
    std::size_t count = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      // The line break at the end of the file leaves an empty last piece, which must not be
      // counted.
      if (lines[i].empty()) continue;
      const auto f = SplitFields(lines[i], ',');
      out << "  " << f[0];
      static const char* kLabels[] = {"", " md5 ", " size ", " Local ", " mark "};
      // Fields get their label by position, at most four after the name: "ab,12,5,False" prints as
      // "ab md5 12 size 5 Local False".
      for (std::size_t k = 1; k < f.size() && k < 5; ++k) out << kLabels[k] << f[k];
      out << "\n";
      ++count;
    }
    out << "  " << count << " files\n";
    return;
  }
  throw PackError(file.string() +
                  ": neither a bundle nor a version file (a script bundle needs --xor with the bundle key, an "
                  "alternate-package copy --alternate with its key)");
}

}  // namespace torvo::pack
