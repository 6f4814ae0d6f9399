#pragma once
// What the launcher needs from the operating system. linux/ implements it for
// the Linux build, windows/ for the Windows build; nothing outside this folder
// and src/window talks to the OS for these needs.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace twk::platform {

// Names of the two executables of an installed launcher.
#ifdef _WIN32
inline constexpr const char* starterName = "Tidewick.exe";
inline constexpr const char* appExeName = "Tidewick-App.exe";
#else
inline constexpr const char* starterName = "tidewick";
inline constexpr const char* appExeName = "tidewick-app";
#endif

// Full path of the running executable; empty when unknown. On Linux links
// are resolved (the system names the real file); on Windows it is the path
// the program was started through.
std::filesystem::path exePath();

// The program's arguments without the program's own name, as UTF-8 text.
// Windows hands main its arguments in the ANSI code page, which has no
// "日本" and may not even have "ä"; there they are read from the wide
// command line instead.
std::vector<std::string> programArgs(int argc, char** argv);

// An environment variable's value as UTF-8 text; nothing when it is unset.
std::optional<std::string> envVar(const std::string& name);

// True when the user's display language is German.
bool uiLanguageIsGerman();

// Shows an error message box with an OK button and waits until it is closed.
// Without a display the text goes to standard error. Main thread only.
void messageBox(const std::string& title, const std::string& text);

// Hands a link to the system's opener. The error is the opener's failure;
// callers word the user's message. Any thread; waits for the opener itself,
// never for the program it starts.
Result<void> openLink(const std::string& url);

// Puts text on the clipboard as Unicode text and waits until it is there;
// errors carry the user's message. GTK's clipboard belongs to the window
// thread, so the Linux layer runs the work there; the Windows layer opens the
// clipboard on the calling thread.
Result<void> clipboardSetText(const std::string& text);

// Starts the launcher with the user's session, or stops doing so. The error
// text is the system's report of what failed; off without an entry to
// remove succeeds.
Result<void> autostartOn(const std::filesystem::path& exe);
Result<void> autostartOff();

struct ProgramRun {
  std::vector<std::string> argv;           // argv[0] is the program
  std::filesystem::path workDir;           // empty: the current folder
  std::map<std::string, std::string> env;  // added to, and overriding, the inherited one
};

struct CapturedRun {
  int exitCode = -1;   // -1 when the program could not be started or was killed
  std::string output;  // standard output and standard error together
};

// Protects bytes so that only this user on this machine can read them back;
// unprotect fails for damaged data or data protected under another key.
Result<std::string> protect(std::string_view plain);
Result<std::string> unprotect(std::string_view blob);

// Steam's values as the system keeps them; "" for each one that is absent.
struct SteamValues {
  std::string exe;          // Steam's executable
  std::string path;         // Steam's root folder for this user
  std::string installPath;  // Steam's root folder for the machine
};
SteamValues steamValues();

// True while a process of this name runs.
bool processRunning(const std::string& name);

// The computer's host name; empty when it cannot be read.
std::string hostName();

// Runs a program, waits for it and gives its combined output. The wait is
// for the program itself, not for programs it leaves running; what those
// write later is not collected.
CapturedRun runCaptured(const ProgramRun& run);

// Starts a program and does not wait for it.
Result<void> startProgram(const ProgramRun& run);

// Starts the program at exe without arguments about three seconds from now,
// in exe's folder and detached from this process, so that this process can
// end first (the restart after an update). Only a failure to start the
// waiting command is answered; its error is the system's.
Result<void> startAfterPause(const std::filesystem::path& exe);

}  // namespace twk::platform
