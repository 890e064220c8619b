#include "batch/cli/template.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "batch/cli/cli.hpp"
#include "batch/cli/options.hpp"
#include "batch/cli/studyfile.hpp"
#include "batch/outputs/words.hpp"
#include "batch/testing/sample_studies.hpp"

namespace cbmsim {
namespace {

/// The study a template reads as, with MM required as in a file of its own.
STUDY read_template(int VV) {
  std::vector<std::string> faults;
  const StudyFile file = read_study_file("template", study_template(VV), false, faults);
  EXPECT_TRUE(faults.empty()) << VV << ": " << (faults.empty() ? "" : faults.front());
  return file.study;
}

TEST(Template, EachVariantReadsAsItsExampleStudy) {
  struct Case {
    int VV;
    std::string_view example;
  };
  // Variant 2 has no example of its own: it takes variant 1's values.
  const Case cases[] = {{1, "variant1-normal.study"},
                        {2, "variant1-normal.study"},
                        {3, "variant3-weibull.study"},
                        {4, "variant4-lognormal.study"}};
  for (const Case& c : cases) {
    STUDY expected = example_study(c.example);
    expected.VV = static_cast<std::int16_t>(c.VV);
    const STUDY read = read_template(c.VV);
    for (const EntryInfo& entry : kEntries) {
      if (!entry_asked(entry.entry, expected)) continue;
      EXPECT_EQ(get_entry(read, entry.entry), get_entry(expected, entry.entry)) << c.VV << " " << entry.name;
    }
  }
}

TEST(Template, EveryEntryUnderTheDialogsQuestion) {
  for (int VV = kFirstVariant; VV <= kLastVariant; ++VV) {
    const std::string text = study_template(VV);
    const STUDY study = read_template(VV);
    for (const EntryInfo& entry : kEntries) {
      const std::string question = "\n# " + entry_question(entry.entry) + "\n";
      const std::size_t at = text.find(question);
      ASSERT_NE(at, std::string::npos) << VV << " " << entry.name;
      // The first line after the question's comments is the entry's own,
      // commented out where the variant does not ask it.
      std::istringstream after(text.substr(at + question.size()));
      std::string line;
      while (std::getline(after, line) && line.rfind("#   ", 0) == 0) {
      }
      const bool asked = entry_asked(entry.entry, study);
      if (!asked) {
        ASSERT_EQ(line.rfind("# (только при ", 0), 0u) << VV << " " << entry.name << ": " << line;
        std::getline(after, line);
      }
      EXPECT_EQ(line.rfind(std::string(asked ? "" : "# ") + std::string(entry.name) + " = ", 0), 0u)
          << VV << " " << entry.name << ": " << line;
    }
  }
  // The variants are listed under the question that chooses one.
  EXPECT_NE(study_template(1).find("\n#   3- с введением дополнительной категории ТС"), std::string::npos);
}

TEST(Template, TheOptionPrintsItWithOrWithoutAVariant) {
  struct Case {
    std::vector<std::string> args;
    int VV;
  };
  const Case cases[] = {{{"--template"}, 1}, {{"--template", "3"}, 3}, {{"--template=4"}, 4}, {{"--template", "2"}, 2}};
  for (const Case& c : cases) {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(batch_main(c.args, in, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), study_template(c.VV)) << c.args.back();
    EXPECT_EQ(err.str(), "");
  }
  // A next argument that is not digits is not the variant.
  std::vector<std::string> faults;
  const Options options = parse_options({"--template", "study.txt"}, faults);
  EXPECT_TRUE(faults.empty());
  EXPECT_EQ(options.study_template, 1u);
  EXPECT_EQ(options.study, "study.txt");
  parse_options({"--template", "5"}, faults);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0], "cbmsim-batch: --template: \"5\" — ожидается целое число от 1 до 4");
}

}  // namespace
}  // namespace cbmsim
