// What a directory holds, for tests that check that nothing in it changed.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace file_tree {
// A file's bytes as they are when small, else its size and a hash of them
// (a test's directory may hold a sparse gigabyte).
inline std::string Contents(const std::string& path) {
  constexpr std::streamsize kWhole = 1 << 20;
  std::ifstream in(path, std::ios::binary);
  std::string text, chunk(kWhole, '\0');
  uint64_t hash = 14695981039346656037ull, size = 0;
  while (in.read(chunk.data(), kWhole) || in.gcount() > 0) {
    size_t n = static_cast<size_t>(in.gcount());
    if (size + n <= static_cast<uint64_t>(kWhole)) text.append(chunk, 0, n);
    for (size_t i = 0; i < n; ++i)
      hash = (hash ^ static_cast<unsigned char>(chunk[i])) * 1099511628211ull;
    size += n;
  }
  if (size <= static_cast<uint64_t>(kWhole)) return text;
  return std::to_string(size) + " bytes, hash " + std::to_string(hash);
}

// Every entry under a directory, not following links, but for the top-level
// names skipped: its kind and, for a file, its contents; for a link, its
// target.
inline std::map<std::string, std::string> Tree(const std::string& root,
                                               const std::set<std::string>& skipped = {}) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it); it.increment(ec)) {
    std::string name = fs::relative(it->path(), root).string();
    if (skipped.count(name)) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    lstat(it->path().c_str(), &st);
    if (S_ISLNK(st.st_mode))
      tree[name] = "link " + fs::read_symlink(it->path()).string();
    else if (S_ISREG(st.st_mode))
      tree[name] = "file " + Contents(it->path());
    else
      tree[name] = S_ISDIR(st.st_mode) ? "folder" : "other";
  }
  return tree;
}
}  // namespace file_tree
