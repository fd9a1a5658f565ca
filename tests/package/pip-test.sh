#!/usr/bin/env bash
# pip-installs the module offline into a fresh virtual environment made with
# --system-site-packages (numpy, setuptools and dask from Debian), from a copy
# of the sources that is deleted afterwards, and reads a file outside any
# source tree: the installed module must find its own profiles.
set -euo pipefail
src=$1 media=$2 python=${3:-/usr/bin/python3}
work=$(mktemp -d "${TMPDIR:-/tmp}/kolvat-pip-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "pip-test: $*" >&2; exit 1; }
unset KOLVAT_SYSTEM_PROFILES_DIR PYTHONPATH

mkdir "$work/src"
for p in CMakeLists.txt cmake include src data python tools pyproject.toml setup.py README.md; do
  cp -r "$src/$p" "$work/src/"
done
rm -rf "$work/src/python/tests"
(cd "$work/src" && find . | sort) > "$work/before"
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --no-build-isolation --no-index -q "$work/src" > "$work/pip.log" 2>&1 \
  || { tail -40 "$work/pip.log"; fail "pip install failed"; }
# The checkout is left as it was: no build folders, no egg-info.
(cd "$work/src" && find . | sort) > "$work/after"
diff "$work/before" "$work/after" || fail "pip install left files in the checkout"
rm -rf "$work/src"

cp "$media" "$work/movie.wmv"
cd "$work"
# The command comes with the module, on the environment's PATH.
[ -x "$work/venv/bin/kolvat-wmv" ] || fail "no kolvat-wmv in the environment's bin/"
version=$(PATH="$work/venv/bin:/usr/bin:/bin" kolvat-wmv --version) || fail "kolvat-wmv --version failed"
grep -q "$(sed -n 's/^project(kolvatwmv VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")" <<< "$version" \
  || fail "kolvat-wmv --version says '$version'"
info=$(PATH="$work/venv/bin:/usr/bin:/bin" kolvat-wmv info movie.wmv --json) || fail "kolvat-wmv info failed"
grep -q '"videoWidth": *320' <<< "$info" || fail "kolvat-wmv info: $info"
# Its system profiles are the package's own (the source tree is gone).
PATH="$work/venv/bin:/usr/bin:/bin" kolvat-wmv profiles | grep -q . || fail "kolvat-wmv profiles lists nothing"
"$work/venv/bin/python" - "$work/movie.wmv" "$src" <<'PY' || fail "the installed module does not work"
import os, pathlib, sys
import numpy as np
import kolvatwmv
from kolvatwmv import dask as kd

movie, source = sys.argv[1], sys.argv[2]
here = pathlib.Path(kolvatwmv.__file__).resolve().parent
assert "site-packages" in str(here) and not str(here).startswith(source), here
assert (here / "data" / "WMSysPr9.prx").is_file()
version = next(l for l in open(os.path.join(source, "CMakeLists.txt")) if l.startswith("project("))
assert f"VERSION {kolvatwmv.__version__} " in version, (kolvatwmv.__version__, version)

f = kolvatwmv.WMVFile()
assert f.GetWMVProfileCount() > 10, "system profiles not found"
f.OpenFile(movie)
frames = 0
while f.ReadVideo().size:
    frames += 1
f.CloseFile()
import dask
with dask.config.set(scheduler="threads"):
    assert kd.read_video(movie, size=(32, 24), chunk_frames=40).compute().shape == (frames, 24, 32, 4)
print(f"pip-test: {kolvatwmv.__version__} from {here}: {frames} frames, {f.GetWMVProfileCount()} profiles")
PY
