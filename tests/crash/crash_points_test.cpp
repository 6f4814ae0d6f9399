// The crash-point suite: a synchronisation of a plain-mod game, a 7 Days to
// Die server and a Valheim profile is killed (SIGKILL) at chosen points, by
// the byte count of its downloads, by the count of files it writes or
// deletes, or around the saves of its records, and then runs again to the
// end. After every kill the records must tell the truth about the disk and
// no original of the player may be lost; after the next run nothing stray is
// left and the disk is exactly what a run without the kill leaves. The next
// run goes either on to the step that was cut off, or back to the step
// before it (a player who switched servers and comes back while the old
// server's mods were being removed), and from there on to the end.
//
// TWK_CRASH_POINTS sets how many points are run; unset, the whole suite of
// 240 runs, as it does in every run of the C++ suite (half a minute, two
// under the sanitizers).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "base/files.h"
#include "crash/crash_world.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::Scene;
using test::SceneKind;
using test::Snapshot;

// The three kinds of kill points.
enum class Kind { bytes, files, saves };
const char* kindName(Kind k) { return k == Kind::bytes ? "bytes" : k == Kind::files ? "files" : "saves"; }

std::vector<std::string> diff(const Snapshot& want, const Snapshot& got) {
  std::vector<std::string> out;
  for (const auto& l : want) {
    if (!got.count(l)) out.push_back("missing " + l);
  }
  for (const auto& l : got) {
    if (!want.count(l)) out.push_back("extra " + l);
  }
  return out;
}

// What an uninterrupted run of a scene leaves after each step, and how much
// work each step does.
struct Reference {
  std::vector<Snapshot> after;
  std::vector<std::map<std::string, int64_t>> counts;
};

const Reference& reference(SceneKind kind) {
  static std::map<SceneKind, Reference> refs;
  auto it = refs.find(kind);
  if (it != refs.end()) return it->second;
  Reference ref;
  auto s = test::makeScene(kind);
  for (size_t i = 0; i < s->steps.size(); ++i) {
    s->steps[i].serve();
    test::Outcome o = test::runRunner(s->base(), s->home(), s->url(), s->steps[i].game, "", true);
    EXPECT_EQ(o.code, 0) << test::sceneName(kind) << " step " << i + 1;
    std::map<std::string, int64_t> c;
    if (o.counts.is_object()) {
      for (const auto& [k, v] : o.counts.items()) c[k] = v.get<int64_t>();
    }
    ref.counts.push_back(c);
    ref.after.push_back(s->snapshot(true));
  }
  // The last step removes the mods: everything of the player's is back.
  for (const auto& p : s->originalsBack()) ADD_FAILURE() << test::sceneName(kind) << ": " << p;
  return refs.emplace(kind, std::move(ref)).first->second;
}

struct Point {
  SceneKind scene;
  size_t step;
  Kind kind;
  std::string stop;  // the runner's stop, "bytes:N", "files:N", "staged:N" or "saved:N"
};

std::string describe(const Point& p) {
  return std::string(test::sceneName(p.scene)) + " step " + std::to_string(p.step + 1) + " " + p.stop;
}

// Spreads n points evenly over the scenes and the kinds; within one scene
// and kind, over the whole work of all its steps, so that every step gets
// its share by how much it does.
std::vector<Point> spread(int n) {
  const SceneKind scenes[] = {SceneKind::plain, SceneKind::seven, SceneKind::valheim};
  const Kind kinds[] = {Kind::bytes, Kind::files, Kind::saves};
  std::map<std::pair<int, int>, int> share;
  for (int i = 0; i < n; ++i) ++share[{i % 3, (i / 3) % 3}];
  std::vector<Point> out;
  for (const auto& [at, m] : share) {
    SceneKind scene = scenes[at.second];
    Kind kind = kinds[at.first];
    const Reference& ref = reference(scene);
    // Work per step in this kind; saves count the staged and the renamed
    // moment of each.
    std::vector<int64_t> work;
    for (const auto& c : ref.counts) {
      auto get = [&](const char* k) { return c.count(k) ? c.at(k) : int64_t(0); };
      work.push_back(kind == Kind::bytes ? get("bytes") : kind == Kind::files ? get("files") : 2 * get("saved"));
    }
    int64_t total = 0;
    for (auto w : work) total += w;
    if (total == 0) continue;
    for (int j = 0; j < m; ++j) {
      // The middle of the j-th of m equal parts, from 1 to total.
      int64_t x = std::clamp<int64_t>((2 * j + 1) * total / (2 * m) + 1, 1, total);
      size_t step = 0;
      while (x > work[step]) x -= work[step++];
      std::string stop;
      if (kind == Kind::bytes) {
        stop = "bytes:" + std::to_string(x);
      } else if (kind == Kind::files) {
        stop = "files:" + std::to_string(x);
      } else {
        stop = (x % 2 ? "staged:" : "saved:") + std::to_string((x + 1) / 2);
      }
      out.push_back({scene, step, kind, stop});
    }
  }
  return out;
}

// Where the launcher goes after the kill: on with the step that was cut
// off, or back to the state of the step before it.
enum class Then { on, back };
const char* thenName(Then t) { return t == Then::on ? "on" : "back"; }

