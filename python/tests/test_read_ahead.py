"""Video decoded ahead on several threads: the same frames as one thread,
frames_at against a seek and a read for every number, and the thread
settings of each face."""

import os
import random
import subprocess
import sys

import numpy as np
import pytest

import kolvatwmv
from kolvatwmv import WMVFile


def _open(path, threads=None):
    f = WMVFile()
    if threads is not None:
        f.decodingThreads = threads
    f.OpenFile(str(path))
    return f


def _seek_and_read(path, indices, shape=None, rate=None):
    with _open(path, 1) as f:
        if shape or rate:
            f.SetVideoArrayFormat(*(shape or f.videoArrayShape[1::-1]), rate or f.videoFrameRate)
        frames = []
        for i in indices:
            f.SeekToFrame(i)
            frames.append(f.ReadVideo())
        return np.stack(frames)


@pytest.fixture(params=["ahead-wmv2-g30.wmv", "ahead-wmv2-loop.wmv", "ahead-wmv1-g7.wmv"])
def grouped(request, media):
    return media(request.param)


@pytest.mark.parametrize("name", ["ahead-wmv2-g30.wmv", "ahead-wmv2-loop.wmv", "ahead-damaged.wmv"])
def test_frames_on_many_threads_are_those_of_one(media, name):
    # The damaged file ends inside a key frame the decoder conceals, and
    # FFmpeg's complaints come from the workers' threads.
    path = media(name)
    with _open(path) as one, _open(path) as many:
        a = list(one.frames(threads=1))
        b = list(many.frames(threads=4))
    assert len(a) == len(b) > 100
    for x, y in zip(a, b):
        assert x.ms == y.ms
        assert np.array_equal(x.rgb, y.rgb)


@pytest.mark.parametrize("threads", [1, 4])
def test_frames_at_gives_a_seek_and_a_read_for_each_number(grouped, threads):
    with _open(grouped) as f:
        count = f.videoFramesCount
        rng = random.Random(count)
        # Unsorted, with repeats, neighbours and the two ends.
        indices = [rng.randrange(count) for _ in range(40)] + [0, count - 1, 5, 6, 7, 5]
        got = f.frames_at(indices, threads=threads)
    assert got.shape == (len(indices),) + _open(grouped).videoArrayShape
    assert np.array_equal(got, _seek_and_read(grouped, indices))


def test_frames_at_at_another_size_and_rate_seeks_as_each_number_would(media):
    path = media("ahead-wmv2-g30.wmv")
    indices = [150, 3, 77, 78, 120]
    for shape, rate in [((161, 81), None), (None, 10.0), ((90, 70), 60.0)]:
        with _open(path) as f:
            f.SetVideoArrayFormat(*(shape or f.videoArrayShape[1::-1]), rate or f.videoFrameRate)
            got = f.frames_at(indices, threads=3)
        assert np.array_equal(got, _seek_and_read(path, indices, shape, rate)), (shape, rate)


def test_frames_at_on_real_files(testdata):
    for name in ["moon_timecode-short-vc1-adv.wmv", "dsnet_p.wmv"]:
        path = testdata("media/" + name)
        with _open(path) as f:
            indices = list(range(f.videoFramesCount - 1, -1, -3))
            got = f.frames_at(indices, threads=4)
        assert np.array_equal(got, _seek_and_read(path, indices)), name


def test_frames_at_refuses_numbers_outside_the_file(media):
    with _open(media("ahead-one-key.wmv")) as f:
        n = f.videoFramesCount
        assert f.frames_at([]).shape == (0,) + f.videoArrayShape
        for bad in ([n], [-1], [0, n + 5]):
            with pytest.raises(IndexError):
                f.frames_at(bad)
        with pytest.raises(TypeError):
            f.frames_at([1.5])
        with pytest.raises(ValueError):
            f.frames_at([0], threads=0)


def test_thread_settings(media, monkeypatch):
    path = media("ahead-wmv2-g30.wmv")
    with _open(path) as f:
        # One rule for every face: the object starts with what frames() takes by default.
        assert f.decodingThreads == kolvatwmv._default_threads()
        f.decodingThreads = 3
        next(f.frames(threads=2))
        # frames() leaves the object's own setting as it was.
        assert f.decodingThreads == 3
        for bad in (0, 65):
            with pytest.raises(ValueError):
                f.decodingThreads = bad
    # A C++ host's setting, read when an object is made; Dask tasks keep to one.
    code = ("import kolvatwmv, kolvatwmv.dask as d; f = kolvatwmv.WMVFile(); "
            "print(f.decodingThreads, d._open(%r).decodingThreads, kolvatwmv._default_threads())" % str(path))
    env = dict(os.environ, KOLVAT_THREADS="5")
    out = subprocess.run([sys.executable, "-c", code], env=env, check=True, capture_output=True, text=True).stdout
    assert out.split() == ["5", "1", "5"]
    monkeypatch.delenv("KOLVAT_THREADS", raising=False)
    assert kolvatwmv._default_threads() == max(1, min(len(os.sched_getaffinity(0)), 8))
    # The processors this process may use, not the machine's.
    code = "import kolvatwmv; print(kolvatwmv._default_threads(), kolvatwmv.WMVFile().decodingThreads)"
    env = {k: v for k, v in os.environ.items() if k != "KOLVAT_THREADS"}
    out = subprocess.run(["taskset", "-c", "0,1", sys.executable, "-c", code], env=env, check=True,
                         capture_output=True, text=True).stdout
    assert out.split() == ["2", "2"]
