"""kolvatwmv.dask on a LocalCluster of worker processes: chunked reading
gives what one sequential read gives, frame for frame and sample for sample."""

import os
import pathlib
import re
import shutil
import tracemalloc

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


def sequential_video(path, size=None, rate=None, rule="screen"):
    """Every frame ReadVideo hands out at `size` and `rate` under `rule`."""
    f = kolvatwmv.WMVFile()
    f.OpenFile(path)
    if size:
        f.SetVideoArrayFormat(*size, f.videoFrameRate)
    f._SetVideoArrayClock(rate or f.videoFrameRate, rule)
    frames = []
    while (a := f.ReadVideo()).size:
        frames.append(a)
    shape = f.videoArrayShape
    f.CloseFile()
    return np.stack(frames) if frames else np.zeros((0,) + shape, np.uint8)


def sequential_audio(path, rate=None, channels=None):
    f = kolvatwmv.WMVFile()
    f.OpenFile(path)
    f.InterleavingRate = 0
    if rate or channels:
        f.SetAudioArrayFormat(rate or f.audioFrequency, channels or f.audioChannels)
    blocks = []
    # An odd block, a whole number of no converter's periods.
    while (a := f.ReadAudio(4409)).shape[0]:
        blocks.append(a)
    f.CloseFile()
    return np.concatenate(blocks)


def assert_same_frames(expected, got):
    assert got.shape == expected.shape and got.dtype == np.uint8
    differing = [k for k in range(len(expected)) if not np.array_equal(expected[k], got[k])]
    assert not differing, f"frames that differ: {differing[:10]}"


VIDEO_CASES = [
    # file, size, rate, chunk_frames, rule
    ("mf-av-320x240-25.wmv", None, None, 16, "screen"),  # header promises a frame more than the file holds
    ("mf-av-320x240-25.wmv", (160, 120), None, 7, "screen"),
    ("mf-av-320x240-25.wmv", None, 10, 8, "screen"),  # frames dropped
    ("mf-av-320x240-25.wmv", None, 10, 8, "object"),
    ("mf-av-320x240-25.wmv", (322, 240), 30, 9, "screen"),  # frames repeated, odd width
    ("mf-av-320x240-25.wmv", (322, 240), 30, 9, "object"),
    ("mf-v-320x240-15.wmv", None, None, 1, "screen"),
    ("reader-odd30.wmv", None, None, 13, "object"),
]


