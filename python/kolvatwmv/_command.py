"""The kolvat-wmv command of a pip-installed package: the program built with
the module (in the package's bin/), run in this process's place."""

import os
import pathlib
import sys


def main():
    here = pathlib.Path(__file__).resolve().parent
    program = here / "bin" / "kolvat-wmv"
    if not program.is_file():
        sys.exit(f"kolvat-wmv: the program is not installed at {program}")
    # The program finds the system profiles beside the module, as the module does.
    if not os.environ.get("KOLVAT_SYSTEM_PROFILES_DIR"):
        os.environ["KOLVAT_SYSTEM_PROFILES_DIR"] = str(here / "data")
    os.execv(program, ["kolvat-wmv"] + sys.argv[1:])
