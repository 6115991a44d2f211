/*
 * A small X11 client the benchmark drives windows with, so that nothing has to be added to the
 * programs under test and no timing depends on how fast a shell tool starts.
 *
 *   xprobe launch [--name REGEX] [--timeout S] [--out FILE] -- PROGRAM ARGS...
 *       Starts PROGRAM and waits until one of its top-level windows is viewable (its _NET_WM_PID
 *       is the child's, and its title matches REGEX when given). Prints "pid= wid= map_ms=",
 *       map_ms counted from just before the fork. The program keeps running.
 *   xprobe wait-map PID [--name REGEX] [--timeout S]
 *       The same for a process that already runs.
 *   xprobe find-color WID RRGGBB
 *       Bounding box "x0 y0 x1 y1 count" (window coordinates) of the pixels of exactly that colour.
 *   xprobe click WID X Y
 *       Moves the pointer to X,Y of the window and clicks the left button through XTEST.
 *   xprobe click-watch WID X Y RX RY RW RH RRGGBB present|absent [--timeout S]
 *       Clicks like "click", then samples the rectangle RX,RY,RW,RH of the window every 2 ms until
 *       the colour is present in it (at least 4 pixels) or absent from it. Prints "latency_ms="
 *       counted from the button release.
 *   xprobe watch WID RX RY RW RH RRGGBB present|absent [--timeout S]
 *       The same without a click; latency counted from the start of the watch.
 *   xprobe ticks WID RX RY RW RH DURATION_S [--ping-ms N]
 *       For DURATION_S seconds (or until SIGTERM / SIGUSR1) samples the rectangle every 5 ms and
 * notes each moment its picture changes; with --ping-ms it also sends the window a _NET_WM_PING
 * every N ms (the message window managers use to find hung programs; Qt answers it from its GUI
 * thread) and times each answer. Prints the change count, the gaps between changes and the ping
 * round trips.
 */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <regex.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static Display *dpy;
static Atom atom_pid, atom_net_name, atom_utf8, atom_protocols, atom_ping;

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void sleep_ms(double ms) {
    struct timespec ts = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
    nanosleep(&ts, NULL);
}

static int ignore_x_errors(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0; /* windows come and go while we look at them */
}

static void open_display(void) {
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "xprobe: cannot open display %s\n",
                getenv("DISPLAY") ? getenv("DISPLAY") : "");
        exit(2);
    }
    XSetErrorHandler(ignore_x_errors);
    atom_pid = XInternAtom(dpy, "_NET_WM_PID", False);
    atom_net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    atom_utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    atom_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    atom_ping = XInternAtom(dpy, "_NET_WM_PING", False);
}

static long window_pid(Window w) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = NULL;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, atom_pid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                           &data) == Success &&
        data && n == 1 && format == 32)
        pid = (long)*(unsigned long *)data;
    if (data)
        XFree(data);
    return pid;
}

static void window_title(Window w, char *out, size_t size) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = NULL;
    out[0] = 0;
    if (XGetWindowProperty(dpy, w, atom_net_name, 0, 1024, False, atom_utf8, &type, &format, &n,
                           &after, &data) == Success &&
        data && n > 0) {
        snprintf(out, size, "%s", (char *)data);
    } else {
        char *name = NULL;
        if (XFetchName(dpy, w, &name) && name) {
            snprintf(out, size, "%s", name);
            XFree(name);
        }
    }
    if (data)
        XFree(data);
}

/* A viewable top-level window of pid (and matching the title when a pattern is given), or 0. */
static Window find_window(long pid, regex_t *name) {
    Window root = DefaultRootWindow(dpy), parent, *children = NULL, found = 0;
    unsigned int count = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = count; i-- > 0 && !found;) {
        XWindowAttributes attr;
        if (!XGetWindowAttributes(dpy, children[i], &attr) || attr.map_state != IsViewable ||
            attr.override_redirect || attr.width < 20 || attr.height < 20)
            continue;
        if (window_pid(children[i]) != pid)
            continue;
        if (name) {
            char title[1024];
            window_title(children[i], title, sizeof title);
            if (regexec(name, title, 0, NULL, 0) != 0)
                continue;
        }
        found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

/* Waits for the window, woken by map events at once and looking again every 10 ms regardless. */
static Window wait_for_window(long pid, regex_t *name, double timeout_ms, double t0) {
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XFlush(dpy);
    int fd = ConnectionNumber(dpy);
    for (;;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
        }
        Window w = find_window(pid, name);
        if (w)
            return w;
        if (now_ms() - t0 > timeout_ms)
            return 0;
        if (kill((pid_t)pid, 0) != 0 && errno == ESRCH)
            return 0;
        int status;
        if (waitpid((pid_t)pid, &status, WNOHANG) == pid)
            return 0;
        struct pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, 10);
    }
}

