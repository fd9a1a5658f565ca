"""Real files made by Windows Media tools and others: what can be read is
read to the end, damaged and protected files fail with "File format error."."""

import shutil
import subprocess

import numpy as np
import pytest

import kolvatwmv

# name, (width, height) or None without video, channels (0 without audio)
READABLE = [
    ("media/dsnet_p.wmv", (320, 240), 2),
    ("media/splicer_1sec.wmv", (320, 240), 2),
    ("media/moon_timecode-short-wmv7.wmv", (720, 480), 0),
    ("media/moon_timecode-short-wmv9.wmv", (720, 480), 0),
    ("media/moon_timecode-short-vc1-adv.wmv", (1280, 720), 0),
    ("media/tika_testWMA.wma", None, 1),
    ("media/taglib_lossless.wma", None, 2),
]


@pytest.mark.parametrize("name,size,channels", READABLE, ids=[r[0] for r in READABLE])
def test_real_files_read_to_the_end(testdata, name, size, channels):
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(testdata(name))
        assert f.hasVideo is (size is not None)
        assert f.audioChannels == channels
        frames = 0
        for _, rgb in f.frames():
            assert rgb.shape == (size[1], size[0], 3)
            frames += 1
        assert frames == f.videoFramesCount
        assert (frames > 0) is (size is not None)
        samples = 0
        while (block := f.ReadAudio(8192)).shape[0]:
            assert block.dtype == np.int16 and block.shape[1] == channels
            samples += block.shape[0]
        assert (samples > 0) is (channels > 0)


@pytest.mark.parametrize("name", ["media/exiftool_ASF.wmv", "media/mm_CWE-835.wma", "media/fate_wmv_drm.wmv"])
def test_damaged_and_protected_files_fail_cleanly(testdata, name):
    f = kolvatwmv.WMVFile()
    with pytest.raises(kolvatwmv.Error) as caught:
        f.OpenFile(testdata(name))
    assert (caught.value.hresult, caught.value.description) == (0x80040304, "File format error.")
    assert f.ReadVideo().shape == (0,) and f.videoDuration == 0


def _ffprobe_key_count(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-skip_frame", "nokey", "-select_streams", "v:0", "-count_frames",
         "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path],
        check=True, capture_output=True, text=True).stdout
    return int(out.strip())


@pytest.mark.skipif(shutil.which("ffprobe") is None, reason="needs ffprobe")
@pytest.mark.parametrize("name", [r[0] for r in READABLE if r[1] is not None])
def test_key_frames_are_the_ones_ffprobe_decodes(testdata, name):
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(testdata(name))
        keys = f.key_frames()
        assert len(keys) == _ffprobe_key_count(testdata(name))
        frames = [n for n, _ in keys]
        times = [ms for _, ms in keys]
        assert frames == sorted(set(frames)) and times == sorted(times) and frames[0] == 0
        for n, _ in keys:
            assert f.IsKeyFrame(n)
