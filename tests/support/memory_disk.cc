#include "tests/support/memory_disk.h"

#include <algorithm>
#include <unordered_map>

namespace dunmarsh {

const char* diskOpName(DiskOp op) {
  switch (op) {
    case DiskOp::kOpenForUpdate:
      return "openForUpdate";
    case DiskOp::kOpenForCreate:
      return "openForCreate";
    case DiskOp::kOpenForRead:
      return "openForRead";
    case DiskOp::kOpenDirectory:
      return "openDirectory";
    case DiskOp::kList:
      return "list";
    case DiskOp::kIdentityOf:
      return "identityOf";
    case DiskOp::kNameIdentityOf:
      return "nameIdentityOf";
    case DiskOp::kRemoveFile:
      return "removeFile";
    case DiskOp::kRenameNoReplace:
      return "renameNoReplace";
    case DiskOp::kReplaceFile:
      return "replaceFile";
    case DiskOp::kLinkFile:
      return "linkFile";
    case DiskOp::kCreateCopy:
      return "createCopy";
    case DiskOp::kSyncDirectoryOf:
      return "syncDirectoryOf";
    case DiskOp::kDirectoryExists:
      return "directoryExists";
    case DiskOp::kCreateDirectory:
      return "createDirectory";
    case DiskOp::kCreateNew:
      return "createNew";
    case DiskOp::kReadAt:
      return "readAt";
    case DiskOp::kWriteAt:
      return "writeAt";
    case DiskOp::kSize:
      return "size";
    case DiskOp::kSync:
      return "sync";
    case DiskOp::kIdentity:
      return "identity";
    case DiskOp::kAttributes:
      return "attributes";
    case DiskOp::kSetAttributes:
      return "setAttributes";
    case DiskOp::kClose:
      return "close";
  }
  return "?";
}

// An open file. It keeps its node alive, as an open handle keeps a removed
// file's data, and must not outlive the disk that opened it.
class MemoryFile : public DiskFile {
 public:
  MemoryFile(MemoryDisk& disk, MemoryDisk::NodePtr node, std::string path, bool writable,
             bool sharesDelete, bool locksRun)
      : disk_(disk),
        node_(std::move(node)),
        path_(std::move(path)),
        volume_(disk.volumeOf(MemoryDisk::normalise(path_))),
        writable_(writable),
        sharesDelete_(sharesDelete),
        locksRun_(locksRun) {
    ++node_->openCount;
    if (!sharesDelete_) ++node_->deleteDenied;
    if (locksRun_) ++node_->runLocks;
    ++disk_.openFiles_;
  }
  ~MemoryFile() override { release(); }

  bool readAt(void* buffer, size_t count, uint64_t offset, size_t* got) override {
    *got = 0;
    std::optional<FaultEffect> fault = disk_.begin(DiskOp::kReadAt, path_);
    if (!node_ || fault == FaultEffect::kFail) return false;
    const std::string& bytes = node_->bytes;
    if (offset < bytes.size()) *got = std::min<uint64_t>(count, bytes.size() - offset);
    if (fault == FaultEffect::kShort) *got /= 2;
    if (*got > 0) std::copy_n(bytes.data() + offset, *got, static_cast<char*>(buffer));
    return true;
  }

  bool writeAt(const void* buffer, size_t count, uint64_t offset) override {
    std::optional<FaultEffect> fault = disk_.begin(DiskOp::kWriteAt, path_);
    if (!node_ || !writable_ || fault == FaultEffect::kFail) return false;
    size_t length = disk_.writableBytes(*node_, offset, count);
    if (fault == FaultEffect::kShort) length = std::min(length, count / 2);
    if (length > 0) {
      std::string& bytes = node_->bytes;
      if (bytes.size() < offset + length) bytes.resize(offset + length, '\0');
      std::copy_n(static_cast<const char*>(buffer), length, &bytes[offset]);
    }
    return length == count;
  }

  bool size(uint64_t* bytes) override {
    if (!node_ || disk_.begin(DiskOp::kSize, path_)) return false;
    *bytes = node_->bytes.size();
    return true;
  }

  bool sync() override { return node_ && !disk_.begin(DiskOp::kSync, path_); }

