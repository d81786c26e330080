/* Preloaded into the program: nothing can be started from /proc, as on a system
   without /proc mounted, so that the program's guardian cannot start. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

typedef int (*Execve)(const char* path, char* const argv[], char* const envp[]);

/* Looked up before main: the guardian's exec runs in a forked child of a process
   with threads, where no lookup may be made. */
static Execve realExecve;

__attribute__((constructor)) static void FindRealExecve(void) { realExecve = (Execve)dlsym(RTLD_NEXT, "execve"); }

int execve(const char* path, char* const argv[], char* const envp[]) {
    if (strncmp(path, "/proc/", 6) == 0 || realExecve == NULL) {
        errno = ENOENT;
        return -1;
    }
    return realExecve(path, argv, envp);
}
