// A folder's names straight from the kernel, getdents64() into a large
// buffer: a folder of many thousand files costs a handful of system calls.
// The entry's type comes with its name on most file systems; a symbolic
// link, or a file system that leaves the type out, costs one fstatat().
// A listing started ahead reads on a second thread and hands each read's
// records over: making items of them is left to the thread that takes
// them, which would otherwise wait.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "platform/folder_listing.h"

namespace dunmarsh {
namespace {

constexpr size_t kListingBuffer = 256 << 10;
constexpr size_t kSpareBuffers = 2;

// The record getdents64() fills, as the kernel lays it out.
struct KernelDirent {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

FolderItem::Kind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FolderItem::Kind::kFile;
  return S_ISDIR(mode) ? FolderItem::Kind::kFolder : FolderItem::Kind::kOther;
}

// A link is followed to what it names; one that leads nowhere is kOther.
FolderItem::Kind kindOf(int folderFd, const char* name, unsigned char type) {
  switch (type) {
    case DT_REG:
      return FolderItem::Kind::kFile;
    case DT_DIR:
      return FolderItem::Kind::kFolder;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat st;
      if (::fstatat(folderFd, name, &st, 0) != 0) return FolderItem::Kind::kOther;
      return kindOfMode(st.st_mode);
    }
    default:
      return FolderItem::Kind::kOther;
  }
}

// Room for every item of the folder, where its size tells: no record of a
// folder's name takes less than 12 bytes on the usual file systems (ext4's
// is 8 and the name rounded up to 4; others count more), so its size in
// bytes over 12 is more than it holds. Room reserved and never filled costs
// address space only, where growing by doubling would copy every item
// and hold the old room beside the new one while it does. A size that
// tells less only leaves the vector to grow.
void reserveForFolder(int folderFd, std::vector<FolderItem>* items) {
  constexpr off_t kSmallestRecord = 12;
  constexpr size_t kMostReserved = size_t{1} << 20;
  struct stat st;
  if (::fstat(folderFd, &st) != 0 || st.st_size <= 0) return;
  const size_t bound = static_cast<size_t>(st.st_size / kSmallestRecord);
  try {
    items->reserve(bound < kMostReserved ? bound : kMostReserved);
  } catch (const std::bad_alloc&) {
    // Under a limit on address space: grown as it goes instead.
  }
}

// Holds a mutex for as long as it lives.
class Locked {
 public:
  explicit Locked(pthread_mutex_t* mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
  ~Locked() { pthread_mutex_unlock(mutex_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

// One read's records, each a name and its type, . and .. left out.
void addItems(int folderFd, const char* records, size_t size, std::vector<FolderItem>* items,
              const ItemListed& listed) {
  for (size_t at = 0; at < size;) {
    const KernelDirent* entry = reinterpret_cast<const KernelDirent*>(records + at);
    at += entry->length;
    const char* name = entry->name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    FolderItem item;
    item.name = name;
    item.kind = kindOf(folderFd, name, entry->type);
    items->push_back(std::move(item));
    if (listed) listed(items->back());
  }
}

// A read of the folder's records into `buffer`: their size in bytes, 0 at
// the end, -1 on failure with errno saying why.
long readRecords(int folderFd, std::vector<char>* buffer) {
  buffer->resize(kListingBuffer);
  for (;;) {
    const long got = ::syscall(SYS_getdents64, folderFd, buffer->data(), buffer->size());
    if (got >= 0 || errno != EINTR) return got;
  }
}

DiskResult failure() {
  return errno == EACCES || errno == EPERM ? DiskResult::kDenied : DiskResult::kFailed;
}

}  // namespace

DiskResult listFolder(int folderFd, std::vector<FolderItem>* items, const ItemListed& listed) {
  items->clear();
  reserveForFolder(folderFd, items);
  // The descriptor's position is the listing's: from the start each time.
  if (::lseek(folderFd, 0, SEEK_SET) != 0) return DiskResult::kFailed;
  std::vector<char> buffer;
  for (;;) {
    const long got = readRecords(folderFd, &buffer);
    if (got < 0) {
      const DiskResult why = failure();
      items->clear();
      return why;
    }
    if (got == 0) return DiskResult::kDone;
    addItems(folderFd, buffer.data(), static_cast<size_t>(got), items, listed);
  }
}

ListingAhead::~ListingAhead() {
  task_.reset();  // the thread ends before what it uses goes
  pthread_cond_destroy(&ready_);
  pthread_mutex_destroy(&mutex_);
}

void ListingAhead::start(int folderFd) {
  task_.reset();  // a listing started before and never taken ends first
  folderFd_ = folderFd;
  read_.clear();
  ended_ = false;
  result_ = DiskResult::kFailed;
  task_ = std::make_unique<BackgroundTask>([this] { readAhead(); });
}

void ListingAhead::readAhead() {
  DiskResult result = DiskResult::kFailed;
  // take() waits for the end, which is told however the reading ends: a
  // std::bad_alloc goes on to BackgroundTask::wait().
  struct TellEnd {
    ListingAhead& ahead;
    const DiskResult& result;
    ~TellEnd() {
      Locked lock(&ahead.mutex_);
      ahead.result_ = result;
      ahead.ended_ = true;
      pthread_cond_signal(&ahead.ready_);
    }
  } tellEnd{*this, result};
  if (::lseek(folderFd_, 0, SEEK_SET) != 0) return;
  for (;;) {
    Records buffer;
    {
      Locked lock(&mutex_);
      if (!spare_.empty()) {
        buffer = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    const long got = readRecords(folderFd_, &buffer);
    if (got < 0) {
      result = failure();
      return;
    }
    if (got == 0) break;
    buffer.resize(static_cast<size_t>(got));
    Locked lock(&mutex_);
    read_.push_back(std::move(buffer));
    pthread_cond_signal(&ready_);
  }
  result = DiskResult::kDone;
}

DiskResult ListingAhead::take(std::vector<FolderItem>* items, const ItemListed& listed) {
  std::unique_ptr<BackgroundTask> task = std::move(task_);
  // Where no thread could be started the listing is done here, as though
  // none had been asked for.
  if (!task->started()) return listFolder(folderFd_, items, listed);
  items->clear();
  reserveForFolder(folderFd_, items);
  for (;;) {
    Records buffer;
    {
      Locked lock(&mutex_);
      while (!ended_ && read_.empty()) pthread_cond_wait(&ready_, &mutex_);
      if (read_.empty()) break;
      buffer = std::move(read_.front());
      read_.pop_front();
    }
    addItems(folderFd_, buffer.data(), buffer.size(), items, listed);
    // A buffer or two to read into again is all the thread needs once
    // this one keeps up; what it read ahead meanwhile is let go.
    Locked lock(&mutex_);
    if (spare_.size() < kSpareBuffers) spare_.push_back(std::move(buffer));
  }
  task->wait();
  spare_.clear();
  if (result_ != DiskResult::kDone) items->clear();
  return result_;
}

}  // namespace dunmarsh
