#pragma once
// The settings file as the game keeps it: read once at start-up onto the game state, and written
// when a screen that changes it is left (start-up included: it leaves the high-score screen), only
// when what it would hold differs from what the file holds or there is no file yet. A file that does not read
// whole is first kept beside it as a copy (settings_file.h), the player told where, and then written anew.

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/game_state.h"
#include "app/settings_file.h"

class SettingsKeeper {
public:
    // What the keeper needs of the window.
    struct Hooks {
        // The window's full-screen toggle: a first line that does not read "false" switches the
        // default window to full screen through it.
        std::function<void()> switchToFullScreen;
        // A message for the player (the window's error report).
        std::function<void(const std::string&)> tell;
        // A file that could not be written: the window tells the first, the rest go to stderr.
        std::function<void(const std::string&)> tellWriteFailure;
        // A line for stderr only: what of the file could not be used.
        std::function<void(const std::string&)> note;
        // The wall clock the damaged copies are stamped with. A hook left empty does nothing; the
        // clock then reads the system's.
        std::function<std::time_t()> now;
    };

    // `folder` holds Config.cfg; an empty one means no settings file at all: nothing is read or
    // written. The state outlives the keeper.
    SettingsKeeper(GameState& state, std::filesystem::path folder, Hooks hooks);

    std::filesystem::path File() const;
    // At start-up, once the defaults are set and the table reset: reads the file onto the state.
    // A file not read whole is kept as a copy, the player told, and written anew; when no copy can
    // be made the player is told so, and the file is left as it is until the values change.
    void Load();
    // Writes the settings and the table as the state holds them, unless the file already holds
    // exactly that: a missing file is always written. The country and name keep their "%" filling until next
    // refreshed from the text fields.
    void Save();

private:
    // The values the file stores, as they stand now.
    ConfigValues Current() const;
    void KeepDamaged();

    GameState& state_;
    std::filesystem::path folder_;
    Hooks hooks_;
    // The file's text as it is on disk (or would be, had it been written); none while there is no
    // file, or it is to be written anew whatever it holds.
    std::optional<std::string> saved_;
};
