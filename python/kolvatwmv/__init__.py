"""Windows Media files (ASF, WMV, WMA) read and written frame by frame and
sample by sample.

``WMVFile`` and ``KolvatProfileManager`` carry the component's members under
their own names (methods as methods, properties as attributes). Failures raise
``Error`` with the member's ``hresult`` and the ``description`` and ``source``
it reported; a member that fails on a file that does not exist raises
``FileNotFound``, which is both an ``Error`` and a ``FileNotFoundError``. On
top of the members, ``WMVFile`` is a context manager (the file is closed on
exit) and offers ``frames()``, which yields ``Frame(ms, rgb)`` pairs, and
``frame_at(ms)``, which give top-down RGB frames (BGR with ``order="bgr"``),
each picked by the library's ``ArrayClock``, and ``frames_at(indices)``,
many frames at once in one array.

Layouts: ``ReadVideo``/``ReadVideoFast`` give, and ``WriteVideo``/
``WriteVideoFast`` take, uint8 arrays (height, width, 4) of blue, green, red
and an unused byte, bottom row first, as the component hands them out;
``ReadAudio`` gives and ``WriteAudio`` takes int16 (frames, channels),
interleaved.

FFmpeg's warnings and errors (a damaged packet, say) go to the ``logging``
logger ``"kolvatwmv.ffmpeg"`` (WARNING and above), never straight to standard
error; they show where the application configures logging.

Objects are apartment-threaded: use one object from one thread at a time.
"""

import collections as _collections
import logging as _logging

import numpy as _np

from ._version import __version__  # noqa: F401

from . import _kolvatwmv
from ._kolvatwmv import (  # noqa: F401
    ERROR_TABLE,
    HRESULTS,
    PROFILE_MANAGER_ERROR,
    S_FALSE,
    S_OK,
    Error,
    FileNotFound,
    ErrAudioFormat,
    ErrBusy,
    ErrControlNotInstalled,
    ErrFileAccess,
    ErrFileFormat,
    ErrIndexOutOfRange,
    ErrInvalidArgument,
    ErrInvalidOperation,
    ErrMemory,
    ErrUnexpected,
    ErrVideoFormat,
    KolvatProfileManager,
    ArrayClock,
)

__all__ = [
    "WMVFile", "KolvatProfileManager", "ArrayClock", "Error", "FileNotFound", "Frame", "to_rgb", "to_bgr",
    "__version__",
    "S_OK", "S_FALSE", "HRESULTS", "ERROR_TABLE",
    "PROFILE_MANAGER_ERROR",
] + [name for name in HRESULTS]


# A library's logger has a handler of its own, so that an application that
# configures no logging does not get logging's last-resort printing instead.
_logging.getLogger(__name__).addHandler(_logging.NullHandler())

_RGB_FROM_BGRX = [2, 1, 0]


def to_rgb(frame):
    """A video array (height, width, 4) of blue, green, red, unused, bottom
    row first, as a new top-down RGB array (height, width, 3)."""
    frame = _np.asarray(frame)
    if frame.dtype != _np.uint8 or frame.ndim != 3 or frame.shape[2] != 4:
        raise ValueError(f"expected uint8 of shape (height, width, 4), got {frame.dtype} {frame.shape}")
    # Indexing the channels with a list gathers them in one pass, several
    # times faster than copying a reversed-stride view.
    return _np.ascontiguousarray(frame[::-1, :, _RGB_FROM_BGRX])


def _default_threads():
    """Decoding threads when none are asked for: the library's one rule for
    reading and writing (KOLVAT_THREADS where it holds a whole number from 1
    to 64, else the processors this process may use, at most 8)."""
    return _kolvatwmv._default_threads()


def _thread_count(threads):
    if threads is None:
        return _default_threads()
    if isinstance(threads, bool) or not isinstance(threads, int) or not 1 <= threads <= 64:
        raise ValueError(f"threads must be a whole number from 1 to 64, got {threads!r}")
    return threads


