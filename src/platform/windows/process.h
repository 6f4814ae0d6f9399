#pragma once
// Process creation shared by the program starts of this layer and the
// restart after an update.
#include <map>
#include <string>

#include "base/result.h"
#include "platform/windows/handles.h"

namespace twk::platform::win {

struct Launch {
  std::wstring application;                // full path of the program; empty: the system finds it from the line
  std::wstring commandLine;                // the whole line, program name first
  std::wstring workDir;                    // empty: the current folder
  std::map<std::string, std::string> env;  // added to, and overriding, the inherited environment
  bool hidden = false;                     // no window: hidden show state and CREATE_NO_WINDOW
  HANDLE output = nullptr;                 // inheritable; when set, standard output and error go there
};

// Starts the program and answers its process handle; the child's main
// thread handle is closed. The error is the system's text.
Result<UniqueHandle> launch(const Launch& how);

}  // namespace twk::platform::win
