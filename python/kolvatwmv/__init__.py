"""Windows Media files (ASF, WMV, WMA) read and written frame by frame and
sample by sample.

``WMVFile`` and ``KolvatProfileManager`` carry the component's members under
their own names (methods as methods, properties as attributes). Failures raise
``Error`` with the member's ``hresult`` and the ``description`` and ``source``
it reported; a member that fails on a file that does not exist raises
``FileNotFound``, which is both an ``Error`` and a ``FileNotFoundError``. On
top of the members, ``WMVFile`` is a context manager (the file is closed on
exit) and offers ``frames()``, which yields ``Frame(ms, rgb)`` pairs, and
``frame_at(ms)``, which give top-down RGB frames.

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
)

__all__ = [
    "WMVFile", "KolvatProfileManager", "Error", "FileNotFound", "Frame", "to_rgb", "__version__", "S_OK", "S_FALSE",
    "HRESULTS", "ERROR_TABLE",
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


Frame = _collections.namedtuple("Frame", ["ms", "rgb"])
Frame.__doc__ = """One frame of ``WMVFile.frames()``: ``ms``, the time it is shown at in
milliseconds (float: array frames follow each other at the array rate), and
``rgb``, the picture as a top-down RGB array (height, width, 3)."""


class WMVFile(_kolvatwmv.WMVFile):
    __doc__ = _kolvatwmv.WMVFile.__doc__

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        # A file being written is finished here; one being read is closed.
        self.CloseFile()
        return False

    def frames(self):
        """Iterates over the frames still to be read, each a ``Frame(ms,
        rgb)``: the time it is shown at in milliseconds and a new top-down RGB
        array (height, width, 3). Ends at the end of the file; yields nothing
        while no file is open for reading."""
        rate = self.videoArrayFrameRate
        file_rate = self.videoFrameRate
        start = self.videoCurrentTime
        index = 0
        while True:
            # At the file's own rate every array frame is a file frame, whose
            # time the position says (gaps included); at another rate they
            # follow each other at the array rate.
            ms = float(self.videoCurrentTime) if rate == file_rate or rate <= 0 else start + index * 1000.0 / rate
            frame = self.ReadVideo()
            if frame.size == 0:
                return
            index += 1
            yield Frame(ms, to_rgb(frame))

    def frame_at(self, ms):
        """The frame shown at ``ms`` milliseconds, top-down RGB (height,
        width, 3), or None when ``ms`` is at or past the end of the video (or
        the file has none). Moves the read position there."""
        if ms < 0:
            raise ValueError(f"ms must not be negative, got {ms}")
        # Seeking past the end lands on the last frame, which is no frame of ms.
        if (not self.hasVideo or ms >= self.videoDuration
                or ms * self.videoFrameRate / 1000 >= self.videoFramesCount):
            return None
        self.Seek(int(ms))
        frame = self.ReadVideo()
        return to_rgb(frame) if frame.size else None
