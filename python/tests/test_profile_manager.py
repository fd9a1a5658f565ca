"""KolvatProfileManager through the module: building, collections, setters."""

import pytest

import kolvatwmv


@pytest.fixture
def pm():
    return kolvatwmv.KolvatProfileManager()


def test_a_new_manager_shows_nothing(pm):
    assert (pm.profileCount, pm.profileNum) == (0, 0)
    # No stored profile to show: getters give None.
    assert pm.videoWidth is None and pm.hasAudio is None
    assert pm.profileName is None and pm.profileVersion is None


def test_add_profile_and_the_getter_setter_split(pm):
    pm.profileName = "Python test"
    pm.videoWidth = 330  # stored as 320
    pm.videoHeight = 240
    pm.videoFrameRate = 15.0
    pm.audioChannels = 3  # stored as 1
    pm.audioFrequency = 22050
    pm.audioBitrate = 32000
    pm.profileVersion = 1
    assert pm.AddProfile() is True
    assert pm.profileCount == 1
    assert (pm.videoWidth, pm.videoHeight, pm.audioChannels, pm.audioFrequency) == (320, 240, 1, 22050)
    assert pm.videoFrameRate == pytest.approx(15.0)
    assert pm.hasAudio is True and pm.hasVideo is True
    assert pm.profileName == "Python test"
    assert pm.profileVersion == 1

    # Setters write the settings of the next build; getters still show entry 0.
    pm.videoWidth = 640
    assert pm.videoWidth == 320
    pm.hasVideo = False
    pm.profileName = None
    with pytest.raises(TypeError):
        pm.profileName = 5
    assert pm.AddProfile() is True
    pm.profileNum = 1
    assert pm.hasVideo is False and pm.profileCount == 2
    pm.profileNum = 7  # past the collection: nothing to show
    assert pm.videoWidth is None


@pytest.mark.parametrize(
    "name,value,stored",
    [
        ("videoWidth", 330, 320),
        ("videoWidth", 15, 0),
        ("videoHeight", -20, -16),
        ("audioChannels", 0, 1),
        ("audioChannels", -5, 1),
        ("audioChannels", 2, 2),
        ("hasAudio", 1, True),
        ("hasAudio", True, True),
    ],
)
def test_setter_rules(pm, name, value, stored):
    # What a setter stored shows once a profile is built from the settings.
    pm.hasVideo = True
    setattr(pm, name, value)
    if pm.AddProfile():
        assert getattr(pm, name) == stored
    else:
        pytest.fail(f"building with {name}={value} was refused")


def test_save_and_load_collections(pm, tmp_path):
    for width in (160, 320):
        pm.videoWidth = width
        pm.videoHeight = 240
        assert pm.AddProfile() is True
    path = tmp_path / "custom.prx"
    assert pm.SaveProfiles(path) is True
    assert pm.SaveProfiles(tmp_path / "no" / "such" / "folder.prx") is False

    other = kolvatwmv.KolvatProfileManager()
    assert other.LoadProfiles(path) is True
    assert other.profileCount == 2
    other.profileNum = 1
    assert other.videoWidth == 320
    # A file that cannot be read leaves an empty collection.
    assert other.LoadProfiles(tmp_path / "missing.prx") is False
    assert other.profileCount == 0

    # The collection loads into WMVFile as a profile catalogue.
    f = kolvatwmv.WMVFile()
    f.LoadWMVProfileFile(path)
    assert f.GetWMVProfileCount() == 2
    f.LoadWMVProfileFile(None)  # back to the system catalogue
    assert f.GetWMVProfileCount() > 2


def test_update_and_delete(pm):
    pm.videoWidth = 160
    pm.AddProfile()
    pm.videoWidth = 320
    pm.AddProfile()
    pm.videoWidth = 480
    assert pm.UpdateProfile(0) is True
    assert pm.videoWidth == 480
    pm.DeleteProfile(0)
    assert pm.profileCount == 1 and pm.profileNum == 0
    assert pm.videoWidth == 320
