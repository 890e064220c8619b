// Output files written whole or not at all: the text goes to a temporary
// file beside the target and is renamed onto it only when all of it has been
// written, so a full disk, a failed write or an interrupted run never leaves
// half a plot or half a report, and an existing file is kept until then.
#pragma once

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>

#include "batch/outputs/output.hpp"

namespace cbmsim {

/// A stream buffer that writes to a file descriptor and remembers whether a
/// write failed.
class DescriptorBuffer : public std::streambuf {
 public:
  void attach(int descriptor);
  bool failed() const { return failed_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool drain();

  int descriptor_ = -1;
  bool failed_ = false;
  char buffer_[65536];
};

class OutputFile {
 public:
  OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Checks now that `path` can be written: creates the temporary file `path` + ".tmp-XXXXXX" in the
  /// same directory (mkstemp) and keeps it open. False with a reason when it cannot.
  /// A path that names something other than a regular file (a device such as /dev/null, a pipe) is
  /// written directly: it cannot be replaced, and nothing half-written stays behind in it.
  bool open(const std::string& path, std::string& reason);
  std::ostream& stream();                     ///< writes go to the temporary file
  const std::string& temporary_path() const;  ///< for writers that need a file name (a workbook library)
  OutputTarget target();                      ///< the stream and the temporary file's name, for a Writer
  /// Flushes, closes and renames the temporary file onto `path`. False with a reason on any failure
  /// (then the temporary file is removed and an existing file at `path` is untouched).
  bool commit(std::string& reason);
  ~OutputFile();  ///< removes the temporary file unless committed

 private:
  void discard();

  std::string target_;     ///< where the file goes (a symbolic link resolved)
  std::string temporary_;  ///< the file written; the target itself when written directly
  int descriptor_ = -1;
  int slot_ = -1;  ///< in the table of pending temporary files; -1: none
  bool direct_ = false;
  DescriptorBuffer buffer_;
  std::ostream stream_;
};

/// Removes every temporary file of an OutputFile not yet committed; async-signal-safe (only unlink
/// on paths kept in a fixed-size table), for a signal handler that ends the run at once.
void remove_pending_outputs() noexcept;

/// Whether two paths name the same file: the same device and inode when both exist, else the same
/// path once "." and ".." and symbolic links of the existing part are resolved.
bool same_file(const std::string& a, const std::string& b);

}  // namespace cbmsim
