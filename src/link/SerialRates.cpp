/*
 * Sets and reads a serial device's line rate through the termios2 ioctls, which take any bit rate
 * as a number once BOTHER marks both directions.
 */
#include "link/SerialRates.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace orbiqa {

bool SetAnyLineRate(int fd, int baud) {
    termios2 tio{};
    if (baud <= 0 || ioctl(fd, TCGETS2, &tio) != 0) return false;
    // Clears the output and input rate codes, so BOTHER alone selects c_ispeed and c_ospeed.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = speed_t(baud);
    tio.c_ospeed = speed_t(baud);
    if (ioctl(fd, TCSETS2, &tio) != 0) return false;
    // The read-back catches a driver that keeps a different rate.
    return LineRateOf(fd) == baud;
}

int LineRateOf(int fd) {
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) return -1;
    return int(tio.c_ospeed);
}

}  // namespace orbiqa
