#pragma once
// The demo host's settings, where an administrator names the team's reserves database once: the
// user's kelvane-host.conf under $XDG_CONFIG_HOME, else the site's under $XDG_CONFIG_DIRS, each an
// INI file with "[database] server=" (a file path or a libpq connection string). The user's file
// also keeps the databases last opened from the host's window.
#include <optional>
#include <utility>
#include <string>
#include <vector>

// The settings file's name under a configuration folder.
inline constexpr const char* kSettingsFileName = "kelvane-host/kelvane-host.conf";

// The user's settings file: $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config;
// empty when neither gives one.
std::string UserSettingsFile();

// The site's settings files, most important first: each absolute folder of $XDG_CONFIG_DIRS
// (default /etc/xdg).
std::vector<std::string> SiteSettingsFiles();

struct NamedDatabase {
    std::string server;        // as the host opens it; a relative file path made absolute
    std::string settingsFile;  // the file that named it
};

// The database the settings name: the user's file when it names one, else the first site file
// there is. The user's file may name none (it then keeps only the recent list); a site file that
// names none, and any file that cannot be read or is not a settings file, raise
// std::runtime_error naming the file; so does a file that is not an ordinary one, or that others
// may write (kelvane-host/SettingsFileBytes.h). Nothing when there is no settings file.
std::optional<NamedDatabase> DatabaseFromSettings();

// The databases last opened from the window, newest first, as the user's file keeps them.
std::vector<std::string> RecentDatabases();

// Puts server first in the user's recent list (a connection text without its password; a text
// that cannot be kept on one line is not kept) and writes the file, keeping everything else in
// it. Raises std::runtime_error naming the file when it cannot be written.
void RememberRecentDatabase(const std::string& server);

// How many databases the recent list keeps.
inline constexpr std::size_t kRecentDatabases = 8;

// An entry of a section of the user's file, for what the host keeps of the user's desk (window
// places); nothing when the file or the entry is not there. Raises like RecentDatabases.
std::optional<std::string> UserSetting(const std::string& section, const std::string& key);

// Writes entries (key, value on one line) into a section of the user's file, replacing those
// keys and keeping everything else in it. Raises std::runtime_error naming the file when it
// cannot be written.
void RememberUserSettings(const std::string& section,
                          const std::vector<std::pair<std::string, std::string>>& entries);