// Runs one kill point; the problems found, empty when it held.
std::vector<std::string> runPoint(const Point& p, Then then, bool& killed) {
  std::vector<std::string> problems;
  const Reference& ref = reference(p.scene);
  auto s = test::makeScene(p.scene);
  std::string err;
  for (size_t i = 0; i < p.step; ++i) {
    s->steps[i].serve();
    if (!test::syncInProcess(s->steps[i].game, err)) return {"step before the kill failed: " + err};
  }
  const test::SceneStep& step = s->steps[p.step];
  step.serve();
  test::Outcome o = test::runRunner(s->base(), s->home(), s->url(), step.game, p.stop, false);
  killed = o.stopped;
  if (!o.stopped && o.code != 0) return {"the run to be killed failed, exit code " + std::to_string(o.code)};

  // At the kill: the records tell the truth, nothing of the player's is
  // lost, and a plan that says "ready" is right.
  for (const auto& h : s->honest(step.game)) problems.push_back("after the kill: " + h);
  if (s->ready(step.game)) {
    Snapshot want, got;
    for (const auto& l : ref.after[p.step]) {
      if (s->plannedPath(l) && l.find(".tmp ") == std::string::npos) want.insert(l);
    }
    for (const auto& l : s->snapshot(false)) {
      if (s->plannedPath(l)) got.insert(l);
    }
    for (const auto& d : diff(want, got)) problems.push_back("plan says ready after the kill, but " + d);
  }

  // Notes and unpacked leftovers go with the run that finishes; only
  // archives of the cut-off download, each with the validator it goes on
  // with, may stay for the next one.
  auto leftInDownloads = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(s->base() / "data" / "dl", ec)) {
      const fs::path& left = e.path();
      const bool archive = left.extension() == ".zip";
      const bool validator = left.extension() == ".range" && left.stem().extension() == ".zip" &&
                             fs::exists(left.parent_path() / left.stem());
      if (!archive && !validator) problems.push_back("left in the download folder: " + left.string());
    }
  };
  // The remaining steps from the one given, and the end every way reaches.
  auto runToEnd = [&](size_t from) {
    for (size_t i = from; i < s->steps.size(); ++i) {
      s->steps[i].serve();
      if (!test::syncInProcess(s->steps[i].game, err)) {
        problems.push_back("step " + std::to_string(i + 1) + " failed: " + err);
        return;
      }
    }
    for (const auto& d : diff(ref.after.back(), s->snapshot(true))) problems.push_back("at the end: " + d);
    for (const auto& b : s->originalsBack()) problems.push_back("at the end: " + b);
  };

  if (then == Then::back) {
    // The launcher starts again and the player goes back to the server of
    // the step before: its state must come back whole, then the steps run
    // on from there.
    const test::SceneStep& prev = s->steps[p.step - 1];
    prev.serve();
    if (!test::syncInProcess(prev.game, err)) {
      problems.push_back("the way back failed: " + err);
      return problems;
    }
    for (const auto& h : s->honest(prev.game)) problems.push_back("after the way back: " + h);
    for (const auto& w : s->whole()) problems.push_back("after the way back: " + w);
    if (!s->ready(prev.game)) problems.push_back("after the way back the plan is not ready");
    if (s->sameFromAnywhere()) {
      for (const auto& d : diff(ref.after[p.step - 1], s->snapshot(true))) {
        problems.push_back("after the way back: " + d);
      }
    }
    leftInDownloads();
    runToEnd(p.step);
    return problems;
  }

  // The launcher starts again and synchronises to the end.
  if (!test::syncInProcess(step.game, err)) {
    problems.push_back("the next run failed: " + err);
    return problems;
  }
  for (const auto& d : diff(ref.after[p.step], s->snapshot(true))) problems.push_back("after the next run: " + d);
  for (const auto& w : s->whole()) problems.push_back("after the next run: " + w);
  leftInDownloads();
  runToEnd(p.step + 1);
  return problems;
}

int pointCount() {
  const char* v = std::getenv("TWK_CRASH_POINTS");
  constexpr int whole = 240;
  int n = v && *v ? std::atoi(v) : whole;
  return n > 0 ? n : whole;
}

TEST(CrashPoints, KilledAnywhereConverges) {
  const std::vector<Point> points = spread(pointCount());
  ASSERT_FALSE(points.empty());
  struct Tally {
    int run = 0, killed = 0, held = 0;
  };
  std::map<std::string, Tally> tally;
  for (const auto& p : points) {
    // The first step has no step before it to go back to.
    for (Then then : {Then::on, Then::back}) {
      if (then == Then::back && p.step == 0) continue;
      bool killed = false;
      auto problems = runPoint(p, then, killed);
      for (const std::string& key : {std::string(kindName(p.kind)), std::string(test::sceneName(p.scene)),
                                     std::string("then ") + thenName(then)}) {
        auto& t = tally[key];
        ++t.run;
        t.killed += killed;
        t.held += problems.empty();
      }
      EXPECT_TRUE(killed) << describe(p) << ": the run ended before its kill point";
      if (!problems.empty()) {
        std::string text;
        for (size_t i = 0; i < problems.size() && i < 8; ++i) text += "\n  " + problems[i];
        if (problems.size() > 8) text += "\n  … " + std::to_string(problems.size() - 8) + " more";
        ADD_FAILURE() << describe(p) << ", then " << thenName(then) << text;
      }
    }
  }
  std::cout << "kill points: " << points.size() << "\n";
  for (const auto& [key, t] : tally) {
    std::cout << "  " << key << ": run " << t.run << ", killed " << t.killed << ", held " << t.held << "\n";
  }
}

}  // namespace
}  // namespace twk
