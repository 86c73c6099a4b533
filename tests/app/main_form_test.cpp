// The main window's sound and music operations, the music restart rule and the screen
// state machine, on the platform fakes.

#include "shell/main_form.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/errors.h"
#include "platform/fake/fakes.h"

namespace fs = std::filesystem;

namespace {

// Builds a pack entry named `name` whose wave is 300 bytes, all 0x80, made by MakePcmWave with the
// arguments 1, 1000 and 8.
SoundItemData Sound(const std::string& name) {
    SoundItemData item;
    item.name = name;
    item.wave = MakePcmWave(1, 1000, 8, std::vector<uint8_t>(300, 0x80));
    return item;
}

// The form receives pointers to the fixture's fakes through `platform`, so those members must
// outlive it. TearDown therefore resets `form` before it deletes the temporary data root.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the name must sit in a writable array. If it
        // fails, ASSERT_NE ends SetUp before anything uses `root`.
        char folder[] = "/tmp/vandrax-form-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        fs::create_directories(root / "Music");
        // Each module file holds only the single character "x". Later a test deletes Main.xm to
        // check what happens when a module is missing.
        for (const char* name : {"Menu", "Main", "GameOver"})
            std::ofstream(root / "Music" / (std::string(name) + ".xm")) << "x";
        platform.window = &window;
        platform.surface = &surface;
        platform.sound = &device;
        platform.music = &music;
        platform.keyboard = &keyboard;
        platform.clock = &clock;
        platform.dataRoot = root;
        platform.settingsFolder = root / "home";
        form = std::make_unique<TMainForm>(platform);
        // With RecordSounds set, each sound that is played is appended to Audio.SoundsPlayed,
        // which the sound tests compare against.
        form->Audio.RecordSounds = true;
        PackContents pack;
        pack.kind = PackKind::Sound;
        for (const char* name : {"button_down", "button_up", "police", "boom"})
            pack.sounds.push_back(Sound(name));
        // The wave list is initialized on the device before the pack is loaded into it. The four
        // names loaded here are the only waves that FindWave and PlaySound can find.
        form->DXWaveList.Initialize(&device);
        form->DXWaveList.LoadContents(pack);
    }
    void TearDown() override {
        form.reset();
        fs::remove_all(root);
    }
    // Returns the file name of the last path the fake player loaded, for example "Menu.xm". It
    // needs at least one load to have happened.
    std::string LastModule() const { return fs::path(music.loaded.back()).filename().string(); }

    fs::path root;
    ManualClock clock;
    FakeWindow window;
    NullSurface surface;
    // The device is given the clock. Because `clock` is declared above it, the clock is
    // constructed first.
    RecordingSoundDevice device{clock};
    FakeMusicPlayer music;
    FakeKeyboard keyboard;
    Platform platform;
    std::unique_ptr<TMainForm> form;
};

// For each screen state the test plays the same module and then checks the rule in three steps. At
// order 0, before anything has played, nothing reloads. At order 3, the rule only records
// LastMusicOrder = 3. Back at 0 after 3, the module has played through, so the rule loads the
// screen's module and resets LastMusicOrder to 0. For example, state 4 loads Main.xm. State 9
// loads nothing.
TEST_F(MainFormTest, RestartRuleStartsTheModuleOfTheCurrentScreenOnceItHasPlayedThrough) {
    struct Case {
        uint8_t state;
        const char* module;  // nullptr: no restart
    };
    const Case cases[] = {{1, "Menu.xm"}, {2, "Menu.xm"},     {3, "Menu.xm"}, {4, "Main.xm"},
                          {5, "Menu.xm"}, {6, "Menu.xm"},     {7, "Menu.xm"}, {8, "Menu.xm"},
                          {9, nullptr},   {10, "GameOver.xm"}};
    for (const Case& c : cases) {
        // Each case restarts from track 2, so `loads` counts from a known player state.
        form->Audio.PlayMusic(MusicTrack(2));
        const size_t loads = music.loaded.size();
        form->ScreenState = Screen(c.state);
        form->MusicRestartRule();  // order 0 at the start: nothing
        music.order = 3;
        form->MusicRestartRule();
        EXPECT_EQ(form->Audio.LastMusicOrder, 3);
        EXPECT_EQ(music.loaded.size(), loads) << int(c.state);
        music.order = 0;  // back at the start: it has played through
        form->MusicRestartRule();
        if (c.module == nullptr) {
            EXPECT_EQ(music.loaded.size(), loads) << "state 9 keeps quiet";
        } else {
            ASSERT_EQ(music.loaded.size(), loads + 1) << int(c.state);
            EXPECT_EQ(LastModule(), c.module) << int(c.state);
            EXPECT_EQ(form->Audio.LastMusicOrder, 0);
        }
    }
}

