"""Windows Media files (ASF, WMV, WMA) read and written frame by frame and
sample by sample.

``WMVFile`` and ``KolvatProfileManager`` carry the component's members under
their own names (methods as methods, properties as attributes). Failures raise
``Error`` with the member's ``hresult`` and the ``description`` and ``source``
it reported. On top of the members, ``WMVFile`` is a context manager (the file
is closed on exit) and offers ``frames()`` and ``frame_at(ms)``, which give
top-down RGB frames.

Objects are apartment-threaded: use one object from one thread at a time.
"""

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
    "WMVFile", "KolvatProfileManager", "Error", "to_rgb", "__version__", "S_OK", "S_FALSE", "HRESULTS", "ERROR_TABLE",
    "PROFILE_MANAGER_ERROR",
] + [name for name in HRESULTS]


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


class WMVFile(_kolvatwmv.WMVFile):
    __doc__ = _kolvatwmv.WMVFile.__doc__

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        # A file being written is finished here; one being read is closed.
        self.CloseFile()
        return False

    def frames(self):
        """Iterates over the frames still to be read, each a new top-down RGB
        array (height, width, 3)."""
        while True:
            frame = self.ReadVideo()
            if frame.size == 0:
                return
            yield to_rgb(frame)

    def frame_at(self, ms):
        """The frame shown at ``ms`` milliseconds, top-down RGB, or None past
        the end."""
        self.Seek(ms)
        frame = self.ReadVideo()
        return to_rgb(frame) if frame.size else None
