"""Many files, and long ones, read in parallel with Dask.

``read_video`` and ``read_audio`` give one lazy dask array per file, chunked
along time. Each chunk is one task that opens its file, positions it and reads
its part, so the work spreads over every worker of whatever scheduler is
active: the threads of the local machine, or a ``distributed`` cluster of
worker processes, local or remote (the workers must see the files under the
same names). Computing an array gives exactly what reading the file
sequentially gives: the same frames, byte for byte, and as many.

A process keeps the files its video chunks read open, each where its last
chunk ended, so that the next chunk of the file starts without an open or a
seek; and it reads into memory it has touched before, which costs a fraction
of fresh memory's page faults. Consecutive video chunks of a file, a few
hundred frames of them, depend on one small task of their own, which makes a
distributed scheduler give them to the worker holding its result: that
worker reads them in order, as a sequential read would.

``map_frames`` applies a function to every frame and gathers its results per
file, without ever holding a whole file in memory.

Before the arrays are made, one small task per file reads its header and
checks its end (a file often holds a frame or two less than its header
says), so the shapes are exact.
"""

import collections
import math
import os
import sys
import threading

import dask
import dask.array as da
from dask.highlevelgraph import HighLevelGraph
import numpy as np

from . import ArrayClock, WMVFile

__all__ = ["read_video", "read_audio", "map_frames"]

DEFAULT_CHUNK_FRAMES = 64
DEFAULT_CHUNK_SAMPLES = 1 << 20

# Audio decoded after a jump needs some preceding data before its samples
# are the ones a sequential read gives (the codec's blocks overlap): a chunk
# starts this far before its first sample and drops what it read before it.
_AUDIO_WARMUP_MS = 500
# Sample frames asked of one ReadAudio call (it allocates that much).
_AUDIO_BLOCK = 1 << 16


def _paths(paths):
    single = isinstance(paths, (str, bytes, os.PathLike))
    names = [os.fspath(paths)] if single else [os.fspath(p) for p in paths]
    return single, names


def _open(path):
    f = WMVFile()
    # The cluster already keeps every processor busy with tasks.
    f.decodingThreads = 1
    f.OpenFile(path)
    return f


# --- what a worker process keeps between tasks ------------------------------


def _identity(path):
    """What tells this file from an earlier one under the same name, in this
    process."""
    st = os.stat(path)
    return st.st_dev, st.st_ino, st.st_size, st.st_mtime_ns


def _version(path):
    """The same, as any machine sharing the file sees it."""
    st = os.stat(path)
    return st.st_size, st.st_mtime_ns


class _OpenFiles:
    """Files a process keeps open between the chunks of one file, each left
    where its last chunk ended, so that the next chunk, which usually starts
    there, needs neither an open nor a seek. A file is taken out while a
    task uses it (one thread at a time) and given back when the task is
    done; one that failed is closed instead. Keyed by the file's identity on
    disk, so a file replaced or rewritten is opened afresh; the least
    recently used are closed beyond `capacity`."""

    capacity = 8

    def __init__(self):
        self._lock = threading.Lock()
        self._files = collections.OrderedDict()  # key -> WMVFile

    def take(self, key):
        with self._lock:
            stale = [k for k in self._files if k[0] == key[0] and k[1] != key[1]]
            f = self._files.pop(key, None)
            closing = [self._files.pop(k) for k in stale]
        for old in closing:
            old.CloseFile()
        return f

    def give(self, key, f):
        if key is None:
            f.CloseFile()
            return
        with self._lock:
            other = self._files.pop(key, None)  # another task read the same file meanwhile
            self._files[key] = f
            evicted = [self._files.popitem(last=False)[1] for _ in range(len(self._files) - self.capacity)]
        for old in [other] + evicted:
            if old is not None:
                old.CloseFile()


_open_files = _OpenFiles()


