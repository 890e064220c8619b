/*
 * Exercises OutputFile, remove_pending_outputs and same_file on real files in a directory made
 * afresh for each test. The OutputFile tests follow one path: open, write through stream(), then
 * commit or let the object go. Afterwards they usually compare both the target's text and the set
 * of names in the directory, because a temporary file left behind would not show in the text
 * alone.
 */
#include "batch/outputs/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace cbmsim {
namespace {

namespace fs = std::filesystem;

/// A fresh directory, removed with everything in it at the end.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable buffer; the length stays the
    // same and the string remains valid.
    std::string name = (fs::temp_directory_path() / "cbmsim-output-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    // Set only once mkdtemp has succeeded, so TearDown cannot remove a directory this test did not
    // create.
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  /// The names in the directory.
  std::set<std::string> names() const {
    std::set<std::string> result;
    // The iterator skips "." and "..", and the set makes comparisons independent of the order in
    // which entries are listed.
    for (const auto& entry : fs::directory_iterator(dir_)) result.insert(entry.path().filename().string());
    return result;
  }
  // A file that cannot be opened reads as an empty string, so telling missing from empty takes
  // names() as well.
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the next line runs.
  static void write(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

  fs::path dir_;
};

TEST_F(OutputFileTest, CommitPutsTheWholeTextInPlaceOfTheOldFile) {
  write(path("p.svg"), "old");
  ::chmod(path("p.svg").c_str(), 0640);
  OutputFile file;
  std::string reason;
  ASSERT_TRUE(file.open(path("p.svg"), reason)) << reason;
  // Until the commit the text is in a temporary file beside the target.
  EXPECT_EQ(file.temporary_path().rfind(path("p.svg.tmp-"), 0), 0u);
  // mkstemp swaps six X for six other characters, so the suffix is unknown but the length is
  // fixed.
  EXPECT_EQ(file.temporary_path().size(), path("p.svg.tmp-XXXXXX").size());
  const std::string text(200000, 'x');  // more than one buffer
  file.stream() << text << "end";
  // The 200003 bytes exceed the 65536-byte buffer, so part of the text has already left it, yet
  // the target still holds the old text.
  EXPECT_EQ(contents(path("p.svg")), "old");
  EXPECT_TRUE(file.commit(reason)) << reason;
  EXPECT_EQ(contents(path("p.svg")), text + "end");
  EXPECT_EQ(names(), std::set<std::string>{"p.svg"});
  // mkstemp creates its file with mode 0600, so finding 0640 shows that the old file's mode was
  // carried over.
  struct stat info {};
  ASSERT_EQ(::stat(path("p.svg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);  // the mode of the file it replaced
}

TEST_F(OutputFileTest, ANewFileGetsTheModeOfANewFile) {
  // The mask belongs to the whole process, so it is pinned to make the expected mode known: 0666
  // without 022 is 0644.
  const mode_t mask = ::umask(022);
  {
    OutputFile file;
    std::string reason;
    ASSERT_TRUE(file.open(path("new.svg"), reason)) << reason;
    file.stream() << "x";
    ASSERT_TRUE(file.commit(reason)) << reason;
  }
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(path("new.svg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(OutputFileTest, WithoutACommitNothingChanges) {
  write(path("p.svg"), "old");
  {
    // The inner block makes the destructor run before the checks below.
    OutputFile file;
    std::string reason;
    ASSERT_TRUE(file.open(path("p.svg"), reason)) << reason;
    // Proves the temporary file existed, so its absence later means it was removed, not that it
    // was never made.
    ASSERT_TRUE(fs::exists(file.temporary_path()));
    file.stream() << "new";
  }
  EXPECT_EQ(contents(path("p.svg")), "old");
  EXPECT_EQ(names(), std::set<std::string>{"p.svg"});
}

TEST_F(OutputFileTest, AFailedWriteIsNotCommitted) {
  write(path("p.svg"), "old");
  OutputFile file;
  std::string reason;
  ASSERT_TRUE(file.open(path("p.svg"), reason)) << reason;
  file.stream() << "half";
  // This marks only the ostream; the DescriptorBuffer has seen no failed write, so commit must
  // look at the stream's state too.
  file.stream().setstate(std::ios::failbit);  // as a writer that gave up
  EXPECT_FALSE(file.commit(reason));
  EXPECT_EQ(reason, "не удается записать файл");
  EXPECT_EQ(contents(path("p.svg")), "old");
  EXPECT_EQ(names(), std::set<std::string>{"p.svg"});
  // The failed commit already closed the file, so a second one reports that nothing is open.
  EXPECT_FALSE(file.commit(reason));
  EXPECT_EQ(reason, "файл не открыт");
}

TEST_F(OutputFileTest, PathsThatCannotBeWrittenAreRefusedAtOpen) {
  struct Case {
    std::string path;
    std::string reason;
  };
  fs::create_directory(path("sub"));
  const Case cases[] = {
      {"", "пустое имя файла"},
      {path("sub"), "это каталог"},
      {path("missing/p.svg"), "не удается открыть файл для записи"},
      {path(std::string(5000, 'n')), "слишком длинный путь"},
  };
  for (const Case& c : cases) {
    OutputFile file;
    std::string reason;
    EXPECT_FALSE(file.open(c.path, reason)) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
    // A caller that ignores the refusal finds a stream in an error state, not one that seems to
    // accept text.
    EXPECT_FALSE(file.stream().good());
  }
  EXPECT_EQ(names(), std::set<std::string>{"sub"});
}

TEST_F(OutputFileTest, ASymbolicLinkKeepsPointingAtTheNewText) {
  write(path("real.svg"), "old");
  fs::create_symlink(path("real.svg"), path("link.svg"));
  OutputFile file;
  std::string reason;
  // open resolves the link first; renaming onto link.svg itself would replace the link and leave
  // real.svg with the old text.
  ASSERT_TRUE(file.open(path("link.svg"), reason)) << reason;
  file.stream() << "new";
  ASSERT_TRUE(file.commit(reason)) << reason;
  EXPECT_TRUE(fs::is_symlink(path("link.svg")));
  EXPECT_EQ(contents(path("real.svg")), "new");
  EXPECT_EQ(names(), (std::set<std::string>{"link.svg", "real.svg"}));
}

TEST_F(OutputFileTest, ADeviceIsWrittenInPlace) {
  OutputFile null;
  std::string reason;
  ASSERT_TRUE(null.open("/dev/null", reason)) << reason;
  EXPECT_EQ(null.temporary_path(), "/dev/null");
  null.stream() << "anything";
  EXPECT_TRUE(null.commit(reason)) << reason;
  // A rename onto this path would have put a regular file where the device was.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  OutputFile full;
  ASSERT_TRUE(full.open("/dev/full", reason)) << reason;
  // Opening /dev/full succeeds and writing to it fails for lack of space; this short text fits the
  // buffer, so the error surfaces at commit.
  full.stream() << "anything";
  EXPECT_FALSE(full.commit(reason));
  EXPECT_EQ(reason, "не удается записать файл");
}

TEST_F(OutputFileTest, PendingTemporaryFilesAreRemovedForASignalHandler) {
  OutputFile done, pending;
  std::string reason;
  ASSERT_TRUE(done.open(path("done.svg"), reason)) << reason;
  ASSERT_TRUE(pending.open(path("pending.svg"), reason)) << reason;
  done.stream() << "done";
  ASSERT_TRUE(done.commit(reason));
  pending.stream() << "half";
  // Called while both objects are alive, as a signal handler would, so no destructor has cleaned
  // up yet.
  remove_pending_outputs();
  EXPECT_EQ(names(), std::set<std::string>{"done.svg"});
  EXPECT_EQ(contents(path("done.svg")), "done");
  // The slots are free again for later files.
  for (int i = 0; i < 40; ++i) {
    OutputFile again;
    ASSERT_TRUE(again.open(path("again.svg"), reason)) << i << ": " << reason;
  }
}

TEST_F(OutputFileTest, SameFileByPathAndByInode) {
  write(path("a"), "a");
  write(path("b"), "b");
  fs::create_directory(path("d"));
  fs::create_symlink(path("a"), path("link"));
  // A hard link is no symbolic link to resolve; only the device and inode show that the two names
  // are one file.
  ASSERT_EQ(::link(path("a").c_str(), path("hard").c_str()), 0);
  struct Case {
    std::string first, second;
    bool same;
  };
  const Case cases[] = {
      {path("a"), path("a"), true},
      {path("a"), path("d/../a"), true},
      {path("a"), path("link"), true},
      {path("a"), path("hard"), true},
      {path("a"), path("b"), false},
      {path("new"), path("new"), true},
      {path("new"), path("d/../new"), true},
      {path("new"), path("d/new"), false},
      {path("new"), path("a"), false},
      // Not there yet, spelt relative and absolute: the same folder and name.
      {fs::relative(path("new")).string(), "./" + fs::relative(path("new")).string(), true},
      {fs::relative(path("new")).string(), path("new"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_file(c.first, c.second), c.same) << c.first << " " << c.second;
    // The answer must not depend on which argument exists, so both orders are tried.
    EXPECT_EQ(same_file(c.second, c.first), c.same) << c.second << " " << c.first;
  }
  // A bare name in the current folder, which no part of exists yet.
  const fs::path before = fs::current_path();
  // The current directory is shared by the whole process; it is put back below, before TearDown
  // removes this one.
  fs::current_path(path(""));
  EXPECT_TRUE(same_file("new.svg", "./new.svg"));
  EXPECT_TRUE(same_file("new.svg", path("new.svg")));
  EXPECT_FALSE(same_file("new.svg", "d/new.svg"));
  fs::current_path(before);
}

}  // namespace
}  // namespace cbmsim