static int compile_name(regex_t *re, const char *pattern) {
    if (regcomp(re, pattern, REG_EXTENDED | REG_NOSUB) != 0) {
        fprintf(stderr, "xprobe: bad pattern %s\n", pattern);
        return 0;
    }
    return 1;
}

static int cmd_launch(int argc, char **argv) {
    const char *pattern = NULL, *out = NULL;
    double timeout_s = 120;
    int i = 0;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (!strcmp(argv[i], "--name") && i + 1 < argc)
            pattern = argv[++i];
        else if (!strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeout_s = atof(argv[++i]);
        else if (!strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
    }
    if (i + 1 >= argc) {
        fprintf(stderr, "xprobe launch: no program\n");
        return 2;
    }
    regex_t re;
    if (pattern && !compile_name(&re, pattern))
        return 2;
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);
    double t0 = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        if (out) {
            int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
        }
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0)
            dup2(null_in, 0);
        setsid(); /* its own group, so the bench can end it with everything it started */
        execvp(argv[i + 1], argv + i + 1);
        _exit(127);
    }
    Window w = wait_for_window(pid, pattern ? &re : NULL, timeout_s * 1000, t0);
    double t1 = now_ms();
    printf("pid=%d wid=0x%lx map_ms=%.1f t0_ms=%.3f\n", (int)pid, (unsigned long)w,
           w ? t1 - t0 : -1.0, t0);
    return w ? 0 : 1;
}

static int cmd_wait_map(int argc, char **argv) {
    if (argc < 1)
        return 2;
    long pid = atol(argv[0]);
    const char *pattern = NULL;
    double timeout_s = 120;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--name") && i + 1 < argc)
            pattern = argv[++i];
        else if (!strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeout_s = atof(argv[++i]);
    }
    regex_t re;
    if (pattern && !compile_name(&re, pattern))
        return 2;
    double t0 = now_ms();
    Window w = wait_for_window(pid, pattern ? &re : NULL, timeout_s * 1000, t0);
    printf("pid=%ld wid=0x%lx wait_ms=%.1f\n", pid, (unsigned long)w, w ? now_ms() - t0 : -1.0);
    return w ? 0 : 1;
}

static unsigned long parse_color(const char *text) {
    return strtoul(text[0] == '#' ? text + 1 : text, NULL, 16) & 0xFFFFFF;
}

static XImage *grab(Window w, int x, int y, int width, int height) {
    return XGetImage(dpy, w, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
}

static unsigned long pixel_rgb(XImage *img, int x, int y) {
    unsigned long p = XGetPixel(img, x, y);
    /* 24/32-bit TrueColor, as Xvfb -screen 0 WxHx24 gives */
    return p & 0xFFFFFF;
}

static long count_color(XImage *img, unsigned long rgb, int *bx0, int *by0, int *bx1, int *by1) {
    long n = 0;
    int x0 = img->width, y0 = img->height, x1 = -1, y1 = -1;
    for (int y = 0; y < img->height; ++y) {
        for (int x = 0; x < img->width; ++x) {
            if (pixel_rgb(img, x, y) != rgb)
                continue;
            ++n;
            if (x < x0)
                x0 = x;
            if (y < y0)
                y0 = y;
            if (x > x1)
                x1 = x;
            if (y > y1)
                y1 = y;
        }
    }
    if (bx0) {
        *bx0 = x0;
        *by0 = y0;
        *bx1 = x1;
        *by1 = y1;
    }
    return n;
}

static int cmd_find_color(int argc, char **argv) {
    if (argc < 2)
        return 2;
    Window w = strtoul(argv[0], NULL, 0);
    unsigned long rgb = parse_color(argv[1]);
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy, w, &attr))
        return 1;
    XImage *img = grab(w, 0, 0, attr.width, attr.height);
    if (!img)
        return 1;
    int x0, y0, x1, y1;
    long n = count_color(img, rgb, &x0, &y0, &x1, &y1);
    printf("%d %d %d %d %ld %d %d\n", x0, y0, x1, y1, n, attr.width, attr.height);
    XDestroyImage(img);
    return n > 0 ? 0 : 1;
}

static double release_real; /* the release on the realtime clock, to compare with FFmpeg's times */
static double release_mono; /* and on the monotonic clock, to compare with the FFmpeg shim's log */

static double click(Window w, int x, int y) {
    XWarpPointer(dpy, None, w, 0, 0, 0, 0, x, y);
    XSync(dpy, False);
    sleep_ms(150); /* let the hover repaint settle, as a hand would */
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XSync(dpy, False);
    sleep_ms(60);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    release_real = ts.tv_sec + ts.tv_nsec / 1e9;
    release_mono = now_ms();
    return release_mono;
}

