#pragma once

// The tests' X connections look at windows of the program under test and of the clients around
// it, any of which may go at any moment: between listing a window and reading it, for one.
// Xlib's own error handler would end the test process then. Once this is called, an error that
// names a window or drawable that no longer exists is dropped (the request reports its failure
// as usual); every other error goes on to the handler that was there before.
void TolerateVanishedWindows();
