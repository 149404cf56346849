/*
 * Shows modal message boxes with an OK button, converting UTF-8 texts to the wide strings Windows
 * takes.
 */
#include "winui/MessageBoxes.h"

#include "windows/WideText.h"

namespace quelvar {

void ShowMessageBox(HWND owner, MessageKind kind, const std::string& caption,
                    const std::string& text) {
    // Any kind other than Error gets the information icon.
    const UINT icon = kind == MessageKind::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    ::MessageBoxW(owner, WideText(text).c_str(), WideText(caption).c_str(), MB_OK | icon);
}

void ShowSocketLayerFailure(HWND owner) {
    ::MessageBoxW(owner, L"AfxSocketInit FAILED", kApplicationName, MB_OK);
}

} // namespace quelvar
