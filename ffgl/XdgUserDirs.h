// The documents folder of a Linux desktop, as xdg-user-dirs records it:
// the line XDG_DOCUMENTS_DIR="$HOME/Documents" of user-dirs.dirs.
#pragma once

#include <string>

namespace ffgl {

// The documents folder named in the text of a user-dirs.dirs file, "$HOME"
// expanded to `home`, without a trailing separator; empty when the text
// names none, or names one that is neither absolute nor under "$HOME".
std::string xdgDocumentsFolder(const std::string& userDirsText, const std::string& home);

}  // namespace ffgl
