"""Arrays of the wrong kind are refused before they reach the component, and
nothing is written outside the array handed in."""

import numpy as np
import pytest

import kolvatwmv


def _video(shape=(240, 320, 4), dtype=np.uint8):
    return np.zeros(shape, dtype)


WRONG_VIDEO = [
    ("list", lambda: [[[0] * 4] * 320] * 240, TypeError),
    ("dtype", lambda: _video(dtype=np.int16), ValueError),
    ("float dtype", lambda: _video(dtype=np.float32), ValueError),
    ("two dimensions", lambda: _video((240, 1280)), ValueError),
    ("three channels", lambda: _video((240, 320, 3)), ValueError),
    ("transposed size", lambda: _video((320, 240, 4)), ValueError),
    ("one row short", lambda: _video((239, 320, 4)), ValueError),
    ("not contiguous", lambda: _video((240, 640, 4))[:, ::2], ValueError),
    ("fortran order", lambda: np.asfortranarray(_video()), ValueError),
]


@pytest.mark.parametrize("make,error", [(m, e) for _, m, e in WRONG_VIDEO], ids=[n for n, _, _ in WRONG_VIDEO])
def test_read_video_fast_refuses_wrong_arrays(opened, make, error):
    with pytest.raises(error):
        opened.ReadVideoFast(make())
    # Nothing was consumed by the refused call.
    assert opened.videoCurrentFrame == 0


def test_read_video_fast_refuses_read_only_arrays(opened):
    a = _video()
    a.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        opened.ReadVideoFast(a)
    assert not a.any()


def test_read_video_fast_writes_only_inside_a_view(opened):
    # A contiguous view in the middle of a larger block: the bytes around it stay.
    block = np.full(240 * 320 * 4 + 2 * 4096, 0xEE, np.uint8)
    view = block[4096:-4096].reshape(240, 320, 4)
    assert opened.ReadVideoFast(view) is True
    assert (block[:4096] == 0xEE).all() and (block[-4096:] == 0xEE).all()
    assert view[..., :3].std() > 10


def _writing(tmp_path):
    f = kolvatwmv.WMVFile()
    f.SetWMVProfileNum(1)  # 160x120, 15 fps, mono 22.05 kHz
    f.SetVideoArrayFormat(160, 120, 15.0)
    f.SetAudioArrayFormat(22050, 1)
    f.CreateFile(tmp_path / "refused.wmv")
    return f


WRONG_WRITES = [
    ("video list", lambda f: f.WriteVideo([1, 2, 3]), TypeError),
    ("video dtype", lambda f: f.WriteVideo(np.zeros((120, 160, 4), np.float64)), ValueError),
    ("video shape", lambda f: f.WriteVideo(np.zeros((120, 160), np.uint8)), ValueError),
    ("video strided", lambda f: f.WriteVideo(np.zeros((120, 320, 4), np.uint8)[:, 1::2]), ValueError),
    ("fast video shape", lambda f: f.WriteVideoFast(np.zeros((120, 160, 3), np.uint8)), ValueError),
    ("audio dtype", lambda f: f.WriteAudio(np.zeros(100, np.int32)), ValueError),
    ("audio float", lambda f: f.WriteAudio(np.zeros((100, 1), np.float32)), ValueError),
    ("audio channels", lambda f: f.WriteAudio(np.zeros((100, 2), np.int16)), ValueError),
    ("audio three dimensions", lambda f: f.WriteAudio(np.zeros((10, 1, 1), np.int16)), ValueError),
    ("audio strided", lambda f: f.WriteAudio(np.zeros(200, np.int16)[::2]), ValueError),
    ("audio scalar", lambda f: f.WriteAudio(5), TypeError),
]


@pytest.mark.parametrize("call,error", [(c, e) for _, c, e in WRONG_WRITES], ids=[n for n, _, _ in WRONG_WRITES])
def test_writes_refuse_wrong_arrays(tmp_path, call, error):
    f = _writing(tmp_path)
    with pytest.raises(error):
        call(f)
    # The refused array reached nothing: the file is still being written.
    f.WriteVideo(np.zeros((120, 160, 4), np.uint8))
    f.CloseFile()
    assert f.videoCurrentFrame == 0  # reset by CloseFile


def test_whole_frames_of_interleaved_audio_are_taken(tmp_path):
    f = kolvatwmv.WMVFile()
    f.SetWMVProfileNum(20)  # audio only, 44.1 kHz stereo
    f.SetAudioArrayFormat(44100, 2)
    f.CreateFile(tmp_path / "stereo.wma")
    with pytest.raises(ValueError, match="whole frames"):
        f.WriteAudio(np.zeros(101, np.int16))
    f.WriteAudio(np.zeros(4410 * 2, np.int16))
    assert f.audioCurrentSample == 4410
    f.CloseFile()
