// The memory disk's operations through the Disk interface; the open file
// and the held folder are in memory_file.cc, the map of names and what
// tests set up in memory_disk_setup.cc, the log and the faults in
// memory_disk_faults.cc.
#include "tests/support/memory_disk.h"

#include <optional>
#include <string>
#include <vector>

#include "tests/support/memory_file.h"

namespace dunmarsh {

// Every DiskFile that the methods below hand out is made here, from a node the caller has already
// looked up and checked. Nodes are shared pointers, so erasing a name from the map does not
// destroy a node that something else still holds.
std::unique_ptr<DiskFile> MemoryDisk::openFile(const NodePtr& node, const std::string& path,
                                               bool writable, bool sharesDelete, bool locksRun) {
  return std::unique_ptr<DiskFile>(
      new MemoryFile(*this, node, path, writable, sharesDelete, locksRun));
}

// The refusals are tested in a fixed order: missing, wrong kind, denied, busy. A denied directory
// therefore reports kDirectory, not kDenied.
std::unique_ptr<DiskFile> MemoryDisk::openForUpdate(const char* path, DiskResult* why) {
  DiskResult ignored;
  // Callers may pass null; pointing at a local lets the code below write the reason without
  // testing again.
  if (!why) why = &ignored;
  *why = DiskResult::kFailed;
  // This comes before the look-up, so a call on a missing file also takes a number in the log.
  // Only the presence of a fault counts here: a kShort fault fails the open just as kFail does.
  // The reason stays the kFailed set above.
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
  // Only run locks are tested, so a file that is merely open for reading can still be opened for
  // update.
  if (node->runLocks > 0) {
    *why = DiskResult::kBusy;
    return nullptr;
  }
  *why = DiskResult::kDone;
  // The flags mean writable, deletion not shared, and run lock taken; no other open here asks for
  // the lock.
  return openFile(node, path, true, false, true);
}

std::unique_ptr<DiskFile> MemoryDisk::openForCreate(const char* path, DiskResult* why,
                                                    std::string* systemText) {
  DiskResult ignored;
  std::string ignoredText;
  if (!why) why = &ignored;
  if (!systemText) systemText = &ignoredText;
  // Cleared first so that no earlier text survives. Only an injected fault and a missing parent
  // folder fill it; the other refusals leave it empty.
  systemText->clear();
  *why = DiskResult::kFailed;
  if (begin(DiskOp::kOpenForCreate, path)) {
    *systemText = "Input/output error";
    return nullptr;
  }
  const std::string name = normalise(path);
  if (name.empty()) {
    *why = DiskResult::kNotRegular;  // the root, a directory
    return nullptr;
  }
  if (!parentIsDirectory(name)) {
    *why = DiskResult::kMissing;
    *systemText = "No such file or directory";
    return nullptr;
  }
  // The subscript inserts an empty slot for an unknown name, which the next line must fill before
  // anything reads it. The parent check has to come earlier, or a refused open would leave that
  // name in the map.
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
  // Emptied only once both refusals are behind, so a refused open leaves the old bytes alone. The
  // node is kept, and with it the file's index and attributes.
  node->bytes.clear();
  // Shares deletion: the run renames the file while it still holds it.
  return openFile(node, path, true, true);
}

std::unique_ptr<DiskFile> MemoryDisk::openForRead(const char* path) {
  // The caller gets only null on failure, but openReadable writes through both pointers
  // unconditionally, so it needs real targets.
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
    // Deletion is not shared, by default, so a reader blocks removal and renaming while it is
    // open.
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
  // The root may have no node, so each test below checks for the empty name before it touches the
  // node.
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

// The folder must arrive normalised, as it is looked up unchanged. A folder with nothing below it,
// or with no node, gives kDone and an empty list.
DiskResult MemoryDisk::listBelow(const std::string& folder, std::vector<FolderItem>* items) {
  items->clear();
  if (begin(DiskOp::kList, folder)) return DiskResult::kFailed;
  NodePtr node = find(folder);
  if (node && node->denied) return DiskResult::kDenied;
  // The trailing slash keeps siblings out: "a/b/" does not match "a/bc". Names sharing a prefix
  // stand together in the sorted map, so the scan starts at the first and stops at the first
  // mismatch.
  const std::string prefix = folder.empty() ? "" : folder + "/";
  for (auto it = names_.lower_bound(prefix); it != names_.end(); ++it) {
    const std::string& name = it->first;
    if (name.compare(0, prefix.size(), prefix) != 0) break;
    // With the prefix "a/b/", "a/b/c" is listed, while "a/b/c/d" has a further slash and is
    // skipped.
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

// The index belongs to the node, so two linked names on one volume give equal identities.
bool MemoryDisk::identityOf(const char* path, FileId* id) {
  if (begin(DiskOp::kIdentityOf, path)) return false;
  NodePtr node = find(normalise(path));
  if (!node) return false;
  *id = FileId{volumeOf(normalise(path)), node->index};
  return true;
}

// Gives the same answer as identityOf, since there are no symbolic links, but is logged as its own
// kind so a fault can select it.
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
  // The source is still in the map here, so renaming a file to its own name is refused too.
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
  // Erasing must come before this: when source and target are the same name, the opposite order
  // would lose the file.
  names_[target] = node;
  return DiskResult::kDone;
}

bool MemoryDisk::linkFile(const char* existing, const char* newName) {
  if (begin(DiskOp::kLinkFile, existing, newName)) return false;
  if (!hardLinks_) return false;
  if (volumeOf(normalise(existing)) != volumeOf(normalise(newName))) return false;
  // This set-up helper counts as no operation, so one linkFile call is logged once.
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
  // The leftover is already out of the map, so its bytes do not count. With a quota of 100, a
  // source of 40, a leftover of 40 and 20 elsewhere, 60 + 40 just fits.
  if (quota_ && bytesStored() + source->bytes.size() > *quota_) return nullptr;
  // Only the bytes are copied: the copy has its own index and does not take the source's
  // attributes.
  NodePtr copy = newNode(false);
  copy->bytes = source->bytes;
  names_[target] = copy;
  *result = DiskResult::kDone;
  return openFile(copy, to, true, true);
}

bool MemoryDisk::syncDirectoryOf(const char* path) {
  // There is nothing to flush; the call exists to be logged and failed.
  return !begin(DiskOp::kSyncDirectoryOf, path).has_value();
}

void MemoryDisk::removeOnInterrupt(const char* path) {
  removedOnInterrupt_ = path ? path : "";
  removedNode_ = path ? find(normalise(path)) : nullptr;
}

void MemoryDisk::interrupt() {
  if (!removedNode_) return;
  const std::string name = normalise(removedOnInterrupt_);
  // Comparing nodes spares a different file that has since taken the name. Holding the node also
  // keeps its address from being reused, so the comparison cannot match by accident.
  if (find(name) == removedNode_ && !removedNode_->directory) names_.erase(name);
}

bool MemoryDisk::directoryExists(const char* path) {
  if (begin(DiskOp::kDirectoryExists, path)) return false;
  NodePtr node = find(normalise(path));
  return node && node->directory;
}

bool MemoryDisk::createDirectory(const char* path) {
  if (begin(DiskOp::kCreateDirectory, path)) return false;
  const std::string name = normalise(path);
  // An existing directory also gives false, and parents are not created on the way.
  if (name.empty() || find(name) || !parentIsDirectory(name)) return false;
  names_[name] = newNode(true);
  return true;
}

std::unique_ptr<DiskFile> MemoryDisk::createNew(const char* path) {
  if (begin(DiskOp::kCreateNew, path)) return nullptr;
  const std::string name = normalise(path);
  // Any existing name is refused, so nothing is ever emptied or replaced here.
  if (name.empty() || find(name) || !parentIsDirectory(name)) return nullptr;
  NodePtr node = newNode(false);
  names_[name] = node;
  return openFile(node, path, true);
}

// An unnamed file is a node in no name, kept alive by its handle alone.
std::unique_ptr<DiskFile> MemoryDisk::createUnnamed(const char* dir) {
  // The operation is logged even when unnamed files are switched off.
  if (begin(DiskOp::kCreateUnnamed, dir) || !unnamedFiles_) return nullptr;
  const std::string name = normalise(dir);
  NodePtr directory = find(name);
  if (!name.empty() && (!directory || !directory->directory)) return nullptr;
  // The handle carries the folder's name as its path, there being no file name to give.
  return openFile(newNode(false), name, true);
}

}  // namespace dunmarsh
