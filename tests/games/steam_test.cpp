/*
 * Checks the way from a Steam id to a game's folder, the starting of Steam and other programs, and
 * the storing of a folder the player chose. The library tests build small Steam trees in a
 * temporary folder and ask which folder a manifest leads to. The Linux tests point HOME and PATH
 * into such a folder and put shell scripts in the place of Steam, which log how they were started.
 * Those scripts run beside the test, so their effects are waited for, up to a limit. The folder
 * test writes and loads the settings anew for each case.
 */
#include "games/steam.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "base/files.h"
#include "core/i18n.h"
#include "platform/platform.h"
#include "support/env.h"
#include "support/system.h"
#include "support/temp_dir.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A library's manifest for app naming its folder under steamapps/common.
void manifest(const fs::path& lib, const std::string& app, const std::string& installDir) {
  // For app 440 this is steamapps/appmanifest_440.acf. The folder name goes in as it stands, so a
  // caller whose name holds a quote or a backslash must escape it.
  test::writeText(lib / "steamapps" / ("appmanifest_" + app + ".acf"),
      "\"AppState\"\n{\n\t\"appid\"\t\t\"" + app + "\"\n\t\"installdir\"\t\t\"" + installDir + "\"\n}\n");
}

// Makes the folder a manifest points to and returns it for comparison. A manifest alone is not
// enough for a game to be found.
fs::path gameFolder(const fs::path& lib, const std::string& installDir) {
  auto dir = lib / "steamapps" / "common" / installDir;
  fs::create_directories(dir);
  return dir;
}

// Writes the library list with the entries numbered from 0 in the order given, which is the order
// the search is expected to follow. The root is listed only if the caller names it, and paths are
// not escaped.
void libraries(const fs::path& root, const std::vector<std::string>& paths) {
  std::string vdf = "\"libraryfolders\"\n{\n";
  for (size_t i = 0; i < paths.size(); ++i) {
    vdf += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + paths[i] +
           "\"\n\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n";
  }
  test::writeText(root / "steamapps" / "libraryfolders.vdf", vdf + "}\n");
}

