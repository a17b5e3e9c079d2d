#pragma once

#include <string>
#include <sys/types.h>

// A private Xvfb, so that tests running side by side never share a server.
// Stopped when the object goes, and with the test process if that ends
// first.
//
// The number is taken from a range well above the low ones, which stay free
// for the compositors that start an Xwayland of their own: wlroots (sway)
// takes only one of the first 33, and a suite run with one Xvfb per test on
// a machine with many cores would otherwise hold them all. The server
// claims a number through its lock file, so two tests that try the same one
// at once get one each; the loser tries the next.
class XvfbServer {
  public:
    // The numbers tried: from firstDisplay, starting at a place that
    // depends on the process, so that tests starting at once rarely try
    // the same ones.
    static constexpr int firstDisplay = 100;
    static constexpr int displayCount = 900;

    explicit XvfbServer(int width = 1024, int height = 768);
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // ":N", for DISPLAY.
    [[nodiscard]] const std::string &display() const { return display_; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

    // Ends the server now, as if it had crashed under its clients.
    void stop();

  private:
    // Starts Xvfb on :number; false if that number is taken.
    bool tryDisplay(int number);

    pid_t pid_ = -1;
    std::string display_;
    int width_;
    int height_;
};
