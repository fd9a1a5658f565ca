"""Failures raise kolvatwmv.Error with the component's code and texts."""

import pytest

import kolvatwmv

WMV_SOURCE = "KolvatWMVFile.WMVFile.1"


def test_missing_file_is_a_file_format_error(tmp_path):
    f = kolvatwmv.WMVFile()
    with pytest.raises(kolvatwmv.Error) as caught:
        f.OpenFile(tmp_path / "missing.wmv")
    e = caught.value
    assert isinstance(e, Exception)
    assert e.hresult == 0x80040304 == kolvatwmv.HRESULTS["ErrFileFormat"]
    assert e.description == "File format error."
    assert e.source == WMV_SOURCE
    # What lay behind it rides beside the fixed text; the message is Python's.
    assert (e.cause, e.cause_text) == (0x80070002, "No such file or directory")
    assert str(e).startswith("[Errno 2] No such file or directory: ")
    # The object stays closed and usable.
    assert f.ReadVideo().shape == (0,)


@pytest.mark.parametrize(
    "call",
    [
        lambda f: f.Seek(0),
        lambda f: f.SeekToFrame(1),
        lambda f: f.SeekToSample(1),
        lambda f: f.WriteVideo(__import__("numpy").zeros((2, 2, 4), "uint8")),
    ],
    ids=["Seek", "SeekToFrame", "SeekToSample", "WriteVideo"],
)
def test_members_refused_while_closed(call):
    f = kolvatwmv.WMVFile()
    with pytest.raises(kolvatwmv.Error) as caught:
        call(f)
    assert caught.value.hresult == 0x80040307
    assert caught.value.description == "Invalid operation."
    assert caught.value.source == WMV_SOURCE


def test_opening_twice_is_refused_and_the_first_file_stays(opened, av_file):
    with pytest.raises(kolvatwmv.Error) as caught:
        opened.OpenFile(av_file)
    assert caught.value.hresult == 0x80040307
    assert opened.ReadVideo().shape == (240, 320, 4)


def test_each_failure_carries_its_own_texts(tmp_path):
    f = kolvatwmv.WMVFile()
    with pytest.raises(kolvatwmv.Error):
        f.OpenFile(tmp_path / "missing.wmv")
    assert f.GetWMVProfileCount() > 0  # a success in between
    with pytest.raises(kolvatwmv.Error) as caught:
        f.Seek(10)
    assert (caught.value.hresult, caught.value.description) == (0x80040307, "Invalid operation.")


def test_profile_manager_failures_are_its_generic_error():
    pm = kolvatwmv.KolvatProfileManager()
    with pytest.raises(kolvatwmv.Error) as caught:
        pm.UpdateProfile(5)  # no such stored profile
    e = caught.value
    assert e.hresult == 0x8004FFF6 == kolvatwmv.PROFILE_MANAGER_ERROR
    assert e.description == "Unknown Error"
    assert e.source == "KolvatWMVFile.KolvatProfileManager.1"


def test_error_constants():
    assert kolvatwmv.S_OK == 0 and kolvatwmv.S_FALSE == 1
    names = [
        "ErrUnexpected", "ErrBusy", "ErrMemory", "ErrFileAccess", "ErrFileFormat", "ErrVideoFormat",
        "ErrAudioFormat", "ErrInvalidOperation", "ErrInvalidArgument", "ErrControlNotInstalled",
        "ErrIndexOutOfRange",
    ]
    for offset, name in enumerate(names):
        code = getattr(kolvatwmv, name)
        assert code == -10 - offset, name
        assert kolvatwmv.HRESULTS[name] == 0x80040300 + offset, name
        assert kolvatwmv.ERROR_TABLE[code][0] == 0x80040300 + offset
    assert kolvatwmv.ERROR_TABLE[kolvatwmv.ErrIndexOutOfRange] == (0x8004030A, "Index out of range.")
    assert kolvatwmv.ERROR_TABLE[kolvatwmv.ErrUnexpected][1] == "Unexpected error."
