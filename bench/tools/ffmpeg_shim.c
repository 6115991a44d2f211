/*
 * Stands on the PATH as "ffmpeg" during the benchmark and runs the real FFmpeg
 * ($BENCH_REAL_FFMPEG, default /usr/bin/ffmpeg) with the same arguments, for two reasons:
 *
 * - With $BENCH_FFMPEG_TIMES set it appends one line per run to that file:
 *   "<start_ms> <end_ms> <arguments>" on the monotonic clock, so the bench
 *   can tell how much of the start-up was spent inside FFmpeg runs.
 * - The recorder builds Windows command lines (GDI capture: "-f gdigrab ... -i desktop"). Debian's
 *   FFmpeg has no gdigrab, so the shim turns exactly that input into the X11 grab of the same
 *   screen ("-f x11grab ... -i $DISPLAY+X,Y"), the closest equivalent on this system; every
 *   other argument (filters, encoder, rates, output) reaches FFmpeg unchanged.
 *
 * With $BENCH_FFREPORT_DIR set, a translated recording run also writes FFmpeg's report file there.
 *
 * The child gets the shim's standard input, output and error, so the "q" that stops a recording
 * and everything FFmpeg prints pass straight through; the shim exits with the child's status.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static pid_t child;

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void forward(int sig) {
    if (child > 0)
        kill(child, sig);
}

int main(int argc, char **argv) {
    double start = now_ms();
    const char *real = getenv("BENCH_REAL_FFMPEG");
    if (!real || !*real)
        real = "/usr/bin/ffmpeg";

    char **args = calloc((size_t)argc + 4, sizeof *args);
    int n = 0;
    args[n++] = (char *)real;
    int gdi = 0;
    for (int i = 1; i < argc; ++i)
        if (!strcmp(argv[i], "gdigrab") && i > 1 && !strcmp(argv[i - 1], "-f"))
            gdi = 1;
    const char *offset_x = "0", *offset_y = "0";
    static char screen[256];
    for (int i = 1; i < argc; ++i) {
        if (gdi && !strcmp(argv[i], "gdigrab")) {
            args[n++] = "x11grab";
        } else if (gdi && (!strcmp(argv[i], "-offset_x") || !strcmp(argv[i], "-offset_y")) &&
                   i + 1 < argc) {
            if (argv[i][8] == 'x')
                offset_x = argv[i + 1];
            else
                offset_y = argv[i + 1];
            ++i;
        } else if (gdi && !strcmp(argv[i], "desktop") && !strcmp(argv[i - 1], "-i")) {
            const char *display = getenv("DISPLAY");
            snprintf(screen, sizeof screen, "%s+%s,%s", display ? display : ":0", offset_x,
                     offset_y);
            args[n++] = screen;
        } else {
            args[n++] = argv[i];
        }
    }
    args[n] = NULL;

    signal(SIGTERM, forward);
    signal(SIGINT, forward);
    signal(SIGHUP, forward);
    /* A recording run also leaves FFmpeg's own report (log level info), for its frame counts. */
    const char *report_dir = getenv("BENCH_FFREPORT_DIR");
    static char report[1024];
    if (gdi && report_dir && *report_dir) {
        snprintf(report, sizeof report, "file=%s/ffreport-%d.log:level=32", report_dir,
                 (int)getpid());
        setenv("FFREPORT", report, 1);
    }
    child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); /* a killed shim must not leave FFmpeg recording */
        execv(real, args);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        ;
    double end = now_ms();

    const char *times = getenv("BENCH_FFMPEG_TIMES");
    if (times && *times) {
        char line[512];
        int len = snprintf(line, sizeof line, "%.3f %.3f", start, end);
        for (int i = 1; i < argc && len < (int)sizeof line - 2; ++i)
            len += snprintf(line + len, sizeof line - (size_t)len, " %s", argv[i]);
        if (len > (int)sizeof line - 2)
            len = (int)sizeof line - 2;
        line[len++] = '\n';
        int fd = open(times, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            if (write(fd, line, (size_t)len) < 0) {
            }
            close(fd);
        }
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
