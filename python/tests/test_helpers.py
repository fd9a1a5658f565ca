"""The Pythonic helpers: context manager, frames iterator, frame_at."""

import numpy as np
import pytest

import kolvatwmv


def test_context_manager_closes_on_exit(av_file):
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(av_file)
        assert f.videoFramesCount > 0
    assert f.videoFramesCount == 0 and f.ReadVideo().shape == (0,)
    # Also when the body raises.
    with pytest.raises(KeyError):
        with kolvatwmv.WMVFile() as g:
            g.OpenFile(av_file)
            raise KeyError("body")
    assert g.videoDuration == 0


def test_to_rgb_flips_rows_and_swaps_channels():
    bgrx = np.zeros((2, 3, 4), np.uint8)
    bgrx[0, 0] = (1, 2, 3, 99)  # bottom-left pixel: blue 1, green 2, red 3
    bgrx[1, 2] = (10, 20, 30, 99)  # top-right
    rgb = kolvatwmv.to_rgb(bgrx)
    assert rgb.shape == (2, 3, 3) and rgb.flags["C_CONTIGUOUS"]
    assert tuple(rgb[1, 0]) == (3, 2, 1)
    assert tuple(rgb[0, 2]) == (30, 20, 10)
    with pytest.raises(ValueError):
        kolvatwmv.to_rgb(np.zeros((2, 3, 3), np.uint8))


def test_frames_iterates_top_down_rgb(video_15):
    with kolvatwmv.WMVFile() as f, kolvatwmv.WMVFile() as raw:
        f.OpenFile(video_15)
        raw.OpenFile(video_15)
        count = 0
        for ms, rgb in f.frames():
            assert ms == pytest.approx(count * 1000 / 15, abs=1)
            assert rgb.dtype == np.uint8 and rgb.shape == (240, 320, 3)
            np.testing.assert_array_equal(rgb, raw.ReadVideo()[::-1, :, 2::-1])
            count += 1
        assert count == f.videoFramesCount
        assert list(f.frames()) == []


def test_frame_at_seeks_and_reads(av_file):
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(av_file)
        frames = [next(f.frames()).rgb for _ in range(15)]
        np.testing.assert_array_equal(f.frame_at(400), frames[10])  # 400 ms at 25 fps
        np.testing.assert_array_equal(f.frame_at(0), frames[0])
        assert f.frame_at(10**6) is None  # past the end


def test_frames_in_bgr_are_what_opencv_reads(av_file, video_15):
    # OpenCV users get its own layout: top-down BGR, byte for byte its read().
    cv2 = pytest.importorskip("cv2")
    for path in (av_file, video_15):
        capture = cv2.VideoCapture(str(path))
        with kolvatwmv.WMVFile() as f:
            f.OpenFile(path)
            count = 0
            for _, bgr in f.frames(order="bgr"):
                ok, expected = capture.read()
                assert ok and bgr.flags.c_contiguous
                np.testing.assert_array_equal(bgr, expected)
                count += 1
            assert count == f.videoFramesCount and not capture.read()[0]
            np.testing.assert_array_equal(f.frame_at(400, order="bgr"), f.frame_at(400)[..., ::-1])


@pytest.mark.parametrize("order", ["RGB", "bgra", None])
def test_frames_refuse_an_order_they_do_not_know(av_file, order):
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(av_file)
        with pytest.raises(ValueError):
            next(f.frames(order=order))
        with pytest.raises(ValueError):
            f.frame_at(0, order=order)
