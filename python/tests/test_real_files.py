"""Real files made by Windows Media tools and others: what can be read is
read to the end, damaged and protected files fail with "File format error."."""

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
