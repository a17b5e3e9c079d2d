// Prints the GL_RENDERER string of a direct context on the display in
// DISPLAY, made as the environment chooses the driver: the stacks' test asks
// it which renderer a stack's environment really gives, so that a stack that
// falls back to another renderer is caught. Exit status 1 when no context
// can be made.

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "gl_renderer: cannot open the display\n");
        return 1;
    }
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, None};
    XVisualInfo *visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (visual == nullptr) {
        std::fprintf(stderr, "gl_renderer: no double-buffered RGBA visual with depth\n");
        XCloseDisplay(display);
        return 1;
    }
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(display, root, 0, 0, 16, 16, 0, visual->depth, InputOutput,
                                        visual->visual, CWColormap, &windowAttributes);
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    int status = 1;
    if (context != nullptr && glXMakeCurrent(display, window, context) != False) {
        const auto *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
        if (renderer != nullptr) {
            std::printf("%s\n", renderer);
            status = 0;
        }
        glXMakeCurrent(display, None, nullptr);
    } else {
        std::fprintf(stderr, "gl_renderer: no GL context could be made current\n");
    }
    if (context != nullptr) {
        glXDestroyContext(display, context);
    }
    XDestroyWindow(display, window);
    XFreeColormap(display, windowAttributes.colormap);
    XFree(visual);
    XCloseDisplay(display);
    return status;
}
