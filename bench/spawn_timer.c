/* Times two commands in turn, N runs each, every run with standard input
 * from IN and standard output to a file: OUT for the first, OUT.second for
 * the second, each created anew; prints the two medians in ms.
 * Usage: spawn_timer N IN OUT COMMAND1... -- COMMAND2... */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double once(char** argv, const char* in, const char* out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, NULL, argv, environ) != 0) exit(1);
    int status;
    waitpid(pid, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &end);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) exit(1);
    return (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
}

static int compare(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc < 7) return 2;
    const int n = atoi(argv[1]);
    char** first = argv + 4;
    char** second = NULL;
    for (int i = 4; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            argv[i] = NULL;
            second = argv + i + 1;
        }
    }
    if (second == NULL || n < 1) return 2;
    char secondOut[4096];
    snprintf(secondOut, sizeof secondOut, "%s.second", argv[3]);
    double* a = malloc(sizeof(double) * (size_t)n);
    double* b = malloc(sizeof(double) * (size_t)n);
    for (int i = 0; i < 50; ++i) once(first, argv[2], argv[3]), once(second, argv[2], secondOut);
    for (int i = 0; i < n; ++i) {
        a[i] = once(first, argv[2], argv[3]);
        b[i] = once(second, argv[2], secondOut);
    }
    qsort(a, (size_t)n, sizeof(double), compare);
    qsort(b, (size_t)n, sizeof(double), compare);
    printf("%.4f %.4f\n", a[n / 2], b[n / 2]);
    return 0;
}
