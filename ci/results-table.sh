#!/usr/bin/env bash
# Prints, as a Markdown table, what the last test run found:
#   ci/results-table.sh TABLE [JUNIT_XML]   (default: build/junit.xml)
# TABLE: desktops, windows or web. The tables are made by ci/results_table.py,
# which reads ctest's JUnit record with an XML parser and says more.
set -euo pipefail
exec python3 "$(dirname "$0")/results_table.py" "$@"
