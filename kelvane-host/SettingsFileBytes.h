#pragma once
// The bytes of a demo host settings file, read only when the file can be trusted to say which
// database a team works on: an ordinary file (links followed) of a settings file's size, which no
// other local user may change. Anyone who could write it could point the host at a database of
// their choosing.
#include <cstddef>
#include <string>

// Larger than any settings file; a file past it is not one (a link to a growing log, say).
inline constexpr std::size_t kLargestSettingsFile = 1024 * 1024;

// Whose file it is: a site's file serves every user of the machine, so its folder must be as safe
// as the file; the user's own file is checked by itself.
enum class SettingsScope { User, Site };

// The file's whole content. Raises std::runtime_error naming the file when it cannot be read, is
// not an ordinary file, is larger than kLargestSettingsFile, or when it (or, for a site's file,
// the folder it lies in) may be written by its group or by others; that message names the chmod
// that mends it.
std::string SettingsFileBytes(const std::string& file, SettingsScope scope);
