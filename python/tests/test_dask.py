"""kolvatwmv.dask on a LocalCluster of worker processes: chunked reading
gives what one sequential read gives, frame for frame and sample for sample."""

import pathlib
import re
import shutil

import numpy as np
import pytest

import kolvatwmv

distributed = pytest.importorskip("distributed")
kd = pytest.importorskip("kolvatwmv.dask")


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=":0") as cluster, distributed.Client(cluster) as c:
        yield c


def sequential_video(path, size=None, rate=None):
    f = kolvatwmv.WMVFile()
    f.OpenFile(path)
    if size or rate:
        f.SetVideoArrayFormat(*(size or (f.videoWidth, f.videoHeight)), rate or f.videoFrameRate)
    frames = []
    while (a := f.ReadVideo()).size:
        frames.append(a)
    f.CloseFile()
    return np.stack(frames)


def sequential_audio(path, rate=None, channels=None):
    f = kolvatwmv.WMVFile()
    f.OpenFile(path)
    f.InterleavingRate = 0
    if rate or channels:
        f.SetAudioArrayFormat(rate or f.audioFrequency, channels or f.audioChannels)
    blocks = []
    while (a := f.ReadAudio(4410)).shape[0]:
        blocks.append(a)
    f.CloseFile()
    return np.concatenate(blocks)


def assert_same_frames(expected, got):
    assert got.shape == expected.shape and got.dtype == np.uint8
    differing = [k for k in range(len(expected)) if not np.array_equal(expected[k], got[k])]
    assert not differing, f"frames that differ: {differing[:10]}"


VIDEO_CASES = [
    # file, size, rate, chunk_frames
    ("mf-av-320x240-25.wmv", None, None, 16),  # header promises a frame more than the file holds
    ("mf-av-320x240-25.wmv", (160, 120), None, 7),
    ("mf-av-320x240-25.wmv", None, 10, 8),  # frames dropped
    ("mf-av-320x240-25.wmv", (322, 240), 30, 9),  # frames repeated, odd width
    ("mf-v-320x240-15.wmv", None, None, 1),
    ("reader-odd30.wmv", None, None, 13),
]


@pytest.mark.parametrize("name,size,rate,chunk", VIDEO_CASES)
def test_video_chunks_equal_a_sequential_read(client, media, name, size, rate, chunk):
    path = media(name)
    array = kd.read_video(path, size=size, rate=rate, chunk_frames=chunk)
    expected = sequential_video(str(path), size, rate)
    assert array.shape == expected.shape  # known before computing
    assert array.numblocks[0] == -(-len(expected) // chunk)
    assert_same_frames(expected, array.compute())


@pytest.mark.parametrize("name,rate,channels", [
    ("mf-av-320x240-25.wmv", None, None),
    ("mf-av-320x240-25.wmv", None, 1),
    ("mf-av-320x240-25.wmv", 22050, None),  # resampled: every chunk reads from the start
    ("mf-a-22050-mono.wma", None, 2),  # audio only: jumps by sample
])
def test_audio_chunks_equal_a_sequential_read(client, media, name, rate, channels):
    path = media(name)
    array = kd.read_audio(path, rate=rate, channels=channels, chunk_samples=30000)
    expected = sequential_audio(str(path), rate, channels)
    got = array.compute()
    assert got.dtype == np.int16 and got.shape == expected.shape
    assert np.array_equal(got, expected)


def frame_mean(frame):
    return float(frame[..., :3].mean())


def test_map_frames_gathers_results_per_file_in_order(client, media):
    paths = [media("mf-v-320x240-15.wmv"), media("mf-av-320x240-25.wmv")]
    results = client.compute(kd.map_frames(frame_mean, paths, size=(80, 60), chunk_frames=10), sync=True)
    for path, got in zip(paths, results):
        expected = [frame_mean(a) for a in sequential_video(str(path), (80, 60))]
        assert got == expected


def test_several_files_give_one_array_each(client, media):
    paths = [media("mf-v-320x240-15.wmv"), media("reader-odd30.wmv")]
    arrays = kd.read_video(paths, chunk_frames=32)
    assert [a.shape[1:] for a in arrays] == [(240, 320, 4), (240, 322, 4)]
    sums = client.compute([a.sum(axis=(1, 2, 3)) for a in arrays], sync=True)
    for path, got in zip(paths, sums):
        assert np.array_equal(got, sequential_video(str(path)).sum(axis=(1, 2, 3), dtype=np.uint64))


def test_bad_requests_fail_clearly(client, media, tmp_path):
    with pytest.raises(ValueError, match="no video"):
        kd.read_video(media("mf-a-22050-mono.wma"))
    with pytest.raises(ValueError, match="no audio"):
        kd.read_audio(media("mf-v-320x240-15.wmv"))
    with pytest.raises(ValueError, match="chunk_frames"):
        kd.read_video(media("mf-v-320x240-15.wmv"), chunk_frames=0)
    with pytest.raises(kolvatwmv.Error):
        kd.read_video(tmp_path / "missing.wmv")


@pytest.mark.parametrize("name", ["moon_timecode-short-wmv9.wmv", "moon_timecode-short-vc1-adv.wmv", "dsnet_p.wmv"])
def test_real_files_read_the_same_in_chunks(client, testdata, name):
    path = testdata(f"media/{name}")
    assert_same_frames(sequential_video(str(path)), kd.read_video(path, chunk_frames=10).compute())


@pytest.mark.parametrize("name", ["dsnet_p.wmv", "tika_testWMA.wma", "taglib_lossless.wma"])
def test_real_files_sound_the_same_in_chunks(client, testdata, name):
    path = testdata(f"media/{name}")
    assert np.array_equal(kd.read_audio(path, chunk_samples=20000).compute(), sequential_audio(str(path)))


def test_readme_dask_example(media, tmp_path, monkeypatch):
    readme = pathlib.Path(__file__).resolve().parents[2] / "README.md"
    blocks = [b for b in re.findall(r"```python\n(.*?)```", readme.read_text(), re.S)
              if "from kolvatwmv import dask" in b]
    assert len(blocks) == 1
    for name, source in (("a.wmv", "mf-av-320x240-25.wmv"), ("b.wmv", "mf-v-320x240-15.wmv")):
        shutil.copy(media(source), tmp_path / name)
    monkeypatch.chdir(tmp_path)
    scope = {"__name__": "__main__"}
    exec(compile(blocks[0], str(readme), "exec"), scope)
    expected = [sequential_video(str(tmp_path / name), (320, 240)) for name in ("a.wmv", "b.wmv")]
    assert [v.shape for v in scope["videos"]] == [e.shape for e in expected]
    for means, results, frames in zip(scope["means"], scope["results"], expected):
        assert results == [scope["brightness"](a) for a in frames]
        assert np.allclose(means, [a[..., :3].mean() for a in frames])
    assert scope["sound"].dtype == np.int16 and scope["sound"].shape[1] == 1
    assert abs(scope["sound"].shape[0] - 5 * 16000) < 1600  # about 5 s of 16 kHz
