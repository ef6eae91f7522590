/* Runs commands side by side, interleaved: round after round, each command
 * once a round, so that a drift of the machine's speed falls on all alike.
 *
 *   spawn_timer time N IN OUT COMMAND... [-- COMMAND...]...
 *     Standard input from the file IN, standard output to the file OUT.k
 *     (k the command's place, from 1), created anew each run. Prints the
 *     median wall time of each command in ms and the median count of its
 *     page faults (minor and major, from wait4), a line each.
 *
 *   spawn_timer memory N IN COMMAND... [-- COMMAND...]...
 *     Standard input a pipe holding IN but its last line, standard output
 *     the null device. Once the command is blocked in its last read (a read,
 *     or a poll without timeout, with the pipe empty), the resident set of
 *     it and its children is taken from /proc/PID/status; then the last line
 *     is written. Prints the medians of the peak (VmHWM) and the current
 *     (VmRSS) resident set in KiB, a line each.
 *
 * Every run must end with status 0. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { kMaxCommands = 8 };

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void fail(const char* what) {
    fprintf(stderr, "spawn_timer: %s\n", what);
    exit(1);
}

/* Waits for pid; returns its page faults. */
static long reap(pid_t pid) {
    int status;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("a run failed");
    return usage.ru_minflt + usage.ru_majflt;
}

static double timeOnce(char** argv, const char* in, const char* out, long* faults) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const double start = now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, NULL, argv, environ) != 0) fail("cannot start a command");
    *faults = reap(pid);
    const double end = now();
    posix_spawn_file_actions_destroy(&actions);
    return end - start;
}

/* VmHWM and VmRSS of pid, in KiB, added to hwm and rss. */
static void addResident(pid_t pid, long* hwm, long* rss) {
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* status = fopen(path, "r");
    if (status == NULL) fail("no /proc status");
    while (fgets(line, sizeof line, status) != NULL) {
        if (strncmp(line, "VmHWM:", 6) == 0) *hwm += atol(line + 6);
        if (strncmp(line, "VmRSS:", 6) == 0) *rss += atol(line + 6);
    }
    fclose(status);
}

/* True while pid sleeps in read(2), or in poll(2) or ppoll(2) without a
 * timeout: a wait for a line, not for a display's answer. */
static int blockedInRead(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/syscall", (int)pid);
    FILE* call = fopen(path, "r");
    if (call == NULL) return 0;
    long number = -1;
    unsigned long long args[3] = {0, 0, 0};
    const int fields = fscanf(call, "%ld %llx %llx %llx", &number, &args[0], &args[1], &args[2]);
    fclose(call);
    if (fields < 1) return 0; /* "running" */
    if (number == SYS_read) return 1;
    return (number == SYS_poll || number == SYS_ppoll) && fields == 4 &&
           (number == SYS_ppoll ? args[2] == 0 : (int)args[2] == -1);
}

static void memoryOnce(char** argv, const char* input, size_t size, long* hwm, long* rss) {
    /* All but the last line go first. */
    size_t head = size;
    while (head > 0 && input[head - 1] == '\n') --head;
    while (head > 0 && input[head - 1] != '\n') --head;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) fail("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, NULL, argv, environ) != 0) fail("cannot start a command");
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (write(fds[1], input, head) != (ssize_t)head) fail("cannot write the input");
    int pending = 1;
    const struct timespec pause = {0, 100000};
    for (int turns = 0; !(ioctl(fds[1], FIONREAD, &pending) == 0 && pending == 0 && blockedInRead(pid)); ++turns) {
        if (turns > 100000) fail("the command never blocked in its last read");
        nanosleep(&pause, NULL);
    }
    *hwm = 0;
    *rss = 0;
    addResident(pid, hwm, rss);
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task/%d/children", (int)pid, (int)pid);
    FILE* children = fopen(path, "r");
    for (int child; children != NULL && fscanf(children, "%d", &child) == 1;) addResident(child, hwm, rss);
    if (children != NULL) fclose(children);
    if (write(fds[1], input + head, size - head) != (ssize_t)(size - head)) fail("cannot write the last line");
    close(fds[1]);
    reap(pid);
}

static int compareDoubles(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static int compareLongs(const void* a, const void* b) {
    const long x = *(const long*)a, y = *(const long*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc < 5) fail("usage: spawn_timer time N IN OUT COMMAND... [-- COMMAND...]... | memory N IN COMMAND...");
    const int timing = strcmp(argv[1], "time") == 0;
    if (!timing && strcmp(argv[1], "memory") != 0) fail("the mode is time or memory");
    const int n = atoi(argv[2]);
    const char* in = argv[3];
    const char* out = timing ? argv[4] : NULL;
    char** commands[kMaxCommands];
    int count = 0;
    commands[count++] = argv + (timing ? 5 : 4);
    for (int i = timing ? 5 : 4; i < argc; ++i) {
        if (strcmp(argv[i], "--") != 0) continue;
        if (count == kMaxCommands) fail("too many commands");
        argv[i] = NULL;
        commands[count++] = argv + i + 1;
    }
    if (n < 1 || commands[0][0] == NULL) fail("nothing to run");

    char input[4096];
    size_t size = 0;
    if (!timing) {
        FILE* file = fopen(in, "rb");
        if (file == NULL) fail("cannot read IN");
        size = fread(input, 1, sizeof input, file);
        fclose(file);
    }
    char outs[kMaxCommands][4096];
    for (int c = 0; c < count && timing; ++c) snprintf(outs[c], sizeof outs[c], "%s.%d", out, c + 1);

    double* times = malloc(sizeof(double) * (size_t)(n * count));
    long* faults = malloc(sizeof(long) * (size_t)(n * count));
    long* hwms = malloc(sizeof(long) * (size_t)(n * count));
    long* rsss = malloc(sizeof(long) * (size_t)(n * count));
    const int warmUp = timing ? 50 : 3;
    for (int round = -warmUp; round < n; ++round) {
        for (int c = 0; c < count; ++c) {
            if (timing) {
                long f;
                const double t = timeOnce(commands[c], in, outs[c], &f);
                if (round >= 0) times[c * n + round] = t, faults[c * n + round] = f;
            } else {
                long hwm, rss;
                memoryOnce(commands[c], input, size, &hwm, &rss);
                if (round >= 0) hwms[c * n + round] = hwm, rsss[c * n + round] = rss;
            }
        }
    }
    for (int c = 0; c < count; ++c) {
        if (timing) {
            qsort(times + c * n, (size_t)n, sizeof(double), compareDoubles);
            qsort(faults + c * n, (size_t)n, sizeof(long), compareLongs);
            printf("%.4f %ld\n", times[c * n + n / 2], faults[c * n + n / 2]);
        } else {
            qsort(hwms + c * n, (size_t)n, sizeof(long), compareLongs);
            qsort(rsss + c * n, (size_t)n, sizeof(long), compareLongs);
            printf("%ld %ld\n", hwms[c * n + n / 2], rsss[c * n + n / 2]);
        }
    }
    return 0;
}
