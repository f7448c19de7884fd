#pragma once

// Opens each of the standard descriptors 0, 1 and 2 that is closed on /dev/null (read for 0,
// write for 1 and 2). A program started with them closed would otherwise hand their numbers to
// the next files it opens (an X connection, a D-Bus socket), and text meant for standard
// error would go there. Call it first, before anything opens a descriptor.
void OpenMissingStandardStreams();
