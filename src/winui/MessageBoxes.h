#pragma once

#include "upload/UploadHost.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <string>

namespace quelvar {

// The application's name, the caption of its message boxes that have none of their own.
inline constexpr const wchar_t* kApplicationName = L"Quelvar";

// A message box owned by `owner` with an OK button and the kind's icon; returns once it was
// closed. Texts are UTF-8.
void ShowMessageBox(HWND owner, MessageKind kind, const std::string& caption,
                    const std::string& text);

// "AfxSocketInit FAILED" with the application's name as its caption, an OK button and no
// icon; `owner` may be null.
void ShowSocketLayerFailure(HWND owner);

} // namespace quelvar
