// Preloaded into the program: puts a frame into every window just after it
// is destroyed, as a GL driver that presents from a thread of its own may
// (zink on lavapipe, Mesa 25, at exit). The program must end as it would
// have without it.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

extern "C" int XDestroyWindow(Display *display, Window window)
{
    using DestroyWindow = int (*)(Display *, Window);
    static const auto destroy = reinterpret_cast<DestroyWindow>(dlsym(RTLD_NEXT, "XDestroyWindow"));
    const int result = destroy(display, window);
    // One pixel, from a buffer that outlives the request.
    static char pixel[4] = {};
    const int screen = DefaultScreen(display);
    XImage *image = XCreateImage(display, DefaultVisual(display, screen),
                                 static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                                 pixel, 1, 1, 32, 0);
    GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
    if (image != nullptr && gc != nullptr) {
        XPutImage(display, window, gc, image, 0, 0, 0, 0, 1, 1);
        XFlush(display);
    }
    if (image != nullptr) {
        image->data = nullptr; // the pixel is not XDestroyImage's to free
        XDestroyImage(image);
    }
    if (gc != nullptr) {
        XFreeGC(display, gc);
    }
    return result;
}