static int cmd_click(int argc, char **argv) {
    if (argc < 3)
        return 2;
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "xprobe: no XTEST\n");
        return 2;
    }
    click(strtoul(argv[0], NULL, 0), atoi(argv[1]), atoi(argv[2]));
    return 0;
}

/* Samples until the colour's presence in the rectangle is as wanted; the time of that sample. */
static int watch_region(Window w, int rx, int ry, int rw, int rh, unsigned long rgb,
                        int want_present, double t0, double timeout_ms, double *latency) {
    for (;;) {
        XImage *img = grab(w, rx, ry, rw, rh);
        double t = now_ms();
        if (img) {
            long n = count_color(img, rgb, NULL, NULL, NULL, NULL);
            XDestroyImage(img);
            if ((want_present && n >= 4) || (!want_present && n == 0)) {
                *latency = t - t0;
                return 1;
            }
        }
        if (t - t0 > timeout_ms)
            return 0;
        sleep_ms(2);
    }
}

static int cmd_watch(int argc, char **argv, int with_click) {
    int first = with_click ? 3 : 1; /* the rectangle's arguments start here */
    if (argc < first + 6)
        return 2;
    Window w = strtoul(argv[0], NULL, 0);
    int x = atoi(argv[first]), y = atoi(argv[first + 1]);
    int width = atoi(argv[first + 2]), height = atoi(argv[first + 3]);
    unsigned long rgb = parse_color(argv[first + 4]);
    int want_present = !strcmp(argv[first + 5], "present");
    double timeout_s = 60;
    for (int i = first + 6; i < argc; ++i)
        if (!strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeout_s = atof(argv[++i]);
    double t0 = with_click ? click(w, atoi(argv[1]), atoi(argv[2])) : now_ms();
    double latency = -1;
    int ok =
        watch_region(w, x, y, width, height, rgb, want_present, t0, timeout_s * 1000, &latency);
    printf("latency_ms=%.1f release_real=%.6f release_mono=%.3f\n", ok ? latency : -1.0,
           release_real, release_mono);
    return ok ? 0 : 1;
}

static uint64_t image_hash(XImage *img) {
    uint64_t h = 1469598103934665603ULL;
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
            h ^= pixel_rgb(img, x, y);
            h *= 1099511628211ULL;
        }
    return h;
}

static volatile sig_atomic_t stop_requested;
static void request_stop(int sig) {
    (void)sig;
    stop_requested = 1;
}

static int compare_double(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

static void send_ping(Window w, long serial) {
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = atom_protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)atom_ping;
    ev.xclient.data.l[1] = serial;
    ev.xclient.data.l[2] = (long)w;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
}