def _index(i):
    if isinstance(i, bool) or not isinstance(i, (int, _np.integer)):
        raise TypeError(f"frame numbers must be whole numbers, got {i!r}")
    return int(i)


def to_bgr(frame):
    """A video array (height, width, 4) of blue, green, red, unused, bottom
    row first, as a new top-down BGR array (height, width, 3): OpenCV's
    layout."""
    frame = _np.asarray(frame)
    if frame.dtype != _np.uint8 or frame.ndim != 3 or frame.shape[2] != 4:
        raise ValueError(f"expected uint8 of shape (height, width, 4), got {frame.dtype} {frame.shape}")
    return _np.ascontiguousarray(frame[::-1, :, :3])


_CONVERSIONS = {"rgb": to_rgb, "bgr": to_bgr}


def _conversion(order):
    try:
        return _CONVERSIONS[order]
    except (KeyError, TypeError):
        raise ValueError(f"order must be 'rgb' or 'bgr', got {order!r}") from None


Frame = _collections.namedtuple("Frame", ["ms", "rgb"])
Frame.__doc__ = """One frame of ``WMVFile.frames()``: ``ms``, the time it shows in
milliseconds (float: its tick under the on-screen rule, the start of the file
frame it shows under the object's rule), and ``rgb``, the picture as a
top-down uint8 array (height, width, 3), RGB, or BGR when
``frames(order="bgr")`` asked for it."""


