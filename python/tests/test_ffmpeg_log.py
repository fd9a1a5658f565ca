"""FFmpeg's log: ordinary files, read, sought and written, make FFmpeg print
nothing and log nothing; what FFmpeg says of a damaged file reaches the
logger "kolvatwmv.ffmpeg", never standard error."""

import logging

import numpy as np
import pytest

import kolvatwmv


def _read_and_seek(path):
    """Reads everything, seeks about; False when the file does not open."""
    with kolvatwmv.WMVFile() as f:
        try:
            f.OpenFile(path)
        except kolvatwmv.Error:
            return False
        while f.hasVideo and f.ReadVideo().size:
            pass
        while f.hasAudio and f.ReadAudio(4096).size:
            pass
        if f.hasVideo and f.videoFramesCount > 2:
            for frame in (f.videoFramesCount // 2, 1, f.videoFramesCount - 1):
                f.SeekToFrame(frame)
                f.ReadVideo()
        for ms in (f.videoDuration // 2 if f.hasVideo else 300, 0):
            f.Seek(int(ms))
            f.ReadAudio(2000) if f.hasAudio else f.ReadVideo()
    return True


def _write_each_profile(folder):
    """One second through every system profile, with its sound."""
    probe = kolvatwmv.WMVFile()
    written = 0
    for number in range(1, probe.GetWMVProfileCount() + 1):
        with kolvatwmv.WMVFile() as f:
            f.SetWMVProfileNum(number)
            width, height, rate = f.videoWidth, f.videoHeight, f.videoFrameRate
            hz, channels = f.audioFrequency, f.audioChannels
            if width:
                f.SetVideoArrayFormat(width, height, rate)
            if hz:
                f.SetAudioArrayFormat(hz, channels)
            f.CreateFile(folder / f"{number}.wmv")
            frames = max(int(rate), 1) if width else 0
            for i in range(frames):
                picture = np.full((height, width, 4), 40, np.uint8)
                picture[:, (i * 8) % width:(i * 8) % width + 8, :3] = 220
                f.WriteVideo(picture)
            if hz:
                t = np.arange(hz) / hz
                tone = (6000 * np.sin(2 * np.pi * 440 * t)).astype(np.int16)
                f.WriteAudio(np.repeat(tone[:, None], channels, axis=1))
        written += 1
    return written


@pytest.mark.filterwarnings("error")
def test_ordinary_files_make_ffmpeg_say_nothing(testdata, tmp_path, capfd, caplog):
    caplog.set_level(logging.DEBUG, logger="kolvatwmv.ffmpeg")
    shared = sorted(testdata("media/dsnet_p.wmv").parent.iterdir())
    opened = [p.name for p in shared if _read_and_seek(p)]
    assert len(opened) >= 9, opened
    assert _write_each_profile(tmp_path) > 10
    # What was written reads back as quietly.
    assert all(_read_and_seek(p) for p in sorted(tmp_path.glob("*.wmv")))
    out, err = capfd.readouterr()
    assert err == ""
    assert [r.getMessage() for r in caplog.records] == []


@pytest.mark.parametrize("name,expected", [
    ("dmg-bad-audio.wmv", "[wmav2] "),  # sound packets cut short
    ("dmg-cut-15fps.wmv", "[wmv2] "),  # a picture cut off inside
])
def test_ffmpeg_complaints_about_a_damaged_file_reach_logging(media, capfd, caplog, name, expected):
    caplog.set_level(logging.WARNING, logger="kolvatwmv.ffmpeg")
    assert _read_and_seek(media(name))
    records = [r for r in caplog.records if r.name == "kolvatwmv.ffmpeg"]
    assert records and all(r.levelno >= logging.WARNING for r in records)
    assert any(r.getMessage().startswith(expected) for r in records), [r.getMessage() for r in records[:5]]
    # Bounded, however often FFmpeg complains, and nothing printed.
    assert len(records) <= 201 * 4
    assert capfd.readouterr().err == ""


def test_the_library_logger_prints_nothing_unconfigured(media, tmp_path):
    # No handler configured by the application: logging's last resort would
    # print to standard error, but the package's own handler takes the lines.
    import subprocess
    import sys
    code = ("import kolvatwmv\n"
            "f = kolvatwmv.WMVFile(); f.OpenFile(%r)\n"
            "while f.ReadAudio(4096).size: pass\n") % str(media("dmg-bad-audio.wmv"))
    run = subprocess.run([sys.executable, "-W", "error", "-c", code], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stderr == ""
