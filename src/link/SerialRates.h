// Line rates outside the fixed table of termios: Linux sets any rate through termios2 and
// BOTHER. Kept apart because the kernel's termios2 header and the C library's termios
// header cannot be included together.
#pragma once

namespace orbiqa {

// Sets both directions of the open device fd to baud bit/s and reads the setting back;
// false when the device refuses the rate or keeps another one.
bool SetAnyLineRate(int fd, int baud);
// The output rate the device is set to, in bit/s; -1 when it cannot be read.
int LineRateOf(int fd);

}  // namespace orbiqa
