"""Shared fixtures: media made by the ffmpeg command at build time (the
build's fixtures folder, passed by the test entry in KOLVAT_FIXTURES_DIR), and
the real files in KOLVAT_TESTDATA_DIR."""

import os
import pathlib

import pytest

import kolvatwmv


def _folder(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.fail(f"{variable} is not set; run the tests through ctest")
    return pathlib.Path(value)


def _files_in(variable, what):
    folder = _folder(variable)

    def path(name):
        p = folder / name
        assert p.is_file(), f"missing {what} {p}"
        return p

    return path


@pytest.fixture(scope="session")
def media():
    """media(name) -> path of a generated fixture, which must exist."""
    return _files_in("KOLVAT_FIXTURES_DIR", "fixture")


@pytest.fixture(scope="session")
def testdata():
    """testdata(name) -> path of a real file made by other tools (read in
    place). The folder lies beside the source tree and a clone may lack it:
    the tests that use it are skipped then, saying where it was expected."""
    folder = _folder("KOLVAT_TESTDATA_DIR")
    if not folder.is_dir():
        pytest.skip(f"test data not found at {folder} (configure with -DKOLVAT_TESTDATA_DIR=<folder>)")
    return _files_in("KOLVAT_TESTDATA_DIR", "test file")


@pytest.fixture(scope="session")
def av_file(media):
    """5 s of 320x240 at 25 fps with stereo 44.1 kHz audio."""
    return media("mf-av-320x240-25.wmv")


@pytest.fixture(scope="session")
def video_15(media):
    """3 s of 320x240 at 15 fps, no audio."""
    return media("mf-v-320x240-15.wmv")


@pytest.fixture(scope="session")
def mono_wma(media):
    """3 s of mono 22.05 kHz audio, no video."""
    return media("mf-a-22050-mono.wma")


@pytest.fixture
def opened(av_file):
    f = kolvatwmv.WMVFile()
    f.OpenFile(av_file)
    yield f
    f.CloseFile()