  bool identity(FileId* id) override {
    if (!node_ || disk_.begin(DiskOp::kIdentity, path_)) return false;
    *id = FileId{volume_, node_->index};
    return true;
  }

  bool attributes(FileAttributes* attributes) override {
    if (!node_ || disk_.begin(DiskOp::kAttributes, path_)) return false;
    *attributes = FileAttributes();
    attributes->bits = node_->attributes;
    return true;
  }

  bool setAttributes(const FileAttributes& attributes) override {
    if (!node_ || disk_.begin(DiskOp::kSetAttributes, path_)) return false;
    node_->attributes = attributes.bits;
    return true;
  }

  // A failed close still closes, as the interface promises.
  bool close() override {
    if (!node_) return true;
    bool failed = disk_.begin(DiskOp::kClose, path_).has_value();
    release();
    return !failed;
  }

 private:
  void release() {
    if (!node_) return;
    --node_->openCount;
    if (!sharesDelete_) --node_->deleteDenied;
    if (locksRun_) --node_->runLocks;
    --disk_.openFiles_;
    node_.reset();
  }

  MemoryDisk& disk_;
  MemoryDisk::NodePtr node_;
  std::string path_;
  uint64_t volume_;
  bool writable_;
  bool sharesDelete_;
  bool locksRun_;
};

// A directory held open: its path, looked up anew at each call.
class MemoryDirectory : public DiskDirectory {
 public:
  MemoryDirectory(MemoryDisk& disk, std::string path)
      : disk_(disk), path_(std::move(path)), prefix_(path_.empty() ? "" : path_ + "/") {}

  std::unique_ptr<DiskFile> openForRead(const std::string& name, DiskResult* why,
                                        std::string* systemText) override {
    DiskResult ignoredWhy;
    std::string ignoredText;
    if (!why) why = &ignoredWhy;
    if (!systemText) systemText = &ignoredText;
    // A separator would walk on from here; so would "." and "..".
    if (name.find_first_of("/\\") != std::string::npos || name.empty() || name == "." ||
        name == "..") {
      disk_.begin(DiskOp::kOpenForRead, prefix_ + name);
      *why = DiskResult::kMissing;
      systemText->clear();
      return nullptr;
    }
    return disk_.openReadable(prefix_ + name, why, systemText);
  }

  DiskResult list(std::vector<FolderItem>* items) override { return disk_.listBelow(path_, items); }

 private:
  MemoryDisk& disk_;
  std::string path_;    // normalised; empty for the root
  std::string prefix_;  // the path and a separator
};

MemoryDisk::MemoryDisk(const MemoryDisk& other)
    : nextIndex_(other.nextIndex_), otherVolume_(other.otherVolume_), hardLinks_(other.hardLinks_) {
  std::unordered_map<const Node*, NodePtr> copies;
  for (const auto& [name, node] : other.names_) {
    NodePtr& copy = copies[node.get()];
    if (!copy) {
      copy = std::make_shared<Node>(*node);
      copy->openCount = 0;
      copy->deleteDenied = 0;
      copy->runLocks = 0;
    }
    names_[name] = copy;
  }
}

MemoryDisk::~MemoryDisk() = default;

std::string MemoryDisk::normalise(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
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
  node->index = nextIndex_++;
  return node;
}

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

void MemoryDisk::makeDirectory(const std::string& path) {
  const std::string name = normalise(path);
  size_t slash = 0;
  while ((slash = name.find('/', slash + 1)) != std::string::npos) {
    NodePtr& parent = names_[name.substr(0, slash)];
    if (!parent) parent = newNode(true);
  }
  if (name.empty()) return;
  NodePtr& node = names_[name];
  if (!node) node = newNode(true);
}

void MemoryDisk::putSpecial(const std::string& path) {
  putFile(path, "");
  find(normalise(path))->special = true;
}

void MemoryDisk::denyReading(const std::string& path) {
  if (NodePtr node = find(normalise(path))) node->denied = true;
}

void MemoryDisk::putFile(const std::string& path, const std::string& bytes) {
  const std::string name = normalise(path);
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) makeDirectory(name.substr(0, slash));
  NodePtr& node = names_[name];
  if (!node || node->directory || node->special) node = newNode(false);
  node->bytes = bytes;
}

