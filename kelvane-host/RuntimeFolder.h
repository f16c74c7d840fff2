#pragma once
// The per-user runtime folder Qt asks for (XDG_RUNTIME_DIR): a login session provides it; started
// without one (as root from a console, through su or a service) the host provides it itself.

// When XDG_RUNTIME_DIR is unset or empty, makes sure the folder Qt would fall back to,
// runtime-USER in the temporary folder, exists as the user's own, private (0700) folder and names
// it in XDG_RUNTIME_DIR. A folder of that name that is not the user's own private folder is left
// alone and the variable unset: Qt then says what is wrong with it.
void ProvideRuntimeFolder();
