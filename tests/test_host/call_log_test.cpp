// The call log's plans across clear(): a fault or interleaving fires once at most, and one planned
// but not yet fired counts its occurrence from the clear.
#include "integrations/test_host/call_log.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace {

using integrations::test_host::CallLog;
using integrations::test_host::Fault;
using integrations::test_host::Interleaving;

// One step of a pass through the log: plan a fault, make a call, or clear the log. A call names
// the text of the fault it must raise, or "" for none.
struct Step {
  enum Kind { plan, call, clear } kind;
  int occurrence;
  std::string text;
};

Step plan(int occurrence, std::string text) { return {Step::plan, occurrence, std::move(text)}; }
Step call_raising(std::string text) { return {Step::call, 0, std::move(text)}; }
Step call_raising_nothing() { return {Step::call, 0, ""}; }
Step clear() { return {Step::clear, 0, ""}; }

// The text of the fault that the call raised, "" when it raised none.
std::string raised_by(CallLog& log) {
  try {
    log.enter("records.save_connector", nullptr);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

TEST(CallLogTest, AFaultFiresOnceAndOnePlannedButNotFiredCountsFromTheClear) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      {"a fired fault does not fire again once the count comes round",
       {plan(1, "first pass"), call_raising("first pass"), clear(), call_raising_nothing(),
        call_raising_nothing()}},
      {"each pass's own fault fires in its pass",
       {plan(1, "first pass"), call_raising("first pass"), clear(), plan(1, "second pass"),
        call_raising("second pass"), call_raising_nothing()}},
      {"a fault not yet fired counts from the clear",
       {plan(2, "late"), call_raising_nothing(), clear(), call_raising_nothing(),
        call_raising("late"), call_raising_nothing()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallLog log;
    int index = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE("step " + std::to_string(index++));
      switch (step.kind) {
        case Step::plan:
          log.plan_fault(Fault{"records.save_connector", step.occurrence, "Error", step.text});
          break;
        case Step::call:
          EXPECT_EQ(raised_by(log), step.text);
          break;
        case Step::clear:
          log.clear();
          EXPECT_TRUE(log.calls().empty());
          break;
      }
    }
  }
}

TEST(CallLogTest, AnInterleavingRunsOnceAcrossAClear) {
  CallLog log;
  int runs = 0;
  log.plan_interleaving(Interleaving{"records.save_connector", 1, [&runs] { ++runs; }});

  log.enter("records.save_connector", nullptr);
  log.clear();
  log.enter("records.save_connector", nullptr);

  EXPECT_EQ(runs, 1);
}

}  // namespace
