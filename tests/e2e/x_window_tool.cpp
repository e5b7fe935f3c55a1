// What the end-to-end test needs of X beyond xdotool:
//   x_window_tool close WINDOW   asks the window to close as a window manager's close button
//                                does, with a WM_DELETE_WINDOW message
//   x_window_tool pointer        prints the pointer's current shape: its name and a digest of
//                                its image, so that two shapes can be told apart
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int RequestClose(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return sent != 0 ? 0 : 1;
}

int PrintPointer(Display* display)
{
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr)
        return 1;
    std::uint64_t digest = 14695981039346656037u;  // FNV-1a
    for (int i = 0; i < image->width * image->height; ++i)
        digest = (digest ^ static_cast<std::uint64_t>(image->pixels[i])) * 1099511628211u;
    std::printf("%s %016llx\n", image->name != nullptr && image->name[0] != '\0' ? image->name : "-",
                static_cast<unsigned long long>(digest));
    XFree(image);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool close = argc == 3 && std::strcmp(argv[1], "close") == 0;
    const bool pointer = argc == 2 && std::strcmp(argv[1], "pointer") == 0;
    if (!close && !pointer) {
        std::fprintf(stderr, "usage: x_window_tool close WINDOW | x_window_tool pointer\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_window_tool: cannot open the display\n");
        return 1;
    }
    const int status = close ? RequestClose(display, std::strtoul(argv[2], nullptr, 0)) : PrintPointer(display);
    XCloseDisplay(display);
    return status;
}