// Waits (bounded) for something a started program does; false on timeout.
bool eventually(const std::function<bool()>& cond) {
  // A thousand rounds with a 10 ms sleep allow at least ten seconds, while a condition that
  // already holds returns at once.
  for (int i = 0; i < 1000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One more look, so that a change during the last sleep still counts.
  return cond();
}

// The file's text once its last line is "end".
std::optional<std::string> finishedLog(const fs::path& log) {
  // Filled only when the log is complete. On a timeout it stays empty, which is how the caller
  // learns of it; the result of eventually is not needed.
  std::optional<std::string> text;
  eventually([&] {
    auto t = readFile(log);
    // The length is checked before the subtraction, since an unsigned size below 4 would wrap
    // around. A log without its last line counts as not ready yet.
    if (!t || t->size() < 4 || t->compare(t->size() - 4, 4, "end\n") != 0) return false;
    text = *t;
    return true;
  });
  return text;
}

// Each id takes its own way through the search: 440 is in the root, 251570 in both libraries,
// 892970 first leads to a missing folder, and 550 first meets a manifest that names none.
TEST(SteamLibGameDir, SearchesTheRootThenEveryLibraryInFileOrder) {
  test::TempDir t;
  fs::path root = t / "Steam", libA = t / "libA", libB = t / "libB";
  // Steam lists its root again; it is simply tried twice.
  libraries(root, {root.string(), libA.string(), libB.string()});

  manifest(root, "440", "Team Fortress 2");
  auto tf2 = gameFolder(root, "Team Fortress 2");

  // Installed in both libraries: the first one in the file wins.
  manifest(libA, "251570", "7 Days To Die");
  auto sevenA = gameFolder(libA, "7 Days To Die");
  manifest(libB, "251570", "7 Days To Die");
  gameFolder(libB, "7 Days To Die");

  // The first library still has a manifest, but its folder is gone.
  manifest(libA, "892970", "Valheim");
  manifest(libB, "892970", "Valheim");
  auto valheimB = gameFolder(libB, "Valheim");

  // A manifest without an install folder moves on to the next library.
  test::writeText(libA / "steamapps" / "appmanifest_550.acf", "\"AppState\"\n{\n\t\"appid\"\t\t\"550\"\n}\n");
  manifest(libB, "550", "Left 4 Dead 2");
  auto l4dB = gameFolder(libB, "Left 4 Dead 2");

  EXPECT_EQ(steamLibGameDir(root, "440"), tf2.string());
  EXPECT_EQ(steamLibGameDir(root, "251570"), sevenA.string());
  EXPECT_EQ(steamLibGameDir(root, "892970"), valheimB.string());
  EXPECT_EQ(steamLibGameDir(root, "550"), l4dB.string());
  EXPECT_EQ(steamLibGameDir(root, "12345"), "");
  // An empty root finds nothing, although 440 is installed in this tree.
  EXPECT_EQ(steamLibGameDir("", "440"), "");
}

// The game in the other folder has both its manifest and its folder, so only the missing list
// keeps it from being found.
TEST(SteamLibGameDir, WithoutLibraryListOnlyTheRootIsSearched) {
  test::TempDir t;
  fs::path root = t / "Steam", other = t / "other";
  manifest(root, "892970", "Valheim");
  auto valheim = gameFolder(root, "Valheim");
  manifest(other, "251570", "7 Days To Die");
  gameFolder(other, "7 Days To Die");

  EXPECT_EQ(steamLibGameDir(root, "892970"), valheim.string());
  EXPECT_EQ(steamLibGameDir(root, "251570"), "");
}

TEST(SteamLibGameDir, DoubledBackslashesInALibraryPathStandForOne) {
  test::TempDir t;
  fs::path root = t / "Steam";
  // The file holds "odd\\lib"; the library's folder name has one backslash.
  libraries(root, {(t / R"(odd\\lib)").string()});
  // On Linux a backslash is an ordinary character in a file name, so this is one folder and not
  // lib inside odd. A reader that kept both backslashes would look for a folder that does not
  // exist.
  fs::path lib = t / R"(odd\lib)";
  manifest(lib, "892970", "Valheim");
  auto valheim = gameFolder(lib, "Valheim");

  EXPECT_EQ(steamLibGameDir(root, "892970"), valheim.string());
}

TEST(SteamLibGameDir, AManifestCannotNameAFolderOutsideItsLibrary) {
  // Found by the fuzz target (fuzz/corpus/steam_library/climb_out and
  // rooted): each manifest names an existing folder outside the root's
  // steamapps/common; the library after it holds the game properly.
  test::TempDir t;
  fs::path root = t / "Steam", lib = t / "lib", outside = t / "outside";
  fs::create_directories(outside);
  // On Linux a path with ".." resolves only through folders that exist. Without "common", the
  // first name would lead nowhere and be refused for the wrong reason.
  fs::create_directories(root / "steamapps" / "common");
  libraries(root, {lib.string()});
  auto valheim = gameFolder(lib, "Valheim");
  // The absolute path is a case of its own: joining it to the library's path with the / operator
  // drops everything before it.
  for (const std::string& installDir : {std::string("../../../outside"), std::string(".."), outside.string(),
                                        std::string("Valheim/../../..")}) {
    SCOPED_TRACE(installDir);
    manifest(root, "892970", installDir);
    // Written again in each round, because the round ends by removing it.
    manifest(lib, "892970", "Valheim");
    EXPECT_EQ(steamLibGameDir(root, "892970"), valheim.string());
    fs::remove(lib / "steamapps" / "appmanifest_892970.acf");
    // With no proper manifest left the answer must be empty; the outside folder may not serve as a
    // last resort either.
    EXPECT_EQ(steamLibGameDir(root, "892970"), "");
  }
  // A folder below "common" named with a path of its own is still found.
  manifest(root, "892970", "Games/Valheim");
  auto nested = gameFolder(root, "Games/Valheim");
  // The manifest names the folder with a slash. On Windows make_preferred turns it into a
  // backslash to match the expected answer; on Linux it changes nothing.
  EXPECT_EQ(steamLibGameDir(root, "892970"), utf8OfPath(nested.make_preferred()));
}

// A home without Steam and a PATH with only the test's own bin folder.
struct SteamWorld {
  // Declared first because the members below are built from it in this order. They are destroyed
  // in reverse, so the two environment guards go before the folder does.
  test::TempDir t;
  fs::path home = t / "home";
  fs::path bin = t / "bin";
  test::ScopedEnv homeEnv{"HOME", home.string()};
  // With only this folder on PATH, a script started here has to use shell built-ins or a full path
  // such as /bin/sleep.
  test::ScopedEnv pathEnv{"PATH", bin.string()};
  SteamWorld() {
    fs::create_directories(home);
    fs::create_directories(bin);
  }
};

// The steps build on each other: no Steam, then a data folder, a dangling link, a working link and
// a program on PATH. Each leaves the earlier ones in place, so the order shows which source wins.
TEST(SteamValues, RootFromTheLinkOrTheDataFolderAndProgramFromPath) {
  TWK_LINUX_ONLY("Steam found under the home folder (Windows reads the registry: tests/platform_windows/)");
  SteamWorld w;
  EXPECT_EQ(platform::steamValues().path, "");
  EXPECT_EQ(platform::steamValues().exe, "");
  EXPECT_EQ(steamExe(), "");

  // Without the link the data folder is the root, and the program is
  // looked for inside it.
  fs::path dataRoot = w.home / ".local" / "share" / "Steam";
  fs::create_directories(dataRoot);
  EXPECT_EQ(platform::steamValues().path, fs::canonical(dataRoot).string());
  // No such file exists yet. steamExe builds the path from the root without looking, so a missing
  // program shows only when it is started.
  EXPECT_EQ(steamExe(), (fs::canonical(dataRoot) / "steam").string());

  // A dangling link is passed over.
  fs::create_directories(w.home / ".steam");
  fs::create_directory_symlink(w.t / "gone", w.home / ".steam" / "steam");
  EXPECT_EQ(platform::steamValues().path, fs::canonical(dataRoot).string());

  // The link wins and is resolved.
  fs::path linked = w.t / "elsewhere" / "Steam";
  fs::create_directories(linked);
  // Removes the link itself; a new one cannot be made while the name is taken.
  fs::remove(w.home / ".steam" / "steam");
  fs::create_directory_symlink(linked, w.home / ".steam" / "steam");
  EXPECT_EQ(platform::steamValues().path, fs::canonical(linked).string());
  EXPECT_EQ(platform::steamValues().installPath, "");

  // A program on PATH wins over the root's.
  test::writeScript(w.bin / "steam", "exit 0");
  EXPECT_EQ(platform::steamValues().exe, (w.bin / "steam").string());
  EXPECT_EQ(steamExe(), (w.bin / "steam").string());

  // steamGameDir reads the libraries below the resolved root.
  manifest(linked, "892970", "Valheim");
  // The game is put only below the linked root, not in the data folder, so finding it proves which
  // root was used.
  auto valheim = gameFolder(linked, "Valheim");
  EXPECT_EQ(steamGameDir("892970"), fs::canonical(valheim).string());
}

TEST(EnsureSteam, StartsSteamSilentlyInItsFolder) {
  TWK_LINUX_ONLY("stand-in Steam and games are shell scripts (Windows: the call bridge test with a Windows-shaped Steam)");
  test::DataRoot root;
  SteamWorld w;
  // The check sees processes of the whole machine. With a real Steam running, the script would not
  // be started and the test would say nothing.
  ASSERT_FALSE(steamRunning()) << "a process named steam already runs here";
  fs::path log = w.t / "steam.log";
  // The braces send all three lines to one log, and "end" comes last so that finishedLog can tell
  // a complete log from one still being written.
  test::writeScript(w.bin / "steam", "{ echo \"args: $*\"; echo \"dir: $(pwd)\"; echo end; } > '" + log.string() + "'");

  auto r = ensureSteam(SteamWait{3, 10ms, 10ms});
  ASSERT_TRUE(r) << r.error().text;
  auto text = finishedLog(log);
  ASSERT_TRUE(text);
  // The whole text is compared: -silent is the only argument, and the working folder is the one
  // that holds the program.
  EXPECT_EQ(*text, "args: -silent\ndir: " + w.bin.string() + "\nend\n");
}

TEST(EnsureSteam, ARunningSteamIsNotStartedAgain) {
  TWK_LINUX_ONLY("stand-in Steam and games are shell scripts (Windows: the call bridge test with a Windows-shaped Steam)");
  test::DataRoot root;
  SteamWorld w;
  ASSERT_FALSE(steamRunning()) << "a process named steam already runs here";
  fs::path log = w.t / "steam.log", stop = w.t / "stop";
  // Each start appends its arguments as a line, so a second start could not go unnoticed. The
  // script then stays alive until the stop file appears.
  test::writeScript(w.bin / "steam", "echo \"$*\" >> '" + log.string() + "'\nwhile [ ! -e '" + stop.string() +
                                         "' ]; do /bin/sleep 0.02; done");
  ASSERT_TRUE(startProgramEnv((w.bin / "steam").string(), w.t.path().string(), {}, {"already"}));
  // The new process must be visible first, or ensureSteam could look too early and start a second
  // one.
  ASSERT_TRUE(eventually([] { return steamRunning(); }));

  EXPECT_TRUE(ensureSteam(SteamWait{3, 10ms, 10ms}));

  test::writeText(stop, "");
  // Waited for so that the script is gone before the next test asserts that no Steam runs.
  ASSERT_TRUE(eventually([] { return !steamRunning(); }));
  EXPECT_EQ(*readFile(log), "already\n");
}

TEST(EnsureSteam, FailsWithoutSteamAndPassesAStartErrorThrough) {
  TWK_LINUX_ONLY("stand-in Steam and games are shell scripts (Windows: the call bridge test with a Windows-shaped Steam)");
  test::DataRoot root;
  SteamWorld w;
  ASSERT_FALSE(steamRunning()) << "a process named steam already runs here";
  auto r = ensureSteam(SteamWait{3, 10ms, 10ms});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Steam was not found – is Steam installed?");

  // A root without its program: the start itself fails, and says so.
  fs::create_directories(w.home / ".local" / "share" / "Steam");
  // The data folder now serves as the root, so there is a program path to try, but no file behind
  // it. The error therefore comes from the start and not from the search.
  r = ensureSteam(SteamWait{3, 10ms, 10ms});
  ASSERT_FALSE(r);
  // Only the path is looked for; the rest of the message may change freely.
  EXPECT_NE(r.error().text.find((w.home / ".local" / "share" / "Steam" / "steam").string()), std::string::npos)
      << r.error().text;
}

TEST(StartProgramEnv, PassesArgumentsFolderAndEnvironment) {
  TWK_LINUX_ONLY("stand-in Steam and games are shell scripts (Windows: the call bridge test with a Windows-shaped Steam)");
  test::TempDir t;
  fs::path work = t / "work", log = t / "run.log", prog = t / "game";
  fs::create_directories(work);
  // Prints one line for each argument, so "two words" split in two would show up as two lines.
  test::writeScript(prog, "{ for a in \"$@\"; do echo \"arg=$a\"; done\n"
                          "  echo \"dir=$(pwd)\"; echo \"probe=$TWK_PROBE\"; echo \"kept=$TWK_KEPT\";\n"
                          "  echo \"extra=$TWK_EXTRA\"; echo end; } > '" +
                              log.string() + "'");
  // TWK_PROBE is set here and again in the call, where the call's value must win. TWK_KEPT is set
  // only here and must be passed on.
  test::ScopedEnv probe("TWK_PROBE", "inherited");
  test::ScopedEnv kept("TWK_KEPT", "inherited");

  // The value of TWK_EXTRA is "a=b", so the entry has to be split at its first equals sign. The
  // last argument must arrive with its quotes and $HOME untouched, which rules out a shell
  // expanding it on the way.
  auto r = startProgramEnv(prog.string(), work.string(), {"TWK_PROBE=overridden", "TWK_EXTRA=a=b"},
                           {"-applaunch", "892970", "two words", "it's \"quoted\" $HOME"});
  ASSERT_TRUE(r) << r.error().text;
  auto text = finishedLog(log);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "arg=-applaunch\narg=892970\narg=two words\narg=it's \"quoted\" $HOME\n"
            "dir=" + work.string() + "\nprobe=overridden\nkept=inherited\nextra=a=b\nend\n");

  // A missing program must be reported by the call itself, as the caller has no other sign that
  // nothing was started.
  EXPECT_FALSE(startProgramEnv((t / "missing").string(), work.string(), {}, {}));
}

