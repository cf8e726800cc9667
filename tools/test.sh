#!/usr/bin/env bash
# Builds the plug-ins and the tests (RelWithDebInfo) and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset dev
