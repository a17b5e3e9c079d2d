// Preloaded into a GL program to save chosen frames: for every frame number
// listed in ZERTHAVEL_CAPTURE_FRAMES (comma-separated, counting presented
// frames from 1), the finished back buffer is read just before it is
// presented and written as a binary PPM to ZERTHAVEL_CAPTURE_PREFIX-N.ppm,
// top row first. When the last listed frame is saved, a file
// ZERTHAVEL_CAPTURE_PREFIX.done appears, and where ZERTHAVEL_CAPTURE_NOTIFY_FD
// names a descriptor (a pipe's end), one byte is written to it, so that a
// driver can wait for that without looking again and again.
// The program's own state is left as it was: only the pack alignment is
// touched, and restored.

#include <GL/gl.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Capture {
    bool requested = false;
    std::vector<unsigned long> frames;
    std::string prefix;
    unsigned long presented = 0;
    unsigned long saved = 0;
};

Capture readRequest()
{
    Capture capture;
    const char *frames = std::getenv("ZERTHAVEL_CAPTURE_FRAMES");
    const char *prefix = std::getenv("ZERTHAVEL_CAPTURE_PREFIX");
    if (frames == nullptr || prefix == nullptr) {
        return capture;
    }
    capture.requested = true;
    capture.prefix = prefix;
    for (char *end = nullptr;; frames = end + 1) {
        const unsigned long frame = std::strtoul(frames, &end, 10);
        if (end == frames) {
            break;
        }
        capture.frames.push_back(frame);
        if (*end != ',') {
            break;
        }
    }
    return capture;
}

void save(const std::string &path)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2];
    const int height = viewport[3];
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(viewport[0], viewport[1], width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);

    const std::string partial = path + ".part";
    std::FILE *file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    const size_t row = static_cast<size_t>(width) * 3;
    for (int y = height - 1; y >= 0; --y) {
        std::fwrite(pixels.data() + static_cast<size_t>(y) * row, 1, row, file);
    }
    std::fclose(file);
    std::rename(partial.c_str(), path.c_str());
}

} // namespace

// The parameters are named as glx.h names them.
extern "C" void glXSwapBuffers(Display *dpy, GLXDrawable drawable)
{
    using Swap = void (*)(Display *, GLXDrawable);
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    static Capture capture = readRequest();
    if (capture.requested) {
        ++capture.presented;
        for (const unsigned long frame : capture.frames) {
            if (frame == capture.presented) {
                save(capture.prefix + "-" + std::to_string(frame) + ".ppm");
                if (++capture.saved == capture.frames.size()) {
                    if (std::FILE *done = std::fopen((capture.prefix + ".done").c_str(), "w")) {
                        std::fclose(done);
                    }
                    if (const char *notify = std::getenv("ZERTHAVEL_CAPTURE_NOTIFY_FD")) {
                        const int fd = std::atoi(notify);
                        const char byte = 'd';
                        if (write(fd, &byte, 1) != 1) {
                            std::perror("frame capture: ZERTHAVEL_CAPTURE_NOTIFY_FD");
                        }
                    }
                }
            }
        }
    }
    real(dpy, drawable);
}
