#pragma once

#include <string>
#include <sys/types.h>

// Openbox, a standard EWMH window manager, on a given display; ready once
// it has announced itself on the root window. Stopped when the object goes.
// It runs with its default behaviour but no key bindings: its stock ones
// take Alt+Esc and the like for themselves, and the tests type those keys
// at the program.
class WindowManager {
  public:
    explicit WindowManager(const std::string &display);
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

  private:
    pid_t pid_ = -1;
    std::string configPath_;
};
