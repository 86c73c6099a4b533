#include "app/settings_keeper.h"

#include <utility>

#include "base/errors.h"

SettingsKeeper::SettingsKeeper(GameState& state, std::filesystem::path folder, Hooks hooks)
    : state_(state), folder_(std::move(folder)), hooks_(std::move(hooks)) {
    // A hook not given does nothing (the clock reads the system's).
    const auto quiet = [](const std::string&) {};
    if (!hooks_.switchToFullScreen) hooks_.switchToFullScreen = [] {};
    if (!hooks_.tell) hooks_.tell = quiet;
    if (!hooks_.tellWriteFailure) hooks_.tellWriteFailure = quiet;
    if (!hooks_.note) hooks_.note = quiet;
    if (!hooks_.now) hooks_.now = [] { return std::time(nullptr); };
}

std::filesystem::path SettingsKeeper::File() const {
    return ConfigPath(folder_);
}

ConfigValues SettingsKeeper::Current() const {
    ConfigValues values;
    values.fullScreen = state_.GameFullScreen;
    values.music = state_.GameMusic;
    values.sound = state_.GameSound;
    values.country = state_.Edit1;
    values.name = state_.Edit2;
    values.highScores = state_.HighScores;
    return values;
}

void SettingsKeeper::Load() {
    // No settings folder (a replay checked headless): the defaults, and nothing written.
    if (folder_.empty()) return;
    // A game killed while saving leaves its temporary beside the file: the next start clears it.
    RemoveLeftoverTemporaries(File());
    const ConfigValues defaults = Current();
    ConfigValues values = defaults;
    ConfigReadResult result;
    bool found = false;
    try {
        found = ReadConfigFile(File(), values, result);
    } catch (const GameError& error) {
        // There but not readable at all (far too large, not a file): nothing of it is used.
        hooks_.note(error.what());
        found = true;
        values = defaults;
        result = ConfigReadResult{};
        result.whole = false;
    }
    if (found) {
        for (const std::string& problem : result.problems) hooks_.note(problem);
        if (result.switchToFullScreen) hooks_.switchToFullScreen();
        state_.GameMusic = values.music;
        state_.GameSound = values.sound;
        state_.Edit1 = state_.CountryName = values.country;
        state_.Edit2 = state_.PlayerName = values.name;
        state_.HighScores = values.highScores;
    }
    // The file is written when what it holds changes, and only then; a missing file is a change,
    // so the first start writes it with the defaults.
    if (found) saved_ = FormatConfig(Current());
    if (found && !result.whole) KeepDamaged();
}

void SettingsKeeper::KeepDamaged() {
    std::filesystem::path copy;
    try {
        copy = KeepDamagedCopy(File(), hooks_.now());
    } catch (const GameError& error) {
        // No copy, so the file stays as it is until a setting changes.
        hooks_.tell(
            FormatMessage("The settings file was damaged. %s. The settings and high scores that could be "
                          "read are used; the file is left as it is until they change.",
                          error.what()));
        return;
    }
    hooks_.tell(
        FormatMessage("The settings file was damaged. A copy of it is kept as '%s'; the settings and "
                      "high scores that could be read are used.",
                      copy.c_str()));
    // The copy is safe: the file itself is written again, whole.
    saved_.reset();
    Save();
}

void SettingsKeeper::Save() {
    if (folder_.empty()) return;
    // The filling stays on the mirrors until they are next refreshed from the text fields.
    state_.CountryName = FillToFive(state_.Edit1);
    state_.PlayerName = FillToFive(state_.Edit2);
    const std::string text = FormatConfig(Current());
    if (text == saved_) return;
    try {
        WriteConfigFile(File(), text);
        saved_ = text;
    } catch (const GameError& error) {
        hooks_.tellWriteFailure(error.what());
    }
}