TEST(SetGameDir, ChecksTheFolderAndStoresItAsCleaned) {
  test::DataRoot root;
  test::TempDir t;
  fs::path valheim = t / "Valheim", plain = t / "Plain";
  fs::create_directories(valheim);
  fs::create_directories(plain);
  // An empty file will do, since only its presence is checked.
  test::writeText(valheim / "valheim.exe", "");
  const std::string v = valheim.string(), p = plain.string();
  // Nothing here creates this folder. An entry already stored is loaded without being checked, so
  // it can show whether a refused call left the settings alone.
  const std::string before = "/old/valheim";
  using Dirs = std::map<std::string, std::string>;

  // The id is judged before the folder: an empty id with an empty folder gives "?" and clears
  // nothing. Blanks and quotes around the folder are removed first, so the text \" \"\" \" counts
  // as empty and clears the entry. The whole map is compared, so a change to another game's entry
  // fails too.
  struct Case {
    const char* what;
    std::string app;
    std::string dir;
    std::string err;  // "" for success
    Dirs after;
  } cases[] = {
      {"quotes and blanks", "892970", "  \" " + v + "\"\t", "", {{"892970", v}}},
      {"several quotes", "892970", "\"\"" + v + "\"", "", {{"892970", v}}},
      {"known game without its program", "892970", p, "There is no valheim.exe in this folder", {{"892970", before}}},
      {"the other known game", "251570", v, "There is no 7DaysToDie.exe in this folder", {{"892970", before}}},
      {"missing folder", "892970", (t / "missing").string(), "This folder does not exist", {{"892970", before}}},
      {"a file is no folder", "892970", (valheim / "valheim.exe").string(), "This folder does not exist",
       {{"892970", before}}},
      {"letter in the id", "89297a", v, "?", {{"892970", before}}},
      {"eleven digits", "12345678901", v, "?", {{"892970", before}}},
      {"empty id", "", "", "?", {{"892970", before}}},
      {"unknown game needs only the folder", "440", p, "", {{"892970", before}, {"440", p}}},
      {"blank text clears the last entry", "892970", " \"\" ", "", {}},
      {"clearing what is not stored", "251570", "", "", {{"892970", before}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the same single entry, whatever the one before it stored. The
    // language is set because the expected errors are English.
    root.writeSettings(R"({"lang":"en","gameDirs":{"892970":")" + before + "\"}}");
    loadSettings();
    auto r = setGameDir(c.app, c.dir);
    EXPECT_EQ(r ? "" : r.error().text, c.err);
    EXPECT_EQ(getSettings().gameDirs, c.after);
    loadSettings();  // and so it is on disk
    EXPECT_EQ(getSettings().gameDirs, c.after);
  }

  // The same refusal in German shows that the text follows the language set at the time of the
  // call.
  ASSERT_TRUE(setLang("de"));
  auto r = setGameDir("251570", p);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "In diesem Ordner liegt kein 7DaysToDie.exe");
}

}  // namespace
}  // namespace twk