void MemoryDisk::putNewFile(const std::string& path, const std::string& bytes) {
  names_.erase(normalise(path));
  putFile(path, bytes);
}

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
    bool inside = prefix.empty() || name.compare(0, prefix.size() + 1, prefix + "/") == 0;
    if (inside && !node->directory) out[name] = node->bytes;
  }
  return out;
}

size_t MemoryDisk::nameCount(const Node& node) const {
  size_t count = 0;
  for (const auto& entry : names_) count += entry.second.get() == &node;
  return count;
}

uint64_t MemoryDisk::bytesStored() const {
  std::unordered_map<const Node*, uint64_t> sizes;
  for (const auto& entry : names_) sizes[entry.second.get()] = entry.second->bytes.size();
  uint64_t total = 0;
  for (const auto& entry : sizes) total += entry.second;
  return total;
}

size_t MemoryDisk::writableBytes(const Node& node, uint64_t offset, size_t wanted) const {
  if (!quota_) return wanted;
  const uint64_t stored = bytesStored();
  const uint64_t room = stored < *quota_ ? *quota_ - stored : 0;
  // Overwriting costs nothing; only growth past the file's end takes room.
  const uint64_t limit = node.bytes.size() + room;
  if (offset >= limit) return 0;
  return static_cast<size_t>(std::min<uint64_t>(wanted, limit - offset));
}

std::optional<FaultEffect> MemoryDisk::begin(DiskOp op, const std::string& path,
                                             const std::string& otherPath) {
  DiskOpRecord record;
  record.number = log_.size() + 1;
  record.op = op;
  record.path = normalise(path);
  if (!otherPath.empty()) record.otherPath = normalise(otherPath);
  const uint64_t ofKind = ++countOf_[op];
  if (fault_.number != 0) {
    if (fault_.onlyOf) {
      record.faulted = *fault_.onlyOf == op && fault_.number == ofKind;
    } else {
      record.faulted = fault_.number == record.number;
    }
  }
  log_.push_back(record);
  if (!record.faulted) return std::nullopt;
  const bool transfer = op == DiskOp::kReadAt || op == DiskOp::kWriteAt;
  return transfer ? fault_.effect : FaultEffect::kFail;
}

std::optional<DiskOpRecord> MemoryDisk::faultedOperation() const {
  for (const DiskOpRecord& record : log_) {
    if (record.faulted) return record;
  }
  return std::nullopt;
}

std::unique_ptr<DiskFile> MemoryDisk::openFile(const NodePtr& node, const std::string& path,
                                               bool writable, bool sharesDelete, bool locksRun) {
  return std::unique_ptr<DiskFile>(
      new MemoryFile(*this, node, path, writable, sharesDelete, locksRun));
}

std::unique_ptr<DiskFile> MemoryDisk::openForUpdate(const char* path, DiskResult* why) {
  DiskResult ignored;
  if (!why) why = &ignored;
  *why = DiskResult::kFailed;
  if (begin(DiskOp::kOpenForUpdate, path)) return nullptr;
  NodePtr node = find(normalise(path));
  if (!node) {
    *why = DiskResult::kMissing;
    return nullptr;
  }
  if (node->directory || node->special) {
    *why = node->directory ? DiskResult::kDirectory : DiskResult::kNotRegular;
    return nullptr;
  }
  if (node->denied) {
    *why = DiskResult::kDenied;
    return nullptr;
  }
  if (node->runLocks > 0) {
    *why = DiskResult::kBusy;
    return nullptr;
  }
  *why = DiskResult::kDone;
  return openFile(node, path, true, false, true);
}

