/*
 * Stands on the PATH as "ffmpeg" in front of a static Linux FFmpeg (STATIC_FFMPEG, set when it is
 * compiled) and makes it answer the recorder's start-up probes the way the Windows builds people
 * install answer them on a computer without NVIDIA, AMD or Intel media hardware:
 *
 * - "-encoders": the static build's own list, plus h264_amf, h264_nvenc and h264_qsv, which
 *   every common Windows build contains. So detection runs the same three test encodes it runs
 *   on such a Windows machine.
 * - a test encode with one of those three ("-c:v h264_nvenc" ...): the static build is run with
 *   the very same arguments (it opens the test source, then finds no such encoder and stops, as
 *   the Windows build stops when the driver's library is missing), then the lines a Windows build
 *   prints in that case follow on standard error, and the exit status is 1, as there.
 * - everything else: the static build itself (exec, no extra process).
 *
 * The wrapper costs one fork and exec of a small program on top of FFmpeg's own run.
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef STATIC_FFMPEG
#error "compile with -DSTATIC_FFMPEG=\"/path/to/static/ffmpeg\""
#endif

static const char *const WINDOWS_ENCODERS =
    " V....D h264_amf             AMD AMF H.264 Encoder (codec h264)\n"
    " V....D h264_nvenc           NVIDIA NVENC H.264 encoder (codec h264)\n"
    " V..... h264_qsv             H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10 (Intel Quick Sync "
    "Video acceleration) (codec h264)\n";

static const char *const OPEN_FAILED =
    "Error initializing output stream 0:0 -- Error while opening encoder for output stream "
    "#0:0 - maybe incorrect parameters such as bit_rate, rate, width or height\n"
    "Conversion failed!\n";

/* What a Windows build says when the hardware behind an encoder is missing. */
static const char *missing_hardware(const char *encoder) {
    if (!strcmp(encoder, "h264_nvenc"))
        return "[h264_nvenc @ 000001f0a3c4d5c0] Cannot load nvcuda.dll\n";
    if (!strcmp(encoder, "h264_amf"))
        return "[h264_amf @ 000001f0a3c4d5c0] DLL amfrt64.dll failed to open\n";
    if (!strcmp(encoder, "h264_qsv"))
        return "[h264_qsv @ 000001f0a3c4d5c0] Error initializing an internal MFX session: "
               "unsupported (-3)\n";
    return NULL;
}

static int exit_status(int status) {
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

static void write_all(int fd, const char *data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= (size_t)n;
    }
}

/* Runs the static build with stdout into a pipe and hands its list on with the Windows
 * encoders added after libx264rgb (where a Windows build's alphabetical list has them). */
static int list_encoders(char **args) {
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0)
        return 1;
    pid_t child = fork();
    if (child == 0) {
        dup2(pipe_fd[1], STDOUT_FILENO);
        close(pipe_fd[0]);
        close(pipe_fd[1]);
        execv(STATIC_FFMPEG, args);
        _exit(127);
    }
    close(pipe_fd[1]);
    size_t size = 0, capacity = 1 << 16;
    char *text = malloc(capacity);
    ssize_t n;
    while (text && (n = read(pipe_fd[0], text + size, capacity - size)) > 0) {
        size += (size_t)n;
        if (size == capacity)
            text = realloc(text, capacity *= 2);
    }
    close(pipe_fd[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        ;
    if (!text)
        return 1;
    size_t cut = size;
    const char *anchor = memmem(text, size, " libx264rgb ", 12);
    if (anchor) {
        const char *eol = memchr(anchor, '\n', size - (size_t)(anchor - text));
        cut = eol ? (size_t)(eol - text) + 1 : size;
    }
    write_all(STDOUT_FILENO, text, cut);
    write_all(STDOUT_FILENO, WINDOWS_ENCODERS, strlen(WINDOWS_ENCODERS));
    write_all(STDOUT_FILENO, text + cut, size - cut);
    free(text);
    return exit_status(status);
}

static int failed_test_encode(char **args, const char *why) {
    pid_t child = fork();
    if (child == 0) {
        execv(STATIC_FFMPEG, args);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        ;
    write_all(STDERR_FILENO, why, strlen(why));
    write_all(STDERR_FILENO, OPEN_FAILED, strlen(OPEN_FAILED));
    return 1;
}

int main(int argc, char **argv) {
    (void)argc;
    argv[0] = STATIC_FFMPEG;
    for (int i = 1; argv[i]; ++i) {
        if (!strcmp(argv[i], "-encoders"))
            return list_encoders(argv);
        if (!strcmp(argv[i], "-c:v") && argv[i + 1] && missing_hardware(argv[i + 1]))
            return failed_test_encode(argv, missing_hardware(argv[i + 1]));
    }
    execv(STATIC_FFMPEG, argv);
    perror(STATIC_FFMPEG);
    return 127;
}
