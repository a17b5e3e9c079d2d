#pragma once

// What the tests start as "the program": the command that runs it (the
// built binary itself, or a runner in front of another build of it) and
// what it needs in its environment beyond the display. Sessions and
// processes take one; by default the one that the variable
// ZERTHAVEL_PROGRAM_UNDER_TEST names, "native" if it is unset. So a ctest
// run of the same cases over another way of starting the program is one
// more entry in program_under_test.cpp and one more test discovery with
// that variable set, and no copy of a test.

#include "tests/support/spawn.h"

#include <string>
#include <vector>

struct ProgramUnderTest {
    std::string name;                 // fit for a test's name
    std::vector<std::string> command; // the program's own arguments follow it
    Environment environment;
    // Run, with the same environment, once the program has ended: for what
    // its runner leaves behind (Wine's server outlives the program). Empty:
    // nothing.
    std::vector<std::string> afterExit;
    // A Windows program's window has a frame of Windows' own, which Windows
    // places where the program asks; this command prints its left, top,
    // right and bottom widths. Empty: the program's window has no frame but
    // the window manager's.
    std::vector<std::string> frameInsetsCommand;
    // Lines that its toolkit prints on standard error on every run, harmless
    // (freeglut on Windows under Wine): any line containing one of these.
    std::vector<std::string> toolkitNotices;
    // Whether Esc with Ctrl and Alt held reaches the program as Esc. Windows
    // takes Ctrl+Alt for AltGr, and its keyboard layouts give Esc no AltGr
    // character, so the toolkit there reports no key at all.
    bool reportsEscWithControlAndAlt = true;
    // Whether its frames can be counted from outside, by the swap counter
    // preloaded into it (swap_counter.h). Not so under Wine: Wine's X11
    // driver calls glXSwapBuffers through the pointer that it looks up in
    // libGL itself, which a library preloaded into the process does not
    // stand in front of.
    bool framesCountedFromOutside = true;
};

// The one ZERTHAVEL_PROGRAM_UNDER_TEST names; throws for an unknown name.
const ProgramUnderTest &programUnderTest();

// Mesa's software rasterisers, which every program under test runs on: which
// of them (llvmpipe, softpipe, zink) the inherited environment decides
// (GALLIUM_DRIVER, MESA_LOADER_DRIVER_OVERRIDE). The harness's own GLX
// queries of the program's window need the same, or Mesa may try a hardware
// path that Xvfb does not have.
const Environment &renderingEnvironment();
