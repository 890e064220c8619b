/*
 * Checks the writers as a caller uses them: look one up by name, then pass it a stream with a file
 * name, a study result and a date. The text formats go to a string stream with an empty file name
 * and are judged by how they begin. The workbook needs a real file, so it goes through an
 * OutputFile and its commit.
 */
#include "batch/outputs/output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "batch/outputs/output_file.hpp"
#include "batch/outputs/xlsx.hpp"
#include "batch/testing/output_fixtures.hpp"

namespace cbmsim {
namespace {

TEST(Writers, EachNameFindsItsFormat) {
  struct Case {
    std::string_view name;
    bool standard_output;
    std::string_view start;  // how what it writes begins
  };
  const Case cases[] = {
      {"table", true, "                       РЕЗУЛЬТАТЫ"},
      {"csv", true, "point,HT,KO,"},
      {"json", true, "{\n  \"study\": {\"VV\": 1, \"MM\": 1000,"},
      {"summary", true, "вариант: периодичность контроля параметра постоянна\n"},
      {"plot", false, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "},
      {"report", false, "<!DOCTYPE html>\n<html lang=\"ru\">"},
  };
  const StudyResult result = plain_fixture();
  for (const Case& c : cases) {
    const Writer* writer = find_writer(c.name);
    // Stops the test here, since the next lines dereference the pointer.
    ASSERT_NE(writer, nullptr) << c.name;
    EXPECT_EQ(writer->name, c.name);
    EXPECT_EQ(writer->standard_output, c.standard_output) << c.name;
    std::ostringstream out;
    std::string reason;
    EXPECT_TRUE(writer->write({out, ""}, result, {"1 мая 2024"}, reason)) << c.name << ": " << reason;
    EXPECT_EQ(out.str().substr(0, c.start.size()), c.start) << c.name;
  }
  // The six cases above and "xlsx", which has a test of its own; a new writer changes this count.
  EXPECT_EQ(writers().size(), 7u);
  EXPECT_EQ(find_writer("svg"), nullptr);
  EXPECT_EQ(find_writer(""), nullptr);
}

TEST(Writers, TheReportShowsTheDateItIsGiven) {
  std::ostringstream out;
  std::string reason;
  ASSERT_TRUE(find_writer("report")->write({out, ""}, plain_fixture(), {"2 июня 2031"}, reason));
  EXPECT_NE(out.str().find("Дата: 2 июня 2031."), std::string::npos);
}

TEST(Writers, TheWorkbookGoesToAFileByItsName) {
  const Writer& xlsx = *find_writer("xlsx");
  std::ostringstream nowhere;
  std::string reason;
  // Must fail with or without the workbook library, so it comes before the skip.
  EXPECT_FALSE(xlsx.write({nowhere, ""}, plain_fixture(), {}, reason));
  EXPECT_FALSE(reason.empty());
  if (!xlsx_available()) GTEST_SKIP() << "built without libxlsxwriter";

  // Through an output file, as the program writes it: whole at its path once committed.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("cbmsim-writers-test-" + std::to_string(::getpid()) + ".xlsx");
  {
    OutputFile file;
    ASSERT_TRUE(file.open(path.string(), reason)) << reason;
    // target() carries the temporary file's name, which the writer fills by name; commit then
    // renames that file onto the path.
    ASSERT_TRUE(xlsx.write(file.target(), vary_fixture(), {}, reason)) << reason;
    ASSERT_TRUE(file.commit(reason)) << reason;
  }
  std::ifstream in(path, std::ios::binary);
  // Zeroed, so a file shorter than four bytes fails the comparison.
  char magic[4] = {};
  in.read(magic, 4);
  // A workbook is a ZIP archive, and these four bytes open its first entry.
  EXPECT_EQ(std::string(magic, 4), std::string("PK\x03\x04", 4));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace cbmsim
