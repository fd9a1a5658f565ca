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


def file_frames(path):
    """Every frame at the file's own rate, top-down RGB."""
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(path)
        return [rgb for _, rgb in f.frames()]


@pytest.mark.parametrize("rate,rule,shown,ms", [
    # The picture on screen at each tick, as ffmpeg's fps filter picks it.
    (2.5, "screen", [0, 10, 20, 30, 40, 50], [0, 400, 800, 1200, 1600, 2000]),
    (60, "screen", [0, 0, 0, 1, 1, 2], [0, 50 / 3, 100 / 3, 50, 200 / 3, 250 / 3]),
    # The object's own conversion, labelled with the file frames' starts.
    (2.5, "object", [0, 19, 30, 39, 50, 59], [0, 760, 1200, 1560, 2000, 2360]),
])
def test_frames_at_a_rate_pick_by_the_rule_and_say_what_they_show(av_file, rate, rule, shown, ms):
    reference = file_frames(av_file)
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(av_file)
        got = [frame for _, frame in zip(range(len(shown)), f.frames(rate=rate, rule=rule))]
    assert [g.ms for g in got] == pytest.approx(ms)
    for k, (frame, j) in enumerate(zip(got, shown)):
        np.testing.assert_array_equal(frame.rgb, reference[j], err_msg=f"frame {k} should show file frame {j}")


def test_frames_default_to_the_picture_on_screen_at_the_array_rate(video_15):
    reference = file_frames(video_15)
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(video_15)
        f.SetVideoArrayFormat(320, 240, 3)
        got = list(f.frames())
        assert [g.ms for g in got] == pytest.approx([k * 1000 / 3 for k in range(len(got))])
        assert len(got) == 9  # 45 file frames, one every fifth
        for k, frame in enumerate(got):
            np.testing.assert_array_equal(frame.rgb, reference[5 * k])
        assert f.videoArrayFrameRate == 3  # as it was
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(video_15)
        f.SetVideoArrayFormat(320, 240, 3)
        first = next(f.frames(rule="object"))
        second = kolvatwmv.to_rgb(f.ReadVideo())
        np.testing.assert_array_equal(first.rgb, reference[0])
        np.testing.assert_array_equal(second, reference[9])  # the object's pick: file frame 9
        with pytest.raises(ValueError, match="rule"):
            next(f.frames(rule="nearest"))


def test_frames_kept_across_a_close_and_an_open_leave_the_new_file_alone(av_file, video_15):
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(av_file)
        f.decodingThreads = 1
        it = f.frames(rate=2.5, threads=2)
        next(it)
        f.CloseFile()
        f.OpenFile(video_15)
        f.SetVideoArrayFormat(320, 240, 5)
        f.decodingThreads = 3
        it.close()  # ends the generator: its finally runs now
        # The new file keeps its own array rate, the object's rule and the
        # thread count chosen for it, and reads as it would have.
        assert f.videoArrayFrameRate == 5
        assert f._videoArrayRule == "object"
        assert f.decodingThreads == 3
        picks = [kolvatwmv.to_rgb(f.ReadVideo()) for _ in range(3)]
    reference = file_frames(video_15)
    for k, j in enumerate([0, 5, 8]):  # the object's rule from 15 to 5 fps
        np.testing.assert_array_equal(picks[k], reference[j], err_msg=f"array frame {k}")
    # Opening starts at the object's rule while a generator that chose
    # another is still about, and ending it later touches nothing.
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(video_15)
        it = f.frames(rate=30, rule="screen")
        next(it)
        f.CloseFile()
        f.OpenFile(video_15)
        assert f._videoArrayRule == "object"  # opening starts at the object's rule
        it.close()


def test_frame_at_gives_the_picture_on_screen_then(media):
    path = media("rate-30000_1001.wmv")
    reference = file_frames(path)
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(path)
        f.SetVideoArrayFormat(64, 48, 10)
        # File frame 30 starts at exactly 1001 ms; frame 1 at 33.37 ms.
        for ms, j in [(1001, 30), (1000.99, 29), (33.5, 1), (33.3, 0), (0, 0)]:
            np.testing.assert_array_equal(f.frame_at(ms), reference[j], err_msg=f"{ms} ms")
        assert f.frame_at(10**6) is None
        # The object's rule at 10 fps: what its ReadVideo hands out as the
        # array frame of that time.
        got = {ms: f.frame_at(ms, rule="object") for ms in (1001, 99.9, 2500)}
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(path)
        f.SetVideoArrayFormat(64, 48, 10)
        sequential = []
        while (a := f.ReadVideo()).size:
            sequential.append(kolvatwmv.to_rgb(a))
    for ms, frame in got.items():
        np.testing.assert_array_equal(frame, sequential[int(ms // 100)], err_msg=f"{ms} ms")