class _Buffers:
    """Frame memory a process reuses. A fresh array of tens of megabytes
    costs a page fault for every page on its first touch (and the allocator
    hands such blocks straight back to the system when freed), often more
    than decoding into it. A held block is handed out again only once nothing
    but this pool refers to it: every array made from it, views included,
    keeps it referenced, so memory still in use is never written over."""

    keep = 4
    keep_bytes = 512 << 20

    def __init__(self):
        self._lock = threading.Lock()
        self._held = []  # 1-D uint8 blocks, most recently made last

    def array(self, shape):
        """An uninitialised uint8 array of `shape`, in memory already touched when possible."""
        nbytes = math.prod(shape)
        with self._lock:
            for i in range(len(self._held)):
                # The list's reference and the argument's: nothing else holds it.
                if self._held[i].nbytes == nbytes and sys.getrefcount(self._held[i]) == 2:
                    block = self._held.pop(i)
                    self._held.append(block)
                    return block.reshape(shape)
        block = np.empty(nbytes, np.uint8)
        if nbytes <= self.keep_bytes:
            with self._lock:
                self._held.append(block)
                while len(self._held) > self.keep or sum(b.nbytes for b in self._held) > self.keep_bytes:
                    self._held.pop(0)  # still valid for whoever uses it; just not reused
        return block.reshape(shape)


_buffers = _Buffers()


# --- video ----------------------------------------------------------------


def _video_size(f, size):
    """Sets the array size (at the file's own rate: chunks always read at
    it); the size."""
    if size is None:
        return f.videoWidth, f.videoHeight
    width, height = int(size[0]), int(size[1])
    f.SetVideoArrayFormat(width, height, f.videoFrameRate)
    return width, height


def _clock(fr, rate, rule):
    """The library's array clock from the file's rate to the arrays'."""
    return ArrayClock(fr, fr if rate is None else float(rate), rule)


def _probe_video(path, size, rate, rule):
    """Array size, the reading plan and the file's version. The plan is what
    a sequential read at `rate` under `rule` hands out, described, not
    listed: the clock's rates, the file's frame count and how many of them
    can be read, and the number of array frames; each chunk finds its own
    file frames from the clock (under the object's rule too: its walk is
    periodic, so the clock jumps to a chunk's start). A header that claims
    far more frames than the file holds costs nothing: the frames readable
    are found from its end."""
    f, key = _video_file(path, size)
    try:
        width, height = _video_size(f, None) if size is None else (int(size[0]), int(size[1]))
        fr = f.videoFrameRate
        n = f.videoFramesCount
        # The header's count may promise more than the file holds: read on
        # from near its end to learn where the frames really end.
        frame = _buffers.array((height, width, 4))
        step = 1
        while True:
            last = max(0, n - step)
            f = _go_to_frame(f, last, path, size, height, width)
            real = last
            while f.ReadVideoFast(frame):
                real += 1
            if real > last or last == 0:
                break
            step *= 2  # nothing there: the file ends further back
    except BaseException:
        f.CloseFile()
        raise
    _open_files.give(key, f)  # at its end, open for the chunks to come
    clock = _clock(fr, rate, rule)
    length = clock.plan_length(n, real)
    plan = (fr, rate, rule, n, real)
    return width, height, plan, length, _version(path)


