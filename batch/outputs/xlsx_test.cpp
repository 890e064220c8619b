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

TEST(Workbook, UnwritablePathIsRefusedWithAReason) {
  if (!xlsx_available()) GTEST_SKIP() << "built without libxlsxwriter";
  const std::string path = temporary_name("-no-such-dir") + "/r.xlsx";
  std::string reason;
  EXPECT_FALSE(write_xlsx(path, plain_fixture(), reason));
  EXPECT_EQ(reason.rfind("не удалось", 0), 0u) << reason;
  EXPECT_NE(reason.find(path), std::string::npos) << reason;
  EXPECT_EQ(reason.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace cbmsim