std::unique_ptr<DiskFile> MemoryDisk::openForCreate(const char* path, DiskResult* why) {
  DiskResult ignored;
  if (!why) why = &ignored;
  *why = DiskResult::kFailed;
  if (begin(DiskOp::kOpenForCreate, path)) return nullptr;
  const std::string name = normalise(path);
  if (name.empty()) return nullptr;
  if (!parentIsDirectory(name)) {
    *why = DiskResult::kMissing;
    return nullptr;
  }
  NodePtr& node = names_[name];
  if (!node) node = newNode(false);
  // As on the real disks, a file with another name (a hard link) is
  // refused rather than emptied under both names.
  if (node->directory || node->special || nameCount(*node) > 1) {
    *why = DiskResult::kNotRegular;
    return nullptr;
  }
  // Taken exclusively, as the Windows disk's sharing does: any handle
  // already open, another run's or another program's, makes it busy.
  if (node->openCount > 0) {
    *why = DiskResult::kBusy;
    return nullptr;
  }
  *why = DiskResult::kDone;
  node->bytes.clear();
  // Shares deletion: the run renames the file while it still holds it.
  return openFile(node, path, true, true);
}

std::unique_ptr<DiskFile> MemoryDisk::openForRead(const char* path) {
  DiskResult why;
  std::string text;
  return openReadable(path, &why, &text);
}

std::unique_ptr<DiskFile> MemoryDisk::openReadable(const std::string& path, DiskResult* why,
                                                   std::string* systemText) {
  systemText->clear();
  *why = DiskResult::kFailed;
  if (begin(DiskOp::kOpenForRead, path)) {
    *systemText = "Input/output error";
    return nullptr;
  }
  NodePtr node = find(normalise(path));
  if (!node) {
    *why = DiskResult::kMissing;
  } else if (node->directory) {
    *why = DiskResult::kDirectory;
  } else if (node->special) {
    *why = DiskResult::kNotRegular;
  } else if (node->denied) {
    *why = DiskResult::kDenied;
    *systemText = "Permission denied";
  } else {
    *why = DiskResult::kDone;
    return openFile(node, path, false);
  }
  return nullptr;
}

std::unique_ptr<DiskDirectory> MemoryDisk::openDirectory(const char* path, DiskResult* why) {
  DiskResult ignored;
  if (!why) why = &ignored;
  *why = DiskResult::kFailed;
  if (begin(DiskOp::kOpenDirectory, path)) return nullptr;
  const std::string name = normalise(path);
  NodePtr node = find(name);
  // The root, the empty name, is always a directory.
  if (!name.empty() && !node) {
    *why = DiskResult::kMissing;
    return nullptr;
  }
  if (!name.empty() && !node->directory) {
    *why = DiskResult::kNotFolder;
    return nullptr;
  }
  if (!name.empty() && node->denied) {
    *why = DiskResult::kDenied;
    return nullptr;
  }
  *why = DiskResult::kDone;
  return std::unique_ptr<DiskDirectory>(new MemoryDirectory(*this, name));
}

DiskResult MemoryDisk::listBelow(const std::string& folder, std::vector<FolderItem>* items) {
  items->clear();
  if (begin(DiskOp::kList, folder)) return DiskResult::kFailed;
  NodePtr node = find(folder);
  if (node && node->denied) return DiskResult::kDenied;
  const std::string prefix = folder.empty() ? "" : folder + "/";
  for (auto it = names_.lower_bound(prefix); it != names_.end(); ++it) {
    const std::string& name = it->first;
    if (name.compare(0, prefix.size(), prefix) != 0) break;
    if (name.size() == prefix.size() || name.find('/', prefix.size()) != std::string::npos)
      continue;
    FolderItem item;
    item.name = name.substr(prefix.size());
    const Node& node = *it->second;
    item.kind = node.directory ? FolderItem::Kind::kFolder
                : node.special ? FolderItem::Kind::kOther
                               : FolderItem::Kind::kFile;
    items->push_back(std::move(item));
  }
  return DiskResult::kDone;
}

bool MemoryDisk::identityOf(const char* path, FileId* id) {
  if (begin(DiskOp::kIdentityOf, path)) return false;
  NodePtr node = find(normalise(path));
  if (!node) return false;
  *id = FileId{volumeOf(normalise(path)), node->index};
  return true;
}

bool MemoryDisk::nameIdentityOf(const char* path, FileId* id) {
  if (begin(DiskOp::kNameIdentityOf, path)) return false;
  NodePtr node = find(normalise(path));
  if (!node) return false;
  *id = FileId{volumeOf(normalise(path)), node->index};
  return true;
}

