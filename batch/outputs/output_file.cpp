#include "batch/outputs/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace cbmsim {

namespace {

// The temporary files not yet committed. This is the one process-wide table
// of the program, and it has to be: a signal that ends the run at once
// (Ctrl-C in a long study) must remove them, and a signal handler can reach
// only static storage and may only call async-signal-safe functions such as
// unlink (no allocation, no lock). So each path is copied into a fixed slot,
// and a lock-free atomic state per slot tells the handler which slots hold a
// whole path.
constexpr std::size_t kPendingSlots = 16;
constexpr std::size_t kPendingPathBytes = PATH_MAX;

/// Free; being filled or emptied; holding a path; its file removed by
/// remove_pending_outputs (the owner frees it).
enum SlotState : int { kSlotFree = 0, kSlotTaken = 1, kSlotPending = 2, kSlotRemoved = 3 };

struct PendingSlot {
  std::atomic<int> state{kSlotFree};
  char path[kPendingPathBytes] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free state");

PendingSlot pending_slots[kPendingSlots];

/// Copies the path into a free slot; -1 when none is free.
int register_pending(const std::string& path) {
  for (std::size_t i = 0; i < kPendingSlots; ++i) {
    int expected = kSlotFree;
    if (pending_slots[i].state.compare_exchange_strong(expected, kSlotTaken)) {
      std::memcpy(pending_slots[i].path, path.c_str(), path.size() + 1);
      pending_slots[i].state.store(kSlotPending, std::memory_order_release);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void release_pending(int slot) {
  if (slot < 0) return;
  // A handler busy on the slot is removing the file and ending the process:
  // the slot is left to it.
  int expected = kSlotPending;
  if (!pending_slots[slot].state.compare_exchange_strong(expected, kSlotFree)) {
    expected = kSlotRemoved;
    pending_slots[slot].state.compare_exchange_strong(expected, kSlotFree);
  }
}

/// The file mode a newly created file gets: 0666 less the umask. The umask
/// can only be read by setting it; this happens while the outputs are
/// opened, before any worker thread exists.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

bool write_all(int descriptor, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

void DescriptorBuffer::attach(int descriptor) {
  descriptor_ = descriptor;
  failed_ = false;
  setp(buffer_, buffer_ + sizeof buffer_);
}

bool DescriptorBuffer::drain() {
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  if (size > 0 && !failed_) failed_ = descriptor_ < 0 || !write_all(descriptor_, pbase(), size);
  // After a failure the text is dropped: the file is not committed anyway.
  setp(buffer_, buffer_ + sizeof buffer_);
  return !failed_;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

OutputFile::OutputFile() : stream_(&buffer_) { stream_.setstate(std::ios::badbit); }

bool OutputFile::open(const std::string& path, std::string& reason) {
  discard();
  if (path.empty()) {
    reason = "пустое имя файла";
    return false;
  }
  target_ = path;
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    reason = "это каталог";
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    // A device or a pipe: written in place. O_NONBLOCK keeps the open of a
    // pipe without a reader from waiting forever; it then fails at once.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
      reason = "не удается открыть файл для записи";
      return false;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    direct_ = true;
    descriptor_ = descriptor;
    temporary_ = path;
  } else {
    if (exists) {
      if (::access(path.c_str(), W_OK) != 0) {
        reason = "файл защищен от записи";
        return false;
      }
      // The file a symbolic link points to is the one replaced, not the link.
      if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        target_ = resolved;
        std::free(resolved);
      }
    }
    std::string name = target_ + ".tmp-XXXXXX";
    if (name.size() >= kPendingPathBytes) {
      reason = "слишком длинный путь";
      return false;
    }
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0) {
      reason = "не удается открыть файл для записи";
      return false;
    }
    temporary_ = name;
    descriptor_ = descriptor;
    slot_ = register_pending(temporary_);
    if (slot_ < 0) {
      discard();
      reason = "слишком много файлов вывода";
      return false;
    }
    // The file keeps the mode of the one it replaces, or gets that of a new file.
    ::fchmod(descriptor_, exists ? (existing.st_mode & 07777) : new_file_mode());
  }
  buffer_.attach(descriptor_);
  stream_.clear();
  return true;
}

std::ostream& OutputFile::stream() { return stream_; }

const std::string& OutputFile::temporary_path() const { return temporary_; }

OutputTarget OutputFile::target() { return {stream_, temporary_}; }

bool OutputFile::commit(std::string& reason) {
  if (descriptor_ < 0) {
    reason = "файл не открыт";
    return false;
  }
  stream_.flush();
  bool written = stream_.good() && !buffer_.failed();
  // A full disk may show only now, at the latest when the data reaches it.
  if (written && !direct_ && ::fsync(descriptor_) != 0 && errno != EINVAL) written = false;
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0 && errno != EINTR) written = false;
  if (!written) {
    reason = "не удается записать файл";
    discard();
    return false;
  }
  if (!direct_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    reason = "не удается заменить файл";
    discard();
    return false;
  }
  release_pending(slot_);
  slot_ = -1;
  temporary_.clear();
  direct_ = false;
  stream_.setstate(std::ios::badbit);
  return true;
}

void OutputFile::discard() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (!direct_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  release_pending(slot_);
  slot_ = -1;
  temporary_.clear();
  direct_ = false;
  buffer_.attach(-1);
  stream_.setstate(std::ios::badbit);
}

OutputFile::~OutputFile() { discard(); }

void remove_pending_outputs() noexcept {
  for (PendingSlot& slot : pending_slots) {
    int expected = kSlotPending;
    if (slot.state.compare_exchange_strong(expected, kSlotTaken, std::memory_order_acquire)) {
      ::unlink(slot.path);
      slot.state.store(kSlotRemoved, std::memory_order_release);
    }
  }
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  const bool a_exists = ::stat(a.c_str(), &first) == 0;
  const bool b_exists = ::stat(b.c_str(), &second) == 0;
  if (a_exists && b_exists) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  if (a_exists != b_exists) return false;
  // Neither exists yet: the same folder (with its links resolved) and the
  // same name. Made absolute first, so that "a.out" and "./a.out" meet.
  std::error_code a_error, b_error;
  const std::filesystem::path a_path = std::filesystem::weakly_canonical(std::filesystem::absolute(a), a_error);
  const std::filesystem::path b_path = std::filesystem::weakly_canonical(std::filesystem::absolute(b), b_error);
  if (a_error || b_error) return a == b;
  return a_path == b_path;
}

}  // namespace cbmsim
