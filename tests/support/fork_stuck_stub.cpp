// Stands in for a program whose child never gets from fork to exec, the way
// glib's spawn waits for it: the parent blocks reading a pipe that only the
// child's exec (or exit) would close. With "futex" the child sleeps on a
// futex that nothing can wake; with "sleep" it sleeps a long while in the
// ordinary way, which is not a deadlock.

#include <climits>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const bool futex = argc > 1 && std::strcmp(argv[1], "futex") == 0;
    int report[2];
    if (pipe(report) != 0) {
        return 1;
    }
    const pid_t child = fork();
    if (child < 0) {
        return 1;
    }
    if (child == 0) {
        int word = 0;
        for (;;) {
            if (futex) {
                syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
            } else {
                const timespec longWhile{INT_MAX, 0};
                nanosleep(&longWhile, nullptr);
            }
        }
    }
    close(report[1]);
    char byte = 0;
    while (read(report[0], &byte, 1) < 0) {
    }
    return 0;
}
