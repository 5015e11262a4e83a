// Input → pixels on the X screen, for scripts/bench: when does a window's
// picture change after an input? Watches the screen with XDamage (on the root
// window, so it sees whatever draws there) and confirms each damaged
// rectangle inside the watched region with XGetImage against the picture
// taken before the input: redraws that leave the pixels as they were do not
// count.
//
//   screen_change <window-id>
//
// Watches the window's rectangle on the screen. Commands, one per line on
// stdin; every answer is one line on stdout, times in ms since the epoch
// (CLOCK_REALTIME, the clock the harness and its JACK peer use too):
//   key <keysym>   focus the window, take the picture, press and release the
//                  key through XTest: "<sent> <changed> <x> <y> <w> <h>"
//                  (the first changed damage rectangle) or "<sent> timeout"
//   arm            take the picture: "armed"
//   wait           after arm: "<changed> <x> <y> <w> <h>" or "timeout"
//   quit
// A change must come within 2 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static Display* dpy;
static Window root;
static int damage_event;
static int rx, ry, rw, rh;  // the watched region, root coordinates
static XImage* before;

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void drain(void) {
    XSync(dpy, False);
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
    }
}

static void picture(void) {
    if (before) XDestroyImage(before);
    before = XGetImage(dpy, root, rx, ry, (unsigned)rw, (unsigned)rh, AllPlanes, ZPixmap);
    drain();
}

// True when any pixel of the damaged rectangle (clipped to the region)
// differs from the picture; the rectangle is clipped in place.
static int changed(XRectangle* area) {
    int x0 = area->x > rx ? area->x : rx, y0 = area->y > ry ? area->y : ry;
    int x1 = area->x + area->width < rx + rw ? area->x + area->width : rx + rw;
    int y1 = area->y + area->height < ry + rh ? area->y + area->height : ry + rh;
    if (x1 <= x0 || y1 <= y0 || !before) return 0;
    XImage* now = XGetImage(dpy, root, x0, y0, (unsigned)(x1 - x0), (unsigned)(y1 - y0), AllPlanes, ZPixmap);
    if (!now) return 0;
    int differs = 0;
    for (int y = 0; y < y1 - y0 && !differs; y++) {
        for (int x = 0; x < x1 - x0; x++) {
            if (XGetPixel(now, x, y) != XGetPixel(before, x0 - rx + x, y0 - ry + y)) {
                differs = 1;
                break;
            }
        }
    }
    XDestroyImage(now);
    *area = (XRectangle){(short)x0, (short)y0, (unsigned short)(x1 - x0), (unsigned short)(y1 - y0)};
    return differs;
}

// Waits for the first changing damage; 1 with its time and rectangle.
static int wait_change(double* when, XRectangle* where) {
    const double deadline = now_ms() + 2000;
    const int fd = ConnectionNumber(dpy);
    for (;;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != damage_event + XDamageNotify) continue;
            const double at = now_ms();
            XRectangle area = ((XDamageNotifyEvent*)&ev)->area;
            if (changed(&area)) {
                *when = at;
                *where = area;
                return 1;
            }
        }
        const double left = deadline - now_ms();
        if (left <= 0) return 0;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        struct timeval tv = {(long)(left / 1000), (long)((long)left % 1000) * 1000};
        select(fd + 1, &fds, NULL, NULL, &tv);
    }
}

// A window that went away (its program ended) is no reason to stop: the
// press simply reports a timeout.
static int ignore_errors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: screen_change <window-id>\n");
        return 2;
    }
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "screen_change: cannot open the display\n");
        return 1;
    }
    root = DefaultRootWindow(dpy);
    XSetErrorHandler(ignore_errors);
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    int error_base, test_event, test_error, major, minor;
    if (!XDamageQueryExtension(dpy, &damage_event, &error_base) ||
        !XTestQueryExtension(dpy, &test_event, &test_error, &major, &minor)) {
        fprintf(stderr, "screen_change: the display lacks DAMAGE or XTEST\n");
        return 1;
    }
    XWindowAttributes attrs;
    Window child;
    if (!XGetWindowAttributes(dpy, window, &attrs) ||
        !XTranslateCoordinates(dpy, window, root, 0, 0, &rx, &ry, &child)) {
        fprintf(stderr, "screen_change: no window %s\n", argv[1]);
        return 1;
    }
    rw = attrs.width;
    rh = attrs.height;
    XDamageCreate(dpy, root, XDamageReportRawRectangles);
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("region %d %d %d %d\n", rx, ry, rw, rh);

    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        char name[64] = "";
        double when;
        XRectangle where;
        if (sscanf(line, "key %63s", name) == 1) {
            const KeySym sym = XStringToKeysym(name);
            const KeyCode code = XKeysymToKeycode(dpy, sym);
            if (sym == NoSymbol || code == 0) {
                printf("error unknown key %s\n", name);
                continue;
            }
            XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
            picture();
            const double sent = now_ms();
            XTestFakeKeyEvent(dpy, code, True, CurrentTime);
            XTestFakeKeyEvent(dpy, code, False, CurrentTime);
            XFlush(dpy);
            if (wait_change(&when, &where)) {
                printf("%.3f %.3f %d %d %d %d\n", sent, when, where.x, where.y, where.width, where.height);
            } else {
                printf("%.3f timeout\n", sent);
            }
        } else if (strncmp(line, "arm", 3) == 0) {
            picture();
            printf("armed\n");
        } else if (strncmp(line, "wait", 4) == 0) {
            if (wait_change(&when, &where)) {
                printf("%.3f %d %d %d %d\n", when, where.x, where.y, where.width, where.height);
            } else {
                printf("timeout\n");
            }
        } else if (strncmp(line, "quit", 4) == 0) {
            break;
        }
    }
    XCloseDisplay(dpy);
    return 0;
}
