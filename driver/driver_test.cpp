#include "driver/driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>

#include "console/console.hpp"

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

TEST(DriverTest, CyclesEndedByThePrecisionOfTheNumbersAreNamedAfterThePages) {
  // Variant 2 under the uniform law with NK 0.2 and ZAW 0.3: in a cycle
  // whose deviation factor stays below 1 / (1 + sqrt(3) NK) the residual
  // margin only shrinks, until it is below the precision of a double.
  const std::string stalling = "2\n1000\n0.15\n0.3\n0.2\n4\n0.9\n0.01\n0.05\n0.2\n1\n2\n10\n0.3\n";
  const Outcome o = run(stalling + "\n\n");
  EXPECT_EQ(o.status, 0);
  const std::size_t labour = o.out.find("\f           ***** трудозатраты");
  const std::size_t warning = o.out.find("внимание: при периодичности 0.15, 0.18, 0.21, 0.24, 0.27, 0.3 циклы");
  ASSERT_NE(warning, std::string::npos);
  EXPECT_GT(warning, labour);
  EXPECT_NE(o.out.find("число проверок там\nне модели"), std::string::npos);
  // Variant 2 under the Weibull law, NK 0.3, ZAW 0.5 at 0.15 (LOMA 1): the
  // model's KO is 369, the rule ends its cycles at about 25.
  const std::string weibull = "2\n1000\n0.15\n0.15\n0.3\n3\n1\n0.9\n0.01\n0.05\n0.2\n1\n2\n10\n0.5\n";
  EXPECT_NE(run(weibull + "\n\n").out.find("внимание: при периодичности 0.15, 0.15, 0.15, 0.15, 0.15, 0.15"),
            std::string::npos);
  // Without deviation a new rate every interval ends the cycle within a few
  // steps, in the model too: no such line.
  const std::string undeviated = "2\n1000\n0.15\n0.3\n0.3\n3\n1\n0.9\n0.01\n0.05\n0.2\n1\n2\n10\n0\n";
  EXPECT_EQ(run(undeviated + "\n\n").out.find("внимание"), std::string::npos);
  EXPECT_EQ(run(kDialog + "\n\n").out.find("внимание"), std::string::npos);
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

// A cycle that cannot end (a study made to reach the interval bound, past
// the entry checks) ends the run with one line and no page.
TEST(DriverTest, EndlessCycleEndsTheRunWithOneLineAndNoPage) {
  cbmsim::Run run;
  run.study.VV = 1;
  run.study.MM = 1;
  run.study.NN = 1e-8;
  run.study.DS = 1e-8;
  run.study.ZZZZ = 4;
  run.study.AP = 0.9;
  run.study.TVOS = 0.2;
  std::istringstream in("\n\n");
  std::ostringstream out, err;
  Console console(in, out, false);
  EXPECT_EQ(run_study(console, run, err, fixed_clock), 1);
  EXPECT_EQ(err.str(), "cbmsim: расчёт прерван: при периодичности 1E-08 цикл не закончился за 10000000 интервалов\n");
  EXPECT_EQ(out.str(), "");
}

/// An output that accepts `room` bytes and then fails, as a full disk does.
class FullDisk : public std::streambuf {
 public:
  explicit FullDisk(std::size_t room) : room_(room) {}

 protected:
  int_type overflow(int_type c) override {
    if (room_ == 0) return traits_type::eof();
    --room_;
    return c;
  }

 private:
  std::size_t room_;
};

TEST(DriverTest, FailedWriteEndsTheRunWithOneLine) {
  for (const std::size_t room : {std::size_t{0}, std::size_t{300}, std::size_t{2000}}) {
    SCOPED_TRACE(room);
    FullDisk disk(room);
    std::ostream out(&disk);
    std::istringstream in(kDialog + "\n\n");
    std::ostringstream err;
    EXPECT_EQ(real_main(in, out, err, false, fixed_clock), 1);
    EXPECT_EQ(err.str(), "cbmsim: не удается записать стандартный вывод\n");
  }
}

}  // namespace
}  // namespace cbmsim
