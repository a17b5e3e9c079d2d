"""What watches the programs from inside and drives them from outside, for
the benchmark and the tests alike: the preloaded libraries (preload/, built
by CMake) and the Python that runs programs with them, a private Xvfb and
the page in headless Chromium. Imported from the source tree's top, as
`instruments.processes` and so on (python3 -m from there, or PYTHONPATH set
to it, as the tests' CMake does)."""
