#pragma once
// Which administrator helper the program starts through pkexec. polkit shows
// the uninstaller's own action only for the exact path that action names:
// the installed helper.
#include <string>

namespace qlm {

// Where installing puts the helper (the path the polkit action names) and the program.
std::string installedHelperPath();
std::string installedProgramFolder();

// The installed helper for the installed program; in a build tree, the
// helper built beside the program.
std::string helperProgram(const std::string& programFolder);

}  // namespace qlm