// Like a Windows file opened without delete sharing, a file held by such a
// handle can be neither removed nor replaced nor renamed.
bool MemoryDisk::removeFile(const char* path) {
  if (begin(DiskOp::kRemoveFile, path)) return false;
  const std::string name = normalise(path);
  NodePtr node = find(name);
  if (!node || node->directory || node->deleteDenied > 0) return false;
  names_.erase(name);
  return true;
}

bool MemoryDisk::renameNoReplace(const char* from, const char* to) {
  if (begin(DiskOp::kRenameNoReplace, from, to)) return false;
  const std::string source = normalise(from);
  const std::string target = normalise(to);
  NodePtr node = find(source);
  if (!node || node->directory || node->deleteDenied > 0) return false;
  if (target.empty() || find(target) || !parentIsDirectory(target)) return false;
  if (volumeOf(source) != volumeOf(target)) return false;
  names_.erase(source);
  names_[target] = node;
  return true;
}

DiskResult MemoryDisk::replaceFile(const char* from, const char* to) {
  if (begin(DiskOp::kReplaceFile, from, to)) return DiskResult::kFailed;
  const std::string source = normalise(from);
  const std::string target = normalise(to);
  NodePtr node = find(source);
  if (!node || node->directory || node->deleteDenied > 0) return DiskResult::kFailed;
  if (target.empty() || !parentIsDirectory(target)) return DiskResult::kFailed;
  NodePtr replaced = find(target);
  if (replaced && (replaced->directory || replaced->deleteDenied > 0)) return DiskResult::kFailed;
  if (volumeOf(source) != volumeOf(target)) return DiskResult::kOtherVolume;
  // Two names of one file: the source name goes, the file stays.
  names_.erase(source);
  names_[target] = node;
  return DiskResult::kDone;
}

bool MemoryDisk::linkFile(const char* existing, const char* newName) {
  if (begin(DiskOp::kLinkFile, existing, newName)) return false;
  if (!hardLinks_) return false;
  if (volumeOf(normalise(existing)) != volumeOf(normalise(newName))) return false;
  return link(existing, newName);
}

std::unique_ptr<DiskFile> MemoryDisk::createCopy(const char* from, const char* to,
                                                 DiskResult* result) {
  *result = DiskResult::kFailed;
  if (begin(DiskOp::kCreateCopy, from, to)) return nullptr;
  const std::string target = normalise(to);
  NodePtr source = find(normalise(from));
  if (!source || source->directory || target.empty() || !parentIsDirectory(target)) return nullptr;
  // A file left by a killed run goes; one that another run holds stays.
  if (NodePtr leftover = find(target)) {
    if (leftover->directory) return nullptr;
    if (leftover->openCount > 0) {
      *result = DiskResult::kBusy;
      return nullptr;
    }
    names_.erase(target);
  }
  if (quota_ && bytesStored() + source->bytes.size() > *quota_) return nullptr;
  NodePtr copy = newNode(false);
  copy->bytes = source->bytes;
  names_[target] = copy;
  *result = DiskResult::kDone;
  return openFile(copy, to, true, true);
}

bool MemoryDisk::syncDirectoryOf(const char* path) {
  return !begin(DiskOp::kSyncDirectoryOf, path).has_value();
}

bool MemoryDisk::directoryExists(const char* path) {
  if (begin(DiskOp::kDirectoryExists, path)) return false;
  NodePtr node = find(normalise(path));
  return node && node->directory;
}

bool MemoryDisk::createDirectory(const char* path) {
  if (begin(DiskOp::kCreateDirectory, path)) return false;
  const std::string name = normalise(path);
  if (name.empty() || find(name) || !parentIsDirectory(name)) return false;
  names_[name] = newNode(true);
  return true;
}

std::unique_ptr<DiskFile> MemoryDisk::createNew(const char* path) {
  if (begin(DiskOp::kCreateNew, path)) return nullptr;
  const std::string name = normalise(path);
  if (name.empty() || find(name) || !parentIsDirectory(name)) return nullptr;
  NodePtr node = newNode(false);
  names_[name] = node;
  return openFile(node, path, true);
}

}  // namespace dunmarsh
