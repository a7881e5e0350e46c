/* The smallest program that does what `voltally /A` must: one statvfs per drive and
 * one append of a stored screen (24 lines of 79 characters and CR LF, 1,944 bytes).
 * No terminal, no mount table, no configuration: the floor no real program reaches.
 *   floor STORE DIR...
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/statvfs.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: floor STORE DIR...\n");
        return 2;
    }
    unsigned long long total = 0;
    for (int i = 2; i < argc; ++i) {
        struct statvfs sv;
        if (statvfs(argv[i], &sv) != 0) return 1;
        total += (unsigned long long)sv.f_bavail * sv.f_frsize;
    }
    char screen[1944];
    for (int row = 0; row < 24; ++row) {
        memset(screen + row * 81, ' ', 79);
        screen[row * 81 + 79] = '\r';
        screen[row * 81 + 80] = '\n';
    }
    char figure[24];
    int length = snprintf(figure, sizeof figure, "%llu", total);
    memcpy(screen, figure, (size_t)length);
    int fd = open(argv[1], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    int ok = write(fd, screen, sizeof screen) == (ssize_t)sizeof screen;
    return close(fd) == 0 && ok ? 0 : 1;
}
