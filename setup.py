"""Builds the kolvatwmv module with the project's CMake build: the extension
(which holds the library's code) and the system profile file beside it, in
the package folder, where the extension finds it; and the kolvat-wmv program
in the package's bin/, which the console script of that name runs.

The build folders go to a temporary folder of their own, removed when the
build ends: nothing is left in the checkout."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).parent.resolve()


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(kolvatwmv\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        package = pathlib.Path(self.get_ext_fullpath(ext.name)).parent.resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            "-DKOLVAT_TESTS=OFF", "-DKOLVAT_BENCH=OFF", "-DKOLVAT_PYTHON=ON",
            f"-DKOLVAT_PYTHON_EXECUTABLE={sys.executable}",
            # The package's layout: the extension in kolvatwmv/, the profiles in kolvatwmv/data/.
            "-DKOLVAT_PYTHON_INSTALL_DIR=kolvatwmv", "-DKOLVAT_INSTALL_DATADIR=kolvatwmv/data",
        ] + os.environ.get("CMAKE_ARGS", "").split()
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 8)))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_kolvatwmv", "kolvat-wmv", "-j", jobs],
                       check=True)
        for component in ("python", "data"):
            subprocess.run(["cmake", "--install", str(build), "--prefix", str(package.parent),
                            "--component", component], check=True)
        (package / "bin").mkdir(exist_ok=True)
        shutil.copy2(build / "tools" / "kolvat-wmv" / "kolvat-wmv", package / "bin" / "kolvat-wmv")


BUILD_BASE = tempfile.mkdtemp(prefix="kolvatwmv-build-")
try:
    setup(
        version=project_version(),
        packages=["kolvatwmv"],
        package_dir={"": "python"},
        ext_modules=[Extension("kolvatwmv._kolvatwmv", sources=[])],
        cmdclass={"build_ext": CMakeBuild},
        options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
        zip_safe=False,
    )
finally:
    shutil.rmtree(BUILD_BASE, ignore_errors=True)
