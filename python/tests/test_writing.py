"""A file written through the module reads back with its frames and sound."""

import json
import shutil
import subprocess

import numpy as np
import pytest

import kolvatwmv


def _frame(i, height=120, width=160):
    """A bottom-up BGRx frame: a bar that moves with the frame number."""
    frame = np.zeros((height, width, 4), np.uint8)
    frame[..., 0] = 40
    frame[:, (i * 4) % width:(i * 4) % width + 16, :3] = 220
    return frame


def test_write_two_seconds_and_read_back(tmp_path):
    path = tmp_path / "written.wmv"
    with kolvatwmv.WMVFile() as f:
        f.SetWMVProfileNum(1)
        assert f.GetWMVProfileName().startswith("Tiny video")
        assert (f.videoWidth, f.videoHeight, f.audioFrequency, f.audioChannels) == (160, 120, 22050, 1)
        f.SetVideoArrayFormat(160, 120, 15.0)
        f.SetAudioArrayFormat(22050, 1)
        f.CreateFile(path)
        t = np.arange(22050 // 15) / 22050.0
        for i in range(30):
            f.WriteVideo(_frame(i))
            tone = (8000 * np.sin(2 * np.pi * 440 * (t + i / 15.0))).astype(np.int16)
            f.WriteAudio(tone.reshape(-1, 1) if i % 2 else tone)  # both shapes
        assert f.videoCurrentFrame == 30 and f.audioCurrentSample == 30 * (22050 // 15)
    # The context manager finished the file.
    assert path.stat().st_size > 0

    with kolvatwmv.WMVFile() as r:
        r.OpenFile(path)
        assert (r.videoWidth, r.videoHeight) == (160, 120)
        assert r.hasAudio and r.hasVideo
        assert abs(r.videoFramesCount - 30) <= 1
        assert abs(r.videoDuration - 2000) <= 100
        frames = list(r.frames())
        assert abs(len(frames) - 30) <= 1
        sound = r.ReadAudio(22050)
        assert sound.shape == (22050, 1) and np.abs(sound).max() > 2000

    if shutil.which("ffprobe"):
        probe = subprocess.run(
            ["ffprobe", "-v", "error", "-of", "json", "-show_entries", "stream=codec_type,width,height,sample_rate",
             str(path)],
            check=True, capture_output=True, text=True)
        streams = {s["codec_type"]: s for s in json.loads(probe.stdout)["streams"]}
        assert (streams["video"]["width"], streams["video"]["height"]) == (160, 120)
        assert streams["audio"]["sample_rate"] == "22050"


def test_write_video_fast_and_resizing(tmp_path):
    path = tmp_path / "resized.wmv"
    with kolvatwmv.WMVFile() as f:
        f.SetWMVProfileNum(35)  # silent 160x120
        f.SetVideoArrayFormat(160, 120, 15.0)
        f.ResizingMode = 1
        f.CreateFile(path)
        for i in range(10):
            # Frames of another size are stretched to the array format.
            f.WriteVideoFast(_frame(i, 240, 320))
    with kolvatwmv.WMVFile() as r:
        r.OpenFile(path)
        assert (r.videoWidth, r.videoHeight, r.hasAudio) == (160, 120, False)
        assert abs(r.videoFramesCount - 10) <= 1


def test_create_file_refused_while_reading(opened, tmp_path):
    with pytest.raises(kolvatwmv.Error) as caught:
        opened.CreateFile(tmp_path / "x.wmv")
    assert caught.value.hresult == 0x80040307


def test_a_file_that_cannot_be_finished_is_never_reported_closed(tmp_path):
    """A full disk fails the writes or the close, and every close after that:
    the object is then free for the next file."""
    f = kolvatwmv.WMVFile()
    f.SetWMVProfileNum(1)
    f.SetVideoArrayFormat(160, 120, 15.0)
    f.CreateFile("/dev/full")
    for i in range(60):
        try:
            f.WriteVideo(_frame(i))
        except kolvatwmv.Error as e:
            assert e.hresult == 0x80040303
    with pytest.raises(kolvatwmv.Error) as closed:
        f.CloseFile()
    assert closed.value.hresult == 0x80040303
    with pytest.raises(kolvatwmv.Error) as again:
        f.CloseFile()
    assert again.value.hresult == 0x80040303
    assert f.videoCurrentFrame == 0
    f.SetWMVProfileNum(1)
    f.CreateFile(tmp_path / "next.wmv")
    f.WriteVideo(_frame(0))
    f.CloseFile()
