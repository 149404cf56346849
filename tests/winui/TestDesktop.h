#pragma once

namespace quelvar::test {

// The tests' windows live on a desktop of their own, made by the test program at its start
// on the X display it runs on (Xvfb):
// - Wine decides a desktop's graphics driver when the desktop is first used, and the
//   shared prefix's default desktop may have been made by a console test without a
//   display, where no window can be made;
// - a virtual desktop (one X window that Wine draws the windows in) needs no window
//   manager: on the bare display, Wine waits 2 s at every window it hides for a window
//   manager that never answers.
//
// Makes the desktop and puts the calling thread on it; false when it cannot be had.
bool MakeTestDesktop();

// Makes the desktop, puts the calling thread on it and registers the common controls that
// the window uses, as the program's start does: a thread ready to make the window. False,
// with the reason on standard error, when there is no desktop (no display).
bool PrepareWindowThread(const char* program);

// Puts the calling thread on the tests' desktop: every thread that looks for the tests'
// windows (by their thread, class or caption) must, before it makes or looks for any.
void EnterTestDesktop();

// The desktop's name, as a process started on it is given it.
const wchar_t* TestDesktopName();

} // namespace quelvar::test