class WMVFile(_kolvatwmv.WMVFile):
    __doc__ = _kolvatwmv.WMVFile.__doc__

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        # A file being written is finished here; one being read is closed.
        self.CloseFile()
        return False

    def frames(self, rate=None, rule="screen", order="rgb", threads=None):
        """Iterates over the frames still to be read, each a ``Frame(ms,
        rgb)``: the time it shows in milliseconds and a new top-down uint8
        array (arrayHeight, arrayWidth, 3), channels red, green, blue, or blue,
        green, red with ``order="bgr"`` (OpenCV's layout). Ends at the end of
        the file; yields nothing while no file is open for reading.

        ``rate`` is the frame rate to read at (by default the video array
        format's, which is the file's own unless ``SetVideoArrayFormat`` chose
        another). ``rule`` picks the file frame each frame shows:
        ``"screen"`` (the default), the picture on screen at each tick, frame
        k at k x 1000 / rate ms, as a player or ffmpeg's fps filter shows it;
        ``"object"``, the media object's own conversion (what ``ReadVideo``
        hands out after ``SetVideoArrayFormat``), each frame labelled with
        the start of the file frame it shows. Both come from the library's
        array clock (see ``ArrayClock``). ``ReadVideo`` follows the object's
        rule again afterwards, from where the frames ended; a file closed and
        another opened before the iteration ends keeps its own settings.

        The video is decoded ahead on ``threads`` threads (default:
        KOLVAT_THREADS, else the processors, at most 8); the frames are the
        same on any number."""
        convert = _conversion(order)
        if rule not in ("screen", "object"):
            raise ValueError(f'rule must be "screen" or "object", got {rule!r}')
        if rate is not None and not rate > 0:
            raise ValueError(f"rate must be positive, got {rate}")
        threads = _thread_count(threads)
        saved_rate, saved_rule = self.videoArrayFrameRate, self._videoArrayRule
        if saved_rate <= 0:
            return  # nothing open to read
        try:
            self._SetVideoArrayClock(float(rate) if rate is not None else saved_rate, rule)
        except ErrInvalidOperation:
            return  # writing: nothing to read
        serial = self._fileSerial
        saved_threads = self.decodingThreads
        self.decodingThreads = threads
        try:
            while True:
                frame = self.ReadVideo()
                if frame.size == 0:
                    return
                yield Frame(self._ShownTime(), convert(frame))
        finally:
            # Put back only what is still this iteration's: a file closed
            # and another opened meanwhile keeps its own array rate and rule,
            # and a thread count set meanwhile stands.
            if self.decodingThreads == threads:
                self.decodingThreads = saved_threads
            if self._fileSerial == serial:
                self._SetVideoArrayClock(saved_rate, saved_rule)

    def frames_at(self, indices, threads=None):
        """The file frames numbered ``indices`` (any order, repeats allowed) as
        one new array (len(indices), height, width, 4) of video arrays in the
        order asked: for each number, the frame ``SeekToFrame`` and
        ``ReadVideo`` give. They are read in file order, frames close
        together by reading on (each stretch of the file decoded once, ahead
        on ``threads`` threads, as ``frames``), far ones by seeking. Moves the
        read position; IndexError for a number outside the file's frames,
        RuntimeError for one that gives no frame (a damaged file)."""
        wanted = [_index(i) for i in indices]
        count = self.videoFramesCount if self.hasVideo else 0
        for i in wanted:
            if not 0 <= i < count:
                raise IndexError(f"frame {i} is not in the file's {count} frames")
        out = _np.empty((len(wanted),) + tuple(self.videoArrayShape), _np.uint8)
        if not wanted:
            return out
        # Reading on gives the frames a seek gives only when every array
        # frame is a file frame: the two rates the same, as the reader
        # compares them (29.97 is the file's 10^7/333,667 units).
        read_on = ArrayClock(self.videoFrameRate, self.videoArrayFrameRate, "object").same_rate
        reach = max(64, int(self.videoFrameRate * 5))  # frames read on rather than sought
        before = self.decodingThreads
        self.decodingThreads = _thread_count(threads)
        try:
            order = sorted(range(len(wanted)), key=wanted.__getitem__)
            done = None
            for slot in order:
                i = wanted[slot]
                if done is not None and i == wanted[done]:
                    out[slot] = out[done]
                    continue
                at = self.videoCurrentFrame
                if not (read_on and done is not None and at <= i <= at + reach):
                    self.SeekToFrame(i)
                elif i > at:
                    self.SkipVideo(i - at)
                if not self.ReadVideoFast(out[slot]):
                    raise RuntimeError(f"frame {i} could not be read")
                done = slot
        finally:
            self.decodingThreads = before
        return out

    def frame_at(self, ms, rule="screen", order="rgb"):
        """The frame shown at ``ms`` milliseconds, a new top-down uint8 array
        (height, width, 3) in RGB, or BGR with ``order="bgr"``; None when ``ms`` is at or past the end of the video (or
        the file has none). ``rule`` ``"screen"`` (the default): the file
        frame on screen at ``ms``; ``"object"``: the file frame that the
        array frame at ``ms`` shows under the media object's conversion at
        the video array rate. Moves the read position there."""
        convert = _conversion(order)
        if rule not in ("screen", "object"):
            raise ValueError(f'rule must be "screen" or "object", got {rule!r}')
        if ms < 0:
            raise ValueError(f"ms must not be negative, got {ms}")
        if not self.hasVideo or ms >= self.videoDuration:
            return None
        count = self.videoFramesCount
        clock = _kolvatwmv.ArrayClock(self.videoFrameRate, self.videoArrayFrameRate, rule)
        if rule == "screen":
            frame = clock.file_frame_at(ms)
        else:
            shown = clock.plan(count, count, clock.array_frame_at_time(ms), 1)
            if not len(shown):
                return None
            frame = int(shown[0])
        if frame >= count:
            return None  # seeking past the end lands on the last frame, which is no frame of ms
        self.SeekToFrame(frame)
        # One frame at the file's own rate: the frame landed on.
        saved_rate, saved_rule = self.videoArrayFrameRate, self._videoArrayRule
        self._SetVideoArrayClock(self.videoFrameRate, "object")
        try:
            picture = self.ReadVideo()
        finally:
            self._SetVideoArrayClock(saved_rate, saved_rule)
        return convert(picture) if picture.size else None