static int cmd_ticks(int argc, char **argv) {
    if (argc < 6)
        return 2;
    Window w = strtoul(argv[0], NULL, 0);
    int rx = atoi(argv[1]), ry = atoi(argv[2]), rw = atoi(argv[3]), rh = atoi(argv[4]);
    double duration_ms = atof(argv[5]) * 1000;
    double ping_every = 0;
    for (int i = 6; i < argc; ++i)
        if (!strcmp(argv[i], "--ping-ms") && i + 1 < argc)
            ping_every = atof(argv[++i]);

    /* The X server hands a reply sent with SubstructureRedirectMask (as Qt sends the ping's) only
     * to the client that holds the redirect, the window manager. There is none here, so the probe
     * holds it while it pings and does what no window manager would have done: maps and configures
     * every window exactly as asked. */
    XSelectInput(dpy, DefaultRootWindow(dpy),
                 ping_every > 0 ? SubstructureNotifyMask | SubstructureRedirectMask
                                : SubstructureNotifyMask);
    XSync(dpy, False);
    size_t cap = 1 << 16;
    double *changes = malloc(cap * sizeof *changes);
    double *rtts = malloc(cap * sizeof *rtts);
    size_t n_changes = 0, n_rtts = 0, lost = 0;
    uint64_t last_hash = 0;
    int have_hash = 0;
    long serial = 0, waiting_serial = -1;
    double ping_sent = 0, next_ping = 0, next_sample = 0;
    double t0 = now_ms(), worst_pending = 0;
    int fd = ConnectionNumber(dpy);

    signal(SIGTERM, request_stop); /* the bench ends the watch early when the flood is over */
    signal(SIGUSR1, request_stop);
    for (;;) {
        double t = now_ms();
        if (t - t0 >= duration_ms || stop_requested)
            break;
        if (t >= next_sample) {
            XImage *img = grab(w, rx, ry, rw, rh);
            if (img) {
                uint64_t h = image_hash(img);
                XDestroyImage(img);
                if (have_hash && h != last_hash && n_changes < cap)
                    changes[n_changes++] = now_ms();
                last_hash = h;
                have_hash = 1;
            }
            next_sample = t + 5;
        }
        if (ping_every > 0 && waiting_serial < 0 && t >= next_ping) {
            waiting_serial = ++serial;
            ping_sent = now_ms();
            send_ping(w, waiting_serial);
        }
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapRequest) {
                XMapWindow(dpy, ev.xmaprequest.window);
            } else if (ev.type == ConfigureRequest) {
                XWindowChanges c = {ev.xconfigurerequest.x,
                                    ev.xconfigurerequest.y,
                                    ev.xconfigurerequest.width,
                                    ev.xconfigurerequest.height,
                                    ev.xconfigurerequest.border_width,
                                    ev.xconfigurerequest.above,
                                    ev.xconfigurerequest.detail};
                XConfigureWindow(dpy, ev.xconfigurerequest.window,
                                 (unsigned)ev.xconfigurerequest.value_mask, &c);
            } else if (ev.type == CirculateRequest) {
                XCirculateSubwindows(dpy, ev.xcirculaterequest.parent,
                                     ev.xcirculaterequest.place == PlaceOnTop ? RaiseLowest
                                                                              : LowerHighest);
            } else if (ev.type == ClientMessage && ev.xclient.message_type == atom_protocols &&
                       (Atom)ev.xclient.data.l[0] == atom_ping &&
                       ev.xclient.data.l[1] == waiting_serial) {
                double rtt = now_ms() - ping_sent;
                if (n_rtts < cap)
                    rtts[n_rtts++] = rtt;
                waiting_serial = -1;
                next_ping = ping_sent + ping_every;
            }
        }
        if (waiting_serial >= 0 && now_ms() - ping_sent > worst_pending)
            worst_pending = now_ms() - ping_sent;
        double wait = next_sample - now_ms();
        if (ping_every > 0 && waiting_serial < 0 && next_ping - now_ms() < wait)
            wait = next_ping - now_ms();
        if (wait < 0)
            wait = 0;
        struct pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, (int)(wait + 0.999));
    }
    if (waiting_serial >= 0)
        lost = 1;

    double max_gap = 0;
    double *gaps = malloc((n_changes ? n_changes : 1) * sizeof *gaps);
    for (size_t i = 1; i < n_changes; ++i) {
        gaps[i - 1] = changes[i] - changes[i - 1];
        if (gaps[i - 1] > max_gap)
            max_gap = gaps[i - 1];
    }
    size_t n_gaps = n_changes > 1 ? n_changes - 1 : 0;
    double median_gap = 0;
    if (n_gaps) {
        qsort(gaps, n_gaps, sizeof *gaps, compare_double);
        median_gap = gaps[n_gaps / 2];
    }
    double max_rtt = 0, p99 = 0, median_rtt = 0;
    if (n_rtts) {
        qsort(rtts, n_rtts, sizeof *rtts, compare_double);
        max_rtt = rtts[n_rtts - 1];
        p99 = rtts[(size_t)((n_rtts - 1) * 0.99)];
        median_rtt = rtts[n_rtts / 2];
    }
    if (worst_pending > max_rtt)
        max_rtt =
            worst_pending; /* a ping still unanswered at the end counts as long as it waited */
    printf("changes=%zu median_gap_ms=%.1f max_gap_ms=%.1f pings=%zu unanswered=%zu "
           "ping_median_ms=%.1f ping_p99_ms=%.1f ping_max_ms=%.1f\n",
           n_changes, median_gap, max_gap, n_rtts, lost, median_rtt, p99, max_rtt);
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr,
                "usage: xprobe launch|wait-map|find-color|click|click-watch|watch|ticks ...\n");
        return 2;
    }
    signal(SIGCHLD, SIG_DFL);
    open_display();
    const char *cmd = argv[1];
    argc -= 2;
    argv += 2;
    int rc;
    if (!strcmp(cmd, "launch"))
        rc = cmd_launch(argc, argv);
    else if (!strcmp(cmd, "wait-map"))
        rc = cmd_wait_map(argc, argv);
    else if (!strcmp(cmd, "find-color"))
        rc = cmd_find_color(argc, argv);
    else if (!strcmp(cmd, "click"))
        rc = cmd_click(argc, argv);
    else if (!strcmp(cmd, "click-watch"))
        rc = cmd_watch(argc, argv, 1);
    else if (!strcmp(cmd, "watch"))
        rc = cmd_watch(argc, argv, 0);
    else if (!strcmp(cmd, "ticks"))
        rc = cmd_ticks(argc, argv);
    else {
        fprintf(stderr, "xprobe: unknown command %s\n", cmd);
        rc = 2;
    }
    fflush(stdout);
    XCloseDisplay(dpy);
    return rc;
}
