"""Reading through the module: properties, video and audio arrays, positions."""

import os
import threading
import time

import numpy as np
import pytest

import kolvatwmv


def test_properties_of_an_open_file(opened):
    f = opened
    assert (f.videoWidth, f.videoHeight) == (320, 240)
    assert f.videoFrameRate == pytest.approx(25.0)
    assert (f.audioChannels, f.audioFrequency) == (2, 44100)
    assert f.hasAudio is True and f.hasVideo is True
    assert abs(f.videoDuration - 5000) < 100 and abs(f.audioDuration - 5000) < 100
    assert f.videoFramesCount >= 125
    assert f.audioCodecName == "Windows Media Audio" and f.videoCodecName == "Windows Media Video"
    assert f.audioFormatTag == 0
    assert f.IsWMVFileIndexed() is True
    assert isinstance(f.videoBitrate, int) and isinstance(f.audioBitrate, int)
    # The puts of hasAudio and hasVideo change nothing.
    f.hasAudio = False
    f.hasVideo = 0
    assert f.hasAudio is True and f.hasVideo is True


def test_settable_properties_round_trip():
    f = kolvatwmv.WMVFile()
    f.InterleavingRate = 2
    f.ResizingMode = 1
    assert (f.InterleavingRate, f.ResizingMode) == (2, 1)
    with pytest.raises(AttributeError):
        f.videoWidth = 5  # read-only
    with pytest.raises(TypeError):
        f.InterleavingRate = 2**40  # not a 32-bit long


def test_read_video_gives_the_array_layout(opened):
    frame = opened.ReadVideo()
    assert frame.dtype == np.uint8 and frame.shape == (240, 320, 4)
    assert frame.flags["C_CONTIGUOUS"] and frame.flags["WRITEABLE"]
    assert opened.videoArrayShape == (240, 320, 4)
    assert opened.videoCurrentFrame == 1
    # testsrc2 is colourful: the three colour bytes are not all equal.
    assert frame[..., :3].std() > 10


def test_read_video_fast_fills_the_same_bytes_as_read_video(av_file):
    a, b = kolvatwmv.WMVFile(), kolvatwmv.WMVFile()
    a.OpenFile(av_file)
    b.OpenFile(str(av_file).encode())  # bytes names work as for open()
    target = np.full((240, 320, 4), 0x5A, np.uint8)
    for i in range(8):
        expected = a.ReadVideo()
        assert b.ReadVideoFast(target) is True, i
        np.testing.assert_array_equal(target, expected, err_msg=f"frame {i}")
    assert a.videoCurrentFrame == b.videoCurrentFrame == 8


def test_resized_arrays_follow_the_array_format(av_file):
    f = kolvatwmv.WMVFile()
    f.OpenFile(av_file)
    f.SetVideoArrayFormat(160, 90, 25.0)
    assert f.videoArrayShape == (90, 160, 4)
    assert f.ReadVideo().shape == (90, 160, 4)
    assert f.ReadVideoFast(np.zeros((90, 160, 4), np.uint8)) is True
    with pytest.raises(ValueError, match=r"\(90, 160, 4\)"):
        f.ReadVideoFast(np.zeros((240, 320, 4), np.uint8))


def test_end_of_file_gives_empty_arrays_and_false(video_15):
    f = kolvatwmv.WMVFile()
    f.OpenFile(video_15)
    count = 0
    while f.ReadVideo().size:
        count += 1
    assert count == f.videoFramesCount
    empty = f.ReadVideo()
    assert empty.shape == (0,) and empty.dtype == np.uint8
    assert f.ReadVideoFast(np.zeros((240, 320, 4), np.uint8)) is False
    # No audio in the file: audio reads give no frames.
    assert f.ReadAudio(1000).shape[0] == 0


def test_closed_object_reads_nothing():
    f = kolvatwmv.WMVFile()
    assert f.ReadVideo().shape == (0,)
    assert f.ReadAudio(100).shape[0] == 0
    assert f.ReadVideoFast(np.zeros((0, 0, 4), np.uint8)) is False
    f.CloseFile()  # closing a closed object does nothing


