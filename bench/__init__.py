"""The benchmark's driver, run from the source tree's top:
python3 -m bench.run_bench, python3 -m bench.web_fps."""
