// Whether another user could read the file a symbolic link leads to: the
// link is walked one name at a time, as the kernel walks it, each folder on
// the way checked for that user's search permission and the file at the
// end for read permission, by the permission bits of owner, group and
// others. Access lists are not consulted: where they grant more than the
// bits, the link is refused all the same, which errs on the safe side.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/disk-linux.h"
#include "platform/unique_fd.h"

namespace dunmarsh {
namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMostLinks = 40;

// The user and the groups whose permissions are checked.
struct User {
  uid_t uid;
  std::vector<gid_t> groups;
};

// The groups `uid` is in, by the system's user database; `fallback` alone
// for a user it does not know.
std::vector<gid_t> groupsOf(uid_t uid, gid_t fallback) {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return {fallback};
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
      return {found->pw_gid};
  }
  groups.resize(static_cast<size_t>(count));
  return groups;
}

// Whether `user` has all of `wanted` (4 read, 1 search) on what `st`
// describes.
bool permits(const User& user, const struct stat& st, mode_t wanted) {
  mode_t bits = st.st_mode & 07;
  if (st.st_uid == user.uid) {
    bits = (st.st_mode >> 6) & 07;
  } else if (std::find(user.groups.begin(), user.groups.end(), st.st_gid) != user.groups.end()) {
    bits = (st.st_mode >> 3) & 07;
  }
  return (bits & wanted) == wanted;
}

// The names of `path` in order, without the slashes between them.
std::vector<std::string> namesOf(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return names;
}

UniqueFd openFolder(int at, const char* name) {
  int fd;
  do {
    fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

bool readLink(int at, const char* name, std::string* target) {
  char text[4096];
  const ssize_t length = ::readlinkat(at, name, text, sizeof text);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof text) return false;
  target->assign(text, static_cast<size_t>(length));
  return true;
}

}  // namespace

bool userCouldRead(uid_t uid, gid_t linkGroup, int dirFd, const char* name, FileId* target) {
  if (uid == 0) {
    // Root's link: root could read whatever it leads to.
    struct stat st;
    if (::fstatat(dirFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
    target->volume = static_cast<uint64_t>(st.st_dev);
    target->index = static_cast<uint64_t>(st.st_ino);
    return true;
  }
  const User user{uid, groupsOf(uid, linkGroup)};
  // Where the walk stands (a folder held by its descriptor), and the names
  // still to walk, the next one last.
  UniqueFd here = openFolder(dirFd, ".");
  if (!here) return false;
  std::vector<std::string> pending = {name};
  int links = 0;
  while (!pending.empty()) {
    const std::string next = pending.back();
    pending.pop_back();
    struct stat folder;
    if (::fstat(here.get(), &folder) != 0 || !permits(user, folder, S_IXOTH)) return false;
    if (next == ".") continue;
    struct stat st;
    if (::fstatat(here.get(), next.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
      std::string path;
      if (++links > kMostLinks || !readLink(here.get(), next.c_str(), &path)) return false;
      if (path[0] == '/') {
        here = openFolder(AT_FDCWD, "/");
        if (!here) return false;
      }
      const std::vector<std::string> names = namesOf(path);
      pending.insert(pending.end(), names.rbegin(), names.rend());
      continue;
    }
    if (pending.empty()) {
      if (!S_ISREG(st.st_mode) || !permits(user, st, S_IROTH)) return false;
      target->volume = static_cast<uint64_t>(st.st_dev);
      target->index = static_cast<uint64_t>(st.st_ino);
      return true;
    }
    if (!S_ISDIR(st.st_mode)) return false;
    here = openFolder(here.get(), next.c_str());
    if (!here) return false;
  }
  return false;
}

}  // namespace dunmarsh