def _chunk_specs(length, chunk):
    """(first, count) of each chunk of `length` array frames."""
    return [(k * chunk, min(chunk, length - k * chunk)) for k in range(-(-length // chunk))]


def _shown_of(plan, spec):
    """The file frames a chunk's array frames show, from the clock."""
    fr, rate, rule, n, real = plan
    first, count = spec
    return _clock(fr, rate, rule).plan(n, real, first, count)


# A chunk starting this few frames after where its file was left reads up
# to it rather than seeking (a seek decodes from the key frame before).
_READ_ON_FRAMES = 4


def _video_file(path, size):
    """The file open with the array size set: the one this process keeps,
    or freshly opened; and its key among the kept files."""
    try:
        key = (path, _identity(path), None if size is None else (int(size[0]), int(size[1])))
    except OSError:
        key = None  # not kept; the open says what is wrong
    f = None if key is None else _open_files.take(key)
    if f is None:
        f = _open(path)
        try:
            if not f.hasVideo:
                raise ValueError(f"{path}: the file has no video")
            _video_size(f, size)
        except BaseException:
            f.CloseFile()
            raise
    return f, key


def _go_to_frame(f, frame, path, size, height, width):
    """Positions f at file frame `frame`, as a read from the start would be
    there; the file (another object when it had to start over: then f is
    closed)."""
    at = f.videoCurrentFrame
    if frame == at:
        return f
    if 0 < frame - at <= _READ_ON_FRAMES:
        scratch = _buffers.array((height, width, 4))
        while f.videoCurrentFrame < frame and f.ReadVideoFast(scratch):
            pass
        if f.videoCurrentFrame == frame:
            return f
    if frame > 0:
        f.SeekToFrame(frame)
        return f
    # The start: a fresh open is where a sequential read starts.
    f.CloseFile()
    f = _open(path)
    try:
        _video_size(f, size)
    except BaseException:
        f.CloseFile()
        raise
    return f


def _shown_frames(path, size, shown, height, width, target_for):
    """Yields (i, frame) for the array frames showing file frames `shown`
    (ascending), reading at the file's rate from the first of them: array
    frame i is read into target_for(i), or, when it repeats the one before,
    copied there (a target_for that gives the same array again gets it as
    it is)."""
    shown = shown.tolist() if isinstance(shown, np.ndarray) else shown
    f, key = _video_file(path, size)
    try:
        f = _go_to_frame(f, shown[0], path, size, height, width)
        scratch = None
        i = 0
        for j in range(shown[0], shown[-1] + 1):
            if shown[i] != j:  # dropped by the rate conversion: read, not shown
                if scratch is None:
                    scratch = _buffers.array((height, width, 4))
                if not f.ReadVideoFast(scratch):
                    raise RuntimeError(f"{path}: file frame {j} could not be read")
                continue
            frame = target_for(i)
            if not f.ReadVideoFast(frame):
                raise RuntimeError(f"{path}: file frame {j} could not be read")
            yield i, frame
            i += 1
            while i < len(shown) and shown[i] == j:  # repeated by the rate conversion
                repeat = target_for(i)
                if repeat is not frame:
                    repeat[...] = frame
                frame = repeat
                yield i, frame
                i += 1
    except BaseException:
        f.CloseFile()
        raise
    _open_files.give(key, f)


def _read_video_chunk(path, size, shown, height, width):
    """The array frames showing file frames `shown` (ascending), read at the
    file's rate from the first of them."""
    out = _buffers.array((len(shown), height, width, 4))
    if len(shown):
        for _ in _shown_frames(path, size, shown, height, width, out.__getitem__):
            pass
    return out


def _video_plans(names, size, rate, rule):
    probes = [dask.delayed(_probe_video, pure=True)(p, size, rate, rule) for p in names]
    return dask.compute(*probes)


# Consecutive chunks of a file are tied, about this many frames at a time,
# to one small task of their own, so that a distributed scheduler (which
# runs a task where what it depends on is) gives them to one worker: it
# then reads them in order, from a file it keeps open where the chunk
# before ended, as a sequential read would, rather than every worker
# opening and positioning every file. A long file still spreads over as
# many workers as it has such runs.
_RUN_FRAMES = 512


def _run_home(path, version, run):
    """Nothing to read: where this task's small result is tells the
    scheduler where its run of chunks is best read."""
    return run


def _chunk_plan(run, plan):
    return plan


def _chunk_homes(path, version, plans):
    """A dask array with one block a chunk (along the first of four axes),
    each the chunk's plan, made by a task that depends on its run's task.
    Each chunk's task so carries its own plan only: the plans of a long
    file, given to every task, would grow its graph with the square of its
    length and be walked through on every submission."""
    # As many runs as _RUN_FRAMES needs, of as equal a number of chunks as can be.
    n_runs = min(len(plans), -(-sum(p[1] for p in plans) // _RUN_FRAMES))
    runs = [k * n_runs // len(plans) for k in range(len(plans))]
    token = dask.base.tokenize(path, version, runs)
    homes = [dask.delayed(_run_home, pure=True)(path, version, r, dask_key_name=f"video-run-{token}-{r}")
             for r in range(runs[-1] + 1)]
    name = f"video-runs-{dask.base.tokenize(token, plans)}"
    layer = {(name, k, 0, 0, 0): (_chunk_plan, homes[r].key, plans[k]) for k, r in enumerate(runs)}
    graph = HighLevelGraph.from_collections(name, layer, dependencies=homes)
    return da.Array(graph, name, chunks=((1,) * len(plans), (1,), (1,), (1,)), dtype=np.int64,
                    meta=np.empty((0, 0, 0, 0), np.int64))


def _video_block(spec, path, size, height, width, version, plan):
    if _version(path) != version:
        raise RuntimeError(f"{path}: the file changed after its chunks were planned; call read_video again")
    return _read_video_chunk(path, size, _shown_of(plan, spec), height, width)


def _check_rule(rule):
    if rule not in ("screen", "object"):
        raise ValueError(f'rule must be "screen" or "object", got {rule!r}')


def read_video(paths, size=None, rate=None, chunk_frames=DEFAULT_CHUNK_FRAMES, rule="screen"):
    """One dask array per file, of shape (frames, height, width, 4), uint8,
    chunked along frames: each frame as ``WMVFile.ReadVideo`` hands it out
    (blue, green, red, unused; bottom row first). ``size`` is (width,
    height) and ``rate`` frames per second of the arrays, as
    ``SetVideoArrayFormat`` takes them; by default the file's own.
    ``rule`` picks the file frame each array frame shows, as
    ``WMVFile.frames`` does: ``"screen"`` (the default), the picture on
    screen at each tick; ``"object"``, the media object's own conversion
    (a sequential ``ReadVideo`` after ``SetVideoArrayFormat``). Both come
    from the library's ``ArrayClock``.

    ``paths`` is one path (then one array is returned) or several (a list).
    The arrays are made of one blockwise layer each, so that ``map_blocks``
    and elementwise work on them join their chunks' reading tasks."""
    if chunk_frames < 1:
        raise ValueError("chunk_frames must be at least 1")
    _check_rule(rule)
    single, names = _paths(paths)
    arrays = []
    for path, (width, height, plan, length, version) in zip(names, _video_plans(names, size, rate, rule)):
        if not length:
            arrays.append(da.zeros((0, height, width, 4), np.uint8))
            continue
        specs = tuple(_chunk_specs(length, chunk_frames))
        arrays.append(da.map_blocks(
            _video_block, _chunk_homes(path, version, specs),
            name=f"read_video-{dask.base.tokenize(path, size, plan, chunk_frames, version)}",
            chunks=(tuple(p[1] for p in specs), (height,), (width,), (4,)),
            dtype=np.uint8, meta=np.empty((0, 0, 0, 0), np.uint8),
            path=path, size=size, height=height, width=width, version=version, plan=plan))
    return arrays[0] if single else arrays


def _map_chunk(fn, path, size, plan, spec, height, width):
    # Frame by frame, each into memory nothing else holds any more (one
    # frame's worth unless fn keeps the frames it is given).
    shown = _shown_of(plan, spec)
    if not len(shown):
        return []
    frames = _shown_frames(path, size, shown, height, width, lambda i: _buffers.array((height, width, 4)))
    return [fn(frame) for _, frame in frames]


def _gather(*parts):
    return [r for part in parts for r in part]


def map_frames(fn, paths, size=None, rate=None, chunk_frames=DEFAULT_CHUNK_FRAMES, rule="screen"):
    """``fn(frame)`` for every frame of every file, in parallel; one
    ``dask.delayed`` per file whose value is the list of results in frame
    order (``dask.compute(*map_frames(...))`` gives them all). Frames are as
    ``read_video`` gives them (``rule`` as there); ``fn`` must be picklable
    for a distributed cluster (a module-level function, not a lambda)."""
    if chunk_frames < 1:
        raise ValueError("chunk_frames must be at least 1")
    _check_rule(rule)
    single, names = _paths(paths)
    results = []
    for path, (width, height, plan, length, _) in zip(names, _video_plans(names, size, rate, rule)):
        parts = [dask.delayed(_map_chunk, pure=True)(fn, path, size, plan, spec, height, width)
                 for spec in _chunk_specs(length, chunk_frames)]
        results.append(dask.delayed(_gather, pure=True)(*parts))
    return results[0] if single else results


# --- audio ----------------------------------------------------------------


def _audio_format(f, rate, channels):
    out_rate = f.audioFrequency if rate is None else int(rate)
    out_channels = f.audioChannels if channels is None else int(channels)
    if rate is not None or channels is not None:
        f.SetAudioArrayFormat(out_rate, out_channels)
    # Reading by sample counts, not paced by the video.
    f.InterleavingRate = 0
    return out_rate, out_channels


def _read_file_samples(f, n=None):
    """Reads n sample frames of the file (at its own rate), or all that are
    left when n is None; the arrays read."""
    parts = []
    target = None if n is None else f.audioCurrentSample + n
    while target is None or f.audioCurrentSample < target:
        want = _AUDIO_BLOCK if target is None else min(_AUDIO_BLOCK, target - f.audioCurrentSample)
        block = f.ReadAudio(want)
        if block.shape[0] == 0:
            break
        parts.append(block)
    return parts


def _position_audio(f, sample, path):
    """Puts the file at `sample` of its audio, as if read from the start
    (no sample-rate conversion)."""
    if sample == 0:
        return
    file_rate = f.audioFrequency
    # Jump to well before the sample (to a frame when there is video) and
    # read up to it, so the decoder has settled when the chunk begins.
    # SeekToSample lands on the frame on screen at that sample when there is
    # video (the library's own rule), on the sample itself when there is not.
    start = max(0, sample - _AUDIO_WARMUP_MS * file_rate // 1000)
    if start > 0:
        f.SeekToSample(start)
        if f.audioCurrentSample > sample:
            f.SeekToSample(0)
    _read_file_samples(f, sample - f.audioCurrentSample)
    if f.audioCurrentSample != sample:
        raise RuntimeError(f"{path}: could not reach sample {sample} (at {f.audioCurrentSample})")


# Seeks tried for a place where the converter can start afresh.
_ALIGN_TRIES = 16


def _converter_period(file_rate, out_rate):
    """File sample frames after which the converter's filter phase repeats."""
    return file_rate // math.gcd(file_rate, out_rate)


def _out_index(x, file_rate, out_rate):
    """Array frames handed out once x file frames are converted (the
    converter's rounding)."""
    return (x * out_rate + file_rate // 2) // file_rate


def _restart_converter(f, before, path, rate, channels):
    """Moves the file to an audio position q <= `before` at a whole number of
    converter periods, where a seek has started the converter afresh; q."""
    if before <= 0:
        return 0  # the file is still where it was opened
    file_rate = f.audioFrequency
    period = _converter_period(file_rate, int(rate))
    if f.hasVideo:
        # From the frame on screen at `before` (as SeekToSample picks it) back.
        f.SeekToSample(before)
        frame = f.videoCurrentFrame
        for k in range(frame, max(0, frame - _ALIGN_TRIES), -1):
            if k != frame:
                f.SeekToFrame(k)
            q = f.audioCurrentSample
            if 0 < q <= before and q % period == 0:
                return q
    else:
        q = before // period * period
        if q > 0:
            f.SeekToSample(q)
            if f.audioCurrentSample == q:
                return q
    # No such place near: from the start, freshly opened.
    f.CloseFile()
    f.OpenFile(path)
    _audio_format(f, rate, channels)
    return 0


def _read_converted(f, path, rate, channels, first, count):
    """The converted sound of file frames [first, first + count) (to the end
    when count is None), as a read from the start gives it.

    A seek starts the converter afresh. Started at a whole number of its
    periods before the chunk (far enough for the decoder and the filter to
    have settled), it gives from there on what the converter of a read from
    the start gives, shifted by a whole number of array frames. Each chunk
    so costs its own length, not everything before it."""
    file_rate, out_rate = f.audioFrequency, int(rate)
    q = 0
    if first > 0:
        q = _restart_converter(f, first - _AUDIO_WARMUP_MS * file_rate // 1000, path, rate, channels)
    shift = q * out_rate // file_rate  # exact: q is a whole number of periods
    begin = _out_index(first, file_rate, out_rate) - shift
    # A little past the chunk's end: the converter may hand out its last
    # frames one call late.
    until = None if count is None else first + count + _converter_period(file_rate, out_rate) + 4096
    parts = []
    while until is None or f.audioCurrentSample < until:
        a = f.ReadAudio(_AUDIO_BLOCK)
        if a.shape[0] == 0:
            break
        parts.append(a)
    out = np.concatenate(parts) if parts else np.zeros((0, channels or f.audioChannels), np.int16)
    end = None if count is None else _out_index(first + count, file_rate, out_rate) - shift
    return out[begin:end]


def _probe_audio(path, rate, channels):
    f = _open(path)
    try:
        if not f.hasAudio:
            raise ValueError(f"{path}: the file has no audio")
        out_rate, out_channels = _audio_format(f, rate, channels)
        return f.audioFrequency, f.audioSamplesCount, out_rate, out_channels
    finally:
        f.CloseFile()


def _read_audio_chunk(path, rate, channels, first, count):
    f = _open(path)
    try:
        _, out_channels = _audio_format(f, rate, channels)
        if rate is not None and int(rate) != f.audioFrequency:
            return np.ascontiguousarray(_read_converted(f, path, rate, channels, first, count))
        _position_audio(f, first, path)
        parts = _read_file_samples(f, count)
        if not parts:
            return np.zeros((0, out_channels), np.int16)
        return np.concatenate(parts)
    finally:
        f.CloseFile()


def read_audio(paths, rate=None, channels=None, chunk_samples=DEFAULT_CHUNK_SAMPLES):
    """One dask array per file, of shape (samples, channels), int16, chunked
    along time: the sound as sequential ``WMVFile.ReadAudio`` calls hand it
    out, at ``rate`` samples per second and ``channels`` channels (as
    ``SetAudioArrayFormat`` takes them; by default the file's own).
    ``chunk_samples`` counts sample frames of the file.

    The lengths of the chunks are known once they are read (the file's header
    gives its length only roughly, and a rate conversion changes it), so the
    arrays have unknown chunk sizes until computed; ``compute_chunk_sizes()``
    learns them. Converted sound is the same however sequential calls split
    it."""
    if chunk_samples < 1:
        raise ValueError("chunk_samples must be at least 1")
    single, names = _paths(paths)
    probes = dask.compute(*[dask.delayed(_probe_audio, pure=True)(p, rate, channels) for p in names])
    arrays = []
    for path, (file_rate, samples, out_rate, out_channels) in zip(names, probes):
        # The header's count is a rounded duration: the last chunk reads on to
        # the real end.
        n_chunks = max(1, math.ceil(samples / chunk_samples))
        blocks = []
        for k in range(n_chunks):
            first = k * chunk_samples
            count = chunk_samples if k < n_chunks - 1 else None
            task = dask.delayed(_read_audio_chunk, pure=True)(path, rate, channels, first, count)
            blocks.append(da.from_delayed(task, shape=(np.nan, out_channels), dtype=np.int16))
        arrays.append(da.concatenate(blocks))
    return arrays[0] if single else arrays
