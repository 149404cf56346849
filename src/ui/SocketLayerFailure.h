#pragma once

class QWidget;

namespace quelvar {

// Tells the user that the program cannot create network sockets, with an OK button, and
// returns once it has been confirmed. The caption is the application's name.
void ShowSocketLayerFailure(QWidget* parent);

} // namespace quelvar
