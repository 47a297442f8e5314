// The memory disk's map of names: paths normalised and looked up, nodes
// made, and what tests set up and inspect around the operations (none of it
// counts as one).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/support/memory_disk.h"

namespace dunmarsh {

// Takes over the files and the disk's traits but not the log, the fault or the quota, so a copy
// numbers its operations from 1 again.
MemoryDisk::MemoryDisk(const MemoryDisk& other)
    : nextIndex_(other.nextIndex_),
      otherVolume_(other.otherVolume_),
      hardLinks_(other.hardLinks_),
      unnamedFiles_(other.unnamedFiles_),
      shareableBlockSize_(other.shareableBlockSize_) {
  // Maps each original node to its one copy, so names linked to the same file in the original stay
  // linked in the copy.
  std::unordered_map<const Node*, NodePtr> copies;
  for (const auto& [name, node] : other.names_) {
    NodePtr& copy = copies[node.get()];
    if (!copy) {
      copy = std::make_shared<Node>(*node);
      // Open handles belong to the original disk. Were these counts kept, no handle of the copy
      // could ever bring them down and the file would stay held.
      copy->openCount = 0;
      copy->deleteDenied = 0;
      copy->runLocks = 0;
    }
    names_[name] = copy;
  }
}

MemoryDisk::~MemoryDisk() = default;

// Purely textual: both slashes separate, empty parts and "." vanish, and ".." takes away the part
// before it or, at the root, nothing. "/a//b/../c" gives "a/c".
std::string MemoryDisk::normalise(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Runs once more when start equals the size, which handles an empty path or a trailing slash as
  // one empty part; the step past the end then stops the loop.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

MemoryDisk::NodePtr MemoryDisk::newNode(bool directory) {
  auto node = std::make_shared<Node>();
  node->directory = directory;
  // Indexes are never reused on one disk, and a copied disk continues the count, so a new file
  // cannot take the identity of one it inherited.
  node->index = nextIndex_++;
  return node;
}

// Looks the name up as it stands; callers have to normalise first, or "./a" is not found.
MemoryDisk::NodePtr MemoryDisk::find(const std::string& normalised) const {
  auto it = names_.find(normalised);
  return it == names_.end() ? nullptr : it->second;
}

// The root, the empty name, is always a directory.
bool MemoryDisk::parentIsDirectory(const std::string& normalised) const {
  size_t slash = normalised.rfind('/');
  if (slash == std::string::npos) return true;
  NodePtr parent = find(normalised.substr(0, slash));
  return parent && parent->directory;
}

// Makes the missing parents too. A name already taken keeps its node, so repeating the call
// changes nothing.
void MemoryDisk::makeDirectory(const std::string& path) {
  const std::string name = normalise(path);
  size_t slash = 0;
  // For "a/b/c" this visits "a" and "a/b"; the full name is left to the lines after the loop. A
  // normalised name has no leading slash, so starting at 1 skips nothing.
  while ((slash = name.find('/', slash + 1)) != std::string::npos) {
    NodePtr& parent = names_[name.substr(0, slash)];
    if (!parent) parent = newNode(true);
  }
  if (name.empty()) return;
  NodePtr& node = names_[name];
  if (!node) node = newNode(true);
}

void MemoryDisk::putSpecial(const std::string& path) {
  // Goes first because it makes the parents and the node, so the look-up that follows cannot come
  // back null.
  putFile(path, "");
  find(normalise(path))->special = true;
}

void MemoryDisk::denyReading(const std::string& path) {
  // The mark sits on the node, so it holds under every name linked to it. A missing path is
  // ignored.
  if (NodePtr node = find(normalise(path))) node->denied = true;
}

void MemoryDisk::putFile(const std::string& path, const std::string& bytes) {
  const std::string name = normalise(path);
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) makeDirectory(name.substr(0, slash));
  NodePtr& node = names_[name];
  // An existing regular file keeps its node, and with it its identity, attributes and links; its
  // other names see the new bytes as well.
  if (!node || node->directory || node->special) node = newNode(false);
  node->bytes = bytes;
}

void MemoryDisk::putNewFile(const std::string& path, const std::string& bytes) {
  // Dropping the name first forces a new node with a new identity, while other links to the old
  // file keep the old bytes.
  names_.erase(normalise(path));
  putFile(path, bytes);
}

// Both names end up sharing one node. Unlike linkFile, this is not logged and heeds neither the
// hard-link switch nor the volumes.
bool MemoryDisk::link(const std::string& existing, const std::string& newName) {
  NodePtr node = find(normalise(existing));
  const std::string name = normalise(newName);
  if (!node || node->directory || find(name) || !parentIsDirectory(name)) return false;
  names_[name] = node;
  return true;
}

void MemoryDisk::setAttributes(const std::string& path, uint32_t attributes) {
  NodePtr node = find(normalise(path));
  if (node) node->attributes = attributes;
}

std::optional<uint32_t> MemoryDisk::attributes(const std::string& path) const {
  NodePtr node = find(normalise(path));
  if (!node) return std::nullopt;
  return node->attributes;
}

uint64_t MemoryDisk::volumeOf(const std::string& normalised) const {
  if (otherVolume_.empty()) return 1;
  // The slash is part of the comparison, so with "far" as the other volume "far/x" is on it but
  // "farther" is not.
  const bool inside = normalised == otherVolume_ ||
                      normalised.compare(0, otherVolume_.size() + 1, otherVolume_ + "/") == 0;
  return inside ? 2 : 1;
}

bool MemoryDisk::exists(const std::string& path) const { return find(normalise(path)) != nullptr; }

bool MemoryDisk::isFile(const std::string& path) const {
  NodePtr node = find(normalise(path));
  return node && !node->directory;
}

bool MemoryDisk::isDirectory(const std::string& path) const {
  NodePtr node = find(normalise(path));
  return node && node->directory;
}

std::optional<std::string> MemoryDisk::file(const std::string& path) const {
  NodePtr node = find(normalise(path));
  if (!node || node->directory) return std::nullopt;
  return node->bytes;
}

std::map<std::string, std::string> MemoryDisk::files() const { return filesUnder(""); }

std::map<std::string, std::string> MemoryDisk::filesUnder(const std::string& directory) const {
  const std::string prefix = normalise(directory);
  std::map<std::string, std::string> out;
  for (const auto& [name, node] : names_) {
    // Comparing with the slash keeps "src" from taking in "srcs/a". The root has an empty prefix
    // and takes in everything.
    bool inside = prefix.empty() || name.compare(0, prefix.size() + 1, prefix + "/") == 0;
    if (inside && !node->directory) out[name] = node->bytes;
  }
  return out;
}

// Counts by node address, so an equal but separate file does not count. A node that no name leads
// to gives 0.
size_t MemoryDisk::nameCount(const Node& node) const {
  size_t count = 0;
  for (const auto& entry : names_) count += entry.second.get() == &node;
  return count;
}

uint64_t MemoryDisk::bytesStored() const {
  // Keyed by node, so a file with several names is counted once. A file without a name is not
  // counted at all.
  std::unordered_map<const Node*, uint64_t> sizes;
  for (const auto& entry : names_) sizes[entry.second.get()] = entry.second->bytes.size();
  uint64_t total = 0;
  for (const auto& entry : sizes) total += entry.second;
  return total;
}

}  // namespace dunmarsh
