"""The README's Python example, run as written on a file named as it names
it, does what its comments say."""

import contextlib
import io
import os
import pathlib
import re
import shutil

import numpy as np

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def test_readme_python_example(tmp_path, av_file, monkeypatch):
    # The Dask example has its own test (test_dask.py).
    blocks = [b for b in re.findall(r"```python\n(.*?)```", README.read_text(), re.S)
              if "from kolvatwmv import dask" not in b]
    assert len(blocks) == 1
    code = blocks[0]
    shutil.copy(av_file, tmp_path / "x.wmv")
    monkeypatch.chdir(tmp_path)
    printed = io.StringIO()
    scope = {}
    with contextlib.redirect_stdout(printed):
        exec(compile(code, str(README), "exec"), scope)
    # "# the next frame, a numpy array of bytes"
    assert scope["a"].dtype == np.uint8 and scope["a"].shape == (240, 320, 4)
    # print(f) shows what its comment shows.
    shown = re.search(r"print\(f\)\s+# (.*)", code).group(1)
    assert printed.getvalue().splitlines()[0] == shown
    # frames() gave (ms, rgb) pairs to the end.
    assert scope["ms"] > 4000 and scope["rgb"].shape == (240, 320, 3)
    assert os.path.exists("x.wmv")