// With music switched off, a track change leaves the current module playing. StopMusic clears the
// handle and the player's live list. A deleted module file leaves the handle at 0 without any
// error or window message, and the next PlayMusic call still loads its own module.
TEST_F(MainFormTest, MusicSwitchAndMissingModules) {
    form->Audio.PlayMusic(MusicTrack(1));
    EXPECT_EQ(form->Audio.MusicName, "Menu");
    const int32_t playing = music.playing;
    form->GameMusicClick();
    EXPECT_FALSE(form->GameMusic);
    form->Audio.PlayMusic(MusicTrack(2));  // music off: the menu module keeps playing
    EXPECT_EQ(music.playing, playing);
    form->Audio.StopMusic();
    EXPECT_EQ(form->Audio.MusicHandle, 0);
    EXPECT_TRUE(music.live.empty());
    form->MusicRestartRule();  // idle without a module

    form->GameMusicClick();
    fs::remove(root / "Music" / "Main.xm");
    form->Audio.PlayMusic(MusicTrack(2));  // missing file: no music and no message
    EXPECT_EQ(form->Audio.MusicHandle, 0);
    EXPECT_TRUE(form->Errors.empty());
    EXPECT_TRUE(window.messages.empty());
    form->Audio.PlayMusic(MusicTrack(3));  // and the next call tries again
    EXPECT_EQ(form->Audio.MusicName, "GameOver");
}

// With sound switched off, PlaySound returns before looking the name up, so "siren" does not
// throw. StopSound still looks names up: "all" brings every playing count to zero, and an unknown
// name throws "Wave 'siren' not found".
TEST_F(MainFormTest, SoundOffLooksNothingUpButStoppingStillRuns) {
    form->Audio.PlaySound("boom");
    EXPECT_EQ(form->Audio.SoundsPlayed, std::vector<std::string>{"boom"});
    EXPECT_THROW(form->Audio.PlaySound("siren"), GameError);

    form->GameSoundClick();
    form->Audio.PlaySound("siren");  // not even looked up
    form->Audio.PlaySound("boom");
    EXPECT_EQ(form->Audio.SoundsPlayed.size(), 1u);
    form->Audio.StopSound("all");
    EXPECT_EQ(form->DXWaveList.FindWave("boom").PlayingCount(), 0);
    try {
        form->Audio.StopSound("siren");
        FAIL();
    } catch (const GameError& e) {
        EXPECT_STREQ(e.what(), "Wave 'siren' not found");
    }
}

// Guard catches the GameError thrown inside the handler, stores its message in Errors and shows
// that same message in the window, so the program carries on.
TEST_F(MainFormTest, ErrorsInHandlersAreReportedAndTheProgramGoesOn) {
    form->Guard([&] { form->Audio.PlaySound("siren"); });
    ASSERT_EQ(form->Errors.size(), 1u);
    EXPECT_EQ(form->Errors[0], "Wave 'siren' not found");
    EXPECT_EQ(window.messages, form->Errors);
}

// A plain file stands where the settings folder should be, so every save fails. The two saves
// still produce only one message, and the scores in memory are not touched.
TEST_F(MainFormTest, AnUnwritableSettingsFolderIsReportedOnce) {
    std::ofstream(root / "home") << "a file where the folder should be";
    form->SaveConfig();
    form->SaveConfig();
    EXPECT_EQ(window.messages.size(), 1u);
    EXPECT_TRUE(form->HighScores[0].Name == "Anonymous");  // settings stay in memory
}

// A demo plays games by itself from the main menu: whatever it leaves in the table or the settings,
// the settings file is not written while it runs; once the demo is over, the player's own change is.
TEST_F(MainFormTest, ADemoWritesNoSettingsFile) {
    const fs::path file = root / "home" / "Config.cfg";
    form->Demo = true;
    form->HighScores[0].Score = 99999;
    form->SaveConfig();
    EXPECT_FALSE(fs::exists(file));
    form->Demo = false;
    form->SaveConfig();
    EXPECT_TRUE(fs::exists(file));
}

