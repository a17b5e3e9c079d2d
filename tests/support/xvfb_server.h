#pragma once

#include <string>
#include <sys/types.h>

// A private Xvfb on a display number that the server picks itself
// (-displayfd), so that tests running side by side never share a server.
// Stopped when the object goes.
class XvfbServer {
  public:
    explicit XvfbServer(int width = 1024, int height = 768);
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // ":N", for DISPLAY.
    const std::string &display() const { return display_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Ends the server now, as if it had crashed under its clients.
    void stop();

  private:
    pid_t pid_ = -1;
    std::string display_;
    int width_;
    int height_;
};
