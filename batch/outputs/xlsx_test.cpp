#include "batch/outputs/xlsx.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "batch/testing/output_fixtures.hpp"

namespace cbmsim {
namespace {

std::string temporary_name(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("cbmsim-xlsx-test-" + std::to_string(::getpid()) + name)).string();
}

TEST(Workbook, WritesToAnyPathAZipFile) {
  const std::string path = temporary_name(".tmp-Ab12Cd");  // a temporary's name, not ending in .xlsx
  std::string reason;
  if (!xlsx_available()) {
    EXPECT_FALSE(write_xlsx(path, plain_fixture(), reason));
    EXPECT_EQ(reason, "запись книги XLSX недоступна: программа собрана без libxlsxwriter");
    EXPECT_FALSE(std::filesystem::exists(path));
    GTEST_SKIP() << "built without libxlsxwriter";
  }
  ASSERT_TRUE(write_xlsx(path, vary_fixture(), reason)) << reason;
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), std::string("PK\x03\x04", 4));
  std::filesystem::remove(path);
}

TEST(Workbook, UnwritablePathIsRefusedWithAReasonAndNothingOnStandardError) {
  if (!xlsx_available()) GTEST_SKIP() << "built without libxlsxwriter";
  const std::string path = temporary_name("-no-such-dir") + "/r.xlsx";
  // Standard error into a file for the call: the library prints its own
  // lines there on a failure unless it is kept from it.
  const std::string err_path = temporary_name("-stderr");
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  std::FILE* err = std::fopen(err_path.c_str(), "w");
  ASSERT_TRUE(saved >= 0 && err != nullptr);
  ::dup2(::fileno(err), STDERR_FILENO);
  std::string reason;
  const bool written = write_xlsx(path, plain_fixture(), reason);
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::fclose(err);
  EXPECT_FALSE(written);
  // The caller names the file; the reason says what failed, in one line.
  EXPECT_EQ(reason, "не удалось записать книгу: ошибка записи файла или временного файла (нет места или доступа?)");
  EXPECT_EQ(std::filesystem::file_size(err_path), 0u);
  std::filesystem::remove(err_path);
}

}  // namespace
}  // namespace cbmsim
