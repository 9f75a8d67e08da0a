#pragma once
// What the main window's close button means, as the user's setting says.
// Its stored form belongs to the settings store; here it is only the choice.

namespace qlm {

enum class MainWindowClose { hideApp, quit };

}  // namespace qlm
