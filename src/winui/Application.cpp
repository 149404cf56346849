#include "winui/Application.h"

#include "winui/MessageBoxes.h"
#include "winui/QuelvarDlg.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

namespace quelvar {

int RunApplication(const std::function<bool()>& socketLayerUsable) {
    // The standard set (the progress bar, the tool tip) and the IP address control.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES;
    ::InitCommonControlsEx(&controls);
    if (!socketLayerUsable()) {
        ShowSocketLayerFailure(nullptr);
        return 1;
    }
    CQuelvarDlg window;
    window.DoModal();
    return 0;
}

} // namespace quelvar
