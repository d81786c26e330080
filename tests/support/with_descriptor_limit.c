// with_descriptor_limit N PROGRAM [ARGUMENT...]: runs the program with room for N
// file descriptors in all, and none open but the standard three, so that a test
// knows exactly how many the program has to itself: N - 3.
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fputs("usage: with_descriptor_limit N PROGRAM [ARGUMENT...]\n", stderr);
        return 127;
    }
    const rlim_t limit = (rlim_t)strtoul(argv[1], NULL, 10);
    close_range(3, ~0U, 0);
    const struct rlimit descriptors = {limit, limit};
    if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
        perror("with_descriptor_limit: setrlimit");
        return 127;
    }
    execvp(argv[2], argv + 2);
    perror("with_descriptor_limit: exec");
    return 127;
}