@pytest.mark.parametrize("name,size,rate,chunk,rule", VIDEO_CASES)
def test_video_chunks_equal_a_sequential_read(client, media, name, size, rate, chunk, rule):
    path = media(name)
    array = kd.read_video(path, size=size, rate=rate, chunk_frames=chunk, rule=rule)
    expected = sequential_video(str(path), size, rate, rule)
    assert array.shape == expected.shape  # known before computing
    assert array.numblocks[0] == -(-len(expected) // chunk)
    assert_same_frames(expected, array.compute())


# Rates stored a hair off the ones they were made from, and exact ones; and
# uneven picture times. Read below, at and above the file's rate.
RATE_FILES = ["rate-30.wmv", "rate-30000_1001.wmv", "rate-24000_1001.wmv", "rate-25.wmv", "rate-15.wmv",
              "rate-10.wmv", "frames-vfr30.wmv"]
ARRAY_RATES = [2.5, 10, 15, 24, 25, 30, 60]


@pytest.mark.parametrize("rule", ["screen", "object"])
@pytest.mark.parametrize("name", RATE_FILES)
def test_the_clock_table_in_chunks_equals_a_sequential_read(media, name, rule):
    path = media(name)
    for rate in ARRAY_RATES:
        expected = sequential_video(str(path), rate=rate, rule=rule)
        for chunk in (1, 7, 64):
            array = kd.read_video(path, rate=rate, chunk_frames=chunk, rule=rule)
            assert array.shape == expected.shape, (rate, chunk)
            got = array.compute(scheduler="synchronous")
            differing = [k for k in range(len(expected)) if not np.array_equal(expected[k], got[k])]
            assert not differing, f"{rate} fps in chunks of {chunk}: frames {differing[:10]} differ"


def stamped_past_the_end(tmp_path, request):
    # One changed byte in a data packet's time stamp: one picture seems to
    # come 40 days on.
    data = bytearray(request.getfixturevalue("testdata")("media/dsnet_p.wmv").read_bytes())
    data[173317] = 0xD1
    path = tmp_path / "stamp.wmv"
    path.write_bytes(bytes(data))
    return path


def claiming_two_billion_frames(tmp_path, request):
    # The file properties' play duration raised to 2^31 frames of 40 ms.
    data = bytearray(request.getfixturevalue("media")("rb-av-64x48.wmv").read_bytes())
    at = data.index(bytes.fromhex("A1DCAB8C47A9CF118EE400C00C205365"))
    data[at + 64:at + 72] = ((1 << 31) * 400000).to_bytes(8, "little")
    path = tmp_path / "claim.wmv"
    path.write_bytes(bytes(data))
    return path


@pytest.mark.parametrize("make", [stamped_past_the_end, claiming_two_billion_frames])
@pytest.mark.parametrize("rule", ["screen", "object"])
def test_files_that_claim_more_than_they_hold_are_planned_in_bounded_memory(tmp_path, request, make, rule):
    path = make(tmp_path, request)
    tracemalloc.start()
    try:
        array = kd.read_video(path, rate=10, chunk_frames=1 << 22, rule=rule)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < 64 << 20, f"planning took {peak >> 20} MB"
    # The plan ends where the packets do: as many frames as a sequential
    # read hands out, and the same ones.
    expected = sequential_video(str(path), rate=10, rule=rule)
    assert array.shape == expected.shape
    np.testing.assert_array_equal(array.compute(scheduler="synchronous"), expected)


def test_rules_are_checked(media):
    with pytest.raises(ValueError, match="rule"):
        kd.read_video(media("mf-v-320x240-15.wmv"), rule="nearest")
    with pytest.raises(ValueError, match="rule"):
        kd.map_frames(frame_mean, media("mf-v-320x240-15.wmv"), rule="")


@pytest.mark.parametrize("name,rate,channels", [
    ("mf-av-320x240-25.wmv", None, None),
    ("mf-av-320x240-25.wmv", None, 1),
    ("mf-av-320x240-25.wmv", 22050, None),  # resampled: the converter restarts before each chunk
    ("mf-av-320x240-25.wmv", 48000, 1),  # up, and mixed down
    ("mf-a-22050-mono.wma", None, 2),  # audio only: jumps by sample
    ("mf-a-22050-mono.wma", 16000, None),  # audio only, resampled
    ("frames-ntsc.wmv", 16000, None),  # 29.97 frames per second: few frames land where the converter can restart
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


# --- files kept open and memory reused inside a process ----------------------
# Blocks computed one by one on the synchronous scheduler run in this process,
# in the order given, so every way of meeting a kept file is reached.

def compute_blocks(array, order):
    return {k: array.blocks[k].compute(scheduler="synchronous") for k in order}


@pytest.mark.parametrize("name,size,rate,chunk,order", [
    ("mf-av-320x240-25.wmv", None, None, 16, [3, 2, 1, 0, 7, 5, 6, 4, 0, 1]),  # backwards, jumps, twice
    ("mf-av-320x240-25.wmv", None, None, 2, [0, 1, 3, 6, 5, 62]),  # a short gap is read over, the last
    ("mf-av-320x240-25.wmv", (160, 120), 10, 7, [1, 0, 2, 4, 3, 1]),  # frames dropped
    ("reader-odd30.wmv", (322, 240), 45, 9, [0, 1, 2, 3, 9, 8, 0, 4]),  # frames repeated across chunks
])
def test_kept_files_give_the_frames_of_a_sequential_read_in_any_order(media, name, size, rate, chunk, order):
    path = media(name)
    expected = sequential_video(str(path), size, rate)
    array = kd.read_video(path, size=size, rate=rate, chunk_frames=chunk)
    assert all(0 <= k < array.numblocks[0] for k in order)
    got = compute_blocks(array, order)
    for k in order:
        assert_same_frames(expected[k * chunk:(k + 1) * chunk], got[k])


def test_two_formats_of_one_file_are_kept_apart(media):
    path = media("mf-av-320x240-25.wmv")
    sizes = [None, (160, 120), (322, 240)]
    arrays = [kd.read_video(path, size=s, chunk_frames=10) for s in sizes]
    expected = [sequential_video(str(path), s) for s in sizes]
    for k in range(arrays[0].numblocks[0]):
        for a, e in zip(arrays, expected):
            assert_same_frames(e[k * 10:(k + 1) * 10], a.blocks[k].compute(scheduler="synchronous"))


@pytest.mark.parametrize("replace", ["rewrite", "rename"])
def test_a_file_changed_on_disk_is_read_afresh(media, tmp_path, replace):
    path = tmp_path / "movie.wmv"
    shutil.copyfile(media("mf-av-320x240-25.wmv"), path)
    before = kd.read_video(path, chunk_frames=10)
    assert_same_frames(sequential_video(str(path))[:10], before.blocks[0].compute(scheduler="synchronous"))
    # Another file now under the name: same size of picture, other frames.
    if replace == "rewrite":
        shutil.copyfile(media("mf-v-320x240-15.wmv"), path)  # same inode, new length and time
    else:
        shutil.copyfile(media("mf-v-320x240-15.wmv"), tmp_path / "new.wmv")
        os.replace(tmp_path / "new.wmv", path)
    expected = sequential_video(str(path))
    after = kd.read_video(path, chunk_frames=10)
    assert after.shape == expected.shape
    assert_same_frames(expected[10:20], after.blocks[1].compute(scheduler="synchronous"))
    assert_same_frames(expected, after.compute(scheduler="synchronous"))


def test_arrays_handed_out_keep_their_frames_while_held(media):
    # Memory is reused only once nothing refers to it: neither a held chunk
    # nor a view of one taken before its chunk was dropped may be written over.
    path = media("mf-av-320x240-25.wmv")
    expected = sequential_video(str(path))
    array = kd.read_video(path, chunk_frames=10)
    held = array.blocks[0].compute(scheduler="synchronous")
    view = array.blocks[1].compute(scheduler="synchronous")[3:5]
    for k in range(2, array.numblocks[0]):
        array.blocks[k].compute(scheduler="synchronous")
    assert_same_frames(expected[:10], held)
    assert_same_frames(expected[13:15], view)


def same_frame(frame):
    return frame  # keeps every frame it is given


def test_map_frames_whose_function_keeps_the_frames(media):
    path = media("mf-av-320x240-25.wmv")
    got = kd.map_frames(same_frame, path, chunk_frames=16).compute(scheduler="synchronous")
    assert_same_frames(sequential_video(str(path)), np.stack(got))


def test_kept_files_on_a_cluster_in_reverse_order(client, media):
    # Later chunks first and everything twice, on worker processes.
    path = media("reader-odd30.wmv")
    expected = sequential_video(str(path))
    array = kd.read_video(path, chunk_frames=8)
    order = list(range(array.numblocks[0]))[::-1] * 2
    futures = [client.compute(array.blocks[k]) for k in order]
    for k, f in zip(order, futures):
        assert_same_frames(expected[k * 8:(k + 1) * 8], f.result())


@pytest.mark.parametrize("name", ["mf-av-320x240-25.wmv", "dmg-one-picture.wmv", "dmg-cut-three.wmv"])
def test_a_file_read_again_is_planned_and_read_from_its_kept_copy(media, name):
    # The second plan starts from the file kept where the first read ended.
    path = media(name)
    expected = sequential_video(str(path))
    for _ in range(2):
        array = kd.read_video(path, chunk_frames=4)
        assert array.shape == expected.shape
        assert_same_frames(expected, array.compute(scheduler="synchronous"))


# --- runs of chunks tied to one small task each ------------------------------

def run_tasks_of(array):
    """For each block of a reduction of `array`, the run tasks it depends on
    in the optimised graph; and how many tasks the graph holds."""
    import dask
    (reduced,) = dask.optimize(array.map_blocks(lambda b: b.sum(axis=(1, 2, 3)), drop_axis=[1, 2, 3],
                                                dtype=np.uint64))
    graph = dict(reduced.__dask_graph__())
    deps = {k: dask.core.get_dependencies(graph, k) for k in graph}

    def runs_under(key):
        found = set()
        for d in deps[key]:
            found |= {d} if str(d).startswith("video-run-") else runs_under(d)
        return found
    return [runs_under(k) for k in reduced.__dask_keys__()], graph


@pytest.mark.parametrize("run_frames,chunk", [
    (20, 7),  # runs of 2 or 3 chunks
    (512, 16),  # a short file: one run
    (40, 10),  # runs of 3 or 4 chunks
])
def test_chunks_are_tied_in_runs_and_read_the_same(client, media, monkeypatch, run_frames, chunk):
    monkeypatch.setattr(kd, "_RUN_FRAMES", run_frames)
    path = media("mf-av-320x240-25.wmv")
    expected = sequential_video(str(path))
    array = kd.read_video(path, chunk_frames=chunk)
    runs = -(-len(expected) // run_frames)
    per_block, graph = run_tasks_of(array)
    assert all(len(r) == 1 for r in per_block)  # each chunk waits on its run's task only
    order = [int(next(iter(r)).rsplit("-", 1)[1]) for r in per_block]
    assert order == sorted(order) and set(order) == set(range(runs))  # runs of consecutive chunks
    sizes = [order.count(r) for r in range(runs)]
    assert max(sizes) - min(sizes) <= 1
    # The reading and the reduction are one task a chunk, beside the run tasks
    # and the names dask keeps for the reduction's blocks.
    assert len(graph) == runs + 2 * array.numblocks[0]
    assert_same_frames(expected, array.compute())
    assert_same_frames(expected, array.compute(scheduler="threads"))


def test_each_chunk_task_carries_its_own_frames_only(media):
    # A long file's plan, given whole to each of its chunks' tasks, would
    # grow the graph with the square of its length.
    import functools

    import dask
    path = media("mf-av-320x240-25.wmv")
    array = kd.read_video(path, rate=30, chunk_frames=4)  # frames repeated: not a plain range
    (optimized,) = dask.optimize(array)
    graph = dict(optimized.__dask_graph__())

    def carried(task):  # the frame numbers a task holds
        if isinstance(task, np.ndarray) or (isinstance(task, (tuple, list)) and task and
                                            all(isinstance(t, int) for t in task)):
            yield task
        elif isinstance(task, (tuple, list)):
            for t in task:
                yield from carried(t)
        elif isinstance(task, dict):
            for t in task.values():
                yield from carried(t)
        elif hasattr(task, "dsk"):  # a fused subgraph
            yield from carried(list(task.dsk.values()))
        elif isinstance(task, functools.partial):
            yield from carried((task.args, task.keywords))
    carried_numbers = sum(len(a) for t in graph.values() for a in carried(t))
    # Every frame number once, beside the file's version (two numbers) in a task.
    assert array.shape[0] <= carried_numbers <= array.shape[0] + 2 * len(graph)
    assert_same_frames(sequential_video(str(path), rate=30), optimized.compute(scheduler="synchronous"))
