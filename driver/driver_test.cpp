#include "driver/driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>

namespace cbmsim {
namespace {

std::uint64_t fixed_clock() { return 42; }

struct Outcome {
  int status;
  std::string out, err, unread;
};

Outcome run(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out, err;
  Outcome o;
  o.status = real_main(in, out, err, false, fixed_clock);
  o.out = out.str();
  o.err = err.str();
  o.unread.assign(std::istreambuf_iterator<char>(in), {});
  return o;
}

const std::string kDialog = "1\n20\n0.25\n0.5\n0\n1\n0.75\n0.01\n0.05\n0.2\n1\n2\n10\n0\n";

TEST(DriverTest, RunsTheWholeSequenceAndWaitsTwiceForEnter) {
  Outcome o = run(kDialog + "\nanything at all\nnot read\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.unread, "not read\n");
  // Two clearings of the screen: before the results page and after it.
  ASSERT_EQ(std::count(o.out.begin(), o.out.end(), '\f'), 2);
  EXPECT_NE(o.out.find("длп продолжения чтения таблицы нажать ENTER\n\f"), std::string::npos);
  EXPECT_NE(o.out.find("\f           ***** трудозатраты"), std::string::npos);
}

TEST(DriverTest, EndOfInputAtTheWaitsCountsAsEnter) {
  Outcome o = run(kDialog);
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("удельная трудоемкость ТЭ,чел.час /Tcp "), std::string::npos);
}

TEST(DriverTest, EndOfInputInTheDialogComputesNothing) {
  Outcome o = run("1\n20\n0.25\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "cbmsim: ввод закончился раньше, чем были даны все ответы; расчёт не выполнен\n");
  EXPECT_EQ(o.out.find('\f'), std::string::npos);  // no page shown
}

}  // namespace
}  // namespace cbmsim