// A window that also notes whether it was full screen whenever its placement was stored or put back.
class PlacementWindow : public FakeWindow {
public:
    // Counts the stores and restores that happen while the window is full screen. The test expects
    // zero of each, so stores must come before entering full screen and restores after leaving it.
    void StorePlacement() override {
        FakeWindow::StorePlacement();
        storedWhileFullScreen += IsFullScreen() ? 1 : 0;
    }
    void RestorePlacement() override {
        FakeWindow::RestorePlacement();
        restoredWhileFullScreen += IsFullScreen() ? 1 : 0;
    }
    int storedWhileFullScreen = 0;
    int restoredWhileFullScreen = 0;
};

// Each case builds a new form on a new window and then applies the steps. For example, three
// Alt+Enter presses go in (store 1), out (restore 1) and in again (store 2), giving 2, 1 and full
// screen. If the window is already full screen, entering stores nothing, but leaving still
// restores.
TEST_F(MainFormTest, FullScreenStoresThePlacementOnTheWayInAndRestoresItOnTheWayOut) {
    enum class Step { AltEnter, Enter, Maximize, WindowGoesFullScreen };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int stored;
        int restored;
        bool fullScreen;
    };
    using S = Step;
    const Case cases[] = {
        {"Alt+Enter: full screen, the placement stored", {S::AltEnter}, 1, 0, true},
        {"Alt+Enter twice: back in the window", {S::AltEnter, S::AltEnter}, 1, 1, false},
        {"three times: stored again on the way in", {S::AltEnter, S::AltEnter, S::AltEnter}, 2, 1, true},
        {"four times", {S::AltEnter, S::AltEnter, S::AltEnter, S::AltEnter}, 2, 2, false},
        {"Enter alone switches nothing", {S::Enter}, 0, 0, false},
        {"already full screen: a full-screen placement is not stored",
         {S::WindowGoesFullScreen, S::AltEnter},
         0,
         0,
         true},
        {"leaving after that still puts the window back",
         {S::WindowGoesFullScreen, S::AltEnter, S::AltEnter},
         0,
         1,
         false},
        {"maximising the window goes full screen", {S::Maximize}, 1, 0, true},
        {"maximised, then Alt+Enter", {S::Maximize, S::AltEnter}, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous form is destroyed before its window is replaced, because that form still
        // holds the previous window's pointer.
        form.reset();
        PlacementWindow placed;
        platform.window = &placed;
        form = std::make_unique<TMainForm>(platform);
        form->Show();
        // Loads are counted from after Show, so only the reloads caused by switching are measured.
        const int32_t loadsBefore = form->SoundPackLoads;
        int switches = 0;
        for (Step step : c.steps) {
            switch (step) {
                case Step::AltEnter:
                    form->Deliver(
                        InputEvent{.kind = InputEvent::Kind::KeyDown, .key = kVkReturn, .shift = kShiftAlt});
                    ++switches;
                    break;
                case Step::Enter:
                    form->Deliver(InputEvent{.kind = InputEvent::Kind::KeyDown, .key = kVkReturn});
                    break;
                case Step::Maximize:
                    placed.maximized = true;
                    form->Deliver(InputEvent{.kind = InputEvent::Kind::Maximized});
                    // The Maximized event only requests the switch. The timer tick runs the frame
                    // that carries it out.
                    form->DXTimerTimer(1);  // the switch waits for the next frame
                    ++switches;
                    break;
                case Step::WindowGoesFullScreen:
                    placed.SetFullScreen(true);
                    break;
            }
        }
        EXPECT_EQ(placed.placementsStored, c.stored);
        EXPECT_EQ(placed.placementsRestored, c.restored);
        // The placement kept is the window's, and it is put back once the window is a window again.
        EXPECT_EQ(placed.storedWhileFullScreen, 0);
        EXPECT_EQ(placed.restoredWhileFullScreen, 0);
        EXPECT_EQ(placed.IsFullScreen(), c.fullScreen);
        // Each switch toggles the mode, so an odd number of switches leaves GameFullScreen set.
        // Enter pressed without Alt does not count as a switch.
        EXPECT_EQ(form->GameFullScreen, switches % 2 == 1);
        // Every switch lets go of the drawing surface and takes it up again.
        EXPECT_TRUE(form->SurfaceReady());
        // Every switch reloads the sound pack exactly once.
        EXPECT_EQ(form->SoundPackLoads - loadsBefore, switches);
        // The form is destroyed here because `placed` is destroyed at the end of this iteration
        // while the form still points at it.
        form.reset();  // before its window goes
    }
}

}  // namespace
