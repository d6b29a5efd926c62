// Power loss: the operations run on a file system in memory that can be cut at any
// change, forgetting every write no sync covered and tearing a sector of the last one.
// Every such state must reopen with all the steps acknowledged before the cut and at most
// the step in flight besides, whole, with a sound check and no work file left.
#include <gtest/gtest.h>

#include "platform/files/mem_env.h"
#include "tests/reliability/fixture.h"
#include "tests/support/power_loss_env.h"

namespace vortel::reliability {
namespace {

using testing::PowerLossEnv;

constexpr const char* kDir = "/d";

PowerLossEnv::Image fixture(const Trace& trace) {
  files::MemEnv mem;
  make_table(mem, kDir, trace.memo, trace.indexed, trace.rows);
  PowerLossEnv::Image image;
  const std::vector<files::DirEntry> entries = mem.list(kDir).value();
  for (const files::DirEntry& e : entries) {
    const std::string path = std::string(kDir) + "/" + e.name;
    image[path] = mem.file(path);
  }
  return image;
}

// What went wrong with the files a cut left, or "" when nothing did.
std::string judge(const PowerLossEnv::Image& image, const Trace& trace,
                  const std::vector<Contents>& states, int acknowledged) {
  files::MemEnv mem;
  for (const auto& [path, bytes] : image) mem.set_file(path, bytes);
  const Reopened r = reopen(mem, kDir, trace.indexed);
  if (!r.opened) return "cannot reopen: " + r.error;
  const bool as_acknowledged = r.rows == states[acknowledged];
  const bool with_next = static_cast<std::size_t>(acknowledged) + 1 < states.size() &&
                         r.rows == states[acknowledged + 1];
  if (!as_acknowledged && !with_next)
    return std::to_string(acknowledged) + " steps acknowledged, found " +
           ::testing::PrintToString(r.rows);
  if (!r.problems.empty()) return r.problems.front();
  for (const std::string& w : r.warnings)
    if (w.find("was rebuilt") == std::string::npos) return "note on opening: " + w;
  const std::vector<std::string> left = work_files(mem, kDir);
  if (!left.empty()) return "work file left after the next open: " + left.front();
  return {};
}

void sweep(const Trace& trace) {
  SCOPED_TRACE(trace.name);
  const PowerLossEnv::Image before = fixture(trace);
  std::vector<Contents> states;
  {
    PowerLossEnv env(before);
    states.push_back(reopen(env, kDir, trace.indexed).rows);
  }
  for (std::size_t n = 1; n <= trace.steps.size(); ++n) {
    Trace part = trace;
    part.steps.resize(n);
    PowerLossEnv env(before);
    run_steps(env, kDir, part, [](int) {});
    const Reopened r = reopen(env, kDir, trace.indexed);
    ASSERT_TRUE(r.opened) << r.error;
    states.push_back(r.rows);
  }

  PowerLossEnv env(before);
  int acknowledged = 0, cuts = 0, violations = 0;
  auto cut = [&] {
    for (int tear = 0; tear <= env.tears(); ++tear) {
      ++cuts;
      const std::string wrong = judge(env.crash_image(tear), trace, states, acknowledged);
      if (!wrong.empty()) {
        ++violations;
        ADD_FAILURE() << "cut at state " << cuts << " (tear " << tear << "): " << wrong;
      }
    }
  };
  env.on_change(cut);
  run_steps(env, kDir, trace, [&](int n) { acknowledged = n; });
  env.on_change({});
  cut();  // after the last step
  tally("power-loss states", cuts);
  tally("power-loss violations", violations);
}

TEST(PowerLoss, EveryCutKeepsWhatWasAcknowledged) {
  for (const Trace& t : engine_traces()) sweep(t);
  for (const Trace& t : long_traces()) sweep(t);
}

}  // namespace
}  // namespace vortel::reliability
