/* Wakes Wine's desktop thread now and then while the two-monitor tests run.
 *
 * After a change of the displays, the thread of Wine 8's desktop window (explorer.exe /desktop)
 * can sleep on in its message wait although a message was sent to it, until its X connection
 * gets an event. Every new Windows process sends the desktop window a message before it can use
 * a window or a monitor, so all of them hang then, and so does every window that waits on the
 * desktop. That thread watches the small input-only window it made on the root window for
 * cursor clipping; a client message of a type nobody knows, sent to that window, wakes it and
 * changes nothing. Every input-only child of the root window gets one (other Wine threads'
 * clipping windows too, which ignore it as well). Windows' desktop has no such sleep.
 *
 * usage: wake-desktop   (twice a second until it is ended or the X server goes; DISPLAY names
 * the server) */
#include <X11/Xlib.h>
#include <stdio.h>
#include <time.h>

/* A window may go between the query and the send: that is no error here. */
static int ignore_errors(Display *display, XErrorEvent *error) {
    (void)display;
    (void)error;
    return 0;
}

int main(void) {
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "wake-desktop: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(display);
    const Atom wake = XInternAtom(display, "_ORVIMET_WAKE_DESKTOP", False);
    const struct timespec pause = {0, 500 * 1000000L};
    for (;;) {
        Window root_back, parent, *children = NULL;
        unsigned int count = 0;
        if (XQueryTree(display, root, &root_back, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes attributes;
                if (!XGetWindowAttributes(display, children[i], &attributes) ||
                    attributes.class != InputOnly)
                    continue;
                XEvent event = {0};
                event.xclient.type = ClientMessage;
                event.xclient.window = children[i];
                event.xclient.message_type = wake;
                event.xclient.format = 32;
                XSendEvent(display, children[i], False, StructureNotifyMask, &event);
            }
            if (children)
                XFree(children);
        }
        XSync(display, False);
        nanosleep(&pause, NULL);
    }
}
