#!/usr/bin/env bash
# ctest's emulator for the tests built for Windows: runs a program under Wine
# and gives its output Linux line ends, so ctest can read the test lists.
set -o pipefail
wine "$@" | tr -d '\r'
