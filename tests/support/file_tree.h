// What a directory holds, for tests that check that nothing in it changed.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "e2e/tmux_harness.h"

namespace file_tree {
// Every entry under a directory, not following links: its kind and, for a
// file, its bytes; for a link, its target.
inline std::map<std::string, std::string> Tree(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it); it.increment(ec)) {
    std::string name = fs::relative(it->path(), root).string();
    struct stat st {};
    lstat(it->path().c_str(), &st);
    if (S_ISLNK(st.st_mode))
      tree[name] = "link " + fs::read_symlink(it->path()).string();
    else if (S_ISREG(st.st_mode))
      tree[name] = "file " + e2e::ReadFile(it->path());
    else
      tree[name] = S_ISDIR(st.st_mode) ? "folder" : "other";
  }
  return tree;
}
}  // namespace file_tree
