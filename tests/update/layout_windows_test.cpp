// What only Windows does to the renames of an update: they are written
// through to the disk, and a virus scanner that holds the new program for a
// moment only delays them.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/utf8.h"
#include "core/paths.h"
#include "platform/platform.h"
#include "support/env.h"
#include "update/layout.h"
#include "update/update_run.h"

namespace twk {
namespace {

namespace fs = std::filesystem;

// One MoveFileExW call as this program made it.
struct Move {
  std::wstring to;
  DWORD flags;
};

std::mutex movesMu;
std::vector<Move> moves;
decltype(&MoveFileExW) realMove = nullptr;

BOOL WINAPI seeMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  {
    std::lock_guard<std::mutex> lock(movesMu);
    moves.push_back({to ? to : L"", flags});
  }
  return realMove(from, to, flags);
}

// While it lives, every MoveFileExW call of this program goes through
// seeMove on its way to the system: the program's import slot for it is
// pointed there, and put back at the end.
class MovesSeen {
 public:
  MovesSeen() {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
      auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
      auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
      for (; name->u1.AddressOfData; ++name, ++slot) {
        if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
        auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "MoveFileExW") == 0) slot_ = &slot->u1.Function;
      }
    }
    if (!slot_) return;
    realMove = reinterpret_cast<decltype(&MoveFileExW)>(*slot_);
    put(reinterpret_cast<ULONG_PTR>(&seeMove));
    std::lock_guard<std::mutex> lock(movesMu);
    moves.clear();
  }
  ~MovesSeen() {
    if (slot_) put(reinterpret_cast<ULONG_PTR>(realMove));
  }
  MovesSeen(const MovesSeen&) = delete;
  MovesSeen& operator=(const MovesSeen&) = delete;

  bool ok() const { return slot_ != nullptr; }
  std::vector<Move> seen() const {
    std::lock_guard<std::mutex> lock(movesMu);
    return moves;
  }

 private:
  void put(ULONG_PTR value) {
    DWORD was = 0;
    VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &was);
    *slot_ = value;
    VirtualProtect(slot_, sizeof *slot_, was, &was);
  }

  ULONG_PTR* slot_ = nullptr;
};

TEST(UpdateRenamesOnWindows, AreWrittenThrough) {
  struct Case {
    const char* what;
    std::function<Result<void>(const test::DataRoot&)> run;
    size_t renames;  // how many the step makes
  };
  const std::vector<Case> cases = {
      {"the starter",
       [](const test::DataRoot& root) {
         test::writeText(root.base() / platform::starterName, "starter v1");
         return replaceStarter("starter v2");
       },
       2},
      {"the lone executable",
       [](const test::DataRoot& root) {
         fs::path exe = root.base() / "Tidewick-App.exe";
         test::writeText(exe, "old program");
         return replaceExecutable(exe, "new program");
       },
       2},
      {"a version folder", [](const test::DataRoot&) { return installVersion("0.15.0", "new program"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::DataRoot root;
    MovesSeen spy;
    ASSERT_TRUE(spy.ok()) << "this program imports no MoveFileExW";
    auto r = c.run(root);
    ASSERT_TRUE(r) << r.error().text;
    auto seen = spy.seen();
    ASSERT_EQ(seen.size(), c.renames);
    for (const Move& m : seen) EXPECT_TRUE(m.flags & MOVEFILE_WRITE_THROUGH) << narrow(m.to) << " flags " << m.flags;
  }
}

// Opens the file as soon as it appears and holds it for a while without
// letting others delete or rename it, as a virus scanner does with a new
// file; until then the replacement must wait.
class Scanner {
 public:
  Scanner(fs::path file, std::chrono::milliseconds hold)
      : thread_([this, file = std::move(file), hold] {
          auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          HANDLE h = INVALID_HANDLE_VALUE;
          while (h == INVALID_HANDLE_VALUE && std::chrono::steady_clock::now() < until && !stop_) {
            h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
          }
          if (h == INVALID_HANDLE_VALUE) return;
          held_ = true;
          std::this_thread::sleep_for(hold);
          CloseHandle(h);
        }) {}
  ~Scanner() {
    stop_ = true;
    thread_.join();
  }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;
  bool held() const { return held_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> held_{false};
  std::thread thread_;
};

// The two replacements of a program, the starter's and a lone
// executable's, each run while a scanner holds the new program for the
// time given.
struct Replacement {
  const char* what;
  std::function<Result<void>(const fs::path& program)> replace;
};
const Replacement replacements[] = {
    {"the starter", [](const fs::path&) { return replaceStarter("new program"); }},
    {"the lone executable", [](const fs::path& program) { return replaceExecutable(program, "new program"); }},
};

Result<void> replaceHeld(const Replacement& c, const fs::path& program, std::chrono::milliseconds hold) {
  test::writeText(program, "old program");
  Scanner scanner(withSuffix(program, ".new"), hold);
  Result<void> r = c.replace(program);
  EXPECT_TRUE(scanner.held()) << "the new program was never held";
  return r;
}

TEST(UpdateRenamesOnWindows, WaitForANewProgramHeldForAMoment) {
  for (const Replacement& c : replacements) {
    SCOPED_TRACE(c.what);
    test::DataRoot root;
    const fs::path program = root.base() / platform::starterName;
    Result<void> r = replaceHeld(c, program, std::chrono::milliseconds(250));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(test::contentOf(program), "new program");
    EXPECT_EQ(test::contentOf(withSuffix(program, ".old")), "old program");
    EXPECT_FALSE(fs::exists(withSuffix(program, ".new")));
  }
}

TEST(UpdateRenamesOnWindows, ANewProgramHeldForLongerPutsThePresentOneBack) {
  // The Windows form of the busy name: the present program has gone to
  // ".old" when the new one cannot take its name.
  for (const Replacement& c : replacements) {
    SCOPED_TRACE(c.what);
    test::DataRoot root;
    const fs::path program = root.base() / platform::starterName;
    Result<void> r = replaceHeld(c, program, std::chrono::seconds(3));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, utf8OfPath(program) + ": " + winError(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(test::contentOf(program), "old program");
    EXPECT_FALSE(fs::exists(withSuffix(program, ".old")));
  }
}

}  // namespace
}  // namespace twk
