"""What a Python user meets first: missing files as FileNotFoundError, a
docstring on every member, a repr that says what the object holds, frames
with their times, and WriteAudio refusing arrays that are not whole frames."""

import errno
import inspect

import numpy as np
import pytest

import kolvatwmv


@pytest.mark.parametrize(
    "call",
    [
        lambda f, p: f.OpenFile(p / "missing.wmv"),
        lambda f, p: f.LoadWMVProfileFile(p / "missing.prx"),
        lambda f, p: (f.SetWMVProfileNum(5), f.CreateFile(p / "no-such-folder" / "x.wmv")),
    ],
    ids=["OpenFile", "LoadWMVProfileFile", "CreateFile in a missing folder"],
)
def test_missing_file_is_both_error_and_file_not_found(tmp_path, call):
    f = kolvatwmv.WMVFile()
    with pytest.raises(FileNotFoundError) as caught:
        call(f, tmp_path)
    e = caught.value
    assert isinstance(e, kolvatwmv.Error) and isinstance(e, kolvatwmv.FileNotFound)
    assert e.errno == errno.ENOENT and "missing" in e.filename or "no-such-folder" in e.filename
    # Python's own words for a missing file; the member's report is kept.
    assert str(e) == f"[Errno 2] No such file or directory: {e.filename!r}"
    assert e.hresult != 0 and e.description and e.description not in str(e)
    assert f.ReadVideo().shape == (0,)


def test_is_wmv_file_answers_false_for_a_missing_file(tmp_path, av_file):
    f = kolvatwmv.WMVFile()
    text = tmp_path / "notes.wmv"
    text.write_text("not media")
    assert [f.IsWMVFile(p) for p in (tmp_path / "nope.wmv", tmp_path / "no-folder" / "x.wmv", text, av_file)] == [
        False, False, False, True]
    assert f.IsWMVFile("nope.wmv") is False


def test_a_file_that_exists_but_is_not_media_is_no_file_not_found(tmp_path):
    bad = tmp_path / "bad.wmv"
    bad.write_bytes(b"not a media file" * 10)
    with pytest.raises(kolvatwmv.Error) as caught:
        kolvatwmv.WMVFile().OpenFile(bad)
    assert not isinstance(caught.value, FileNotFoundError)
    assert caught.value.description == "File format error."


def _public(cls):
    return [(n, v) for n, v in vars(cls).items() if not n.startswith("_")]


@pytest.mark.parametrize("cls", [kolvatwmv.WMVFile.__mro__[1], kolvatwmv.KolvatProfileManager])
def test_every_member_and_property_has_a_docstring(cls):
    missing = [n for n, v in _public(cls) if not (inspect.getdoc(v) or "").strip()]
    assert missing == []


@pytest.mark.parametrize(
    "cls,name,words",
    [
        (kolvatwmv.WMVFile, "videoCurrentTime", ["ms"]),
        (kolvatwmv.WMVFile, "audioCurrentSample", ["sample frames", "file's rate"]),
        (kolvatwmv.WMVFile, "videoCurrentFrame", ["frames"]),
        (kolvatwmv.WMVFile, "ReadAudio", ["sample frames"]),
        (kolvatwmv.WMVFile, "Seek", ["ms"]),
        (kolvatwmv.WMVFile, "audioFrequency", ["Hz"]),
        (kolvatwmv.KolvatProfileManager, "LoadProfiles", ["False", "S_FALSE"]),
        (kolvatwmv.KolvatProfileManager, "SaveProfiles", ["False", "S_FALSE"]),
        (kolvatwmv.KolvatProfileManager, "AddProfile", ["False", "S_FALSE"]),
        (kolvatwmv.KolvatProfileManager, "profileVersion", ["None", "S_FALSE"]),
        (kolvatwmv.KolvatProfileManager, "videoBitrate", ["bit/s"]),
    ],
)
def test_docstrings_give_units_and_what_s_false_means(cls, name, words):
    doc = inspect.getdoc(getattr(cls, name))
    for word in words:
        assert word in doc, (name, word, doc)


def test_repr_names_the_file_and_state(av_file, tmp_path):
    f = kolvatwmv.WMVFile()
    assert repr(f) == "<kolvatwmv.WMVFile closed>"
    f.OpenFile(av_file)
    assert repr(f).startswith(f"<kolvatwmv.WMVFile reading {str(av_file)!r}, arrays 320x240 at 25 fps, 2 channels")
    f.CloseFile()
    assert "closed" in repr(f) and str(av_file) not in repr(f)
    f.SetWMVProfileNum(5)
    out = tmp_path / "w.wmv"
    f.CreateFile(out)
    assert repr(f) == f"<kolvatwmv.WMVFile writing {str(out)!r}>"
    f.CloseFile()
    m = kolvatwmv.KolvatProfileManager()
    assert repr(m) == "<kolvatwmv.KolvatProfileManager 0 profiles, showing profileNum 0>"


def test_frames_carry_their_times_at_any_array_rate(av_file):
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(av_file)
        f.Seek(1000)
        times = [frame.ms for _, frame in zip(range(5), f.frames())]
        assert times == pytest.approx([1000, 1040, 1080, 1120, 1160], abs=1)
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(av_file)
        f.SetVideoArrayFormat(160, 120, 10)
        frames = list(f.frames())
        assert [round(fr.ms) for fr in frames[:3]] == [0, 100, 200]
        assert frames[0].rgb.shape == (120, 160, 3)
        assert abs(len(frames) - 50) <= 1  # 5 s at 10 fps


@pytest.mark.parametrize("past", [0, 1, 10**6])
def test_frame_at_past_the_end_is_none(av_file, past):
    with kolvatwmv.WMVFile() as f:
        f.OpenFile(av_file)
        end = f.videoDuration
        assert f.frame_at(end + past) is None  # the component itself would give the last frame
        assert f.frame_at(end - 100) is not None


def test_write_audio_takes_only_whole_frames_of_the_written_format(tmp_path):
    f = kolvatwmv.WMVFile()
    f.SetWMVProfileNum(20)  # 44.1 kHz stereo sound only
    f.CreateFile(tmp_path / "s.wma")
    try:
        for bad in [np.zeros((32000, 3), np.int16), np.zeros(101, np.int16), np.zeros((10, 1), np.int16)]:
            with pytest.raises(ValueError):
                f.WriteAudio(bad)
        assert f.audioCurrentSample == 0
        f.WriteAudio(np.zeros((4410, 2), np.int16))
        f.WriteAudio(np.zeros(200, np.int16))
        assert f.audioCurrentSample == 4510
    finally:
        f.CloseFile()
