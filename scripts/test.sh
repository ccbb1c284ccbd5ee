#!/usr/bin/env bash
# Builds, then runs every test. Ends with ctest's summary and its exit code.
# Rendering tests need a display: without DISPLAY, ctest runs under Xvfb (Mesa
# renders). VORN_REQUIRE_RENDERING makes a pixel test fail instead of skipping
# where it cannot render.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# Warnings about the project's code fail the build here (and so in CI).
VORN_WERROR=ON bash scripts/build.sh
cd build
export VORN_REQUIRE_RENDERING=1
# -noreset: Xvfb otherwise restarts whenever its last client leaves, and a
# window that a test opens during the restart fails to connect.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j"$(nproc)"
fi
exec ctest --output-on-failure -j"$(nproc)"
