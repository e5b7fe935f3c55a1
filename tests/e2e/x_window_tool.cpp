// This tool does what the end-to-end test needs of X beyond xdotool:
//   x_window_tool close WINDOW   asks the window to close as a window manager's close button
//                                does, with a WM_DELETE_WINDOW message
//   x_window_tool pointer        prints the pointer's current shape: its name and a digest of
//                                its image, so that two shapes can be told apart
//   x_window_tool frame WINDOW   prints the window's client area on the screen and the frame
//                                the window manager put around it: X Y WIDTH HEIGHT LEFT RIGHT
//                                TOP BOTTOM (the frame's widths are 0 where none is told)
//   x_window_tool stacking       prints the window manager's managed windows, bottom to top,
//                                in decimal (_NET_CLIENT_LIST_STACKING)
//   x_window_tool filled WINDOW X Y WIDTH
//                                prints how many pixels of the window's row Y, from X on for
//                                WIDTH pixels, differ in colour from the last of them: the
//                                filled part of a bar whose end is empty
//   x_window_tool bands WINDOW X WIDTH
//                                prints how many bands of rows, from the window's top to its
//                                bottom, hold a pixel between X and X + WIDTH that differs from
//                                the window's top left one: a box's lines of text, then its
//                                buttons
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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
    std::uint64_t digest = 14695981039346656037u;  // the digest is FNV-1a
    for (int i = 0; i < image->width * image->height; ++i)
        digest = (digest ^ static_cast<std::uint64_t>(image->pixels[i])) * 1099511628211u;
    std::printf("%s %016llx\n", image->name != nullptr && image->name[0] != '\0' ? image->name : "-",
                static_cast<unsigned long long>(digest));
    XFree(image);
    return 0;
}

// Returns the 32-bit items of a property of the window, as Xlib hands them over (in longs).
std::vector<unsigned long> Property(Display* display, Window window, const char* name, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 65536, False, type, &actualType,
                           &format, &count, &left, &data) == Success &&
        format == 32 && data != nullptr) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        items.assign(longs, longs + count);
    }
    if (data != nullptr)
        XFree(data);
    return items;
}

int PrintFrame(Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return 1;
    int x = 0;
    int y = 0;
    Window child = None;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
    std::vector<unsigned long> extents = Property(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    extents.resize(4, 0);
    std::printf("%d %d %d %d %lu %lu %lu %lu\n", x, y, attributes.width, attributes.height, extents[0], extents[1],
                extents[2], extents[3]);
    return 0;
}

int PrintStacking(Display* display)
{
    for (const unsigned long window :
         Property(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW))
        std::printf("%lu\n", window);
    return 0;
}

int PrintFilled(Display* display, Window window, int x, int y, int width)
{
    XImage* row = XGetImage(display, window, x, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
    if (row == nullptr)
        return 1;
    const unsigned long empty = XGetPixel(row, width - 1, 0);
    int filled = 0;
    for (int i = 0; i < width; ++i)
        filled += XGetPixel(row, i, 0) != empty ? 1 : 0;
    XDestroyImage(row);
    std::printf("%d\n", filled);
    return 0;
}

int PrintBands(Display* display, Window window, int x, int width)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return 1;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return 1;
    const unsigned long background = XGetPixel(image, 0, 0);
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < attributes.height; ++y) {
        bool inked = false;
        for (int i = x; i < x + width && i < attributes.width && !inked; ++i)
            inked = XGetPixel(image, i, y) != background;
        bands += inked && !inBand ? 1 : 0;
        inBand = inked;
    }
    XDestroyImage(image);
    std::printf("%d\n", bands);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto is = [&](const char* command, int args) { return argc == args && std::strcmp(argv[1], command) == 0; };
    const bool close = is("close", 3);
    const bool pointer = is("pointer", 2);
    const bool frame = is("frame", 3);
    const bool stacking = is("stacking", 2);
    const bool filled = is("filled", 6);
    const bool bands = is("bands", 5);
    if (!close && !pointer && !frame && !stacking && !filled && !bands) {
        std::fprintf(stderr, "usage: x_window_tool close WINDOW | pointer | frame WINDOW | stacking | filled WINDOW X Y "
                             "WIDTH | bands WINDOW X WIDTH\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_window_tool: cannot open the display\n");
        return 1;
    }
    const Window window = argc >= 3 ? std::strtoul(argv[2], nullptr, 0) : None;
    const auto number = [&](int arg) { return static_cast<int>(std::strtol(argv[arg], nullptr, 0)); };
    const int status = filled  ? PrintFilled(display, window, number(3), number(4), number(5))
                       : bands ? PrintBands(display, window, number(3), number(4))
                       : close ? RequestClose(display, window)
                       : frame ? PrintFrame(display, window)
                       : stacking ? PrintStacking(display)
                                  : PrintPointer(display);
    XCloseDisplay(display);
    return status;
}