def test_read_audio_gives_frames_by_channels(opened, mono_wma):
    block = opened.ReadAudio(4000)
    assert block.dtype == np.int16 and block.shape == (4000, 2)
    assert opened.audioCurrentSample == 4000
    # A tone (after the silence before the encoder's first decoded block):
    # both channels carry sound.
    assert np.abs(block[3000:]).max(axis=0).min() > 1000

    f = kolvatwmv.WMVFile()
    f.OpenFile(mono_wma)
    assert (f.hasVideo, f.audioChannels, f.audioFrequency) == (False, 1, 22050)
    assert f.ReadAudio(500).shape == (500, 1)
    assert f.ReadVideo().shape == (0,)
    total = 500
    while (block := f.ReadAudio(4096)).shape[0]:
        total += block.shape[0]
    assert block.shape == (0, 1)
    assert total == f.audioCurrentSample and abs(total - 22050 * 3) < 2048


def test_audio_array_format_converts(av_file):
    f = kolvatwmv.WMVFile()
    f.OpenFile(av_file)
    f.SetAudioArrayFormat(22050, 1)
    assert f.audioArrayChannels == 1
    # The count is of the file's frames (44.1 kHz); half as many come out.
    block = f.ReadAudio(4410)
    assert block.dtype == np.int16 and block.shape[1] == 1
    assert abs(block.shape[0] - 2205) <= 2
    assert f.audioCurrentTime == 100


def test_positioning(av_file):
    f = kolvatwmv.WMVFile()
    f.OpenFile(av_file)
    frames = [f.ReadVideo() for _ in range(12)]
    f.SeekToFrame(10)
    assert f.videoCurrentFrame == 10
    np.testing.assert_array_equal(f.ReadVideo(), frames[10])
    f.Seek(200)  # 200 ms is frame 5 at 25 fps
    np.testing.assert_array_equal(f.ReadVideo(), frames[5])
    f.SkipVideo(3)
    assert f.videoCurrentFrame == 9
    f.SeekToSample(44100)
    assert f.audioCurrentSample == 44100
    assert f.GetKeyFrameCount() == f.videoFramesCount
    assert f.GetKeyFrameNum(0) == -1 and f.IsKeyFrame(3) is True


def test_objects_on_other_threads_read_alongside(av_file):
    # Long calls release the GIL; each thread uses its own object.
    def checksum():
        f = kolvatwmv.WMVFile()
        f.OpenFile(av_file)
        total = 0
        for _ in range(20):
            total += int(f.ReadVideo().sum(dtype=np.uint64))
        return total

    expected = checksum()
    results = []
    threads = [threading.Thread(target=lambda: results.append(checksum())) for _ in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected] * 3


def test_one_caller_at_a_time(tmp_path):
    # OpenFile on a FIFO waits, with the GIL released, until a writer comes:
    # meanwhile this thread runs, and entering the same object is refused.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    f = kolvatwmv.WMVFile()
    failures = []

    def open_fifo():
        try:
            f.OpenFile(fifo)
        except kolvatwmv.Error as e:
            failures.append(e)

    opener = threading.Thread(target=open_fifo, daemon=True)
    opener.start()
    fd = None
    deadline = time.monotonic() + 10
    while fd is None and time.monotonic() < deadline:
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)  # succeeds once the reader has it open
        except OSError:
            time.sleep(0.01)
    try:
        assert fd is not None, "OpenFile never opened the FIFO"
        with pytest.raises(RuntimeError, match="another thread"):
            f.ReadVideo()
        os.write(fd, b"not a media file" * 8)
    finally:
        if fd is not None:
            os.close(fd)
        opener.join(10)
    assert not opener.is_alive()
    assert [e.hresult for e in failures] == [0x80040304]
    assert f.ReadVideo().shape == (0,)  # free again
